// The hoops' placement and the director that runs the jumps (`OrrinvaleHoop`), on a fake clock
// and a seeded random source.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain, seededRandom } from './lib/page.mjs';

const { page } = loadPage(['stage-hoop.js']);
const H = page.OrrinvaleHoop;

const SCREEN = { w: 1440, h: 900, floor: 0, menu: 25, left: 0, right: 1440 };
const hoop = (id, x, extra = {}) =>
  Object.assign({ id, x, y: 0, surface: 'floor', ox: 0, tilt: 0, height: 0, look: 'classic' }, extra);

test('placement: new hoops, drops, snaps and sanitising', () => {
  // New hoops stand a jump apart around the middle; the screen's room decides how many.
  const first = H.newHoop([], SCREEN, 'classic');
  assert.deepEqual([first.id, first.x, first.surface], ['h1', 464, 'floor']);
  const second = H.newHoop([first], SCREEN);
  assert.deepEqual([second.id, second.x, second.look], ['h2', 976, 'classic']);
  assert.equal(H.newHoop([first, second], SCREEN), null);
  const narrow = { w: 800, floor: 0, left: 0, right: 800 };
  const one = H.newHoop([], narrow);
  assert.equal(one.x, 400);
  assert.equal(H.newHoop([one], narrow), null, 'no second spot a jump away on 800 pt');

  // A drop near a window's top stands on it; farther above it falls to the floor.
  const win = { id: 7, x0: 200, x1: 700, top: 400, bottom: 100 };
  const onTop = H.place(hoop('h1', 0), 214 + 20 - 14, 460, [win], SCREEN);
  assert.deepEqual([onTop.surface, onTop.y, onTop.x, onTop.ox], [7, 400, 220, 20]);
  const above = H.place(hoop('h1', 0), 220, 480, [win], SCREEN);
  assert.deepEqual([above.surface, above.y], ['floor', 0]);
  // A window top within 8 pt of the floor is the floor itself.
  assert.equal(H.snapWindow(300, 5, [{ id: 1, x0: 0, x1: 900, top: 8 }], SCREEN), null);

  // A drop beside another ring is moved clear of it; no clear spot keeps the old place (null).
  const other = hoop('h2', 700);
  assert.equal(H.placeClear(hoop('h1', 300), 720, 0, [other], [], SCREEN).x, 858);
  const squeezed = { w: 400, floor: 0, left: 0, right: 400 };
  assert.equal(H.placeClear(hoop('h1', 100), 210, 0, [hoop('h2', 200)], [], squeezed), null);
  // A ring well above another (a window top over a floor hoop) does not count.
  const high = { id: 3, x0: 600, x1: 900, top: 300 };
  assert.equal(H.placeClear(hoop('h1', 0), 720, 300, [other], [high], SCREEN).x, 720);

  // Sanitising: tilt and height cut to their ranges, an unknown look, junk refused.
  const s = H.sanitizeHoop({ id: 'h1', x: 5000, tilt: 40, height: 3, look: 'plaid' }, SCREEN);
  assert.deepEqual([s.x, s.y, s.tilt, s.height, s.look, s.surface], [1356, 0, 35, 2, 'classic', 'floor']);
  assert.equal(H.sanitizeHoop({ x: 1 }, SCREEN), null);
  assert.equal(H.sanitizeHoop(null, SCREEN), null);
  assert.equal(H.sanitizeHoop({ id: 'h1', tilt: -90.4, x: NaN }, SCREEN).tilt, -35);
});

