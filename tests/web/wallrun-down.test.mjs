// The way down off a window's top as numbers: the turn over the edge fitted to the corner, where
// she gathers on the wall, the spring out cut to the floor she has, and the leap off a top.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  STYLE_DOWN,
  bringIn,
  descendPace,
  downKind,
  downSizes,
  gatherSink,
  lineClearance,
  overPace,
  runDownPlan,
  runOut,
  topLeapPlan,
  turnAt,
  turnOver,
} from '../../web/3d/lib/wallrun-down.js';

// Pets in points (a dog at U 140, a lion and a horse at their pages' sizes).
const DOG = Object.freeze({ family: 'dog', height: 98, body: 126, hip: 63, legHind: 81, speed: 336, stride: 196, tallest: 154 });
const LION = Object.freeze({ ...DOG, family: 'lion', height: 150, body: 230, hip: 95, legHind: 110, speed: 520, stride: 330 });
const HORSE = Object.freeze({ family: 'horse', height: 200, body: 260, hip: 140, legHind: 150, speed: 330, stride: 400, tallest: 300 });
const FLOOR = 40;
const BOUNDS = [50, 1350];
const plan = (side, wallX, topY) => ({ side, wallX, topY });

// The least clearance of the body's line over the turn, read far finer than the fit reads it.
function worstOnTurn(t, pet, top) {
  let c = Infinity;
  for (let i = 0; i <= 400; i++) {
    const p = turnAt(t, (Math.PI / 2) * (i / 400));
    c = Math.min(c, lineClearance([p.u, p.y], p.lean, STYLE_DOWN.reachOver * pet.body, top));
  }
  return c;
}

test('the body line: the corner under the belly is clear by its distance, one inside the back is not', () => {
  // Level at 60 over the top, the corner 30 ahead: 60 under the line.
  assert.equal(lineClearance([-30, 460], 0, 100, 400), 60);
  // Upright down the side, 20 out from the wall: the corner 20 toward the belly.
  assert.ok(Math.abs(lineClearance([20, 300], Math.PI / 2, 100, 400) - Math.hypot(20, 100)) < 1e-9);
  assert.ok(Math.abs(lineClearance([20, 450], Math.PI / 2, 100, 400) - 20) < 1e-9);
  // A pelvis sunk under the top's level while still over the window: the corner is in the body.
  assert.ok(lineClearance([-10, 390], 0, 100, 400) < 0);
});

test('the turn over the edge is narrowed only until the body clears the corner by belly', async (t) => {
  const rows = [
    // [why, pet, held (the body brought in on the wall), top, narrowed?]
    ['a dog on a tall window clears it at full width', DOG, 20, 600, false],
    ['a low-slung pet held in on the wall must turn tighter', { ...DOG, hip: 30 }, 20, 600, true],
    ['a little less so, a little tighter', { ...DOG, hip: 40 }, 25, 600, true],
    ['the lion', LION, 30, 700, false],
  ];
  for (const [why, pet, held, top, narrowed] of rows) {
    await t.test(why, () => {
      const sz = downSizes(pet, { held });
      const turn = turnOver({ pet, sz, top, floor: FLOOR });
      const full = Math.min(STYLE_DOWN.lean * sz.h, STYLE_DOWN.reachOver * pet.body) + sz.off;
      assert.equal(turn.shrunk > 0, narrowed);
      assert.ok(turn.Rx <= full + 1e-9);
      assert.ok(worstOnTurn(turn, pet, top) >= STYLE_DOWN.belly * sz.h - 0.5, `clears by ${worstOnTurn(turn, pet, top)}`);
      // It ends on the wall line, upright, and starts level where she stands.
      const end = turnAt(turn, Math.PI / 2);
      assert.ok(Math.abs(end.u - sz.off) < 1e-9 && Math.abs(end.lean - Math.PI / 2) < 1e-9);
      assert.equal(turnAt(turn, 0).y, top + sz.h);
      if (narrowed) {
        // One step wider would not have cleared it.
        const wider = { ...turn, Rx: turn.Rx / STYLE_DOWN.fitShrink, us: sz.off - turn.Rx / STYLE_DOWN.fitShrink };
        wider.Ry = Math.min(wider.Rx, (top - FLOOR) / 2);
        assert.ok(worstOnTurn(wider, pet, top) < STYLE_DOWN.belly * sz.h);
      }
    });
  }
  await t.test('never narrower than the distance off the wall plus 2, nor more than fitSteps times', () => {
    const pet = { ...DOG, hip: 8 };
    const sz = downSizes(pet);
    const turn = turnOver({ pet, sz, top: 600, floor: FLOOR });
    assert.ok(turn.Rx >= sz.off + 2 - 1e-9);
    assert.ok(turn.shrunk <= STYLE_DOWN.fitSteps);
  });
});

