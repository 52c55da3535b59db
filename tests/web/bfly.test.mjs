// The butterfly pages' pure scripts: the press box (`BflyHit.grabBox`) and the flock's
// decisions (`OrrinvaleBfly`): the flock from pack.json, perches on tops, sides and the floor,
// landing spots and who takes them, flits and settles, and the paths in and out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain, seededRandom } from './lib/page.mjs';

const { page } = loadPage(['3d/bfly-hit.js', '3d/bfly-core.js']);
const H = page.BflyHit;
const B = page.OrrinvaleBfly;
const S = 104;
const W = 1280;
const HT = 800;

const rest = (x, y, more = {}) => ({ x, y, state: 'rest', riding: false, shown: true, ...more });

test('grabBox: bad arguments, and only a shown resting butterfly not riding gets a box', () => {
  const ptr = { x: 100, y: 100 };
  const rows = [
    ['flies not a list', [{}, ptr, S, HT]],
    ['no pointer yet', [[rest(100, 100)], null, S, HT]],
    ['pointer not finite', [[rest(100, 100)], { x: NaN, y: 1 }, S, HT]],
    ['pointer as a pair', [[rest(100, 100)], [100, 100], S, HT]],
    ['size zero', [[rest(100, 100)], ptr, 0, HT]],
    ['size not a number', [[rest(100, 100)], ptr, '104', HT]],
    ['height missing', [[rest(100, 100)], ptr, S, undefined]],
    ['no butterflies', [[], ptr, S, HT]],
    ['landing', [[rest(100, 100, { state: 'land' })], ptr, S, HT]],
    ['flying', [[rest(100, 100, { state: 'fly' })], ptr, S, HT]],
    ['lifting', [[rest(100, 100, { state: 'lift' })], ptr, S, HT]],
    ['riding the pointer', [[rest(100, 100, { riding: true })], ptr, S, HT]],
    ['hidden', [[rest(100, 100, { shown: false })], ptr, S, HT]],
    ['place not finite', [[rest(Infinity, 100)], ptr, S, HT]],
    ['a hole in the list', [[null, undefined, 3], ptr, S, HT]],
  ];
  for (const [why, args] of rows) assert.equal(H.grabBox(...args), null, why);
  // The nearest of several, ignoring the one riding even though it is nearer.
  const flies = [rest(400, 300), rest(120, 110, { riding: true }), rest(200, 150), rest(900, 90)];
  const box = H.grabBox(flies, ptr, S, HT);
  const h = S * H.HALF;
  assert.deepEqual(plain(box), [Math.ceil(200 - h), Math.floor(200 + h), Math.ceil(650 - h), Math.floor(650 + h)]);
});

test('grabBox: whole points, taken inward, wholly inside the reach circle at random places', () => {
  const rand = seededRandom(7);
  const r = H.REACH * S;
  assert.ok(Math.abs(H.HALF - 0.7 / Math.SQRT2) < 1e-12);
  for (let n = 0; n < 500; n++) {
    const s = 20 + rand() * 200;
    const f = rest(rand() * W, rand() * HT);
    const box = H.grabBox([f], { x: rand() * W, y: rand() * HT }, s, HT);
    for (const v of box) assert.ok(Number.isInteger(v), `${box}`);
    const [x0, x1, y0, y1] = box;
    const h = s * H.HALF;
    const cy = HT - f.y;
    assert.ok(x0 >= f.x - h && x1 <= f.x + h && y0 >= cy - h && y1 <= cy + h, `inward: ${box} round ${f.x},${cy}`);
    assert.ok(x1 - x0 >= 2 * h - 2 && y1 - y0 >= 2 * h - 2, 'no more than a point lost on a side');
    // Every corner, so every point of the box, is within the reach of the butterfly.
    for (const [x, y] of [[x0, y0], [x0, y1], [x1, y0], [x1, y1]])
      assert.ok(Math.hypot(x - f.x, y - cy) <= s * H.REACH + 1e-9, `corner ${x},${y} outside ${r}`);
  }
});

