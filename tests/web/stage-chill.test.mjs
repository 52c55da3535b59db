// Chill and TimeOut (web/stage-chill.js): reports, the seat plan, homes and the day's rhythm,
// the floor director, the quiet, the front look, and TimeOut's end in page storage.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MemoryStorage, loadPage, plain, seededRandom } from './lib/page.mjs';

const { page } = loadPage(['settings3d.js', 'stage-chill.js']);
const C = page.OrrinvaleChill;
const T0 = Date.UTC(2024, 5, 1, 12, 0, 0);
const MIN = 60000;
const seats = (p) => Object.fromEntries([...p.seats].map(([id, s]) => [id, plain(s)]));
const msgs = (m) => Object.fromEntries([...m].map(([id, v]) => [id, plain(v)]));

test('reports: the width, the ways (64 looked at, bad ones skipped), the seat and busy', () => {
  const ways70 = Array.from({ length: 70 }, (_, i) => [1, i, i + 10]);
  ways70[3] = [1, 20, 10]; // lo above hi
  ways70[5] = [1, 'a', 3];
  ways70[6] = [1, 2];
  const rows = [
    ['w 0', { w: 0 }, null],
    ['w 601', { w: 601 }, null],
    ['w not a number', { w: '50' }, null],
    ['not an object', [50], null],
    ['ways not a list', { w: 50, ways: {} }, null],
    ['w 600, nothing else', { w: 600 }, { w: 600, ways: [], at: null, busy: false }],
    [
      'the seat and busy',
      { w: 80, ways: [[7, 0, 100]], at: [7, 50], busy: true, extra: 1 },
      { w: 80, ways: [[7, 0, 100]], at: [7, 50], busy: true },
    ],
    ['a bad seat is none; busy only when true', { w: 80, at: [7, NaN], busy: 1 }, { w: 80, ways: [], at: null, busy: false }],
  ];
  for (const [why, v, want] of rows) assert.deepEqual(plain(C.sanitizeReport(v)), want, why);
  const r = C.sanitizeReport({ w: 50, ways: ways70 });
  assert.equal(r.ways.length, 61, 'the first 64, less the three bad ones');
  assert.deepEqual(plain(r.ways.at(-1)), [1, 63, 73]);
});

const pet = (id, w, ways, at = null) => ({ id, w, ways, at });
const WIN7 = [{ id: 7 }];