test('placement: following windows and laying floor hoops out again', () => {
  const win = { id: 9, x0: 300, x1: 800, top: 420 };
  const onWin = hoop('h1', 350, { y: 420, surface: 9, ox: 50 });
  // A moved window carries its hoop at the same offset.
  const moved = H.follow(onWin, [{ id: 9, x0: 500, x1: 1000, top: 380 }], SCREEN);
  assert.deepEqual([moved.hoop.x, moved.hoop.y, moved.dropped], [550, 380, false]);
  // A closed window, or one shrunk below 38 pt, drops it to the floor.
  for (const windows of [[], [{ id: 9, x0: 300, x1: 337, top: 420 }], [{ id: 9, x0: 300, x1: NaN, top: 420 }]]) {
    const f = H.follow(onWin, windows, SCREEN);
    assert.deepEqual([f.dropped, f.hoop.surface, f.hoop.y, f.hoop.ox], [true, 'floor', 0, 0]);
  }
  assert.equal(H.follow(onWin, [win], SCREEN).dropped, false);

  // Floor hoops pushed together by a narrower screen are laid out again a jump apart.
  const a = hoop('h1', 464);
  const b = hoop('h2', 976);
  const smaller = { w: 1100, floor: 0, left: 0, right: 1100 };
  const stays = H.followAll([a, b], [], SCREEN);
  assert.deepEqual(plain(stays.hoops.map((h) => h.x)), [464, 976]);
  const tight = { w: 600, floor: 0, left: 0, right: 600 };
  const apart = H.followAll([hoop('h1', 250), hoop('h2', 350)], [], tight);
  assert.deepEqual(plain(apart.gone), ['h2'], 'room for one: the older stays');
  assert.deepEqual(plain(apart.hoops.map((h) => [h.id, h.x])), [['h1', 300]]);
  const two = H.followAll([hoop('h2', 500), hoop('h1', 560)], [], { w: 2000, floor: 0, left: 0, right: 2000 });
  assert.deepEqual(plain(two.hoops.map((h) => [h.id, h.x])), [['h2', 744], ['h1', 1256]]);
  // Hoops put close but clear of each other stay where the user put them.
  const close = H.followAll([hoop('h1', 500), hoop('h2', 700)], [], smaller);
  assert.deepEqual(plain(close.hoops.map((h) => h.x)), [500, 700]);

  // Two rings on one window: the later moves clear on it or falls to the floor.
  const shared = [hoop('h1', 400, { y: 420, surface: 9, ox: 100 }), hoop('h2', 420, { y: 420, surface: 9, ox: 120 })];
  const r = H.followAll(shared, [win], SCREEN);
  assert.deepEqual(plain(r.hoops.map((h) => [h.id, h.surface, h.x])), [['h1', 9, 400], ['h2', 9, 558]]);
  const small = { id: 9, x0: 300, x1: 500, top: 420 };
  const r2 = H.followAll([hoop('h1', 400, { y: 420, surface: 9, ox: 100 }), hoop('h2', 420, { y: 420, surface: 9, ox: 120 })], [small], SCREEN);
  assert.deepEqual(plain(r2.dropped), ['h2']);
  assert.equal(r2.hoops[1].surface, 'floor');
});

test('ring geometry, click box and layout', () => {
  const up = hoop('h1', 500);
  assert.deepEqual(plain(H.bodyBox(up)), [476, 548, -2, 170]);
  // At a tilt the seen half-sizes come from the tilt in radians.
  const tilted = hoop('h1', 500, { tilt: 35, height: 1 });
  const a = (35 * Math.PI) / 180;
  const hw = Math.hypot(20 * Math.cos(a), 64 * Math.sin(a));
  const hh = Math.hypot(20 * Math.sin(a), 64 * Math.cos(a));
  const cy = 0 + 36 + 64 + 24;
  assert.deepEqual(plain(H.bodyBox(tilted)), [500 - hw - 4, 500 + hw + 16 + 12, -2, cy + hh + 6]);
  assert.deepEqual(plain(H.ringCentre(hoop('h1', 10, { y: 50, height: 2 }))), { x: 10, y: 50 + 148 });
  assert.deepEqual(plain(H.layoutOrder([tilted, up, hoop('h3', 1)])), {
    op: 'layout',
    hoops: [
      { x: 500, y: 124, tilt: 35, r: 64, h: 1, foot: 0 },
      { x: 500, y: 100, tilt: 0, r: 64, h: 0, foot: 0 },
    ],
  });
  assert.deepEqual(plain(H.layoutOrder('junk')), { op: 'layout', hoops: [] });
});

