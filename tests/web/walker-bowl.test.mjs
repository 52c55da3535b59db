// The meal's numbers: where the bowl goes (away from a near screen edge, on a free side, else
// point by point on her own side with the full margin, then a quarter), the bowl's solid top,
// the throw that clears it, the caps on crumbs and drips, and the head lift.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as B from '../../web/3d/walker-bowl-math.mjs';

const C = 100;
const U = 140;
const seq = (...v) => {
  let i = 0;
  return () => v[i++ % v.length];
};

test('the first guess: away from a near edge, else either way, kept off the ends', () => {
  const bounds = [0, 1000];
  const rows = [
    // [x, random values, expected side]
    [900, [0], -1], // near the right edge: left
    [80, [0.9], 1], // near the left edge: right
    [500, [0.5, 0.2], -1],
    [500, [0.5, 0.7], 1],
  ];
  for (const [x, r, side] of rows) {
    const g = B.firstGuess(x, bounds, C, seq(...r));
    assert.equal(g.side, side, `x ${x}`);
    assert.ok(g.x >= 50 && g.x <= 950);
  }
  assert.equal(B.firstGuess(900, bounds, C, () => 1).off, 400);
});

test('free sides: skipped when too near or already passed, the spacing engine moves a spot', () => {
  const bounds = [0, 1000];
  const reach0 = 66;
  // Both sides free: both, shuffled.
  assert.deepEqual(B.freeSides(500, 300, bounds, C, reach0, (x) => x, () => 0.99).sort(), [200, 800]);
  // The right side pushed back toward her past her stance: skipped.
  assert.deepEqual(B.freeSides(500, 300, bounds, C, reach0, (x) => (x > 500 ? 540 : x), () => 0), [200]);
  // No room on the left (the spot kept off the end is under 1.5 pet heights away), none on the right.
  assert.deepEqual(B.freeSides(100, 300, bounds, C, reach0, (x) => (x > 100 ? null : x), () => 0), []);
});

test('her own side: the nearest stance with the rim clear, the full margin first, then a quarter', () => {
  const q = {
    x: 500,
    face: 1,
    range: [50, 950],
    floor: [0, 1000],
    reach0: 66,
    R: 58,
    C,
    turnCarry: 30,
    margin: 16,
    pets: [],
    standFree: () => true,
  };
  assert.deepEqual(B.ownSideSpot(q), { spot: 566, stance: 500, turnAt: null, cost: 0 });
  // A pet just ahead: the rim must clear it, so she stands back and the bowl goes on the other side.
  const pet = [600, 700, 40, 120];
  const a = B.ownSideSpot({ ...q, pets: [pet] });
  assert.ok(a.spot + 58 + 16 <= 600 || a.spot - 58 - 16 >= 700, JSON.stringify(a));
  // Two pets close either side: no room at the full margin, the quarter margin finds it.
  const tight = { ...q, x: 500, range: [440, 560], pets: [[380, 442, 40, 120], [628, 700, 40, 120]] };
  const b = B.ownSideSpot(tight);
  assert.ok(b, 'found with the quarter margin');
  assert.ok(b.spot - 58 >= 442 - 16 && b.spot + 58 <= 628, JSON.stringify(b));
  const none = B.ownSideSpot({ ...q, range: [450, 550], pets: [[300, 1000, 40, 120]], face: 1 });
  assert.ok(none === null || none.spot + 58 < 300 || none.spot - 58 > 1000, JSON.stringify(none));
  // At the right end, facing right: the other facing, with a turning spot when there is room.
  const r = B.ownSideSpot({ ...q, x: 930, range: [50, 950] });
  assert.ok(r.cost >= 1000 && r.spot < 930, JSON.stringify(r));
});