test('flockOf: the page order, listed ids only; unknown ids are counted apart', () => {
  const SPECIES = [{ id: 'monarch' }, { id: 'swallowtail' }, { id: 'redadmiral' }];
  const rows = [
    ['all listed, file order ignored', { butterflies: [{ id: 'redadmiral' }, { id: 'monarch' }, { id: 'swallowtail' }] }, ['monarch', 'swallowtail', 'redadmiral'], [], 3],
    ['an unknown id flies with none, the others fly', { butterflies: [{ id: 'monarch' }, { id: 'dodo' }, { id: 'redadmiral' }] }, ['monarch', 'redadmiral'], ['dodo'], 3],
    ['names and junk entries never matter', { butterflies: [{ id: 'monarch', name: '<b>x</b>' }, null, { name: 'y' }, { id: 7 }] }, ['monarch'], [], 1],
    ['an id listed twice counts once', { butterflies: [{ id: 'monarch' }, { id: 'monarch' }] }, ['monarch'], [], 1],
    ['a prototype name is not a species', { butterflies: [{ id: '__proto__' }, { id: 'constructor' }] }, [], ['__proto__', 'constructor'], 2],
  ];
  for (const [why, pack, ids, unknown, listed] of rows) {
    const r = B.flockOf(pack, SPECIES);
    assert.deepEqual(r.flock.map((s) => s.id), ids, why);
    assert.deepEqual(plain(r.unknown), unknown, why);
    assert.equal(r.listed, listed, why);
  }
  for (const bad of [null, 'x', {}, { butterflies: {} }]) assert.equal(B.flockOf(bad, SPECIES), null);
});

// A window in stage points (origin bottom-left) from page-frame numbers.
const win = (x, y, w, h) => ({ x0: x, x1: x + w, top: HT - y, bottom: HT - y - h });
const perchesOf = (list, floor = 40) => plain(B.perches(B.toPage(list, HT), W, HT, HT - floor, S));
const ofKind = (segs, k) => segs.filter((g) => g.kind === k);

test('perches: no window leaves the floor alone; small and malformed windows are never perched on', () => {
  assert.deepEqual(perchesOf([]), [{ kind: 'floor', x0: 0.6 * S, x1: W - 0.6 * S, y: HT - 42, weight: 0.4 }]);
  const rows = [
    ['160 wide', win(300, 300, 160, 300)],
    ['100 tall', win(300, 300, 400, 100)],
    ['no width', { x0: 10, x1: 10, top: 500, bottom: 100 }],
    ['upside down', { x0: 10, x1: 500, top: 100, bottom: 500 }],
    ['not numbers', { x0: '10', x1: 500, top: 500, bottom: 100 }],
    ['not finite', { x0: 10, x1: Infinity, top: 500, bottom: 100 }],
  ];
  for (const [why, w] of rows) assert.equal(perchesOf([w]).filter((g) => g.kind !== 'floor').length, 0, why);
});

// Segments as rows of numbers, compared to a millionth of a point.
function near(got, want, why) {
  assert.equal(got.length, want.length, `${why}: ${JSON.stringify(got)}`);
  got.forEach((g, i) => g.forEach((v, k) => assert.ok(Math.abs(v - want[i][k]) < 1e-6, `${why}: ${JSON.stringify(got)}`)));
}

test('perches: window tops, cut by the windows in front and kept off the page top and the floor', () => {
  const full = [200 + 0.3 * S, 600 - 0.3 * S, 300];
  const rows = [
    // [why, windows front to back, the tops at y 300 as [x0, x1, y]]
    ['one window', [win(200, 300, 400, 200)], [full]],
    ['a window in front covering part of the band above', [win(350, 300 - 0.8 * S + 10, 200, 150), win(200, 300, 400, 200)], [[200 + 0.3 * S, 350 - 0.35 * S, 300]]],
    ['a window in front ending above the band cuts nothing', [win(350, 300 - 0.8 * S - 103, 200, 101), win(200, 300, 400, 200)], [full]],
    ['a window in front reaching 4 points below the edge cuts', [win(350, 303, 200, 150), win(200, 300, 400, 200)], [[200 + 0.3 * S, 350 - 0.35 * S, 300]]],
    ['one reaching 5 points below does not', [win(350, 305, 200, 150), win(200, 300, 400, 200)], [full]],
    ['a small window in front cuts nothing', [win(350, 250, 160, 300), win(200, 300, 400, 200)], [full]],
    ['a window behind never cuts', [win(200, 300, 400, 200), win(350, 250, 200, 300)], [full]],
    ['a piece half a point short of 0.4 S is dropped', [win(200 + 0.3 * S + 0.4 * S + 0.35 * S - 0.5, 250, 400, 300), win(200, 300, 400, 200)], []],
    ['a piece half a point over is kept', [win(200 + 0.3 * S + 0.4 * S + 0.35 * S + 0.5, 250, 400, 300), win(200, 300, 400, 200)], [[200 + 0.3 * S, 200 + 0.7 * S + 0.5, 300]]],
  ];
  for (const [why, wins, want] of rows) {
    near(ofKind(perchesOf(wins), 'top').filter((g) => g.y === 300).map((g) => [g.x0, g.x1, g.y]), want, why);
  }
  // Edges too near the page top or the floor line are no perches.
  const edge = (y, h) => ofKind(perchesOf([win(200, y, 400, h)]), 'top').length;
  assert.equal(edge(0.9 * S - 1, 200), 0, 'less than 0.9 S from the top');
  assert.equal(edge(0.9 * S, 200), 1, 'at 0.9 S');
  assert.equal(edge(HT - 40 - 0.4 * S, 120), 1, 'at 0.4 S above the floor line');
  assert.equal(edge(HT - 40 - 0.4 * S + 1, 120), 0, 'lower');
});

