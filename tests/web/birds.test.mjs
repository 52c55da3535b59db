// The bird flocks' pure half (`OrrinvaleBirds`): the address options, the pack's ids, perches
// from windows, where a spot is after its window moved, free spots across bird pages, the
// reader of the other bird pages' spots, flight paths, and the flock's first minutes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { loadPage, seededRandom, plain, WEB_ROOT } from './lib/page.mjs';

const { page } = loadPage(['3d/birds-flock.js']);
const F = page.OrrinvaleBirds;
const B = 56;
const W = 1280;
const H = 800;
const PACKS = ['birds-backyard', 'birds-bluebirds', 'birds-bright', 'birds-europe'];

// A window in stage points from its page-frame box (x, y from the page top, w, h).
const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: H - y, bottom: H - y - h, app: '' });
const segsOf = (list, floor = 0, width = W) => plain(F.perches(F.toFrame(list, H), H - floor, width, H, B));
const round = (segs) => segs.map((s) => ({ ...s, x0: Math.round(s.x0 * 100) / 100, x1: Math.round(s.x1 * 100) / 100 }));

test('address options: size, and n only as a whole number 1 to 10', () => {
  const rows = [
    ['', { size: 'm', n: null, line: false, B: 56 }],
    ['?size=s', { size: 's', n: null, line: false, B: 46 }],
    ['?size=l&n=3', { size: 'l', n: 3, line: false, B: 66 }],
    ['?size=xl', { size: 'm', n: null, line: false, B: 56 }],
    ['?n=10', { size: 'm', n: 10, line: false, B: 56 }],
    ['?n=11', { size: 'm', n: null, line: false, B: 56 }],
    ['?n=0', { size: 'm', n: null, line: false, B: 56 }],
    ['?n=2.5', { size: 'm', n: null, line: false, B: 56 }],
    ['?n=1e1', { size: 'm', n: null, line: false, B: 56 }],
    ['?n=-3', { size: 'm', n: null, line: false, B: 56 }],
    ['?n=', { size: 'm', n: null, line: false, B: 56 }],
    ['?line=1', { size: 'm', n: null, line: true, B: 56 }],
  ];
  for (const [search, want] of rows) assert.deepEqual(plain(F.parseOptions(search)), want, search);
});

test('the flock is the pack\'s ids of lowercase letters, in file order, repeated to n', () => {
  const pack = { pack: 'birds-x', name: '<b>x</b>', birds: [{ id: 'robin', name: 'R' }, { id: 'Blue' }, { id: '../wren' }, { id: 7 }, null, { id: 'tit', name: '<img>' }] };
  assert.deepEqual(plain(F.flockIds(pack)), ['robin', 'tit']);
  assert.deepEqual(plain(F.flockIds(pack, 5)), ['robin', 'tit', 'robin', 'tit', 'robin']);
  assert.deepEqual(plain(F.flockIds(pack, 1)), ['robin']);
  for (const bad of [null, 'x', {}, { birds: 'robin' }]) assert.deepEqual(plain(F.flockIds(bad)), []);
});

test('the built-in pack.json of every bird page names five birds the page keeps; the pages are one text', () => {
  const page0 = fs.readFileSync(path.join(WEB_ROOT, '3d', PACKS[0], 'index.html'));
  for (const id of PACKS) {
    const pack = JSON.parse(fs.readFileSync(path.join(WEB_ROOT, '3d', id, 'pack.json'), 'utf8'));
    assert.equal(pack.pack, id);
    assert.equal(typeof pack.name, 'string');
    assert.equal(F.flockIds(pack).length, 5, id);
    assert.ok(fs.readFileSync(path.join(WEB_ROOT, '3d', id, 'index.html')).equals(page0), `${id}: the same page`);
  }
});

