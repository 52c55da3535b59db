// The hoop engine's page-side rules that need no page: the order check, the layout's walls, the
// tilt taken in degrees, the standing height, the landing speeds, the gait blend's length.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { landingSpeeds, orderOk, paceFor, rampX, standingHeight, tiltOf, wallsOf } from '../../web/3d/lib/hoop.js';

const ring = { x: 500, y: 110, tilt: 0, r: 64, h: 174 };
const deg = (d) => (d * Math.PI) / 180;

test('orders: a hoop with a whole id of at least 1; chains of 1 to 8 good rings', () => {
  const nine = Array.from({ length: 9 }, () => ring);
  const rows = [
    [{ id: 1, op: 'hoop', hoop: ring }, true],
    [{ id: 0, op: 'hoop', hoop: ring }, false],
    [{ id: 2.5, op: 'hoop', hoop: ring }, false],
    [{ id: '3', op: 'hoop', hoop: ring }, false],
    [{ op: 'hoop', hoop: ring }, false],
    [{ id: 1, op: 'jump', hoop: ring }, false],
    [{ id: 1, op: 'hoop', hoop: { ...ring, r: 0 } }, false],
    [{ id: 1, op: 'hoop', hoop: { ...ring, x: NaN } }, false],
    [{ id: 1, op: 'hoop', hoop: ring, chain: true, course: [ring, ring] }, true],
    [{ id: 1, op: 'hoop', hoop: ring, chain: true, course: nine }, false],
    [{ id: 1, op: 'hoop', hoop: ring, chain: true, course: [] }, false],
    [{ id: 1, op: 'hoop', hoop: ring, chain: true, course: [ring, { ...ring, y: 'a' }] }, false],
    [null, false],
  ];
  for (const [m, want] of rows) assert.equal(orderOk(m), want, JSON.stringify(m));
});

test('tilt arrives in degrees: clamped to 35 either way, not a number is level, then radians', () => {
  const rows = [
    [35, deg(35)],
    [-35, deg(-35)],
    [50, deg(35)],
    [-90, deg(-35)],
    [10, deg(10)],
    [NaN, 0],
    ['20', 0],
    [undefined, 0],
  ];
  for (const [t, want] of rows) assert.ok(Math.abs(tiltOf(t) - want) < 1e-12, `${t}`);
  // The opening at 35 degrees is r cos 35, not r cos(35 rad) (negative).
  const [w] = wallsOf({ op: 'layout', hoops: [{ ...ring, tilt: 35, foot: 40 }] });
  assert.ok(Math.abs(w.r * Math.cos(w.tilt) - 64 * Math.cos(deg(35))) < 1e-9);
});

test('the layout keeps at most 8 good rings, each with its foot', () => {
  const good = { ...ring, foot: 40 };
  const list = [good, { ...good, r: -1 }, { ...ring }, ...Array.from({ length: 10 }, (_, i) => ({ ...good, x: i * 100 }))];
  const walls = wallsOf({ op: 'layout', hoops: list });
  assert.equal(walls.length, 8);
  assert.ok(walls.every((w) => w.foot === 40 && w.r === 64));
  assert.deepEqual(wallsOf({ op: 'layout' }), []);
});

test('standing height: the median of the kept heights from five on, else the box, else 0.8 CAT_PX', () => {
  assert.equal(standingHeight([80, 90, 100, 70, 200], null, 50), 90);
  assert.equal(standingHeight([80, 90, 100, 70, 200, 60], null, 50), 85);
  assert.equal(standingHeight([80, 90], { x0: 0, x1: 1, y0: 40, y1: 115 }, 50), 75);
  assert.equal(standingHeight([], null, 50), 40);
});

test('the take-off ramp and the landing speeds', () => {
  // The ramp covers exactly r in tT and leaves at 2r/tT - vS.
  const vS = 100;
  const r = 60;
  const tT = 0.3;
  assert.ok(Math.abs(rampX(vS, r, tT, tT) - r) < 1e-9);
  const e = 1e-6;
  assert.ok(Math.abs((rampX(vS, r, tT, e) - rampX(vS, r, tT, 0)) / e - vS) < 1e-3, 'starts at vS');
  for (const [vx, vRun, vTrot] of [
    [500, 350, 170],
    [300, 90, 170],
    [150, 50, 170],
  ]) {
    const { vg, vL } = landingSpeeds(vx, vRun, vTrot, 0.33, 0.25);
    assert.equal(vg, Math.min(vx, vTrot));
    assert.ok(vL >= vRun - 1e-9, 'never brakes below the run-up speed');
  }
});

test('a lap pace holds for a full run, drops to 1 for a run-up too short to blend, and a spot spring keeps it', () => {
  const pf = { vRun: 360, vTrot: 170, still: false };
  const dt = 1 / 30;
  // A long run-up: the blends are gentle, the pace stands.
  assert.equal(paceFor(1.2, pf, { xs: 500 }, 100, dt), 1.2);
  // A run-up of 2 points: the trot would be in within one frame.
  assert.equal(paceFor(1.2, pf, { xs: 102 }, 100, dt), 1);
  assert.equal(paceFor(1.2, { ...pf, still: true }, { xs: 102 }, 100, dt), 1.2);
  // A little squeezed: the blend stays under a quarter of her run speed a frame, the pace stands.
  assert.equal(paceFor(1.2, pf, { xs: 160 }, 100, dt), 1.2);
  // Squeezed hard: lowered in hundredths, never under 1, and its blend no steeper than at her own.
  const p = paceFor(1.2, pf, { xs: 120 }, 100, dt);
  assert.ok(p >= 1 && p < 1.2, `${p}`);
  assert.equal(Math.round(p * 100) / 100, p);
});