test('the seat plan: packed from the left, widest first, two a window for homes', () => {
  const four = ['a', 'b', 'c', 'd'].map((id) => pet(id, 100, [[7, 0, 500]]));
  assert.deepEqual(msgs(C.decide(four, WIN7)), {
    a: { on: true, mode: 'win', win: 7, x: 50, need: 0 },
    b: { on: true, mode: 'win', win: 7, x: 160, need: 0 },
    c: { on: true, mode: 'win', win: 7, x: 270, need: 0 },
    d: { on: true, mode: 'win', win: 7, x: 380, need: 0 },
  });
  const off = { on: false, mode: 'win', win: null, x: 0, need: 0 };
  assert.deepEqual(msgs(C.homeMsgs(four, WIN7, ['e'])), {
    a: { on: true, mode: 'win', win: 7, x: 50, need: 0, home: true },
    b: { on: true, mode: 'win', win: 7, x: 160, need: 0, home: true },
    c: off,
    d: off,
    e: off,
  });

  const rows = [
    [
      'widest first; equal widths keep stage order; windows front to back',
      [pet('a', 50, [[7, 0, 200], [8, 0, 200]]), pet('b', 150, [[7, 0, 200]]), pet('c', 50, [[7, 0, 200], [8, 0, 200]])],
      [{ id: 8 }, { id: 7 }],
      undefined,
      { b: { win: 7, x: 75 }, a: { win: 8, x: 25 }, c: { win: 8, x: 80 } },
      [],
    ],
    ['a way too short for the pet', [pet('a', 100, [[7, 0, 99]])], WIN7, undefined, {}, ['a']],
    ['a window not listed', [pet('a', 100, [[9, 0, 500]])], WIN7, undefined, {}, ['a']],
    [
      'sitting on the highest window, listing no way there: its own spot counts',
      [pet('a', 100, [], [7, 300])],
      WIN7,
      undefined,
      { a: { win: 7, x: 300 } },
      [],
    ],
    [
      'kept within 40 pt of its way',
      [pet('a', 100, [[7, 100, 300]], [7, 150 - 40])],
      WIN7,
      undefined,
      { a: { win: 7, x: 110 } },
      [],
    ],
    [
      'placed again at 41 pt: nearest its seat',
      [pet('a', 100, [[7, 100, 300]], [7, 150 - 41])],
      WIN7,
      undefined,
      { a: { win: 7, x: 150 } },
      [],
    ],
    [
      'a sticky seat is kept only while clear of the pets seated before it',
      [pet('a', 100, [[7, 0, 500]], [7, 200]), pet('b', 100, [[7, 0, 500]], [7, 250])],
      WIN7,
      undefined,
      { a: { win: 7, x: 200 }, b: { win: 7, x: 310 } },
      [],
    ],
    [
      'the repack seats a pet whose only way is under another',
      [pet('a', 100, [[7, 0, 500]], [7, 250]), pet('b', 100, [[7, 200, 300]])],
      WIN7,
      undefined,
      { a: { win: 7, x: 50 }, b: { win: 7, x: 250 } },
      [],
    ],
    [
      'no repack when it seats no more',
      [pet('a', 100, [[7, 0, 150]], [7, 75]), pet('b', 100, [[7, 0, 150]])],
      WIN7,
      undefined,
      { a: { win: 7, x: 75 } },
      ['b'],
    ],
    ['no windows', [pet('a', 100, [[7, 0, 500]])], [], undefined, {}, ['a']],
  ];
  for (const [why, pets, wins, cap, want, left] of rows) {
    const p = C.plan(pets, wins, cap);
    assert.deepEqual(seats(p), want, why);
    assert.deepEqual(plain(p.left), left, why);
  }
});

test('homes: a first trip, then home and trip by turns; typing holds a pet at home', () => {
  const rnd = () => 0;
  let st = C.homePhase(null, T0, rnd, {});
  assert.deepEqual(plain(st), { phase: 'trip', until: T0 + 20000, dropped: false });
  assert.equal(C.homePhase(st, T0 + 19999, rnd, {}), st);
  st = C.homePhase(st, T0 + 20000, rnd, { homeS: C.HOME_S, tripS: C.TRIP_S });
  assert.deepEqual(plain(st), { phase: 'home', until: T0 + 20000 + 120000, dropped: false });
  // Held while the user types; a trip under way runs on.
  const held = C.homePhase(st, T0 + 200000, rnd, { hold: true });
  assert.equal(held, st);
  const trip = C.homePhase(st, T0 + 200000, () => 1, { tripS: C.TRIP_S });
  assert.deepEqual(plain(trip), { phase: 'trip', until: T0 + 200000 + 90000, dropped: false });
  assert.deepEqual(plain(C.homePhase(trip, T0 + 290000, rnd, { hold: true, homeS: [300, 600] })), {
    phase: 'home',
    until: T0 + 290000 + 300000,
    dropped: false,
  });
  assert.deepEqual(plain(C.homeNow(T0, () => 0.5, C.LATE_HOME_S)), { phase: 'home', until: T0 + 450000, dropped: false });
});

// Runs the day's rhythm over steps [seconds from T0, idle, key age, hour].
function day(steps, st = null) {
  const out = [];
  for (const [s, idle, keys, hour] of steps) {
    const d = C.dayTick(st, { idle, keys, hour }, T0 + s * 1000);
    st = d.st;
    out.push(d);
  }
  return out;
}