test('perches from windows', () => {
  const floorY = H;
  const rows = [
    ['no windows: the floor', [], [{ win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 }]],
    ['200 x 150 is too small', [win(1, 100, 300, 200, 150)], [{ win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 }]],
    [
      '201 x 151 counts, its ends 0.35 B in',
      [win(1, 100, 300, 201, 151)],
      [
        { win: 1, x0: 100 + 0.35 * B, x1: 301 - 0.35 * B, y: 300, weight: 1 },
        { win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 },
      ],
    ],
    [
      'a top too near the page top, and one too near the floor line',
      [win(1, 100, 1.29 * B, 400, 300), win(2, 600, H - 0.59 * B, 400, 200)],
      [
        { win: 'floor', x0: 0.6 * B, x1: 600 - 0.45 * B, y: floorY, weight: 0.35 },
        { win: 'floor', x0: 1000 + 0.45 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 },
      ],
    ],
    [
      'the screen edges keep 0.5 B',
      [win(1, -50, 300, W + 100, 200)],
      [
        { win: 1, x0: 0.5 * B, x1: W - 0.5 * B, y: 300, weight: 1 },
        { win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 },
      ],
    ],
    [
      'a window in front over the band cuts its width and 0.45 B each side',
      [win(1, 400, 250, 300, 200), win(2, 100, 300, 1000, 400)],
      [
        { win: 1, x0: 400 + 0.35 * B, x1: 700 - 0.35 * B, y: 250, weight: 1 },
        { win: 2, x0: 100 + 0.35 * B, x1: 400 - 0.45 * B, y: 300, weight: 1 },
        { win: 2, x0: 700 + 0.45 * B, x1: 1100 - 0.35 * B, y: 300, weight: 1 },
        { win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 },
      ],
    ],
    [
      'a window in front ending more than 1.05 B above the edge cuts nothing',
      [win(1, 400, 50, 300, 300 - 50 - 1.06 * B), win(2, 100, 300, 1000, 400)],
      [
        { win: 2, x0: 100 + 0.35 * B, x1: 1100 - 0.35 * B, y: 300, weight: 1 },
        { win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 },
      ],
    ],
    [
      'a window behind cuts nothing; the floor is cut by windows down to it',
      [win(2, 100, 300, 1000, 500), win(1, 400, 250, 300, 200)],
      [
        { win: 2, x0: 100 + 0.35 * B, x1: 1100 - 0.35 * B, y: 300, weight: 1 },
        { win: 1, x0: 400 + 0.35 * B, x1: 700 - 0.35 * B, y: 250, weight: 1 },
        { win: 'floor', x0: 0.6 * B, x1: 100 - 0.45 * B, y: floorY, weight: 0.35 },
        { win: 'floor', x0: 1100 + 0.45 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 },
      ],
    ],
    [
      'pieces shorter than 0.1 B are dropped',
      [win(1, 0.6 * B + 0.45 * B + 0.05 * B, 100, 400, 700), win(2, 800, 100, W - 800 + 10, 700)],
      [],
    ],
    ['every window maximised: the whole floor in front', [win(1, 0, 0, W, H)], [{ win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 }]],
  ];
  for (const [why, list, want] of rows) {
    const got = round(segsOf(list));
    const exp = round(want);
    if (why.startsWith('pieces')) {
      // Only the floor's right end is long enough to stay.
      assert.ok(got.every((s) => s.x1 - s.x0 >= 0.1 * B), why);
      assert.ok(!got.some((s) => s.win === 'floor' && s.x0 < 0.6 * B + 1), why);
      continue;
    }
    assert.deepEqual(got, exp, why);
  }
  // A floor above the page bottom (a dock), and bad windows dropped.
  const dock = segsOf([{ id: 9, x0: NaN, x1: 5, top: 1, bottom: 0 }, { id: 8, x0: 5, x1: 1, top: 500, bottom: 0 }, null], 40);
  assert.deepEqual(round(dock), round([{ win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: H - 40, weight: 0.35 }]));
  // A page too narrow for one bird has nowhere at all.
  assert.deepEqual(segsOf([win(1, 0, 0, 60, H)], 0, 60), []);
});

test('where: a window spot after its window was dragged by either side, both, or whole', () => {
  const before = win(1, 300, 300, 400, 300);
  const frames0 = F.toFrame([before], H);
  const segs0 = F.perches(frames0, H, W, H, B);
  const spotAt = (x) => F.spotOn(segs0.find((s) => s.win === 1), x, frames0);
  const rows = [
    // [why, window after, spot x before, x after (null: gone)]
    ['dragged by its left side: the bird keeps its place on the screen', win(1, 200, 300, 500, 300), 500, 500],
    ['dragged by its right side: it keeps its distance from the left', win(1, 300, 300, 600, 300), 500, 500],
    ['its right side pulled in past the bird: no longer on the ledge', win(1, 300, 300, 220, 300), 600, null],
    ['both sides moved, bird nearer the left: keeps its distance to the left', win(1, 250, 300, 600, 300), 400, 350],
    ['both sides moved, bird nearer the right: keeps its distance to the right', win(1, 250, 300, 600, 300), 600, 750],
    ['moved whole: the bird goes with it', win(1, 500, 200, 400, 300), 450, 650],
    ['closed', win(2, 300, 300, 400, 300), 450, null],
  ];
  for (const [why, after, x, want] of rows) {
    const frames = F.toFrame([after], H);
    const segs = F.perches(frames, H, W, H, B);
    const r = F.where(spotAt(x), frames, segs);
    if (want === null) assert.equal(r, null, why);
    else {
      assert.ok(r, why);
      assert.ok(Math.abs(r[0] - want) < 1e-9, `${why}: ${r[0]}`);
      assert.equal(r[1], after.x1 ? H - after.top : 0, why);
    }
  }
  // A floor spot is its x, while the floor holds it.
  assert.deepEqual(plain(F.where({ win: 'floor', ox: 200 }, [], F.perches([], H, W, H, B)).slice(0, 2)), [200, H]);
  assert.equal(F.where({ win: 'floor', ox: 10 }, [], F.perches([], H, W, H, B)), null);
});