test('reports, profiles, levels, glows and looks are checked', () => {
  const rows = [
    [[3, 'ready'], [3, 'ready']],
    [[3, 'jumped', 2], [3, 'jumped', 2]],
    [[3, 'jumped', 8], [3, 'jumped']],
    [[3, 'ready', 2], [3, 'ready']],
    [[0, 'ready'], null],
    [[1.5, 'ready'], null],
    [[3, 'flew'], null],
    [[3], null],
    ['3,ready', null],
  ];
  for (const [input, want] of rows) assert.deepEqual(plain(H.sanitizeReport(input)), want, JSON.stringify(input));

  const p = H.sanitizeProfile({
    pets: {
      'dog-pug': { jumps: -4, days: ['2026-01-01', '2026-01-01', 'yesterday', 5], level: 'master', streak: 2.7, best: 1e12 },
      'Bad Id': { jumps: 1 },
      __proto__: { jumps: 1 },
    },
    jumpsAll: Infinity,
    gold: 'yes',
  });
  assert.deepEqual(plain(p), {
    v: 1,
    pets: { 'dog-pug': { jumps: 0, days: ['2026-01-01'], level: 'shy', streak: 2, best: 10000000 } },
    jumpsAll: 0,
    bestAll: 0,
    gold: false,
  });
  assert.deepEqual(plain(H.sanitizeProfile([1, 2])), { v: 1, pets: {}, jumpsAll: 0, bestAll: 0, gold: false });
  const many = Array.from({ length: 70 }, (_, i) => `2025-01-${String(i).padStart(2, '0')}`);
  assert.equal(H.sanitizeProfile({ pets: { a: { days: many } } }).pets.a.days.length, 60);

  const days = (n) => Array.from({ length: n }, (_, i) => `2026-02-0${i + 1}`);
  assert.equal(H.levelOf({ jumps: 2 }), 'shy');
  assert.equal(H.levelOf({ jumps: 3 }), 'learning');
  assert.equal(H.levelOf({ jumps: 30, days: days(1) }), 'learning');
  assert.equal(H.levelOf({ jumps: 15, days: days(2) }), 'clean');
  assert.equal(H.levelOf({ jumps: 40, days: days(5) }), 'flourish');
  assert.equal(H.levelOf({ jumps: 0, level: 'clean' }), 'clean', 'a level never drops');
  assert.deepEqual([2, 3, 6, 10].map(H.glowOf), [null, 'fire', 'sparkle', 'gold']);
  assert.deepEqual(plain(H.unlockedLooks({ jumpsAll: 100, gold: true })), ['classic', 'twig', 'neon', 'gold']);
  assert.deepEqual(plain(H.unlockedLooks({ jumpsAll: 24 })), ['classic']);
});

test('course order and together turns', () => {
  const ids = (list) => plain(list.map((h) => h.x));
  const a = hoop('h1', 500);
  const b = hoop('h2', 1012);
  assert.deepEqual(ids(H.courseOrder([a, b], 910)), [1012, 1012, 500], 'out to the nearer side and back');
  assert.deepEqual(ids(H.courseOrder([a, b], 100)), [500, 1012]);
  assert.deepEqual(ids(H.courseOrder([a, b], 1300)), [1012, 500]);
  assert.deepEqual(ids(H.courseOrder([b, a], 700)), [500, 500, 1012], 'left nearer from 700');

  const pets = [
    { id: 'dog-pug', rect: [980, 1060, 0, 80] },
    { id: 'dog-beagle', rect: [400, 480, 0, 80] },
  ];
  const played = new Map([['dog-pug', 5000]]);
  const turns = H.togetherTurns(pets, [a, b], played, () => 0.9);
  assert.deepEqual(plain(turns), [
    { pet: 'dog-beagle', hoop: 'h1', behind: false },
    { pet: 'dog-pug', hoop: 'h2', behind: false },
  ]);
  assert.equal(H.togetherTurns(pets, [a], played, () => 0.1)[1].behind, true);
  assert.deepEqual(plain(H.togetherTurns(pets.slice(0, 1), [a], played, () => 0)), []);
  assert.deepEqual(plain(H.togetherTurns(pets, [], played, () => 0)), []);
});

// A director on a fake clock with a Map store behind its saves.
function director({ seed = 3, profile, store, rnd } = {}) {
  const clock = { t: Date.UTC(2026, 2, 1, 10) };
  const saves = [];
  const d = H.create({
    rnd: rnd || seededRandom(seed),
    now: () => clock.t,
    dayOf: (t) => new Date(t).toISOString().slice(0, 10),
    profile,
    save: (p) => {
      saves.push(p);
      if (store) store.set('p', p);
    },
  });
  return { d, clock, saves };
}

