// The wall run planner: which wall a pet can run up or down, from where, and why not.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  busyWalls,
  freeTop,
  petIn,
  planDown,
  planEdge,
  planSide,
  planUp,
  sideClear,
  strideCount,
  wallClaim,
} from '../../web/3d/lib/wallrun-plan.js';

// A pet in points: 50 tall, 60 long, a full run-up of 300.
const PET = Object.freeze({
  family: 'dog',
  height: 50,
  body: 60,
  shoulder: 30,
  hip: 32,
  legFront: 28,
  legHind: 34,
  catchReach: 65,
  pushReach: 40,
  tallest: 80,
  restTall: 50,
  runUp: 300,
  stride: 100,
  speed: 600,
  cycle: 0.5,
});
const LION = Object.freeze({ ...PET, family: 'lion' });
const SCREEN = Object.freeze({ w: 1920, h: 1080, floor: 40, menu: 30, left: 0, right: 1920 });
const win = (id, x0, x1, top, bottom = 40) => ({ id, x0, x1, top, bottom });
const near = (a, b) => Math.abs(a - b) < 1e-9;

test('the block in points: every length scaled, the run clip figures as they are', () => {
  const p = petIn(
    {
      family: 'cat',
      height: 0.7,
      body: 0.9,
      shoulder: 0.4,
      hip: 0.45,
      legFront: 0.45,
      legHind: 0.58,
      catchReach: 0.94,
      pushReach: 0.61,
      tallest: 1.1,
      runUp: 4.2,
      run: { cycle: 0.59, speed: 2.4, stride: 1.4 },
    },
    100,
  );
  assert.ok(near(p.height, 70) && near(p.tallest, 110) && near(p.runUp, 420) && near(p.stride, 140) && near(p.speed, 240));
  assert.equal(p.cycle, 0.59);
  assert.equal(p.family, 'cat');
  assert.equal(p.restTall, 0, 'no rest height measured: none needed');
});

test('strides on the wall: the short form under 1.5 heights, else at least two', () => {
  const rows = [
    // [wall height, strides]
    [74.5, 1], // 1.49 heights
    [75, 2], // 1.5 heights: round(10 / 100) = 0, at least 2
    [500, 4], // round(435 / 100)
    [1000, 9],
  ];
  for (const [h, n] of rows) assert.equal(strideCount(h, PET), n, `wall ${h}`);
});

test('up a side: the checks and the plan', async (t) => {
  const rows = [
    // [why, window, options, expected: reason string or plan fields]
    ['a top exactly one height up is run up', win(1, 800, 1200, 90), {}, { ok: true, mark: 440, strides: 1, short: true, landX: 840 }],
    ['a hair lower is too low', win(1, 800, 1200, 89.99), {}, 'too-low'],
    ['a hair lower under lowH is jumped plainly', win(1, 800, 1200, 89.99), { lowH: 50 }, { ok: true, hop: true, farX: 1200, mark: 700 }],
    ['lowH does not take in the floor itself', win(1, 800, 1200, 40), { lowH: 50 }, 'too-low'],
    ['a side starting above the first paw is out of reach', win(1, 800, 1200, 400, 71), {}, 'out-of-reach'],
    ['a side starting at the shoulder is in reach', win(1, 800, 1200, 400, 70), {}, { ok: true, strides: 3 }],
    ['no room over the top', win(1, 800, 1200, 971), {}, 'cut-off'],
    ['busy and cut off at once report busy', win(1, 800, 1200, 971), { busy: ['1:L'] }, 'busy'],
    ['full', win(1, 800, 1200, 400), { busy: ['1:L:full'] }, 'full'],
    ['another side busy is no matter', win(1, 800, 1200, 400), { busy: ['1:R', '2:L'] }, { ok: true }],
    ['a top narrower than the body', win(1, 800, 859, 400), {}, 'too-narrow'],
    ['a narrow top lands in its middle', win(1, 800, 870, 400), {}, { ok: true, landX: 835 }],
  ];
  for (const [why, w, opt, want] of rows) {
    await t.test(why, () => {
      const p = planSide(w, 'L', { pet: PET, wins: [w], screen: SCREEN, ...opt });
      if (typeof want === 'string') assert.equal(p.why, want, JSON.stringify(p));
      else for (const [k, v] of Object.entries(want)) assert.equal(p[k], v, `${k} in ${JSON.stringify(p)}`);
    });
  }
  await t.test('every reason is kept, the first in order reported', () => {
    const w = win(1, 800, 859, 971, 500);
    const p = planSide(w, 'L', { pet: PET, wins: [w], screen: SCREEN, busy: ['1:L', '1:L:full'] });
    assert.deepEqual(p.reasons, ['busy', 'full', 'cut-off', 'too-narrow', 'out-of-reach']);
    assert.equal(p.why, 'busy');
  });
  await t.test('the right side runs the other way', () => {
    const w = win(1, 800, 1200, 400);
    const p = planSide(w, 'R', { pet: PET, wins: [w], screen: SCREEN });
    assert.equal(p.wallX, 1200);
    assert.equal(p.mark, 1560);
    assert.equal(p.landX, 1160);
  });
});

