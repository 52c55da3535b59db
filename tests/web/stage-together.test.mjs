// Play together (web/stage-together.js): Playtime's switch and length, and the clock of timed
// bursts with its waits, late drops and the "off" setting.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MemoryStorage, loadPage, plain } from './lib/page.mjs';

const MIN = 60000;
const T0 = Date.UTC(2024, 5, 1, 12, 0, 0);

function setup(stored) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.setItem('orrinvale.settings.3d', JSON.stringify(stored));
  const { page } = loadPage(['settings3d.js', 'stage-together.js'], { storage });
  return { T: page.OrrinvaleTogether, storage };
}

const { T } = setup();
const fixed = (r) => () => r;

test('the setting, the gaps and the lengths', () => {
  for (const [stored, want] of [
    [{ together: 'often' }, 'often'],
    [{ together: 'off' }, 'off'],
    [{ together: 'always' }, 'sometimes'],
    [undefined, 'sometimes'],
  ]) {
    const s = setup(stored);
    assert.equal(s.T.readTogether(s.storage), want, JSON.stringify(stored));
  }
  assert.equal(T.readTogether(null), 'sometimes');
  // Without the settings script the clock still runs "Now and then".
  const bare = loadPage(['stage-together.js']).page.OrrinvaleTogether;
  assert.equal(bare.readTogether(new MemoryStorage({ 'orrinvale.settings.3d': '{"together":"off"}' })), 'sometimes');

  const rows = [
    ['sometimes', 0, 8 * MIN],
    ['sometimes', 0.999999, Math.floor(8 * MIN + 0.999999 * 17 * MIN)],
    ['often', 0, 4 * MIN],
    ['often', 0.5, 8 * MIN],
    ['often', 7, Math.floor(4 * MIN + 0.999999 * 8 * MIN)], // held below 1
    ['often', -1, 4 * MIN],
    ['often', NaN, 8 * MIN], // not a number: the middle
    ['off', 0.5, null],
    ['never', 0.5, null],
    ['__proto__', 0.5, null],
  ];
  for (const [mode, r, want] of rows) assert.equal(T.gapFor(mode, r), want, `${mode} ${r}`);

  assert.deepEqual([1, 2, 3, 16].map(T.playMs), [90000, 90000, 120000, 120000]);
  assert.deepEqual([1, 2, 2.5, '3', 3].map(T.canPlay), [false, true, false, false, true]);
});

test('the switch: one ready pet hides the item and a toggle does nothing; 90 s for two, 120 s for three', () => {
  const { live } = setup().T;
  live.setCount(1);
  assert.deepEqual(plain(live.item()), { show: false, on: false });
  assert.equal(live.toggle(T0), null);
  assert.equal(live.running(), false);

  for (const [count, ms] of [
    [2, 90000],
    [3, 120000],
  ]) {
    live.reset();
    live.setCount(count);
    assert.deepEqual(plain(live.item()), { show: true, on: false });
    assert.equal(live.toggle(T0), 'start');
    const o = { mode: 'off', random: fixed(0.5) };
    assert.equal(live.tick({ ...o, now: T0 + ms - 1 }), null);
    assert.equal(live.running(), true);
    assert.deepEqual(plain(live.tick({ ...o, now: T0 + ms })), { event: 'end', quiet: false });
    assert.equal(live.running(), false);
  }

  // Pets leaving: the item still reads "Stop playing" until the next tick ends Playtime.
  live.reset();
  live.setCount(2);
  live.toggle(T0);
  live.setCount(1);
  assert.deepEqual(plain(live.item()), { show: true, on: true });
  assert.equal(live.tick({ now: T0 + 1000, mode: 'off' }).event, 'end');
  assert.deepEqual(plain(live.item()), { show: false, on: false });

  // A second click stops it; a count that is not a whole number above 0 is 0.
  live.setCount(2);
  live.toggle(T0);
  assert.equal(live.toggle(T0 + 5000), 'stop');
  for (const n of [-2, 2.5, '3', NaN]) {
    live.setCount(n);
    assert.equal(live.count(), 0, String(n));
  }
});