test('the solid top: floor, wall, rim, then the floor beyond', () => {
  const z = B.bowlSize(U);
  assert.ok(Math.abs(B.solidTop(0, z) - 0.0216 * B.BH * U) < 1e-9);
  assert.ok(Math.abs(B.solidTop(z.IN, z) - 0.027 * B.BH * U) < 1e-9);
  assert.ok(Math.abs(B.solidTop(z.innerTopR, z) - 0.0864 * B.BH * U) < 1e-9);
  assert.ok(Math.abs(B.solidTop(z.R, z) - 0.081 * B.BH * U) < 1e-9);
  assert.equal(B.solidTop(z.R + 0.01, z), 0);
  assert.equal(B.solidTop(-z.IN, z), B.solidTop(z.IN, z));
  // The water never sinks under the inner floor.
  assert.ok(B.waterHeight(0, U, z) >= z.footY);
  assert.equal(B.popScale(1), 1);
  assert.ok(B.popScale(0) === 0.01 && B.popScale(0.9) > 0.9);
});

test('the throw: a slow hop that would clip the rim is retried faster; none clears, no bit', () => {
  const z = B.bowlSize(U);
  const G = 2600;
  // From just over the rim out to the floor beside it: a flat throw hits the rim on the way.
  const top = (u) => B.solidTop(z.IN + (z.R + 6 - z.IN) * u, z);
  const h0 = z.outerTopY + 2;
  const arc = B.throwArc(h0, 0.8 * z.KIB, 0, G, 0.5 * z.KIB, top);
  assert.ok(arc && arc.s > 0, `retried faster: ${JSON.stringify(arc)}`);
  const T = arc.T;
  for (let k = 1; k < 96; k++) {
    const t = (T * k) / 96;
    assert.ok(h0 + arc.s * t - (G * t * t) / 2 >= top(t / T) + 0.5 * z.KIB - 1e-6);
  }
  assert.equal(B.throwArc(0, 0, 0, G, 0, () => 1000), null);
});

test('bits: none while popping in or leaving, at most 7 crumbs and 12 drips a meal', () => {
  const rows = [
    ['crumb', { mealOn: true, pop: 0.5, leaving: false, crumbs: 0, drips: 0 }, false],
    ['crumb', { mealOn: true, pop: 1, leaving: true, crumbs: 0, drips: 0 }, false],
    ['crumb', { mealOn: false, pop: 1, leaving: false, crumbs: 0, drips: 0 }, false],
    ['crumb', { mealOn: true, pop: 1, leaving: false, crumbs: 6, drips: 0 }, true],
    ['crumb', { mealOn: true, pop: 1, leaving: false, crumbs: 7, drips: 0 }, false],
    ['drip', { mealOn: true, pop: 1, leaving: false, crumbs: 0, drips: 11 }, true],
    ['drip', { mealOn: true, pop: 1, leaving: false, crumbs: 0, drips: 12 }, false],
  ];
  for (const [kind, s, want] of rows) assert.equal(B.bitAllowed(kind, s), want, `${kind} ${JSON.stringify(s)}`);
});

test('the head lift: up only when the mouth is under its height over the bowl', () => {
  assert.equal(B.wantedLift(0.5, -100, 10, 80), 0, 'no length');
  assert.equal(B.wantedLift(60, -10, 59, 60), 0, 'already high enough');
  const w = B.wantedLift(60, -50, 30, 60); // goal -20: the mouth must come up 30 pt
  assert.ok(w > 0 && Math.abs(60 * Math.sin(Math.atan2(-50, 30) + w) - -20) < 1e-9, `${w}`);
});

test('a crumb in the bowl rests on the food while it lasts, else on the bowl', () => {
  const z = B.bowlSize(U);
  const pile = 0.155 * B.BK * U;
  const full = B.crumbRest(0, 1, U, z, pile);
  const empty = B.crumbRest(0, 0, U, z, pile);
  assert.ok(full > empty, `${full} > ${empty}`);
  assert.ok(empty >= B.solidTop(0, z) + 0.8 * z.KIB - 1e-9);
  assert.equal(B.crumbRest(z.IN, 1, U, z, pile * 0.1), B.solidTop(z.IN, z) + 0.8 * z.KIB, 'beyond the pile');
});
