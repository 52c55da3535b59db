// The wall run's path: the corner, the turn, the speeds, the pulse, the build-up, the steering.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { buildUpScale, catchSpeed, corner, ellipseAt, ellipseStep, hopAt, hopLength, hopStep, pulse, steerPace, turnRadii, wallSpeed } from '../../web/3d/lib/wallrun-path.js';
import { STYLE } from '../../web/3d/lib/wallrun-style.js';

const PET = { hip: 32, body: 60, stride: 100, height: 50 };
const near = (a, b, e = 1e-9) => Math.abs(a - b) <= e;

test('the corner: never tighter than the hip; under a quarter stride of floor there is no run-up', () => {
  assert.deepEqual(corner(PET, 100), { r0: 36, room: 64, ok: true });
  assert.equal(corner({ ...PET, body: 40 }, 100).r0, 32, 'the hip when the body is short');
  assert.equal(corner(PET, 61).ok, true);
  assert.equal(corner(PET, 60.9).ok, false);
  assert.equal(corner(PET, 60, 1).ok, true, 'the pelvis moving in as it leans up leaves more floor');
});

test('the turn follows a quarter ellipse at the asked pace; what the last frame leaves goes up the wall', () => {
  const Rx = 40;
  const Ry = 90;
  let th = 0;
  let walked = 0;
  let prev = ellipseAt(Rx, Ry, 0);
  let rest = 0;
  for (let i = 0; i < 1000 && th < Math.PI / 2; i++) {
    const r = ellipseStep(Rx, Ry, th, 5);
    const p = ellipseAt(Rx, Ry, r.th);
    walked += Math.hypot(p.x - prev.x, p.y - prev.y);
    prev = p;
    th = r.th;
    rest = r.rest;
    if (r.th < Math.PI / 2) assert.equal(r.rest, 0);
  }
  assert.equal(th, Math.PI / 2);
  const end = ellipseAt(Rx, Ry, th);
  assert.ok(near(end.x, 40) && near(end.y, 90));
  const frames = Math.ceil(walked / 5);
  assert.ok(near(frames * 5 - walked, rest, 0.5), `left ${rest} of the last step, walked ${walked}`);
  assert.deepEqual(turnRadii({ toLine: 2, catchY: 300, height: 50 }), { Rx: 4, Ry: 4 });
  assert.deepEqual(turnRadii({ toLine: 40, catchY: 30, height: 50 }), { Rx: 40, Ry: 30 });
  assert.deepEqual(turnRadii({ toLine: 40, catchY: 300, height: 50, hopRise: 0.9 }), { Rx: 40, Ry: 45 });
});

test('the speed up the wall falls evenly to the catch speed', () => {
  const v0 = 600;
  const v1 = catchSpeed('dog', v0, 10);
  assert.equal(v1, 360);
  assert.equal(wallSpeed(v0, v1, 200, 0), 600);
  assert.equal(wallSpeed(v0, v1, 200, 200), 360);
  assert.ok(near(wallSpeed(v0, v1, 200, 100) ** 2, (600 ** 2 + 360 ** 2) / 2, 1e-6), 'constant deceleration');
  assert.equal(catchSpeed('lion', 600, 20), Math.sqrt(2 * 2 * 600 * 20), 'a landing catch takes off little');
  assert.equal(catchSpeed('lion', 600, 0), 180, 'never under 0.3 of the run');
  assert.equal(catchSpeed('lion', 600, 1000), 360, 'never over the others');
});

test('the pulse: the same height over a stride, faded at both ends, weaker for a quick stride', () => {
  const o = { A: 0.6, hindDown: 0.1, cycle: 0.5, s: 100, H: 400, halfStride: 50 };
  let sum = 0;
  for (let i = 0; i < 100; i++) sum += pulse({ ...o, clipT: (i * 0.5) / 100 });
  assert.ok(near(sum / 100, 1, 1e-9));
  assert.ok(near(pulse({ ...o, clipT: 0.1 + 0.125 }), 1.6), 'quickest a quarter cycle after the hind paws land');
  assert.ok(near(pulse({ ...o, clipT: 0.225, q: 2 }), 1.3));
  assert.equal(pulse({ ...o, clipT: 0.225, s: 0 }), 1, 'none at the start of the wall');
  assert.ok(near(pulse({ ...o, clipT: 0.225, s: 375 }), 1.3), 'half faded near its end');
  assert.equal(pulse({ ...o, A: 0, clipT: 0.225 }), 1);
});