test('the run-up shrinks by eighths down to half, then the lane is blocked', async (t) => {
  const rows = [
    // [window's left side, mark or null]; the floor behind the mark must reach back 40 more
    [400, 40],
    [390, 67.5], // 7/8
    [300, 52.5], // 5/8: back at 12.5
    [250, 40], // half
    [249, null],
  ];
  for (const [x0, mark] of rows) {
    await t.test(`side at ${x0}`, () => {
      const w = win(1, x0, x0 + 400, 400);
      const p = planSide(w, 'L', { pet: PET, wins: [w], screen: SCREEN });
      if (mark === null) assert.equal(p.why, 'lane-blocked');
      else assert.equal(p.mark, mark);
    });
  }
  await t.test('a window standing on the floor cuts the lane short; one up in the air does not', () => {
    const w = win(1, 800, 1200, 400);
    const standing = win(2, 300, 450, 200, 40);
    const p = planSide(w, 'L', { pet: PET, wins: [standing, w], screen: SCREEN });
    assert.equal(p.mark, 515, 'k 0.75: back at 475, clear of the window at 450');
    const high = win(2, 300, 450, 400, 91);
    assert.equal(planSide(w, 'L', { pet: PET, wins: [high, w], screen: SCREEN }).mark, 440);
  });
});

test('the lion builds up speed: three run-ups and 1.5 bodies behind the mark, less when the floor is short', () => {
  const rows = [
    // [side at, mark]
    [1500, 540], // 3 run-ups: back at 410
    [1000, 152.5], // 2.625: back at 22.5
    [500, 140], // the others' run-up, still turning back 90: back at 10
  ];
  for (const [x0, mark] of rows) {
    const w = win(1, x0, x0 + 300, 400);
    assert.equal(planSide(w, 'L', { pet: LION, wins: [w], screen: SCREEN }).mark, mark, `side at ${x0}`);
  }
});

test('windows in front cut the top and the side', () => {
  const w = win(1, 800, 1200, 400);
  const front = win(2, 1000, 1300, 600, 420); // its bottom under the top plus a height
  const above = win(3, 700, 900, 900, 451); // far enough over the top
  assert.deepEqual(freeTop(w, [front, above, w], SCREEN, PET), [[800, 1000]]);
  assert.equal(sideClear(w, 'R', PET, [front, w], SCREEN), false);
  assert.equal(sideClear(w, 'L', PET, [front, w], SCREEN), true);
  assert.equal(sideClear(w, 'L', PET, [w, win(4, 700, 790, 600, 300)], SCREEN), true, 'a window behind');
  assert.equal(planSide(w, 'R', { pet: PET, wins: [front, w], screen: SCREEN }).why, 'no-free-side');
  const edgeSide = win(5, 20, 400, 400);
  assert.equal(sideClear(edgeSide, 'L', PET, [edgeSide], SCREEN), false, 'the strip runs off the screen');
});

