// The walker's pure decisions: Chill's plan, home clock, report and pause; the life loop's bands
// and the away-life's acts; clip names; the level turn.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as CH from '../../web/3d/walker-chill.mjs';
import * as K from '../../web/3d/walker-choices.mjs';
import * as T from '../../web/3d/walker-cliptable.mjs';
import { seededRandom } from './lib/page.mjs';

test('chillPlan: only on exactly true switches it on; a seat needs a finite window and x', () => {
  const cases = [
    [{ on: true, win: 4, x: 300 }, { on: true, mode: 'win', win: 4, x: 300, home: false }],
    [{ on: true, win: 4, x: 300, mode: 'branch', home: true }, { on: true, mode: 'branch', win: 4, x: 300, home: true }],
    [{ on: true, win: 4, x: 300, home: 'true' }, { on: true, mode: 'win', win: 4, x: 300, home: false }],
    [{ on: true, win: 4 }, { on: true, mode: 'win', win: null, x: null, home: false }],
    [{ on: true, win: Infinity, x: 3 }, { on: true, mode: 'win', win: null, x: null, home: false }],
    [{ on: 1, win: 4, x: 3 }, { on: false, mode: 'win', win: null, x: null, home: false }],
    [null, { on: false, mode: 'win', win: null, x: null, home: false }],
    ['on', { on: false, mode: 'win', win: null, x: null, home: false }],
  ];
  for (const [m, want] of cases) assert.deepEqual(CH.parsePlan(m), want, JSON.stringify(m));
});

test('the home clock: a new window restarts it, the same does not; sat, held, given up after 20 s', () => {
  const home = (win) => CH.parsePlan({ on: true, win, x: 10, home: true });
  assert.equal(CH.homeRestarts(CH.parsePlan(null), home(4)), true);
  assert.equal(CH.homeRestarts(home(4), home(4)), false, 'the same window');
  assert.equal(CH.homeRestarts(home(4), home(5)), true, 'another window');
  assert.equal(CH.homeRestarts(CH.parsePlan({ on: true, win: 4, x: 1 }), home(4)), true, 'the last was no home');
  assert.equal(CH.homeStep(true, false, 50_000, 0), 'sat');
  assert.equal(CH.homeStep(false, true, 50_000, 0), 'wait');
  assert.equal(CH.homeStep(false, false, 20_000, 0), 'run');
  assert.equal(CH.homeStep(false, false, 20_001, 0), 'off');
});

test('the Chill report: seat width, ways not lower, at, stuck; sent on change at most every 500 ms, busy at once', () => {
  const r = CH.report({
    bodySpan: 0,
    C: 100,
    ways: [{ id: 3, x: 400.4, H: 120 }, { id: 4, x: 10, H: -5 }, { id: 'x', x: 1, H: 1 }, { id: 5, x: 250, H: 0 }],
    onWin: 3,
    x: 401.6,
    fails: 3,
    busy: true,
  });
  assert.deepEqual(r, { w: 120, ways: [[3, 340, 460], [5, 190, 310]], at: [3, 402], stuck: true, busy: true });
  assert.equal(CH.report({ bodySpan: 87.6, C: 100, ways: [], onWin: null, x: 0, fails: 2, busy: false }).w, 88);
  assert.equal(CH.reportDue('a', false, null, 0), true);
  assert.equal(CH.reportDue('a', false, { text: 'a', at: 0, busy: false }, 5000), false, 'unchanged');
  assert.equal(CH.reportDue('b', false, { text: 'a', at: 0, busy: false }, 499), false, 'within 500 ms');
  assert.equal(CH.reportDue('b', false, { text: 'a', at: 0, busy: false }, 500), true);
  assert.equal(CH.reportDue('b', true, { text: 'a', at: 0, busy: false }, 1), true, 'busy changed');
});

test('the Chill pause words', () => {
  for (const w of ['feed', 'water', 'pounce', 'follow', 'climb', 'jump', 'leap', 'down', 'goto 300', 'enter', 'exit', 'clip Bark']) {
    assert.equal(CH.pausesChill(w), true, w);
  }
  for (const w of ['follow off', 'sit', 'design 2', 'quiet out left', 'toy', 'constructor']) assert.equal(CH.pausesChill(w), false, w);
});