const pet = (id, x, extra = {}) =>
  Object.assign({ id, kind: 'dog', ready: true, busy: false, grab: false, rect: [x - 40, x + 40, 0, 80] }, extra);
const ctxOf = (pets, extra = {}) => Object.assign({ menu: false, grab: false, play: false, chill: false, quiet: false, pets }, extra);
const types = (ev) => plain(ev.map((e) => e.type));

test('director: orders, reports and time-outs', () => {
  const { d, clock } = director();
  d.setHoops([hoop('h1', 500)]);
  // A manual jump: an order with the fields in order.
  let ev = d.jump('dog-pug', 'h1', { petX: 300 });
  assert.deepEqual(types(ev), ['order']);
  const order = ev[0].order;
  assert.deepEqual(Object.keys(order), ['id', 'op', 'hoop', 'from', 'clip', 'level', 'at', 'shyRefuse']);
  assert.deepEqual(plain([order.op, order.hoop, order.from, order.level, order.at - clock.t, order.shyRefuse]), [
    'hoop',
    { x: 500, y: 100, tilt: 0, r: 64, h: 0 },
    'L',
    'shy',
    400,
    0,
  ]);
  // Reports with another id, an unknown state or from a pet without a job change nothing.
  assert.deepEqual(plain(d.report('dog-pug', [order.id + 1, 'jumped'])), []);
  assert.deepEqual(plain(d.report('dog-pug', [order.id, 'landed'])), []);
  assert.deepEqual(plain(d.report('dog-beagle', [order.id, 'jumped'])), []);
  assert.equal(d.jobOf('dog-pug').state, 'asked');
  // No "ready" just over 6 s after the start time: refused by the next tick.
  clock.t = order.at + 6001;
  ev = d.tick(ctxOf([]));
  assert.deepEqual(types(ev).slice(0, 2), ['end', 'log']);
  assert.equal(ev[1].text, 'dog-pug did not answer the hoop order in time (refused)');
  assert.equal(d.jobOf('dog-pug'), null);

  // A clip gives the ring a fresh 25 s from the clip.
  ev = d.jump('dog-pug', 'h1', { petX: 900 });
  const o2 = ev[0].order;
  assert.equal(o2.from, 'R');
  d.report('dog-pug', [o2.id, 'ready']);
  clock.t = o2.at + 20000;
  assert.deepEqual(types(d.report('dog-pug', [o2.id, 'clipped'])), ['clip']);
  clock.t = o2.at + 40000;
  assert.equal(types(d.tick(ctxOf([]))).includes('end'), false);
  clock.t = o2.at + 45001;
  assert.equal(types(d.tick(ctxOf([])))[0], 'end');

  // The horse and the lion never get an order, asked or by themselves.
  assert.deepEqual(plain(d.jump('horse-bay', 'h1', { petX: 0 })), []);
  assert.deepEqual(plain(d.startCourse('lion-king', { petX: 0 })), []);
});

