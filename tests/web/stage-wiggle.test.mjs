// Pointer play (web/stage-wiggle.js): what makes a wiggle, the rest that must follow, every gate
// with its reason, the pick, the limits, the chance rolls and refusals.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage } from './lib/page.mjs';

const { page } = loadPage(['stage-wiggle.js']);
const W = page.OrrinvaleWiggle;
const T0 = 1_000_000;

// Samples every 50 ms from t along the given points.
const path = (points, t = T0, dt = 50) => points.map(([x, y], i) => ({ x, y, t: t + i * dt }));
// The 150 pt swing: to and fro five times (path 750, four turns, box 150 x 10).
const SWING = path([500, 650, 500, 650, 500, 650].map((x, i) => [x, 100 + (i % 2) * 10]));

test('shape: the 150 pt swing is a wiggle; a line, a too-wide box, five samples, old samples are not', () => {
  const end = SWING[SWING.length - 1].t;
  assert.deepEqual({ ...W.shape(SWING, end) }, { cx: 575, cy: 105 });
  const rows = [
    ['a straight line across the screen', path([0, 150, 300, 450, 600, 750].map((x) => [x, 300])), end],
    ['a box wider than 360', path([100, 470, 100, 470, 100, 470].map((x) => [x, 300])), end],
    ['five samples', SWING.slice(0, 5), SWING[4].t],
    ['the first sample older than 900 ms', path([500, 650, 500, 650, 500, 650].map((x) => [x, 300]), T0, 180), T0 + 901],
    ['too short a path', path([500, 600, 500, 600, 500, 600].map((x) => [x, 300])), end],
  ];
  for (const [why, samples, t] of rows) assert.equal(W.shape(samples, t), null, why);
  // Turns need a swing of 90 each way.
  assert.deepEqual(
    [
      [0, 150, 0, 150, 0, 150],
      [0, 89, 0, 89, 0],
      [0, 100, 50, 100, 0],
      [0, -100, 0],
      [],
    ].map(W.turnsOf),
    [4, 0, 1, 1, 0],
  );
});

const SCREEN = { w: 1200, h: 800, menu: 0 };
const PETS = [
  { id: 'cat-biscuit', kind: 'cat', rect: [850, 950, 0, 100] }, // 325 from the swing's centre
  { id: 'dog-pug', kind: 'dog', rect: [150, 250, 0, 100] }, // 375
  { id: 'birds-europe', kind: 'bird', rect: [560, 600, 0, 40] },
];

// A watcher fed the swing, then the pointer held still at `rest` (the swing's last point) up to
// `t`; then one look.
function wiggled({ draws = [0], rest = [650, 110], restFrom = SWING[5].t } = {}) {
  const w = W.create(() => draws.shift());
  for (const s of SWING) w.feed(s.x, s.y, s.t, false);
  if (rest[0] !== 650 || rest[1] !== 110) w.feed(rest[0], rest[1], restFrom, false);
  return w;
}
const ctx = (t, more = {}) => ({ t, screen: SCREEN, pets: PETS, typingS: 60, awayS: 1, chill: false, menu: false, grab: false, ...more });
const REST = SWING[5].t + 1600;

test('a wiggle must come to rest near where it was, within 6 s', () => {
  let w = wiggled();
  assert.equal(w.active(), true);
  assert.equal(w.poll(ctx(REST - 1)), null, 'still moving');
  assert.equal(w.refusedBy(), null);
  assert.equal(w.active(), true);
  assert.equal(w.poll(ctx(REST)), 'cat-biscuit');
  assert.equal(w.active(), false);

  // Moving on near the wiggle for 6 s: dropped.
  w = wiggled();
  let t = SWING[5].t;
  for (let i = 0; i < 130; i++) {
    t += 50;
    w.feed(575 + (i % 2) * 20, 105, t, false);
    const got = w.poll(ctx(t));
    if (!w.active()) {
      assert.equal(got, null);
      break;
    }
  }
  assert.equal(w.refusedBy(), 'pp-pending-expired');
  assert.ok(t - SWING[5].t > 6000 && t - SWING[5].t <= 6050);

  // Moving away while not at rest: dropped at once; resting 300 away: refused.
  w = wiggled({ rest: [875, 105], restFrom: SWING[5].t + 50 });
  assert.equal(w.poll(ctx(SWING[5].t + 60)), null);
  assert.equal(w.refusedBy(), 'pp-leaves');
  w = wiggled({ rest: [875, 105], restFrom: SWING[5].t + 50 });
  assert.equal(w.poll(ctx(SWING[5].t + 50 + 1600)), null);
  assert.equal(w.refusedBy(), 'pp-rest-far');

  // A held button drops the wiggle; bad samples are ignored.
  w = wiggled();
  w.feed(NaN, 1, REST, false);
  w.feed(1, 1, Infinity, false);
  assert.equal(w.active(), true);
  w.feed(650, 110, REST, true);
  assert.equal(w.active(), false);
  // abort forgets it too.
  w = wiggled();
  w.abort();
  assert.equal(w.poll(ctx(REST)), null);
  assert.equal(w.refusedBy(), null);
});