test('a low window flattens the turn to half its height; a tall one keeps it round', () => {
  const sz = downSizes(DOG, { held: 20 });
  const low = turnOver({ pet: DOG, sz, top: FLOOR + 1.2 * DOG.height, floor: FLOOR });
  assert.ok(Math.abs(low.Ry - 0.6 * DOG.height) < 1e-9, `height ${low.Ry}`);
  assert.ok(low.Ry < low.Rx);
  const tall = turnOver({ pet: DOG, sz, top: 600, floor: FLOOR });
  assert.equal(tall.Ry, tall.Rx);
});

test('the gather never brings the head within 0.3 heights of the floor', () => {
  for (const pet of [DOG, LION, { ...DOG, family: 'cat', height: 70, body: 90, hip: 45, legHind: 58, speed: 240, stride: 140 }]) {
    for (const reach of [null, 0.4 * pet.body, 0.8 * pet.body]) {
      for (const k of [1, 1.2, 1.5, 2, 3, 5, 8]) {
        const top = FLOOR + k * pet.height;
        const sz = downSizes(pet, { held: 0.3 * pet.hip, headReach: reach });
        const r = runDownPlan({ pet, sz, plan: plan('L', 700, top), floor: FLOOR, bounds: BOUNDS });
        const where = `${pet.family} at ${k} heights, reach ${reach}`;
        assert.ok(r.headAtGather >= FLOOR + STYLE_DOWN.clear * pet.height - 1e-9, `${where}: head at ${r.headAtGather}`);
        assert.ok(r.yB <= r.turn.endY + 1e-9, `${where}: gathers under the turn`);
        assert.ok(r.sink >= 1 && r.Cy >= FLOOR + sz.h - 1e-9, where);
        // On a tall wall it gathers at most leapFrom heights over its standing pelvis.
        if (k >= 5) assert.ok(r.yB <= FLOOR + sz.h + STYLE_DOWN.leapFrom * pet.height + 1e-9, where);
      }
    }
  }
});

test('the spring goes out and down, never up; near a screen side the speed out is cut to the floor', () => {
  const sz = downSizes(DOG, { held: 20 });
  const free = runDownPlan({ pet: DOG, sz, plan: plan('L', 900, 500), floor: FLOOR, bounds: BOUNDS });
  assert.equal(free.throw.cut, 0);
  assert.ok(Math.abs(free.throw.vx - STYLE_DOWN.leapOut * DOG.speed) < 1e-9);
  const ahead = (r) => r.throw.touchU + r.throw.slide + r.throw.room;
  for (const wallX of [420, 300, 250, 200]) {
    // Side L faces out to the left: the screen's left side is near.
    const r = runDownPlan({ pet: DOG, sz, plan: plan('L', wallX, 500), floor: FLOOR, bounds: BOUNDS });
    assert.equal(r.f, -1);
    assert.ok(r.throw.cut > 0, `cut at ${wallX}`);
    assert.ok(r.throw.vx < free.throw.vx);
    assert.ok(r.throw.vy < 0, 'never rising');
    assert.ok(ahead(r) <= r.ahead + 0.5, `${wallX}: needs ${ahead(r)} of ${r.ahead}`);
  }
  // The same on the right: the wall of side R faces out to the right.
  const right = runDownPlan({ pet: DOG, sz, plan: plan('R', 1150, 500), floor: FLOOR, bounds: BOUNDS });
  assert.equal(right.f, 1);
  assert.ok(right.throw.cut > 0 && ahead(right) <= right.ahead + 0.5);
});

test('the pace over the edge and down the side', () => {
  const v = DOG.speed;
  assert.equal(overPace(0, v, 1 / 60), STYLE_DOWN.downStart * v);
  assert.ok(Math.abs(overPace(0.3 * v, v, 0.1) - 0.5 * v) < 1e-9);
  assert.equal(overPace(0.74 * v, v, 0.1), STYLE_DOWN.downPace * v);
  const v0 = 0.75 * v;
  assert.equal(descendPace(v0, 500, 200, 500), v0);
  assert.ok(Math.abs(descendPace(v0, 500, 200, 200) - STYLE_DOWN.downSlow * v0) < 1e-9);
  const mid = descendPace(v0, 500, 200, 350);
  assert.ok(mid < v0 && mid > STYLE_DOWN.downSlow * v0);
});

test('the gather sinks at least a point and never past the room to the head\'s lowest', () => {
  const sz = downSizes(DOG, { headReach: 60 });
  const rows = [
    // [speed, yB, headLow, sink]
    [250, 400, 69, 45], // half of what the speed carries over the gather
    [250, 140, 60, 0.4 * (140 - FLOOR - 63)], // coilDrop of its height over standing
    [250, 135, 70, 5], // the head's room
    [0, 300, 69, 1], // at least a point
  ];
  for (const [v, yB, headLow, want] of rows) {
    const s = gatherSink({ v, coilT: 0.36, sz, yB, floor: FLOOR, headLow });
    assert.ok(Math.abs(s - want) < 1e-9, `${v} ${yB}: ${s}`);
  }
});