test('up the screen edge onto a top close by', () => {
  const w = win(1, 30, 400, 400); // its left side too near the edge to run up
  const p = planEdge(w, 'L', { pet: PET, wins: [w], screen: SCREEN });
  assert.deepEqual(p, {
    ok: true,
    kind: 'edge',
    winId: 1,
    side: 'L',
    wallX: 0,
    topY: 400,
    mark: 360,
    strides: 3,
    short: false,
    landX: 70,
    fromX: 30,
    farX: 400,
  });
  const far = win(1, 141, 400, 400); // 141 > 1.5 bodies + a height
  assert.equal(planEdge(far, 'L', { pet: PET, wins: [far], screen: SCREEN }).why, 'no-free-side');
  assert.equal(planEdge(w, 'L', { pet: PET, wins: [w], screen: SCREEN, busy: ['edge:L'] }).why, 'busy');
  assert.equal(planEdge(w, 'L', { pet: PET, wins: [w], screen: SCREEN, busy: ['1:edge:full'] }).why, 'full');
});

test('planUp: nearest window first, a side before an edge unless variety asks', () => {
  const a = win('a', 30, 400, 400);
  const b = win('b', 1200, 1500, 400);
  const base = { pet: PET, wins: [a, b], screen: SCREEN };
  const p = planUp({ ...base, pos: { x: 1000, y: 40 } });
  assert.equal(p.winId, 'b');
  assert.equal(p.side, 'L', 'its left side, whose mark is nearer');
  assert.equal(planUp({ ...base, pos: { x: 1000, y: 40 }, target: 'a' }).kind, 'side', 'its right side');
  const onlyEdge = planUp({ ...base, pos: { x: 1000, y: 40 }, target: 'a', busy: ['a:R'] });
  assert.equal(onlyEdge.kind, 'edge');
  const picked = planUp({ ...base, pos: { x: 200, y: 40 }, target: 'a', rand: 0.1, variety: 0.5 });
  assert.equal(picked.kind, 'edge');
  assert.equal(planUp({ ...base, pos: { x: 200, y: 40 }, target: 'a', rand: 0.6, variety: 0.5 }).kind, 'side');
});

test('planUp refusals: the first reason over every side, edges only when they say more', () => {
  const pos = { x: 900, y: 40 };
  const low = win(1, 800, 1200, 60);
  assert.equal(planUp({ pet: PET, pos, wins: [low], screen: SCREEN }).why, 'too-low');
  const busy = win(2, 800, 1200, 400);
  const r = planUp({ pet: PET, pos, wins: [low, busy], screen: SCREEN, busy: ['2:L', '2:R', 'edge:L', 'edge:R'] });
  assert.equal(r.why, 'busy');
  assert.deepEqual(r.busyWins, [2]);
  const half = planUp({ pet: PET, pos, wins: [busy], screen: SCREEN, busy: ['2:L', '2:R:full', 'edge:L', 'edge:R'] });
  assert.deepEqual(half.busyWins, [2], 'one side busy alone is enough');
  const cut = win(3, 800, 1200, 971);
  const both = planUp({ pet: PET, pos, wins: [cut], screen: SCREEN, busy: ['3:L', '3:R', 'edge:L', 'edge:R'] });
  assert.equal(both.why, 'busy');
  assert.deepEqual(both.busyWins, [], 'busy and cut off: walking elsewhere would not help');
  const none = planUp({ pet: PET, pos, wins: [], screen: SCREEN });
  assert.deepEqual([none.ok, none.why, none.busyWins], [false, 'no-free-side', []]);
});

test('a window with a non-finite number or no width is no wall', () => {
  const pos = { x: 900, y: 40 };
  for (const w of [win(1, NaN, 1200, 400), win(1, 800, 1200, Infinity), win(1, 800, 800, 400), win(1, 900, 800, 400)]) {
    assert.equal(planUp({ pet: PET, pos, wins: [w], screen: SCREEN }).why, 'no-free-side');
    assert.equal(planDown({ pet: PET, pos: { x: 850, y: 400 }, win: w, wins: [w], screen: SCREEN }).why, 'stay');
    assert.deepEqual(busyWalls({ pet: PET, wins: [w], screen: SCREEN, peers: [{ rect: [790, 830, 200, 250] }] }), []);
  }
});