test('director: self play laps, pace, rests and alternation', () => {
  const { d, clock } = director({ seed: 11 });
  d.setHoops([hoop('h1', 700)]);
  const ctx = ctxOf([pet('dog-pug', 300), pet('horse-bay', 500, { kind: 'dog' })]);
  let ev = d.tick(ctx);
  assert.deepEqual(types(ev), ['order', 'log']);
  assert.equal(ev[1].text, 'dog-pug goes to play with the hoop by itself');
  let order = ev[0].order;
  assert.equal('pace' in order, false, 'the first lap carries no pace');
  const paces = [];
  let laps = 0;
  for (let guard = 0; guard < 10; guard++) {
    d.report('dog-pug', [order.id, 'ready']);
    clock.t += 3000;
    ev = d.report('dog-pug', [order.id, 'jumped']);
    laps += 1;
    const next = ev.find((e) => e.type === 'order');
    const played = ev.find((e) => e.type === 'log' && / played \d+ lap/.test(e.text));
    if (played) {
      assert.equal(played.text, `dog-pug played ${laps} laps`);
      assert.ok(laps >= 2 && laps <= 4, `one ring: 2 to 4 laps, got ${laps}`);
      // Alone, she stands a moment and plays again.
      assert.ok(ev.some((e) => e.type === 'log' && /stands a moment and plays again \(\d laps\)/.test(e.text)));
      assert.ok(next.order.at - clock.t >= 1000 && next.order.at - clock.t <= 2000);
      assert.equal('pace' in next.order, false);
      break;
    }
    assert.ok(next, 'a lap order follows a landing');
    assert.equal(next.order.at - clock.t, 150);
    // Each lap goes back through the ring from the side she landed on.
    assert.equal(next.order.from, laps % 2 === 1 ? 'R' : 'L');
    paces.push(next.order.pace);
    order = next.order;
  }
  assert.deepEqual(paces.slice(0, 2), [1.1, 1.2].slice(0, paces.length));

  // A refusal rests the pet 20 to 40 s; nobody else is free, so the next look says "resting".
  const cur = d.jobOf('dog-pug');
  d.report('dog-pug', [cur.id, 'refused']);
  clock.t += 19000;
  d.tick(ctx);
  assert.equal(d.why, 'resting');
  clock.t += 22000;
  assert.deepEqual(types(d.tick(ctx)), ['order', 'log']);

  // Two free jumpers alternate: when one's play is over the other gets the next.
  const two = director({ seed: 5 });
  two.d.setHoops([hoop('h1', 700)]);
  const ctx2 = ctxOf([pet('dog-pug', 300), pet('dog-beagle', 320)]);
  ev = two.d.tick(ctx2);
  const firstPet = ev[0].pet;
  order = ev[0].order;
  for (let guard = 0; guard < 6 && order; guard++) {
    two.clock.t += 2000;
    ev = two.d.report(firstPet, [order.id, 'jumped']);
    const o = ev.find((e) => e.type === 'order');
    order = o && o.order;
  }
  assert.equal(two.d.jobOf(firstPet), null, 'her play is over and she rests');
  ev = two.d.tick(ctx2);
  const other = firstPet === 'dog-pug' ? 'dog-beagle' : 'dog-pug';
  assert.equal(ev[0].pet, other);
});

test('director: gates and the reasons no self play starts', () => {
  const { d, clock } = director();
  const rows = [
    [[], ctxOf([pet('dog-pug', 300)]), 'no hoop'],
    [[hoop('h1', 500)], ctxOf([pet('dog-pug', 300)], { menu: true }), 'menu'],
    [[hoop('h1', 500)], ctxOf([pet('dog-pug', 300)], { play: true }), 'chase or playtime'],
    [[hoop('h1', 500)], ctxOf([pet('dog-pug', 300, { ready: false })]), 'dog-pug not ready'],
    [[hoop('h1', 500)], ctxOf([pet('dog-pug', 300, { rect: [1, 0, 0, 1] })]), 'dog-pug no place'],
    [[hoop('h1', 500)], ctxOf([pet('dog-pug', 300, { rect: [260, 340, 400.4, 480] })]), "dog-pug not on a hoop's level (feet 400)"],
    [[hoop('h1', 500, { held: true })], ctxOf([pet('dog-pug', 300)]), "dog-pug not on a hoop's level (feet 0)"],
    [[hoop('h1', 500)], ctxOf([{ id: 'birds-a', kind: 'bird' }]), 'no pet out'],
  ];
  for (const [hoops, ctx, why] of rows) {
    d.setHoops(hoops);
    clock.t += 5000;
    assert.deepEqual(plain(d.tick(ctx)), [], why);
    assert.equal(d.why, why);
  }
});