test('the build-up rises over its first share and falls back over the last stride', () => {
  const b = STYLE.buildUp.dog;
  assert.equal(buildUpScale(b, 1000, 1000, 100), 1);
  assert.ok(near(buildUpScale(b, 600, 1000, 100), 1.25));
  assert.ok(near(buildUpScale(b, 50, 1000, 100), 1.125));
  assert.equal(buildUpScale(b, 0, 1000, 100), 1);
  assert.equal(buildUpScale(null, 500, 1000, 100), 1);
});

test('the stride is steered so the wall starts just before a hind paw lands', () => {
  const o = { cycle: 0.5, hindDown: 0, strike: 0.06, base: 1 };
  const rows = [
    // [seconds left, clip time now]
    [1.0, 0],
    [0.8, 0.2],
    [0.37, 0.4],
    [2.1, 0.13],
  ];
  for (const [left, clipT] of rows) {
    const p = steerPace({ ...o, left, clipT });
    const at = (((clipT + p * left) % 0.5) + 0.5) % 0.5;
    assert.ok(near(at, 0.47, 1e-9), `left ${left}: the clip at ${at}`);
    assert.ok(Math.abs(p - 1) <= 0.5 / left / 2 + 1e-9, `pace ${p} the nearest`);
  }
  assert.ok(near(steerPace({ ...o, left: 0.1, clipT: 0.4 }), 0.7), 'a short way: the nearest in reach');
  assert.equal(steerPace({ ...o, left: 0.05, clipT: 0.1 }), 2.2, 'never quicker than the range');
  assert.ok(near(steerPace({ ...o, left: 0.05, clipT: 0.1, prev: 1, slew: 4, dt: 0.05 }), 1.2), 'changed at no more than the slew');
});

test('the hop flies its cubic from the pelvis to (Rx, Ry) at the asked pace, leaving at its angle', () => {
  for (const [fam, Rx, Ry] of [['dog', 180, 90], ['cat', 60, 120], ['lion', 250, 140]]) {
    const h = STYLE.hop[fam];
    assert.deepEqual(hopAt(h, Rx, Ry, 0), { x: 0, y: 0 });
    const end = hopAt(h, Rx, Ry, 1);
    assert.ok(near(end.x, Rx) && near(end.y, Ry), `${fam} ends at (Rx, Ry)`);
    const a = hopAt(h, Rx, Ry, 1e-6);
    assert.ok(near((Math.atan2(a.y, a.x) * 180) / Math.PI, h.angle, 1e-3), `${fam} leaves at ${h.angle} degrees`);
    const len = hopLength(h, Rx, Ry);
    let u = 0;
    let walked = 0;
    let rest = 0;
    let prev = hopAt(h, Rx, Ry, 0);
    for (let i = 0; i < 10000 && u < 1; i++) {
      const r = hopStep(h, Rx, Ry, u, 7);
      const p = hopAt(h, Rx, Ry, r.u);
      const step = Math.hypot(p.x - prev.x, p.y - prev.y);
      if (r.u < 1) assert.ok(near(step, 7, 0.05), `${fam}: a step of ${step}`);
      assert.ok(p.y >= prev.y - 1e-9, `${fam} never comes down`);
      walked += step;
      prev = p;
      u = r.u;
      rest = r.rest;
    }
    assert.equal(u, 1);
    assert.ok(near(walked + rest, Math.ceil(len / 7) * 7, 0.5), `${fam}: the last frame's unused step is kept`);
  }
});