// Runs the pure clock over a list of steps [now, {changes to the tick's input}] and gives the
// events seen with their times.
function run(state, steps, base) {
  let s = state;
  const seen = [];
  for (const [now, more] of steps) {
    const t = T.tick(s, Object.assign({ now, count: 2, mode: 'often', chill: false, busy: false, random: fixed(0.5) }, base, more));
    s = t.state;
    if (t.event) seen.push([now, t.event, t.quiet]);
  }
  return { state: s, seen };
}

test('the clock: scheduled, due, waiting, dropped late, and quiet bursts', () => {
  // "often" with a draw of 0.5: 8 minutes from the first tick.
  let { state, seen } = run(null, [[T0], [T0 + 8 * MIN - 1], [T0 + 8 * MIN]]);
  assert.deepEqual(seen, [[T0 + 8 * MIN, 'burst', false]]);
  assert.equal(state.nextAt, T0 + 16 * MIN);

  // A fresh draw below 0.1 makes it a quiet burst.
  const draws = [0.5, 0.05];
  ({ seen } = run({ running: false, endsAt: 0, nextAt: T0, quietUntil: 0 }, [[T0]], { random: () => draws.shift() }));
  assert.deepEqual(seen, [[T0, 'burst', true]]);

  // Each reason to wait holds a due burst; once overdue by more than 60 s it is rescheduled.
  const due = { running: false, endsAt: 0, nextAt: T0, quietUntil: 0 };
  for (const [why, more] of [
    ['one pet', { count: 1 }],
    ['TimeOut', { chill: true }],
    ['busy', { busy: true }],
  ]) {
    ({ state, seen } = run(due, [[T0, more], [T0 + 60000, more], [T0 + 60001, more]]));
    assert.deepEqual(seen, [], why);
    assert.equal(state.nextAt, T0 + 60001 + 8 * MIN, why);
  }

  // After Playtime ends, a burst due within 90 s waits, and is dropped when it waits past 60 s.
  let st = T.toggle(null, 2, T0).state;
  ({ state } = run(st, [[T0 + 90000]]));
  assert.equal(state.quietUntil, T0 + 180000);
  state.nextAt = T0 + 100000;
  ({ state, seen } = run(state, [[T0 + 100000], [T0 + 160000], [T0 + 160001]]));
  assert.deepEqual(seen, []);
  assert.equal(state.nextAt, T0 + 160001 + 8 * MIN);
  // One due later than the quiet, within 60 s of its time, fires.
  ({ seen } = run(Object.assign({}, state, { nextAt: T0 + 170000 }), [[T0 + 180000]]));
  assert.deepEqual(seen, [[T0 + 180000, 'burst', false]]);

  // No timed burst while Playtime runs.
  st = T.toggle(null, 3, T0).state;
  st.nextAt = T0;
  ({ seen } = run(st, [[T0 + 1000, { count: 3 }]]));
  assert.deepEqual(seen, []);

  // A computer asleep past a burst: rescheduled on waking, not played.
  ({ state, seen } = run({ running: false, endsAt: 0, nextAt: T0, quietUntil: 0 }, [[T0 + 3 * 3600000]]));
  assert.deepEqual(seen, []);
  assert.equal(state.nextAt, T0 + 3 * 3600000 + 8 * MIN);
});

test('"off" schedules nothing; turned to "often" the next burst comes 4 to 12 minutes later', () => {
  let { state, seen } = run({ running: false, endsAt: 0, nextAt: T0 + 1000, quietUntil: 0 }, [[T0], [T0 + 3600000]], { mode: 'off' });
  assert.deepEqual(seen, []);
  assert.equal(state.nextAt, null);
  for (const [r, gap] of [
    [0, 4 * MIN],
    [0.999999, Math.floor(4 * MIN + 0.999999 * 8 * MIN)],
  ]) {
    ({ state } = run(state, [[T0 + 3600000]], { mode: 'off' }));
    ({ state } = run(state, [[T0 + 3600000]], { random: fixed(r) }));
    assert.equal(state.nextAt - (T0 + 3600000), gap);
  }
});