test('director: the course, its count-down, score and cap', () => {
  const { d, clock, saves } = director({ rnd: () => 0.99 });
  d.setHoops([hoop('h1', 500)]);
  assert.deepEqual(plain(d.startCourse('dog-pug', { petX: 910 })), [], 'one hoop: no course');
  d.setHoops([hoop('h1', 500), hoop('h2', 1012)]);
  let ev = d.startCourse('dog-pug', { petX: 910 });
  assert.deepEqual(types(ev), ['count', 'order']);
  assert.equal(ev[0].n, 3);
  const order = ev[1].order;
  assert.deepEqual(plain(order.course.map((c) => c.x)), [1012, 1012, 500]);
  assert.deepEqual(plain([order.i, order.chain, order.at - clock.t, order.from, 'together' in order]), [0, true, 3000, 'L', false]);
  const counts = [];
  for (const dt of [400, 600, 500, 600, 900]) {
    clock.t += dt;
    for (const e of d.tick(ctxOf([pet('dog-pug', 910)]))) if (e.type === 'count') counts.push(e.n);
  }
  assert.deepEqual(counts, [2, 1], 'the ticks count down; nothing after the go');
  const go = order.at;
  d.report('dog-pug', [order.id, 'ready']);
  clock.t = go + 10000;
  assert.deepEqual(types(d.report('dog-pug', [order.id, 'jumped', 0])), ['jumped']);
  assert.deepEqual(plain(d.report('dog-pug', [order.id, 'jumped', 0])), [], 'a ring index behind the job is dropped');
  clock.t = go + 20000;
  d.report('dog-pug', [order.id, 'clipped']);
  d.report('dog-pug', [order.id, 'jumped', 1]);
  clock.t = go + 30000;
  ev = d.report('dog-pug', [order.id, 'jumped', 2]);
  const end = ev.find((e) => e.type === 'course-end');
  assert.deepEqual(plain(end), { type: 'course-end', pet: 'dog-pug', ok: true, why: null, ms: 32000, clips: 1, score: 880, newPet: true, newAll: true });
  assert.equal(saves.at(-1).pets['dog-pug'].best, 32000);
  assert.equal(d.course, null);

  // Clean, 30 s: 950; a course still running 90 s after its go stops with "cap".
  const c2 = director({ rnd: () => 0.99 });
  c2.d.setHoops([hoop('h1', 500), hoop('h2', 1012)]);
  const o = c2.d.startCourse('dog-pug', { petX: 100 })[1].order;
  for (const k of [0, 1]) c2.d.report('dog-pug', [o.id, 'jumped', k]);
  const c3 = director();
  c3.d.setHoops([hoop('h1', 500), hoop('h2', 1012)]);
  c3.d.startCourse('dog-pug', { petX: 100 });
  c3.clock.t += 3000 + 1000;
  c3.d.report('dog-pug', [c3.d.jobOf('dog-pug').id, 'ready']);
  c3.clock.t += 20000;
  c3.d.report('dog-pug', [c3.d.jobOf('dog-pug').id, 'jumped', 0]);
  c3.clock.t += 20000;
  c3.d.report('dog-pug', [c3.d.jobOf('dog-pug').id, 'clipped']);
  c3.clock.t += 20000;
  c3.d.report('dog-pug', [c3.d.jobOf('dog-pug').id, 'clipped']);
  c3.clock.t += 20000;
  c3.d.report('dog-pug', [c3.d.jobOf('dog-pug').id, 'clipped']);
  c3.clock.t += 11000;
  ev = c3.d.tick(ctxOf([pet('dog-pug', 100)]));
  const capped = ev.find((e) => e.type === 'course-end');
  assert.deepEqual(plain([capped.ok, capped.why]), [false, 'cap']);
  assert.ok(types(ev).includes('end'));

  const clean = director({ rnd: () => 0.99 });
  clean.d.setHoops([hoop('h1', 500), hoop('h2', 1012)]);
  const oc = clean.d.startCourse('dog-pug', { petX: 100 })[1].order;
  clean.clock.t = oc.at + 15000;
  clean.d.report('dog-pug', [oc.id, 'jumped', 0]);
  clean.clock.t = oc.at + 30000;
  const fin = clean.d.report('dog-pug', [oc.id, 'jumped', 1]).find((e) => e.type === 'course-end');
  assert.deepEqual(plain([fin.ms, fin.score]), [30000, 950]);
});

test('director: streaks, glows, gold and levels', () => {
  const { d, clock, saves } = director({ rnd: () => 0.99, profile: { pets: { 'dog-pug': { jumps: 0, level: 'learning' } } } });
  d.setHoops([hoop('h1', 500)]);
  const glows = [];
  let unlocks = [];
  for (let i = 0; i < 10; i++) {
    const o = d.jump('dog-pug', 'h1', { petX: 100 })[0].order;
    clock.t += 1000;
    for (const e of d.report('dog-pug', [o.id, 'jumped'])) {
      if (e.type === 'glow') glows.push([i + 1, e.kind]);
      if (e.type === 'unlock') unlocks.push(e.look);
    }
  }
  assert.deepEqual(glows.filter(([n]) => [3, 6, 10].includes(n)), [[3, 'fire'], [6, 'sparkle'], [10, 'gold']]);
  assert.deepEqual(unlocks, ['gold']);
  assert.equal(d.profile.gold, true);
  assert.equal(d.level('dog-pug'), 'learning', 'kept although 10 jumps on one day');
  // A clip breaks the streak and takes the glow it lit off at once.
  const o = d.jump('dog-pug', 'h1', { petX: 100 })[0].order;
  const ev = d.report('dog-pug', [o.id, 'clipped']);
  assert.deepEqual(plain(ev.map((e) => [e.type, e.kind ?? null])), [['clip', null], ['glow', null]]);
  assert.equal(saves.at(-1).pets['dog-pug'].streak, 0);
  assert.equal(d.profile.gold, true, 'gold is kept for good');
  assert.deepEqual(plain(d.looks), ['classic', 'gold']);
});