test('the run-out: at most two strides, less its stop, within the floor ahead', () => {
  assert.deepEqual(runOut({ v: 200, pet: DOG, ahead: 1000 }), { run: 2 * DOG.stride - 30, stop: 30 });
  assert.deepEqual(runOut({ v: 200, pet: DOG, ahead: 100 }), { run: 70, stop: 30 });
  assert.equal(runOut({ v: 200, pet: DOG, ahead: 10 }).run, 0);
});

test('the leap off a top: level, cut to the floor, and "no-room" with too little of it', async (t) => {
  const sz = downSizes(HORSE);
  await t.test('with the floor free it leaves level at the full speed', () => {
    const r = topLeapPlan({ pet: HORSE, sz, plan: plan('L', 1300, 400), floor: FLOOR, bounds: BOUNDS });
    assert.equal(r.ok, true);
    assert.equal(r.kind, 'top');
    assert.equal(r.throw.vy, 0);
    assert.ok(Math.abs(r.throw.vx - STYLE_DOWN.topOut * HORSE.speed) < 1e-9);
    // Its gather: the pelvis carried forward by the hind step and sunk.
    assert.ok(Math.abs(r.from.u - (r.standU + 0.25 * HORSE.body)) < 1e-9);
    assert.ok(Math.abs(r.from.y - (400 + 0.8 * sz.h)) < 1e-9);
  });
  await t.test('a little floor cuts the speed but still leaps', () => {
    const r = topLeapPlan({ pet: HORSE, sz, plan: plan('L', 500, 400), floor: FLOOR, bounds: BOUNDS });
    assert.equal(r.ok, true);
    assert.ok(r.throw.vx < HORSE.speed && r.throw.vx >= STYLE_DOWN.topOutMin * HORSE.speed);
    assert.ok(r.rumpU >= 0);
  });
  for (const wallX of [400, 300, 120]) {
    await t.test(`little floor ahead (${wallX - BOUNDS[0]} points): no-room`, () => {
      const r = topLeapPlan({ pet: HORSE, sz, plan: plan('L', wallX, 400), floor: FLOOR, bounds: BOUNDS });
      assert.deepEqual([r.ok, r.why], [false, 'no-room']);
    });
  }
  await t.test('off a low top every family leaps at hopOut', () => {
    const dsz = downSizes(DOG);
    const r = topLeapPlan({ pet: DOG, sz: dsz, plan: plan('R', 700, 150), floor: FLOOR, bounds: BOUNDS, lowTop: true });
    assert.equal(r.kind, 'hop');
    assert.ok(Math.abs(r.throw.vx - STYLE_DOWN.hopOut * DOG.speed) < 1e-9);
  });
});

test('who runs down and who leaps off', () => {
  const rows = [
    ['dog', false, 'run'],
    ['cat', false, 'run'],
    ['lion', false, 'run'],
    ['horse', false, 'top'],
    ['dog', true, 'hop'],
    ['horse', true, 'hop'],
  ];
  for (const [fam, low, want] of rows) assert.equal(downKind(fam, low), want, `${fam} ${low}`);
});

test('the horse gathers in its own time; a slow runner\'s gravity is its own', () => {
  const sz = downSizes(HORSE, { G: 2600 });
  assert.ok(sz.Jg < 2600 && sz.slow > 1);
  const r = topLeapPlan({ pet: HORSE, sz, plan: plan('R', 600, 400), floor: FLOOR, bounds: BOUNDS });
  assert.ok(Math.abs(r.coilT - STYLE_DOWN.coil * sz.slow) < 1e-9);
  const d = runDownPlan({ pet: DOG, sz: downSizes(DOG), plan: plan('R', 600, 400), floor: FLOOR, bounds: BOUNDS });
  assert.equal(d.coilT, STYLE_DOWN.coil);
});

test('down the side a leg falling short brings the body in, at a held pace, and lets it out again', () => {
  const rows = [
    // [before, shortfall, rate, dt, most, after]
    [0, 5, 100, 0.01, 40, 1], // toward shortfall + lift (7) at 100 a second
    [6.5, 5, 100, 0.1, 40, 7], // reached
    [0, 60, 100, 1, 40, 40], // never past the most
    [7, 0, 100, 0.02, 40, 5], // no leg short: back out
  ];
  for (const [prev, short, rate, dt, most, want] of rows) assert.ok(Math.abs(bringIn(prev, short, rate, dt, most) - want) < 1e-9, `${prev} ${short}`);
});