test('perches: sides only on windows taller than 2.2 S, kept off the page sides, cut by windows in front', () => {
  const tall = 2.2 * S;
  const rows = [
    // [why, windows front to back, the sides as [v, x, y0, y1]]
    ['2.2 S tall: no sides', [win(300, 200, 400, tall)], []],
    ['a point taller: both sides', [win(300, 200, 400, tall + 1)], [[-1, 300, 200 + 0.7 * S, 200 + tall + 1 - 0.7 * S], [1, 700, 200 + 0.7 * S, 200 + tall + 1 - 0.7 * S]]],
    ['a side nearer than 1.2 S to the page side is skipped', [win(1.2 * S - 1, 200, 400, 300)], [[1, 1.2 * S - 1 + 400, 200 + 0.7 * S, 500 - 0.7 * S]]],
    ['a side ends 0.7 S above the floor line', [win(300, 400, 400, 600)], [[-1, 300, 400 + 0.7 * S, HT - 40 - 0.7 * S], [1, 700, 400 + 0.7 * S, HT - 40 - 0.7 * S]]],
    [
      'a window in front beside the left side cuts its height and 0.5 S round it',
      [win(300 - 0.9 * S - 50, 350, 170, 120), win(300, 100, 400, 600)],
      [[-1, 300, 100 + 0.7 * S, 350 - 0.5 * S], [-1, 300, 470 + 0.5 * S, 700 - 0.7 * S], [1, 700, 100 + 0.7 * S, 700 - 0.7 * S]],
    ],
    ['a window in front beyond the strip cuts nothing', [win(300 - 0.9 * S - 0.3 * S - 171, 350, 170, 120), win(300, 100, 400, 600)], [[-1, 300, 100 + 0.7 * S, 700 - 0.7 * S], [1, 700, 100 + 0.7 * S, 700 - 0.7 * S]]],
  ];
  for (const [why, wins, want] of rows) {
    near(ofKind(perchesOf(wins), 'side').map((g) => [g.v, g.x, g.y0, g.y1]), want, why);
  }
});

test('perches: the floor is cut by windows reaching it; a window covering everything leaves none', () => {
  const floor = (wins) => ofKind(perchesOf(wins), 'floor').map((g) => [g.x0, g.x1]);
  assert.deepEqual(floor([win(400, 300, 300, HT - 40 - 300)]), [[0.6 * S, 400 - 0.35 * S], [700 + 0.35 * S, W - 0.6 * S]]);
  assert.deepEqual(floor([win(400, 300, 300, HT - 40 - 300 - 0.8 * S - 1)]), [[0.6 * S, W - 0.6 * S]], 'ends above the band');
  assert.deepEqual(floor([win(0, 0, W, HT)]), []);
  assert.equal(perchesOf([win(0, 0, W, HT)]).length, 0, 'a maximised window: no perch at all');
});

test('onSegment: spots stay while their segment holds them', () => {
  const segs = [{ kind: 'top', x0: 100, x1: 300, y: 200, weight: 1 }, { kind: 'side', v: -1, x: 500, y0: 100, y1: 400 }];
  const rows = [
    [{ x: 150, y: 200 }, true],
    [{ x: 301, y: 200.5 }, true],
    [{ x: 302, y: 200 }, false],
    [{ x: 150, y: 202 }, false],
    [{ v: -1, x: 500, y: 300 }, true],
    [{ v: 1, x: 500, y: 300 }, false],
    [{ v: -1, x: 500, y: 402 }, false],
    [{ x: 500, y: 300 }, false],
    [null, false],
  ];
  for (const [spot, want] of rows) assert.equal(B.onSegment(spot, segs), want, JSON.stringify(spot));
});