test('the gates, the screen and its edges, each with its reason', () => {
  const rows = [
    [{ typingS: 2 }, 'pp-gates:typing'],
    [{ typingS: undefined }, 'pp-gates:typing'], // no key age yet counts as typing
    [{ typingS: 3.99 }, 'pp-gates:typing'],
    [{ chill: true }, 'pp-gates:chill'],
    [{ menu: true, grab: true }, 'pp-gates:menu+grab'],
    [{ awayS: 90 }, 'pp-gates:away'],
    [{ typingS: null, chill: true, menu: true, grab: true, awayS: 200 }, 'pp-gates:typing+chill+menu+grab+away'],
    [{ screen: null }, 'pp-no-screen'],
    [{ screen: { w: 0, h: 800 } }, 'pp-no-screen'],
    [{ screen: { w: 1200, h: 800, menu: 700 } }, 'pp-edges'], // the pointer above h - menu
    [{ screen: { w: 680, h: 800 } }, 'pp-edges'], // within 40 of the right edge
    [{ pets: PETS.slice(2) }, 'pp-per-pet-or-range'],
  ];
  for (const [more, want] of rows) {
    const w = wiggled();
    assert.equal(w.poll(ctx(REST, more)), null, want);
    assert.equal(w.refusedBy(), want, JSON.stringify(more));
  }
  // Gates that pass: a key age of 4 s, idle below 90 s.
  assert.equal(wiggled().poll(ctx(REST, { typingS: 4, awayS: 89 })), 'cat-biscuit');
});

test('the pick: playing distance along x, the same level, the nearest or the longer rested', () => {
  const w = { cx: 500, cy: 100 };
  const rect = (mid, y0 = 0, h = 100) => [mid - 40, mid + 40, y0, y0 + h];
  const rows = [
    ['100 pt away is petting', [{ id: 'a', kind: 'dog', rect: rect(600) }], new Map(), null],
    ['520 is the farthest', [{ id: 'a', kind: 'dog', rect: rect(1020) }], new Map(), 'a'],
    ['521 is too far', [{ id: 'a', kind: 'dog', rect: rect(1021) }], new Map(), null],
    ['a window top 400 above, a body of 100', [{ id: 'a', kind: 'dog', rect: rect(800, 500) }], new Map(), null],
    ['220 above is within 2.2 bodies', [{ id: 'a', kind: 'dog', rect: rect(800, 320) }], new Map(), 'a'],
    ['a flock never plays', [{ id: 'a', kind: 'butterfly', rect: rect(800) }], new Map(), null],
    ['no usable rect', [{ id: 'a', kind: 'dog', rect: [1, 2, 3] }, { id: 'b', kind: 'dog', rect: [700, 'x', 0, 1] }], new Map(), null],
    [
      'the nearest wins',
      [{ id: 'a', kind: 'dog', rect: rect(800) }, { id: 'b', kind: 'dog', rect: rect(250) }],
      new Map(),
      'b',
    ],
    [
      '200 and 203: the one that played longer ago',
      [{ id: 'a', kind: 'dog', rect: rect(700) }, { id: 'b', kind: 'cat', rect: rect(297) }],
      new Map([['a', 5000], ['b', 1000]]),
      'b',
    ],
    [
      '200 and 203: one that never played counts as longest ago',
      [{ id: 'a', kind: 'dog', rect: rect(700) }, { id: 'b', kind: 'cat', rect: rect(297) }],
      new Map([['a', 5000]]),
      'b',
    ],
    [
      '200 and 203, played alike: the earlier stays',
      [{ id: 'a', kind: 'dog', rect: rect(700) }, { id: 'b', kind: 'cat', rect: rect(297) }],
      new Map(),
      'a',
    ],
  ];
  for (const [why, pets, played, want] of rows) assert.equal(W.pick(pets, w, played), want, why);
});