test('the day: typing calms, late settles, the user coming back restarts, sleeps and clocks run back', () => {
  // 60 s of typing makes the calm; 30 s without a key ends it.
  let d = day([
    [0, 1, 1, 12],
    [59.75, 1, 1, 12],
    [60, 1, 1, 12],
    [80, 1, 15, 12],
    [95, 1, 30, 12],
  ]);
  assert.deepEqual(
    d.map((x) => x.hold),
    [false, false, true, true, false],
  );
  // At 23:00 the late spans, and coming back after 300 s away gives no restart.
  d = day([
    [0, 300, null, 23],
    [30, 1, null, 23],
  ]);
  assert.deepEqual(plain(d[0].homeS), [300, 600]);
  assert.deepEqual(plain(d[0].tripS), [30, 60]);
  assert.equal(d[1].late, true);
  assert.equal(d[1].restart, false);
  assert.equal(d[1].st.away, false);
  // By day it does, and stays due until given.
  d = day([
    [0, 300, null, 12],
    [30, 1.9, null, 12],
    [31, 0, null, 4],
    [32, 0, null, 5],
  ]);
  assert.deepEqual(
    d.map((x) => [x.late, x.restart]),
    [
      [false, false],
      [false, true],
      [true, false],
      [false, true],
    ],
  );
  assert.deepEqual(plain(d[3].homeS), plain(C.HOME_S));
  assert.equal(C.dayTick(C.dayRestarted(d[3].st), { idle: 0, hour: 12 }, T0 + 33000).restart, false);
  // No idle reading: nobody can be seen to arrive.
  assert.equal(day([[0, 300, null, 12], [1, undefined, null, 12], [2, 0, null, 12]])[2].restart, false);

  // A 60 s gap forgets typing, calm and away.
  d = day([
    [0, 1, 1, 12],
    [30, 1, 1, 12],
    [60, 1, 1, 12],
  ]);
  assert.equal(d[2].hold, true);
  const slept = C.dayTick(d[2].st, { idle: 1, keys: 1, hour: 12 }, T0 + 120000);
  assert.equal(slept.hold, false);
  assert.equal(slept.st.typingAt, T0 + 120000);
  // A clock run back starts over.
  const back = C.dayTick(d[2].st, { idle: 1, keys: 1, hour: 12 }, T0 + 30000);
  assert.deepEqual([back.hold, back.st.t, back.st.typingAt], [false, T0 + 30000, T0 + 30000]);
});

test('the floor director: of two still pets the later to settle is cut, 6 s after it settled', () => {
  const body = (id, x, y0 = 0, more = {}) => ({ id, rect: [x - 40, x + 40, y0, y0 + 100], at: null, busy: false, ...more });
  let track = new Map();
  const step = (s, bodies) => {
    const r = C.floorDirector(track, bodies, 0, T0 + s * 1000);
    track = r.track;
    return plain(r.cut);
  };
  assert.deepEqual(step(0, [body('a', 100)]), []);
  assert.deepEqual(step(2, [body('a', 110), body('b', 500)]), []);
  assert.deepEqual(step(7.9, [body('a', 125), body('b', 510)]), [], 'b is still for 5.9 s');
  assert.deepEqual(step(8, [body('a', 125), body('b', 510)]), ['b']);
  // A move of more than a quarter body starts a new spot.
  assert.deepEqual(step(9, [body('a', 126), body('b', 536)]), []);
  // Who sits on a window, is busy, has no height or stands above the floor does not count.
  for (const more of [{ at: [7, 100] }, { busy: true }]) assert.deepEqual(step(20, [body('a', 125), body('b', 536, 0, more)]), []);
  assert.deepEqual(step(21, [body('a', 125), body('b', 536, 16)]), [], 'feet above floor + 0.15 h');
  assert.deepEqual(step(21.1, [body('a', 125), { id: 'b', rect: [1, 2, 0, 0] }]), []);
  // No floor: the track empties.
  assert.equal(C.floorDirector(track, [body('a', 125)], undefined, T0).track.size, 0);
});

const SCREEN = { w: 1000, h: 800, floor: 0, menu: 0, left: 0, right: 1000, seamL: 0, seamR: 0 };

test('the side a pet leaves by: the nearer open one; a seam or a side panel shuts a side', () => {
  const r = (x) => [x - 10, x + 10, 0, 50];
  const rows = [
    [r(100), SCREEN, -1],
    [r(900), SCREEN, 1],
    [r(500), SCREEN, -1], // a tie: left
    [null, SCREEN, -1],
    [r(100), { ...SCREEN, seamL: 1 }, 1],
    [r(100), { ...SCREEN, left: 60 }, 1], // a side panel on the left
    [r(900), { ...SCREEN, right: 940 }, -1],
    [r(900), { ...SCREEN, seamL: 1, seamR: 1 }, 0],
    [r(100), { w: 1000, h: 800 }, -1],
    [r(100), null, 0],
  ];
  for (const [rect, screen, want] of rows) assert.equal(C.quietSide(rect, screen), want, JSON.stringify([rect, screen]));
});