test('life bands by pose, at their edges', () => {
  const stand = [[0, 'walk'], [0.4199, 'walk'], [0.42, 'idle1'], [0.6, 'idle3'], [0.62, 'bark'], [0.7, 'lick'], [0.74, 'scratch'], [0.75, 'sit'], [0.9, 'lie'], [0.999, 'lie']];
  for (const [v, k] of stand) assert.equal(K.band(K.STAND_BANDS, v), k, `stand ${v}`);
  const sit = [[0.49, 'sitloop1'], [0.5, 'sitloop2'], [0.65, 'tolie'], [0.82, 'tostand']];
  for (const [v, k] of sit) assert.equal(K.band(K.SIT_BANDS, v), k, `sit ${v}`);
  assert.equal(K.band(K.LIE_BANDS, 0.64), 'lieloop');
  assert.equal(K.band(K.LIE_BANDS, 0.65), 'tostand');
});

test('away acts never repeat one of the last three chosen, and follow their weights', () => {
  const random = seededRandom(7);
  for (const onWindow of [false, true]) {
    const recent = [];
    const counts = new Map();
    for (let i = 0; i < 4000; i++) {
      const act = K.pickAway(onWindow, recent, random);
      assert.ok(!recent.slice(-3).includes(act), `${act} after ${recent.slice(-3)}`);
      recent.push(act);
      counts.set(act, (counts.get(act) || 0) + 1);
    }
    const table = onWindow ? K.AWAY_ON_WINDOW : K.AWAY_ON_FLOOR;
    assert.deepEqual([...counts.keys()].sort(), table.map(([k]) => k).sort(), 'every act comes up');
  }
  assert.ok(!['explore', 'perch', 'groom'].includes(K.pickAway(true, ['explore', 'perch', 'groom'], () => 0)));
});

test('clip names: own turn, exact, stand-in, missing, and names that are no clip', () => {
  const has = new Map([['Walk_L_IP', 1], ['Walk', 1], ['Sitting_start', 1], ['Attack_F', 1], ['Scratching', 1]]);
  const own = T.ownTurns({ clips: { L: 'Walk', R: 'Nope' } });
  const cases = [
    ['Walk_L_IP', 'Walk', 'the own turn clip first'],
    ['Walk_R_IP', null, 'an own turn the model lacks and no stand-in: missing'],
    ['Sit_start', 'Sitting_start', 'stand-in'],
    ['Attack_down', 'Attack_F', 'the second stand-in when the first is missing'],
    ['SharpenClaws_Horiz', 'Scratching', ''],
    ['Scratching', 'Scratching', 'exact'],
    ['Lie_belly_start', null, 'no stand-in exists'],
    ['constructor', null, 'an object key is no clip'],
    ['__proto__', null, ''],
    ['toString', null, ''],
  ];
  for (const [name, want, why] of cases) assert.equal(T.resolveClip(name, has, own), want, `${name}: ${why}`);
  assert.equal(T.turnRate({ rate: 0.8 }), 0.8);
  assert.equal(T.turnRate({ rate: 5 }), 1.45);
  assert.equal(T.turnStep({ step: 0.4 }), 1);
  assert.equal(T.baseName('Armature|Armature|Idle_1'), 'Idle_1');
});

test('the level turn counts on both sides, and its shape by yaw', () => {
  const LIFE_YAW = Math.PI / 2 - 0.35;
  // Facing right the hind paws lie left of the front ones: a negative x difference.
  const right = T.levelTurn({ x: 30, y: 0 }, { x: -30, y: 2 });
  const left = T.levelTurn({ x: -30, y: 0 }, { x: 30, y: 2 });
  assert.ok(right > 0.03 && left < -0.03, `${right} ${left}`);
  assert.equal(T.levelTurn({ x: 0, y: 0 }, { x: 0, y: 2 }), 0);
  assert.equal(T.levelTurn(null, { x: 0, y: 2 }), 0);
  assert.ok(Math.abs(T.levelShape(LIFE_YAW, LIFE_YAW) - 1) < 1e-9);
  assert.ok(Math.abs(T.levelShape(-LIFE_YAW, LIFE_YAW) - 1) < 1e-9);
  assert.equal(T.levelShape(0, LIFE_YAW), 0, 'facing the viewer');
  assert.ok(T.levelShape(Math.PI / 2, LIFE_YAW) < 1e-9, 'side-on');
  assert.ok(T.levelShape(0.9, LIFE_YAW) > 0 && T.levelShape(0.9, LIFE_YAW) < 1);
});