test('taken spots: MINGAP apart on one level, a whole B between levels', () => {
  const gap = F.MINGAP * B;
  const rows = [
    [[100 + gap - 0.01, 300, 1], [[100, 300, 1]], true],
    [[100 + gap + 0.01, 300, 1], [[100, 300, 1]], false],
    [[100, 300 + B - 0.01, 1], [[100, 300, 1]], true],
    [[100, 300 + B, 1], [[100, 300, 1]], false],
    [[100 + gap * 0.75 - 0.01, 300, 0.5], [[100, 300, 1]], true],
    [[100 + gap * 0.75 + 0.01, 300, 0.5], [[100, 300, 1]], false],
    [[100, 300, 1], [], false],
  ];
  for (const [[x, y, k], spots, want] of rows) assert.equal(F.takenBy(x, y, k, spots, B), want, `${x},${y},${k}`);
});

test('a page never picks a spot closer than MINGAP to another page\'s spots', () => {
  for (let seed = 1; seed <= 20; seed++) {
    const rand = seededRandom(seed);
    const flock = F.createFlock({ ids: ['a', 'b', 'c', 'd', 'e'], W, H, B, rand, clips: {} });
    flock.screen({ w: W, h: H, floor: 0 });
    flock.windows([win(1, 200, 400, 500, 300)]);
    // The other page holds a row of spots along the ledge and the floor.
    const others = [];
    for (let x = 240; x < 680; x += 90) others.push([x, 400, 1]);
    for (let x = 50; x < W; x += 150) others.push([x, H, 1]);
    flock.step(0, 0, others);
    const spots = flock.groupSpots(flock.birds, null);
    for (const s of spots) {
      if (!s) continue;
      const r = flock.where(s);
      assert.ok(!F.takenBy(r[0], r[1], 1, others, B), `seed ${seed}: ${r[0]},${r[1]}`);
    }
    const placed = spots.filter((s) => s).map((s) => flock.where(s));
    for (let i = 0; i < placed.length; i++)
      for (let j = i + 1; j < placed.length; j++) {
        const [a, b] = [placed[i], placed[j]];
        assert.ok(Math.abs(a[0] - b[0]) >= F.MINGAP * B || Math.abs(a[1] - b[1]) >= B, `seed ${seed}: two spots of one choice too close`);
      }
  }
});

// A fake stage: frames of the parent, each a window-like object.
function fakeStage(entries) {
  const parent = { frames: [] };
  const self = { location: { origin: 'brindlewick://app', pathname: '/3d/birds-europe/index.html' }, parent };
  for (const e of entries) parent.frames.push(e === 'self' ? self : e);
  parent.frames.length = parent.frames.length;
  return self;
}
const birdFrame = (spots, id = 'birds-bright', origin = 'brindlewick://app') => ({ location: { origin, pathname: `/3d/${id}/index.html` }, BIRDSPOTS: spots });

test('the other bird pages\' spots: only plain numbers from sibling bird pages of our origin', () => {
  const good = [[100, 300, 1], [400.5, 700, 1]];
  const throwing = {
    get location() {
      throw new Error('cross-origin');
    },
  };
  const throwingSpots = { location: { origin: 'brindlewick://app', pathname: '/3d/birds-bright/index.html' }, get BIRDSPOTS() {
    throw new Error('going away');
  } };
  const rows = [
    ['a good page', [birdFrame(good)], good],
    ['a frame that throws', [throwing, birdFrame(good)], good],
    ['a page whose spots throw', [throwingSpots, birdFrame(good)], good],
    ['not an array', [birdFrame({ 0: [1, 2, 1], length: 1 })], []],
    ['11 entries', [birdFrame(Array.from({ length: 11 }, (_, i) => [i, 1, 1]))], []],
    ['10 entries', [birdFrame(Array.from({ length: 10 }, (_, i) => [i, 1, 1]))], Array.from({ length: 10 }, (_, i) => [i, 1, 1])],
    ['NaN', [birdFrame([[1, NaN, 1]])], []],
    ['an entry of four numbers', [birdFrame([[1, 2, 1, 4]])], []],
    ['a number as text', [birdFrame([[1, '2', 1]])], []],
    ['not a bird page', [birdFrame(good, 'dog-beagle')], []],
    ['another origin', [birdFrame(good, 'birds-bright', 'http://elsewhere')], []],
    ['itself', ['self'], []],
    ['itself among others', ['self', birdFrame(good, 'birds-backyard')], good],
  ];
  for (const [why, entries, want] of rows) {
    const self = fakeStage(entries);
    if (why === 'itself' || why === 'itself among others') self.BIRDSPOTS = [[5, 5, 1]];
    assert.deepEqual(plain(F.siblingSpots(self)), want, why);
  }
  // The numbers are copied: changing the other page's array afterwards changes nothing here.
  const theirs = [[100, 300, 1]];
  const got = F.siblingSpots(fakeStage([birdFrame(theirs)]));
  assert.notEqual(got[0], theirs[0]);
  theirs[0][0] = 999;
  assert.equal(got[0][0], 100);
  // No parent, or a parent that cannot be read.
  assert.deepEqual(plain(F.siblingSpots({ location: { origin: 'x' }, parent: null })), []);
  const top = { location: { origin: 'x' } };
  top.parent = top;
  assert.deepEqual(plain(F.siblingSpots(top)), []);
});