// Plays a wiggle at `at` ms after the first one (the swing and rest moved along in time).
function again(w, at, more = {}) {
  for (const s of SWING) w.feed(s.x, s.y, s.t + at, false);
  return w.poll(ctx(REST + at, more));
}

test('the chance: 0.39 wins the first roll; later rolls need below 0.25; a roll mutes wiggles for 20 s', () => {
  const w = wiggled({ draws: [0.39, 0.25, 0.24] });
  assert.equal(w.poll(ctx(REST)), 'cat-biscuit');
  // 10 s on: the watcher does not even look.
  assert.equal(again(w, 10000), null);
  assert.equal(w.refusedBy(), null);
  // Past the 60 s gap: the other pet (the first played within 4 min); 0.25 loses.
  assert.equal(again(w, 70000), null);
  assert.equal(w.refusedBy(), 'pp-chance');
  assert.equal(again(w, 100000), 'dog-pug');
  // First roll lost at 0.4.
  const lost = wiggled({ draws: [0.4] });
  assert.equal(lost.poll(ctx(REST)), null);
  assert.equal(lost.refusedBy(), 'pp-chance');
});

test('the limits: 60 s across the cast, 4 minutes a pet, six an hour', () => {
  const w = wiggled({ draws: Array(40).fill(0) });
  assert.equal(w.poll(ctx(REST)), 'cat-biscuit');
  assert.equal(again(w, 30000), null);
  assert.equal(w.refusedBy(), 'pp-limits');
  // Biscuit played 70 s ago: the pug is asked instead.
  assert.equal(again(w, 70000), 'dog-pug');
  // At 140 s both have played within 4 minutes.
  assert.equal(again(w, 140000), null);
  assert.equal(w.refusedBy(), 'pp-per-pet-or-range');
  // Every 4 minutes and more: plays at 0, 70 s, 240.1 s, 310.1 s ... the 7th within the hour is refused.
  const times = [240100, 310100, 480200, 550200];
  for (const at of times) assert.notEqual(again(w, at), null, String(at));
  assert.equal(again(w, 720300), null);
  assert.equal(w.refusedBy(), 'pp-limits', 'six plays in the last hour');
  assert.notEqual(again(w, 3600000 + 61000), null, 'an hour on');
});

test('refusals: within 4 s the turn passes without spending the gap; after 5 s nothing; a second asks nobody', () => {
  const pets = PETS;
  let w = wiggled({ draws: Array(10).fill(0) });
  assert.equal(w.poll(ctx(REST)), 'cat-biscuit');
  assert.equal(w.refused('dog-pug', REST + 100, pets), null, 'not the pet asked');
  assert.equal(w.refused('cat-biscuit', REST + 4000, pets), 'dog-pug');
  assert.equal(w.refused('dog-pug', REST + 4100, pets), null, 'a second refusal asks nobody');
  // Nothing was spent: the next wiggle (past the 20 s mute) asks Biscuit again.
  assert.equal(again(w, 25000), 'cat-biscuit');

  // A refusal after 5 s changes nothing: the gap holds.
  w = wiggled({ draws: Array(10).fill(0) });
  assert.equal(w.poll(ctx(REST)), 'cat-biscuit');
  assert.equal(w.refused('cat-biscuit', REST + 5000, pets), null);
  assert.equal(again(w, 25000), null);
  assert.equal(w.refusedBy(), 'pp-limits');

  // The other pet is only one still on the page and at a playing distance.
  w = wiggled({ draws: Array(10).fill(0) });
  assert.equal(w.poll(ctx(REST)), 'cat-biscuit');
  assert.equal(w.refused('cat-biscuit', REST + 10, pets.filter((p) => p.id !== 'dog-pug')), null);
});