test('planDown: the nearest side on the stretch the pet stands on, else stay', () => {
  const w = win(1, 800, 1200, 400);
  const o = { pet: PET, win: 1, wins: [w], screen: SCREEN };
  assert.equal(planDown({ ...o, pos: { x: 1100, y: 400 } }).side, 'R');
  assert.equal(planDown({ ...o, pos: { x: 900, y: 400 } }).side, 'L');
  assert.equal(planDown({ ...o, pos: { x: 900, y: 400 }, busy: ['1:L'] }).side, 'R');
  assert.equal(planDown({ ...o, win: 9, pos: { x: 900, y: 400 } }).why, 'stay', 'not a window here');
  const left = win(2, 700, 900, 600, 420);
  const right = win(3, 1100, 1300, 600, 420);
  const cutOff = planDown({ ...o, wins: [left, right, w], pos: { x: 1000, y: 400 } });
  assert.deepEqual(cutOff, { ok: false, why: 'stay' });
  assert.equal(planDown({ ...o, wins: [left, w], pos: { x: 1000, y: 400 } }).side, 'R');
});

test('busy walls: who holds a side, a screen edge, or fills a top', async (t) => {
  const w = win(7, 800, 1200, 400);
  const rows = [
    // [why, peer, asked, busy list]
    ['a pet on the floor at the foot of the wall only passes', { rect: [760, 800, 40, 90] }, false, []],
    ['its goal over the wall holds it', { rect: [760, 800, 40, 90], goal: [770, 790, 200, 240] }, false, ['7:L']],
    ['a pet on the wall holds it', { rect: [770, 800, 200, 260] }, false, ['7:L']],
    ['a pet resting on the top by the side holds it', { rect: [810, 870, 400, 450] }, false, ['7:L']],
    ['an asked climb goes past a resting pet, but its side is full', { rect: [810, 870, 400, 450] }, true, ['7:L:full', '7:edge:full']],
    ['a resting pet in the middle fills no side', { rect: [980, 1020, 400, 450] }, true, ['7:edge:full']],
    ['a pet up the left edge', { rect: [0, 40, 300, 350] }, false, ['edge:L']],
    ['a pet walking by the right edge', { rect: [1890, 1920, 40, 90] }, false, []],
  ];
  for (const [why, peer, asked, want] of rows) {
    await t.test(why, () => assert.deepEqual(busyWalls({ pet: PET, wins: [w], screen: SCREEN, peers: [peer], asked }), want));
  }
  await t.test('busy walls refuse what they name', () => {
    const busy = busyWalls({ pet: PET, wins: [w], screen: SCREEN, peers: [{ rect: [810, 870, 400, 450] }], asked: true });
    const pos = { x: 500, y: 40 };
    assert.equal(planSide(w, 'L', { pet: PET, wins: [w], screen: SCREEN, busy }).why, 'full');
    assert.equal(planUp({ pet: PET, pos, wins: [w], screen: SCREEN, busy }).side, 'R');
  });
});

test('the claim on a wall never takes in a pet standing on the floor', () => {
  const rows = [
    // [plan, claim]
    [{ kind: 'side', side: 'L', wallX: 800, topY: 90 }, { x: 775, y: 90 }],
    [{ kind: 'side', side: 'R', wallX: 1200, topY: 600 }, { x: 1225, y: 320 }],
    [{ kind: 'edge', side: 'L', wallX: 0, topY: 400 }, { x: 25, y: 220 }],
    [{ kind: 'edge', side: 'R', wallX: 1920, topY: 60 }, { x: 1895, y: 90 }],
  ];
  for (const [plan, want] of rows) {
    const c = wallClaim(plan, PET, SCREEN);
    assert.deepEqual(c, want);
    assert.ok(c.y >= SCREEN.floor + PET.height);
  }
});