test('landingPlan: the best segment, spots around the leader, in order, jittered within reach', () => {
  const rand = seededRandom(3);
  const top = { kind: 'top', x0: 200, x1: 900, y: 300, weight: 1 };
  const floor = { kind: 'floor', x0: 62, x1: W - 62, y: 758, weight: 0.4 };
  const short = { kind: 'top', x0: 200, x1: 200 + 2 * 1.05 * S - 1, y: 100, weight: 1 };
  for (let n = 0; n < 200; n++) {
    const leader = { x: rand() * W, y: rand() * HT };
    const plan = B.landingPlan([short, floor, top], leader, 5, W, HT, rand, S);
    // The floor loses 0.9 and the short edge holds only two: the long top always wins.
    assert.equal(plan.seg, plan.seg.kind === 'top' ? plan.seg : null);
    assert.equal(plan.seg.y, 300);
    assert.equal(plan.spots.length, 5);
    for (let i = 1; i < 5; i++) {
      const gap = plan.spots[i].x - plan.spots[i - 1].x;
      assert.ok(gap >= 1.05 * S * (1 - 0.24) - 1e-9 && gap <= 1.05 * S * 1.24 + 1e-9, `gap ${gap}`);
    }
    for (const p of plan.spots) assert.ok(p.x >= 200 && p.x <= 900 && p.y === 300);
    const mid = (plan.spots[0].x + plan.spots[4].x) / 2;
    const want = Math.min(Math.max(leader.x, 200 + 2 * 1.05 * S), 900 - 2 * 1.05 * S);
    assert.ok(Math.abs(mid - want) <= 0.12 * 1.05 * S + 1e-9, `around the leader: ${mid} vs ${want}`);
  }
  // A flock of two needs two places; no segment with enough: no plan.
  assert.equal(B.landingPlan([short], { x: 0, y: 0 }, 5, W, HT, rand, S), null);
  assert.equal(B.landingPlan([short], { x: 0, y: 0 }, 2, W, HT, rand, S).spots.length, 2);
  assert.equal(B.landingPlan([], { x: 0, y: 0 }, 2, W, HT, rand, S), null);
  // On a side: spots up the side at 0.75 of the spacing, the body's side kept.
  const side = { kind: 'side', v: 1, x: 700, y0: 200, y1: 700 };
  const plan = B.landingPlan([side], { x: 800, y: 450 }, 4, W, HT, rand, S);
  assert.equal(plan.spots.length, 4);
  for (const p of plan.spots) assert.deepEqual([p.v, p.x], [1, 700]);
  for (let i = 1; i < 4; i++) assert.ok(plan.spots[i].y - plan.spots[i - 1].y >= 0.75 * 1.05 * S * 0.8 - 1e-9);
});

test('assign: nearest leave first; the takers keep their order along the segment, so paths never cross', () => {
  const rand = seededRandom(5);
  const spots = [{ x: 100, y: 300 }, { x: 200, y: 300 }, { x: 300, y: 300 }];
  const flies = [{ x: 900, y: 100 }, { x: 320, y: 100 }, { x: 80, y: 120 }, { x: 600, y: 50 }];
  const got = plain(B.assign(flies, spots, 10, rand));
  assert.deepEqual(got.map((a) => a.i), [2, 1, 3, 0], 'by distance to the first spot');
  assert.equal(got[0].go, 10.5);
  for (let j = 1; j < got.length; j++) {
    const gap = got[j].go - 10.5;
    assert.ok(gap >= j * 0.5 && gap <= j * 0.9, `rank ${j} leaves at ${got[j].go}`);
  }
  const spotOf = Object.fromEntries(got.map((a) => [a.i, a.spot]));
  assert.deepEqual([spotOf[2], spotOf[1], spotOf[3]], spots, 'left to right, as they fly');
  assert.equal(spotOf[0], null, 'the farthest keeps circling');
});