test('director: the together round and abort', () => {
  const { d, clock } = director({ rnd: () => 0.1 });
  d.setHoops([hoop('h1', 500)]);
  assert.deepEqual(plain(d.startRound({ pets: [pet('dog-pug', 300)] })), [], 'one jumper: no round');
  const pets = [pet('dog-pug', 300), pet('dog-beagle', 320), pet('horse-bay', 340)];
  let ev = d.startRound({ pets });
  assert.deepEqual(types(ev), ['order']);
  const first = ev[0];
  d.report(first.pet, [first.order.id, 'ready']);
  ev = d.tick(ctxOf(pets));
  const second = ev.find((e) => e.type === 'order');
  assert.ok(second, 'the turn marked behind starts at once');
  assert.equal(second.order.at, first.order.at + 900);
  assert.notEqual(second.pet, first.pet);
  assert.notEqual(second.pet, 'horse-bay');
  clock.t += 500;
  ev = d.abort('grab');
  assert.deepEqual(types(ev), ['end', 'end', 'round-end', 'log']);
  assert.equal(ev.at(-1).text, 'hoop stopped (grab)');
  assert.equal(d.active, false);
  assert.deepEqual(plain(d.abort('menu')), [], 'nothing to stop');
});

test('director: removing a hoop ends what runs through it', () => {
  const { d } = director({ rnd: () => 0.99 });
  d.setHoops([hoop('h1', 500), hoop('h2', 1012)]);
  d.startCourse('dog-pug', { petX: 100 });
  const ev = d.removeHoop('h2');
  const end = ev.find((e) => e.type === 'course-end');
  assert.deepEqual(plain([end.ok, end.why]), [false, 'hoop-removed']);
  assert.ok(types(ev).includes('end'));
  assert.deepEqual(plain(d.hoops.map((h) => h.id)), ['h1']);
});

test('two screens share one profile: neither loses the other\'s jumps or unlocks', () => {
  const store = new Map();
  // The stage page's save: fold this page's changes since its last save into what is stored.
  function screen() {
    let base = H.sanitizeProfile(undefined);
    const s = director({ rnd: () => 0.99 });
    const d = H.create({
      rnd: () => 0.99,
      now: () => s.clock.t,
      dayOf: () => '2026-03-01',
      save: (p) => {
        const merged = H.mergeProfile(store.get('p'), base, p);
        store.set('p', merged);
        base = merged;
        return merged;
      },
    });
    d.setHoops([hoop('h1', 500)]);
    return { d, s };
  }
  const a = screen();
  const b = screen();
  const jumpOnce = (x, id) => {
    const o = x.d.jump(id, 'h1', { petX: 100 })[0].order;
    x.d.report(id, [o.id, 'jumped']);
  };
  for (let i = 0; i < 10; i++) jumpOnce(a, 'dog-pug');
  for (let i = 0; i < 3; i++) jumpOnce(b, 'dog-beagle');
  const stored = store.get('p');
  assert.equal(stored.pets['dog-pug'].jumps, 10);
  assert.equal(stored.pets['dog-beagle'].jumps, 3);
  assert.equal(stored.jumpsAll, 13);
  assert.equal(stored.gold, true, "b's saves keep a's unlock");
  // Bests: the lower non-zero one wins.
  assert.equal(H.mergeProfile({ bestAll: 30000 }, {}, { bestAll: 0 }).bestAll, 30000);
  assert.equal(H.mergeProfile({ bestAll: 30000 }, {}, { bestAll: 25000 }).bestAll, 25000);
});