test('the quiet: a 4 s hold, the cat stays, the others leave every 4 s and come back after 8 s clear', () => {
  const pets = [
    { id: 'cat-biscuit', kind: 'cat', ready: true, rect: [480, 520, 0, 50] },
    { id: 'dog-pug', kind: 'dog', ready: true, rect: [100, 140, 0, 50] },
    { id: 'dog-beagle', kind: 'dog', ready: true, rect: [800, 860, 0, 50] },
    { id: 'bfly-tails', kind: 'butterfly', ready: true, rect: [300, 320, 200, 220] },
    { id: 'dog-boxer', kind: 'dog', ready: false, rect: [300, 320, 0, 50] },
  ];
  const rnd = seededRandom(3);
  let q = null;
  const seen = [];
  const at = (s, full, list = pets, screen = SCREEN) => {
    const r = C.quietTick(q, { full, pets: list, screen }, T0 + s * 1000, rnd);
    q = r.q;
    for (const l of r.logs) seen.push([s, l]);
    for (const w of r.words) seen.push([s, ...w]);
    return q ? q.phase : null;
  };
  assert.equal(at(0, false), null);
  assert.equal(at(1, true), 'hold');
  assert.equal(at(2, false), null, 'cleared within 4 s');
  at(3, true);
  assert.equal(at(6.9, true), 'hold');
  assert.equal(at(7, true), 'out');
  at(10.9, true);
  at(11, true);
  at(15, true);
  at(19, true); // nobody left to send
  assert.deepEqual(seen, [
    [7, 'quiet: an app fills the screen; cat-biscuit stays'],
    [7, 'dog-pug', 'quiet out left'],
    [11, 'dog-beagle', 'quiet out right'],
    [15, 'bfly-tails', 'quiet out left'],
  ]);
  seen.length = 0;
  // Clear for 8 s: back one by one, first out first in, 4 to 8 s apart; filled again mid-return.
  at(20, false);
  assert.equal(at(27.9, false), 'out');
  assert.equal(at(28, false), 'in');
  const gap = q.next - (T0 + 28000);
  assert.ok(gap >= 4000 && gap <= 8000, String(gap));
  assert.equal(at(28 + gap / 1000, true), 'out');
  at(40, true);
  assert.deepEqual(seen, [
    [28, 'quiet: the screen is clear; they come back'],
    [28, 'dog-pug', 'quiet in left'],
    [28 + gap / 1000, 'quiet: the screen is filled again; the rest stay out'],
    [40, 'dog-pug', 'quiet out left'],
  ]);
  seen.length = 0;
  // A pet put away is forgotten; then every one comes back and the quiet ends.
  const fewer = pets.filter((p) => p.id !== 'bfly-tails');
  at(41, false, fewer);
  for (let s = 49; s < 80; s += 0.25) at(s, false, fewer);
  assert.deepEqual(
    seen.map((x) => x.slice(1)),
    [
      ['quiet: the screen is clear; they come back'],
      ['dog-beagle', 'quiet in right'],
      ['dog-pug', 'quiet in left'],
      ['quiet over'],
    ],
  );
  assert.equal(q, null);

  // Nobody of a keeping kind: nobody stays; a pet with no open side stays where it is.
  q = null;
  seen.length = 0;
  const closed = { ...SCREEN, seamL: 1, seamR: 1 };
  at(0, true, pets.slice(3), closed);
  at(4, true, pets.slice(3), closed);
  assert.deepEqual(seen, [[4, 'quiet: an app fills the screen; nobody up to stay']]);
});