test('path heights stay between top and low, and the path ends by its spot', () => {
  const top = 0.9 * B;
  const low = H - 2.4 * B;
  for (let seed = 1; seed <= 60; seed++) {
    const rand = seededRandom(seed);
    const S = [U(rand, -4 * B, W + 4 * B), U(rand, 0, H)];
    const E = rand() < 0.2 ? null : [U(rand, B, W - B), U(rand, B, H)];
    const o = { W, H, B, entering: rand() < 0.3, tour: Math.floor(rand() * 3), drop: rand() < 0.2 };
    const path = F.makePath(S, E, o, rand);
    for (const p of path.points) assert.ok(p[1] >= top - 1e-9 && p[1] <= low + 1e-9, `seed ${seed}: ${p[1]}`);
    assert.ok(path.total > 0);
    const end = path.points[path.points.length - 1];
    if (E) assert.ok(Math.abs(Math.abs(end[0] - E[0]) - 1.2 * B) < 1e-6, `seed ${seed}: ends 1.2 B short of the spot`);
    else assert.ok(end[0] <= -3 * B + 1e-9 || end[0] >= W + 3 * B - 1e-9, `seed ${seed}: an exit leaves the screen`);
  }
});
const U = (rand, a, b) => a + (b - a) * rand();

test('no bird comes in before the first window list; then they come and stand on a perch', () => {
  const rand = seededRandom(7);
  const flock = F.createFlock({ ids: ['a', 'b', 'c', 'd', 'e'], W, H, B, rand, clips: { Idle_01_Short: 2, Singing: 3 }, touch: [0, 0] });
  flock.screen({ w: W, h: H, floor: 0 });
  let t = 0;
  const dt = 1 / 30;
  for (; t < 20; t += dt) flock.step(t, dt, []);
  assert.ok(flock.birds.every((b) => b.state === 'away'), 'all away without windows');
  assert.deepEqual(plain(flock.spots()), []);
  flock.windows([]);
  for (; t < 80; t += dt) flock.step(t, dt, []);
  const down = flock.birds.filter((b) => b.state === 'perch');
  assert.ok(down.length >= 3, `birds perched: ${down.length}`);
  for (const b of down) {
    assert.equal(flock.where(b.target)[1], H, 'on the floor line');
    assert.ok(b.p[1] <= H + 1e-9 && b.p[1] >= H - 0.2 * B, 'by its spot, or hopping there');
    assert.ok(F.MOVES.includes(b.move) && ['Idle_01_Short', 'Singing'].includes(b.move), 'a perch move the model has');
    assert.ok(F.FACES.includes(b.face.perch));
  }
});

test('"line": the whole flock stands in one tight line', () => {
  const rand = seededRandom(3);
  const flock = F.createFlock({ ids: ['a', 'b', 'c', 'd', 'e'], W, H, B, rand, clips: { Idle_01_Short: 2 }, line: true });
  flock.screen({ w: W, h: H, floor: 0 });
  flock.windows([win(1, 100, 300, 600, 400)]);
  const dt = 1 / 30;
  let lines = 0;
  for (let t = 0; t < 240; t += dt) {
    flock.step(t, dt, []);
    if (!flock.birds.every((b) => b.state === 'perch')) continue;
    const spots = flock.birds.map((b) => flock.where(b.target));
    assert.equal(new Set(spots.map((r) => r[1])).size, 1, 'one level');
    const xs = spots.map((r) => r[0]).sort((a, b) => a - b);
    const gaps = xs.slice(1).map((x, i) => x - xs[i]);
    for (const g of gaps) assert.ok(g >= 0.5 * B - 1e-9 && g <= 0.68 * B + 1e-9 && Math.abs(g - gaps[0]) < 1e-6, `gaps ${gaps}`);
    lines += 1;
  }
  assert.ok(lines > 0, 'the flock stood in a line');
});
