// The Chill pause: its pure rule, and on a walker without a model (tests/web/lib/walker-sim.mjs)
// how a moving menu word holds Chill's seat life and when the hold ends.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as CP from '../../web/3d/lib/chill-pause.js';
import { makeSim } from './lib/walker-sim.mjs';

test('the pure rule: a pause is the clock time it ends at', () => {
  assert.equal(CP.CHILL_PAUSE_S, 90);
  assert.equal(CP.pauseUntil(100), 190);
  const rows = [
    // [now, until, paused]
    [100, 190, true],
    [189.9, 190, true],
    [190, 190, false],
    [0, CP.NO_PAUSE, false],
    [0, CP.endPause(), false],
    [0, Infinity, false],
    [0, NaN, false],
  ];
  for (const [now, until, paused] of rows) assert.equal(CP.chillPaused(now, until), paused, `${now} ${until}`);
  assert.equal(CP.pauseStartLine('dog-corgi', 'goto 300 400'), 'chill: paused for dog-corgi by menu word goto 300 400 (90 s)');
  assert.equal(CP.pauseEndLine('Biscuit', 'seat asked'), 'chill: pause ended for Biscuit (seat asked)');
});

const win = (id, x0, x1, top) => ({ id, x0, x1, top, bottom: top - 300, app: '' });

// A dog on the floor with Chill on and a seat on window 7; counts when its seat life starts.
function chilled(plan = {}) {
  const sim = makeSim();
  const { W } = sim;
  sim.start(500);
  W.wins = [win(7, 200, 900, 500)];
  W.chillPlan({ on: true, win: 7, x: 500, ...plan });
  const seat = [];
  const chillLife = W.chillLife;
  W.chillLife = function* counted() {
    seat.push(W.clock);
    yield* chillLife();
  };
  const lines = (re) => sim.lines.filter(([, l]) => re.test(l));
  return { sim, W, seat, lines };
}

test('a moving word pauses the seat life for 90 s, then Chill takes over again', () => {
  const { sim, W, seat, lines } = chilled();
  sim.runFor(100 - W.clock);
  assert.ok(seat.length > 0, 'the seat life ran before the word');
  W.chillPauseWord('feed');
  const at = W.clock;
  assert.deepEqual(
    lines(/^chill: paused/).map(([, l]) => l),
    ['chill: paused for dog-doberman by menu word feed (90 s)'],
  );
  sim.runFor(at + 89.9 - W.clock);
  assert.equal(W.chillOn(), false, 'still paused just before its end');
  assert.deepEqual(lines(/^chill: pause ended/), []);
  // A seat life already running when the word came may finish its step; no new one starts.
  assert.deepEqual(
    seat.filter((t) => t > at + 2),
    [],
  );
  sim.runFor(1);
  const ended = lines(/^chill: pause ended/);
  assert.deepEqual(
    ended.map(([, l]) => l),
    ['chill: pause ended for dog-doberman (timeout)'],
  );
  assert.ok(ended[0][0] >= at + 90 && ended[0][0] <= at + 90.5, `ended at ${ended[0][0] - at} s`);
  // Whatever life started in the pause ends first.
  sim.runFor(30, () => seat.some((t) => t >= at + 90));
  assert.ok(
    seat.some((t) => t >= at + 90),
    'the seat life runs again',
  );
});

test('a second moving word starts the pause again from that moment', () => {
  const { sim, W, lines } = chilled();
  sim.runFor(1);
  W.chillPauseWord('goto 300 0');
  const first = W.clock;
  sim.runFor(50);
  W.chillPauseWord('down');
  const second = W.clock;
  sim.runFor(first + 90.6 - W.clock);
  assert.equal(W.chillOn(), false, 'the first pause would have ended');
  assert.deepEqual(lines(/^chill: pause ended/), []);
  sim.runFor(second + 90.6 - W.clock);
  const ended = lines(/^chill: pause ended/);
  assert.equal(ended.length, 1);
  assert.ok(ended[0][0] >= second + 90, `${ended[0][0]}`);
});

test('words that start no pause', async (t) => {
  const rows = [
    // [word, Chill on, why]
    ['follow off', true, 'the word turns following off'],
    ['sit', true, 'not a moving word'],
    ['feed', false, 'Chill is off'],
  ];
  for (const [word, on, why] of rows) {
    await t.test(`${word}: ${why}`, () => {
      const { sim, W, lines } = chilled();
      if (!on) W.chillPlan({ on: false });
      sim.runFor(0.5);
      W.chillPauseWord(word);
      assert.deepEqual(lines(/^chill: pause/), []);
      assert.equal(W.chillPauseUntil, CP.NO_PAUSE);
    });
  }
});

test('Chill switched off clears a pause without a line', () => {
  const { sim, W, lines } = chilled();
  sim.runFor(0.5);
  W.chillPauseWord('climb');
  W.chillPlan({ on: false });
  assert.equal(W.chillPauseUntil, CP.NO_PAUSE);
  sim.runFor(91);
  assert.deepEqual(lines(/^chill: pause ended/), []);
  // Back on, there is nothing left to end: the seat life runs at once.
  W.chillPlan({ on: true, win: 7, x: 500 });
  assert.deepEqual(lines(/^chill: pause ended/), []);
  assert.equal(W.chillOn(), true);
});

test('Chill switched on again from off ends a pause that outlived it: "seat asked"', () => {
  // A home seat it cannot reach while paused: after 20 s the page drops the plan itself, and the
  // pause runs on with Chill off.
  const { sim, W, lines } = chilled({ home: true });
  sim.runFor(1);
  W.chillPauseWord('jump');
  sim.runFor(21);
  assert.equal(W.chill.on, false, 'the home plan was given up');
  assert.ok(CP.chillPaused(W.clock, W.chillPauseUntil));
  W.chillPlan({ on: true, win: 7, x: 500 });
  assert.deepEqual(
    lines(/^chill: pause ended/).map(([, l]) => l),
    ['chill: pause ended for dog-doberman (seat asked)'],
  );
  assert.equal(W.chillOn(), true);
  // A plan that keeps Chill on ends nothing.
  W.chillPauseWord('leap');
  W.chillPlan({ on: true, win: 7, x: 520 });
  assert.equal(W.chillOn(), false);
});