test('the front look: settled raises only, one look in 20 s, one a pet a minute, the nearest pet', () => {
  const w = (id, x0 = 300, x1 = 600, top = 500) => ({ id, x0, x1, top, bottom: 100 });
  const A = [w(1), w(2, 700, 900, 400)];
  const B = [w(2, 700, 900, 400), w(1)];
  const pets = [
    { id: 'p', x: 100 },
    { id: 'q', x: 1000 }, // 100 from window 2
    { id: 'r', x: 950 },
  ];
  let st = null;
  const seen = (prev, list, s) => {
    st = C.frontSeen(st, prev, list, T0 + s * 1000);
  };
  const tick = (s, list, free = true) => {
    const r = C.frontTick(st, { free, windows: list, pets }, T0 + s * 1000);
    st = r.st;
    return [r.log, r.word && plain(r.word)];
  };
  seen(A, B, 0);
  assert.deepEqual(tick(1.4, B), [null, null]);
  assert.deepEqual(tick(1.5, B), ['front: window 2 came to the front, r looks over', ['r', 'glance 800 400']]);
  // 10 s later: no look across the cast.
  seen(B, A, 10);
  assert.deepEqual(tick(12, A), [null, null]);
  // A switch back within 1.5 s.
  seen(A, B, 30);
  seen(B, A, 31);
  assert.deepEqual(tick(33, A), [null, null]);
  // A close (the old first window gone) or minimise is no raise.
  seen(A, [w(2, 700, 900, 400)], 40);
  assert.deepEqual(tick(42, [w(2, 700, 900, 400)]), [null, null]);
  // r looked within a minute: q, the next nearest; not free: logged and dropped.
  seen(A, B, 50);
  assert.deepEqual(tick(52, B), ['front: window 2 came to the front, q looks over', ['q', 'glance 800 400']]);
  seen(B, A, 80);
  assert.deepEqual(tick(82, A, false), ['front: not now', null]);
  assert.deepEqual(tick(90, A), [null, null], 'dropped, not kept for later');
  // No pet within 160 pt of the window; a window no longer first.
  seen(A, B, 200);
  assert.deepEqual(C.frontTick(st, { free: true, windows: B, pets: [{ id: 'p', x: 100 }] }, T0 + 202000).word, null);
  seen(A, B, 300);
  assert.deepEqual(tick(302, A), [null, null]);
  // A clock set back mutes the looks for 20 s at most.
  st = { due: { id: 2, at: T0 + 15000, from: 1 }, castAt: T0 + 3600000, petAt: new Map() };
  assert.deepEqual(tick(-5, B), [null, null]);
  assert.equal(tick(15, B)[0], 'front: window 2 came to the front, r looks over');
});

test('TimeOut in page storage: Playtime pushes the end out by its length, 5 minutes at most; a clear only of the end seen', () => {
  const rows = [
    ['15 min with 2 min of Playtime', 2 * MIN, 17 * MIN],
    ['a 20 min pause', 20 * MIN, 20 * MIN],
  ];
  for (const [why, gap, end] of rows) {
    const store = new MemoryStorage();
    assert.equal(C.startFor(store, 15, T0), true);
    const was = C.chillState(store, T0 + MIN).until;
    assert.equal(C.extendBy(store, was, gap), true, why);
    assert.equal(C.chillState(store, T0 + MIN).until, T0 + end, why);
    // The same pause is not credited twice: the end is no longer the one seen.
    assert.equal(C.extendBy(store, was, gap), false, why);
  }
  const store = new MemoryStorage();
  C.startFor(store, 15, T0);
  assert.equal(C.readOn(store, T0 + 14 * MIN), true);
  assert.equal(C.chillState(store, T0 + 15 * MIN).expired, true);
  assert.equal(C.stop(store, T0 + 14 * MIN), false, 'another end');
  assert.equal(C.readOn(store, T0), true);
  assert.equal(C.stop(store, T0 + 15 * MIN), true);
  assert.equal(C.chillState(store, T0).on, false);
  // No settings script or no store: off, and nothing written.
  const bare = loadPage(['stage-chill.js']).page.OrrinvaleChill;
  assert.deepEqual(plain(bare.chillState(store, T0)), { on: false, timed: false, left: 0, until: 0, expired: false, picked: null });
  assert.equal(bare.startFor(store, 15, T0), false);
  assert.equal(C.readOn(null, T0), false);
});