test('flitSpot and freeSpot: top edges only, clear of the other spots, null when no place is found', () => {
  const rand = seededRandom(11);
  const segs = [{ kind: 'top', x0: 100, x1: 1100, y: 300, weight: 1 }, { kind: 'floor', x0: 62, x1: 1218, y: 758, weight: 0.4 }];
  const others = [{ x: 400, y: 300 }, { x: 700, y: 300 }];
  for (let n = 0; n < 200; n++) {
    const own = { x: 500, y: 300 };
    const p = B.flitSpot(segs, own, others, rand, S);
    if (p) {
      assert.equal(p.y, 300);
      assert.ok(Math.hypot(p.x - own.x, 0) >= 0.8 * S);
      for (const o of others) assert.ok(Math.abs(p.x - o.x) >= S);
    }
    const q = B.freeSpot(segs, others, rand, S);
    assert.ok(q && q.y === 300 && others.every((o) => Math.abs(q.x - o.x) >= S));
  }
  // A crowded edge: nothing fits.
  const crowd = Array.from({ length: 11 }, (_, i) => ({ x: 100 + i * 100, y: 300 }));
  assert.equal(B.freeSpot(segs, crowd, rand, S), null);
  assert.equal(B.flitSpot(segs, crowd[3], crowd, rand, S), null);
  assert.equal(B.freeSpot([segs[1]], [], rand, S), null, 'the floor is never a settle place');
  const f = B.floorSpot(segs, rand);
  assert.ok(f.y === 758 && f.x >= 62 && f.x <= 1218);
  assert.equal(B.floorSpot([segs[0]], rand), null);
});

test('paths: the entry from a side, waypoints inside the flight band, take-offs and the way out', () => {
  const rand = seededRandom(13);
  const floorLine = HT - 40;
  const { top, low } = plain(B.band(HT, floorLine, S));
  assert.deepEqual([top, low], [1.1 * S, Math.min(0.8 * HT, floorLine - 1.6 * S)]);
  const inBand = (p) => p.x >= 0.15 * W && p.x <= 0.85 * W && p.y >= top + 0.3 * S && p.y <= Math.max(top + S, low);
  const sides = new Set();
  for (let n = 0; n < 200; n++) {
    const e = B.entry(W, HT, floorLine, rand, S);
    const left = e.leader.x < 0;
    sides.add(left);
    assert.equal(e.leader.x, left ? -2 * S : W + 2 * S);
    assert.ok(e.leader.y >= 0.15 * HT && e.leader.y <= 0.45 * HT);
    assert.deepEqual(plain(e.vel), { x: (left ? 1 : -1) * 1.4 * S, y: 0 });
    assert.equal(e.waypoints.length, 2);
    assert.ok(e.waypoints.every(inBand));
  }
  assert.equal(sides.size, 2, 'both sides');
  let leaves = 0;
  for (let n = 0; n < 400; n++) {
    const landings = n % 3;
    const t = B.takeoff(W, HT, floorLine, landings, rand, S);
    const real = t.waypoints.filter(Boolean);
    assert.ok(real.length >= 1 && real.length <= 3 && real.every(inBand));
    const leave = t.waypoints.length > real.length;
    if (leave) {
      leaves++;
      assert.ok(landings >= 2, 'leaves only after two landings');
      assert.equal(t.waypoints[t.waypoints.length - 1], null);
      assert.equal(t.landings, 0, 'the count restarts');
    } else assert.equal(t.landings, landings);
  }
  assert.ok(leaves > 20 && leaves < 80, `about 0.35 of a third: ${leaves}`);
  assert.deepEqual(plain(B.exitPoint(100, W, HT, S)), { x: -4 * S, y: 200 });
  assert.deepEqual(plain(B.exitPoint(1000, W, HT, S)), { x: W + 4 * S, y: 200 });
});

test('bodyPlace: above an edge, beside a side, on the pointer', () => {
  const rows = [
    [{ x: 10, y: 100 }, { x: 10, y: 95 }],
    [{ v: -1, x: 300, y: 100 }, { x: 295, y: 100 }],
    [{ v: 1, x: 300, y: 100 }, { x: 305, y: 100 }],
    [{ cur: true }, { x: 50 + 0.04 * S, y: 61 }],
  ];
  for (const [spot, want] of rows) assert.deepEqual(plain(B.bodyPlace(spot, 5, { x: 50, y: 60 }, S)), want);
  assert.equal(B.bodyPlace({ cur: true }, 5, null, S), null);
  assert.equal(B.bodyPlace(null, 5, null, S), null);
});
