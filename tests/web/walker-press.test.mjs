// The pick-up's decisions: a press becomes a click or a lift, the swing under the hand stays in
// its limits (also over frames of no time), a drop never throws, and a falling pet lands where
// the whole body fits.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as PR from '../../web/3d/walker-press.mjs';

const C = 100;
const G = 2600;

test('a press: let go early is a click, held or dragged it lifts the pet', () => {
  const rows = [
    // [what happens, expected]
    ['up after 0.2 s', (p) => [PR.pressHeld(p, 0.2), PR.pressUp(p)], [false, 'click']],
    ['held 0.35 s', (p) => [PR.pressHeld(p, 0.35)], [true]],
    ['moved 4 pt', (p) => [PR.pressMove(p, 104, 200), PR.pressUp(p)], [false, 'click']],
    ['moved 6 pt within 0.1 s', (p) => [PR.pressMove(p, 100, 206), PR.pressHeld(p, 0.1)], [true, false]],
    [
      'lifted, then let go',
      (p) => {
        p.drag = PR.pressMove(p, 110, 200);
        return [PR.pressHeld(p, 1), PR.pressUp(p)];
      },
      [false, 'letGo'],
    ],
  ];
  for (const [what, run, want] of rows) assert.deepEqual(run(PR.pressDown(100, 200, 0)), want, what);
  assert.equal(PR.pressUp(null), null);
  assert.equal(PR.pressMove(null, 1, 1), false);
});

test('the swing stays within its limits and a frame of no time changes nothing', () => {
  let h = { hx: 0, hy: 0, hvx: 0, hvy: 0 };
  let s = { a: 0, w: 0 };
  let maxA = 0;
  // The hand shaken hard from side to side, with some frames of no time between.
  for (let i = 0; i < 600; i++) {
    const dt = i % 7 === 3 ? 0 : 1 / 60;
    const px = Math.sin(i / 3) * 400;
    const hand = PR.handStep(h, px, 0, dt);
    h = hand;
    s = PR.swingStep(s, hand.ax, 1, dt, PR.PEND_K * C, G);
    assert.ok(Number.isFinite(s.a) && Number.isFinite(s.w) && Number.isFinite(h.hvx), `frame ${i}`);
    assert.ok(Math.abs(s.a) <= PR.SWING_MAX + 1e-12 && Math.abs(s.w) <= PR.SWING_RATE + 1e-12, `frame ${i}: ${s.a} ${s.w}`);
    maxA = Math.max(maxA, Math.abs(s.a));
  }
  assert.ok(maxA > 0.1, `it did swing (${maxA})`);
  const still = { hx: 5, hy: 6, hvx: 7, hvy: 8 };
  assert.deepEqual(PR.handStep(still, 100, 100, 0), { ...still, ax: 0 });
  assert.deepEqual(PR.swingStep({ a: 0.1, w: 2 }, 1e9, 1, 0, 45, G), { a: 0.1, w: 2 });
  // Left alone it settles back under the hand.
  let f = { a: 0.25, w: 0 };
  for (let i = 0; i < 300; i++) f = PR.swingStep(f, 0, 1, 1 / 60, PR.PEND_K * C, G);
  assert.ok(Math.abs(f.a) < 0.01, `settled at ${f.a}`);
});

test('a drop: never upward, capped, and sideways speed fades by 0.4 a second', () => {
  assert.deepEqual(PR.dropSpeeds(0, 900, C), { vx: 0, vy: 0 }, 'an upward flick falls from rest');
  assert.deepEqual(PR.dropSpeeds(5000, -5000, C), { vx: 300, vy: -300 });
  assert.deepEqual(PR.dropSpeeds(-100, -100, C), { vx: -60, vy: -50 });
  assert.deepEqual(PR.dropSpeeds(NaN, undefined, C), { vx: 0, vy: 0 });
  let f = { x: 0, y: 1000, vx: 300, vy: 0 };
  for (let i = 0; i < 60; i++) f = PR.fallStep(f, 1 / 60, G);
  assert.ok(Math.abs(f.vx - 300 * 0.4) < 1e-6, `vx after 1 s: ${f.vx}`);
  assert.ok(Math.abs(f.vy + G) < 1e-6);
  assert.ok(f.x > 150 && f.x < 300, `drifted ${f.x}`);
});

test('the landing: the highest top under the paws with room for the body, else the floor', () => {
  const segs = [
    { id: 1, a: 100, b: 500, top: 300, app: 'a' },
    { id: 2, a: 200, b: 260, top: 400, app: 'narrow' }, // narrower than the body
    { id: 3, a: 0, b: 800, top: 200, app: 'low' },
    { id: 4, a: 100, b: 500, top: 700, app: 'above' },
  ];
  const rows = [
    // [x, lowest paw, expected id or 'floor']
    [230, 450, 1], // the narrow top is skipped for the wider one under it
    [300, 450, 1],
    [300, 300.5, 1], // a paw within 1 pt of a top lands on it
    [300, 298, 3],
    [150, 450, 1], // half a pet height in: still fits
    [140, 450, 3], // too near the end: the lower, wider top
    [300, 150, 'floor'],
    [900, 450, 'floor'],
  ];
  for (const [x, low, want] of rows) {
    const s = PR.landingSurface(segs, x, low, 40, C);
    assert.equal(s.kind === 'floor' ? 'floor' : s.id, want, `x ${x} low ${low}`);
  }
  assert.deepEqual(PR.landingSurface([], 0, 0, 40, C), { kind: 'floor', top: 40 });
  assert.ok(PR.sameSurface(PR.landingSurface(segs, 300, 450, 40, C), { kind: 'win', id: 1, top: 300 }));
  assert.ok(!PR.sameSurface({ kind: 'win', id: 1, top: 300 }, { kind: 'win', id: 1, top: 310 }), 'a window that moved');
});

test('a fall from the top of the screen ends within the fall limit', () => {
  let f = { x: 0, y: 1080, vx: 0, vy: 0 };
  let t = 0;
  while (f.y > 40 && t < PR.FALL_LIMIT) {
    f = PR.fallStep(f, 1 / 30, G);
    t += 1 / 30;
  }
  assert.ok(t < 1.5, `${t} s`);
});

test('the held look and the shake', () => {
  const r = () => 0.5;
  assert.equal(PR.nextLook(400, 10, r).lookTo, 0.6);
  assert.equal(PR.nextLook(-400, 10, r).lookTo, -0.6);
  assert.equal(PR.nextLook(100, 10, () => 1).lookTo, 0.8);
  assert.equal(PR.nextLook(100, 10, () => 0).lookT, 10.8);
  assert.equal(PR.easeLook(0, 1, 0), 0);
  assert.equal(PR.shakeAt(0), 0);
  assert.ok(Math.abs(PR.shakeAt(PR.SHAKE_T)) < 1e-9, 'the shake dies out');
  assert.ok(PR.shakeAt(11 / 30) < -0.95, "a full swing mid-shake");
});
