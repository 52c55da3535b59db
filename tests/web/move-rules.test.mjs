// The move rules over the climb engine on a fake accessor: the clip guard, the ways it switches
// off, the step-off way and the step off itself.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fakeS, loadClimb } from './lib/climb-fake.mjs';
import { installMoveRules, banned, holdingStretch } from '../../web/3d/lib/move-rules.js';
import { createWalker } from '../../web/3d/walker-state.mjs';
import { installEngines } from '../../web/3d/walker-engines.mjs';

const { installClimb } = await loadClimb();

// The climb engine and the move rules over a fake accessor with the page's clip names (`alias`:
// page name -> real clip) and walking steps that record what they did.
function rules({ alias = {}, wins = [], segs = null, label = 'life', at = null } = {}) {
  const f = fakeS({ wins });
  const { S } = f;
  const steps = [];
  S.clipName = (n) => (Object.hasOwn(alias, n) ? alias[n] : n);
  S.task = { label };
  if (segs) S.topSegments = () => segs;
  S.toStand = function* toStand() {
    steps.push(['stand']);
  };
  S.turnTo = function* turnTo(face) {
    steps.push(['turn', face]);
    S.face = face;
    yield;
  };
  S.walkTo = function* walkTo(x) {
    steps.push(['walk', x]);
    S.face = x >= S.pos.x ? 1 : -1;
    S.pos.x = x;
    yield;
    if (S.onWalk) S.onWalk();
    return true;
  };
  const fakeDrop = S.drop;
  S.drop = function* drop(D, from) {
    steps.push(['drop', D, S.face, S.locked, climb.fallClips()]);
    yield* fakeDrop(D, from);
  };
  if (at) {
    const w = wins.find((v) => v.id === at.id);
    S.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
    S.pos.x = at.x;
    S.pos.y = w.top;
  }
  const climb = installClimb(S);
  const moves = installMoveRules(climb, S);
  f.lines.splice(0, f.lines.indexOf('moves: installed') + 1);
  return { ...f, climb, moves, steps };
}

test('installing logs it once and answers copies of its events and the refusals', () => {
  const f = fakeS();
  const climb = installClimb(f.S);
  const moves = installMoveRules(climb, f.S);
  assert.deepEqual(f.lines, ['moves: installed']);
  assert.equal(climb.wallWaysOnly, true);
  climb.guard('Attack_J');
  const seen = moves.refused;
  seen.push('junk');
  assert.deepEqual(
    moves.refused.map((v) => v.clip),
    ['Attack_J'],
  );
});

test('no jump outside a task that owns the pet, no pounce strike ever', async (t) => {
  const REFUSED = (n) => `guard: refused ${n}, no jumping or pouncing on this pet`;
  const rows = [
    // [asked, alias (real clip) or null, task, hoop owns, passes, line or null, why]
    ['JumpLand', null, 'life', false, false, REFUSED('JumpLand'), 'her own life'],
    ['JumpLand', null, 'cmd down', false, false, REFUSED('JumpLand'), 'a menu word'],
    ['JumpLand', null, 'chill', false, false, REFUSED('JumpLand'), 'a Chill seat'],
    ['JumpLand', null, 'hoop', true, true, null, 'a hoop jump owns the pet'],
    ['JumpAir_up', null, 'hoop', false, false, REFUSED('JumpAir_up'), 'a hoop task that does not own her'],
    ['Attack_J', null, 'pounce', false, false, REFUSED('Attack_J'), 'a pounce strike'],
    ['Attack_J', null, 'hoop', true, false, REFUSED('Attack_J'), 'a strike even during a hoop jump'],
    ['Attack_Crouch_IP', 'Attack_J', 'life', true, false, REFUSED('Attack_Crouch_IP'), 'the strike behind an alias'],
    ['Pounce_F', 'Attack_Crouch_IP', 'life', false, false, REFUSED('Pounce_F'), 'a page name whose clip is a strike'],
    ['Hop_F', 'JumpStart_F', 'life', false, false, REFUSED('Hop_F'), 'a page name whose clip is a jump'],
    ['Hop_F', 'JumpStart_F', 'hoop', true, true, null, 'the same while the hoop owns her'],
    ['Run_F_IP', null, 'life', false, false, 'guard: refused Run_F_IP, no running', 'the climb engine still refuses running'],
    ['Idle_1', null, 'life', false, true, null, 'an ordinary clip'],
    ['Attack', null, 'life', false, true, null, 'only the named strikes'],
  ];
  for (const [asked, real, label, owns, passes, line, why] of rows) {
    await t.test(`${asked} in ${label}: ${why}`, () => {
      const { climb, lines } = rules({ alias: real ? { [asked]: real } : {}, label });
      if (owns) climb.hoopOwns = () => true;
      assert.equal(climb.guard(asked), passes);
      assert.deepEqual(lines, line ? [line] : []);
      assert.deepEqual(
        climb.violations.map((v) => [v.clip, v.task]),
        passes ? [] : [[asked, label]],
      );
    });
  }
});

test('banned reads both names; a missing real clip bans nothing by itself', () => {
  assert.equal(banned('Walk_F', null, false), false);
  assert.equal(banned('Walk_F', 'Jump_up', false), true);
  assert.equal(banned('Walk_F', 'Jump_up', true), false);
  assert.equal(banned('Attack_J', 'Walk_F', true), true);
});

test('a fall shows the crouch unless a hoop owns her', () => {
  const { climb } = rules();
  assert.deepEqual(climb.fallClips(), ['CrouchIdle_loop_1', 'CrouchIdle_end']);
  // The climb engine's own moves no longer open the jump clips.
  climb.state = 'leap';
  assert.deepEqual(climb.fallClips(), ['CrouchIdle_loop_1', 'CrouchIdle_end']);
  climb.hoopOwns = () => true;
  assert.deepEqual(climb.fallClips(), ['JumpAir_high_F', 'JumpLand']);
});

const WIN = { id: 7, x0: 100, x1: 1100, top: 400, bottom: 100 };

test('the step-off way: offered outside her own thinking, forced whatever the task', async (t) => {
  const way = { kind: 'stepoff', on: 'floor', id: 7, lx: 600, H: -1, mode: 'step' };
  const rows = [
    // [label, on window, gapFor, forcedFloorJump]
    ['life', true, null, way],
    ['away', true, null, way],
    ['cmd down', true, way, way],
    ['chill', true, way, way],
    ['quiet', true, way, way],
    ['cmd down', false, null, null],
  ];
  for (const [label, up, gap, forced] of rows) {
    await t.test(`${label} ${up ? 'on a window' : 'on the floor'}`, () => {
      const { climb } = rules({ wins: [WIN], label, at: up ? { id: 7, x: 600 } : null });
      assert.deepEqual(climb.gapFor(up ? 7 : undefined), gap);
      assert.deepEqual(climb.forcedFloorJump(), forced);
    });
  }
  await t.test('another window than hers', () => {
    const { climb } = rules({ wins: [WIN], label: 'cmd down', at: { id: 7, x: 600 } });
    assert.equal(climb.gapFor(8), null);
  });
});

test("the climb engine's ways are off: refused, logged, nothing moves", () => {
  const { climb, moves, lines, S, run, steps } = rules({ wins: [WIN], label: 'cmd climb' });
  assert.deepEqual([climb.leapUpTargets(), climb.leapTargets(), climb.jumpPlan({ all: true })], [[], [], []]);
  assert.deepEqual([climb.pickGap(), climb.pickLeap(), climb.hopPlan({})], [null, null, null]);
  assert.equal(run(climb.over({})), 'refused');
  assert.equal(run(climb.huntClimb()), false);
  S.clock = 3.14159; // one frame of 1/30 s passes before it answers
  assert.equal(run(climb.up({ kind: 'leap', id: 7 }, 'life')), false);
  S.support = { kind: 'win', id: 7, x0: 100, top: 400 };
  assert.equal(run(climb.down({ kind: 'jump', id: 7 })), false);
  assert.deepEqual(steps, []);
  assert.equal(S.pos.x, 300);
  assert.deepEqual(
    moves.events.map((e) => [e.k, e.details.kind]),
    [
      ['refused', 'leap'],
      ['refused', 'jump'],
    ],
  );
  assert.equal(moves.events[0].t, 3.17);
  assert.match(lines[0], /^moves: refused \{"kind":"leap"/);
  assert.equal(lines.length, 2);
});

test('the way to a seat finds none, every time it is asked', () => {
  const { climb, run } = rules({ wins: [WIN] });
  for (let i = 0; i < 2; i++) {
    climb.noWay = false; // a later engine's wrap resets it before it asks
    assert.equal(run(climb.upTo(7, 500)), false);
    assert.equal(climb.noWay, true);
  }
});

test('the event list keeps the last 400', () => {
  const { climb, moves, run, lines } = rules();
  for (let i = 0; i < 405; i++) run(climb.up({ kind: `k${i}` }));
  const ev = moves.events;
  assert.equal(ev.length, 400);
  assert.equal(ev[0].details.kind, 'k5');
  assert.equal(ev[399].details.kind, 'k404');
  assert.equal(lines.length, 405);
});

test('a window closed under her: the crouch fall with a small carry', () => {
  const { climb, run, steps, S } = rules({ wins: [WIN], at: { id: 7, x: 600 } });
  run(climb.bail(1));
  assert.deepEqual(steps, [['drop', 0.3 * S.U, 1, false, ['CrouchIdle_loop_1', 'CrouchIdle_end']]]);
  assert.equal(S.pos.y, 0);
});

test('the step off walks to the nearer end of the stretch that holds her and falls in a crouch', async (t) => {
  // Window 7's top cut in two by a window in front: 100..500 and 700..1100.
  const cut = [
    { id: 7, a: 100, b: 500, top: 400 },
    { id: 3, a: 520, b: 690, top: 600 },
    { id: 7, a: 700, b: 1100, top: 400 },
  ];
  const whole = [{ id: 7, a: 100, b: 1100, top: 400 }];
  const C = 100;
  const rows = [
    // [segs, x, face after, spot, why]
    [whole, 300, -1, 100 + 0.8 * C, 'nearer the left end'],
    [whole, 900, 1, 1100 - 0.8 * C, 'nearer the right end'],
    [whole, 600, 1, 1100 - 0.8 * C, 'halfway: the right end'],
    [cut, 850, -1, 700 + 0.8 * C, 'on the second stretch, nearer its left end, not the first stretch'],
    [cut, 1000, 1, 1100 - 0.8 * C, 'on the second stretch, nearer its right end'],
    [cut, 400, 1, 500 - 0.8 * C, 'on the first stretch'],
    [cut, 500.5, 1, 500 - 0.8 * C, 'within a point of the end'],
  ];
  for (const [segs, x, f, spot, why] of rows) {
    await t.test(`x ${x}: ${why}`, () => {
      const { climb, moves, run, steps, S, lines } = rules({ wins: [WIN], segs, label: 'cmd down', at: { id: 7, x } });
      const g = climb.gapFor(7);
      assert.equal(run(climb.down(g)), true);
      assert.deepEqual(steps.slice(0, 3), [['stand'], ['turn', f], ['walk', spot]]);
      const drop = steps.at(-1);
      assert.deepEqual(drop, ['drop', 0.9 * C, f, true, ['CrouchIdle_loop_1', 'CrouchIdle_end']]);
      assert.equal(S.locked, false);
      assert.deepEqual(S.support, { kind: 'floor' });
      assert.deepEqual(
        moves.events.map((e) => [e.k, e.details.win]),
        [['step off', 7]],
      );
      assert.ok(lines.some((l) => l.startsWith('moves: step off {"win":7')));
    });
  }
  await t.test('walked back inside: she turns to the end again', () => {
    const { climb, run, steps } = rules({ wins: [WIN], segs: whole, label: 'cmd down', at: { id: 7, x: 150 } });
    run(climb.down(climb.gapFor(7)));
    assert.deepEqual(
      steps.map((s) => s.slice(0, 2)),
      [['stand'], ['turn', -1], ['walk', 180], ['turn', -1], ['drop', 90]],
    );
  });
  await t.test('the window went during the walk: she stays where the page put her', () => {
    const { climb, run, steps, S, moves } = rules({ wins: [WIN], segs: whole, label: 'cmd down', at: { id: 7, x: 300 } });
    S.onWalk = () => (S.support = { kind: 'floor' });
    assert.equal(run(climb.down(climb.gapFor(7))), false);
    assert.deepEqual(
      steps.map((s) => s[0]),
      ['stand', 'turn', 'walk'],
    );
    assert.deepEqual(moves.events, []);
  });
  await t.test('on a covered spot: no walk, straight down', () => {
    const { climb, run, steps } = rules({ wins: [WIN], segs: cut, label: 'cmd down', at: { id: 7, x: 600 } });
    run(climb.down(climb.gapFor(7)));
    assert.deepEqual(
      steps.map((s) => s[0]),
      ['drop'],
    );
  });
  await t.test('on the floor the step off does nothing', () => {
    const { climb, run, steps } = rules({ wins: [WIN], segs: whole, label: 'cmd down' });
    assert.equal(run(climb.down({ kind: 'stepoff', id: 7 })), false);
    assert.deepEqual(steps, []);
  });
});

test('the holding stretch is matched by window and within a point', () => {
  const segs = [
    { id: 7, a: 100, b: 500 },
    { id: 8, a: 500, b: 900 },
  ];
  assert.equal(holdingStretch(segs, 8, 499.5), segs[1]);
  assert.equal(holdingStretch(segs, 7, 501), segs[0]);
  assert.equal(holdingStretch(segs, 7, 501.5), null);
});

test("on the page: installed after the climb engine, its answers kept, the page's clip names read", () => {
  const logs = [];
  const W = createWalker({
    C: 100,
    G: 2600,
    LIFE_YAW: 1.2,
    TILT: 0.14,
    log: (t) => logs.push(t),
    post: () => {},
    screen: { w: 1440, h: 900, floor: 0, menu: 25, left: 0, right: 1440 },
  });
  W.clips = { clipName: (n) => (n === 'Pounce_F' ? 'Attack_J' : n) };
  const order = [];
  const installHoop = (climb) => order.push(['hoop', typeof climb.hoopOwns, climb.wallWaysOnly]);
  const { installed } = installEngines(W, { installClimb, installMoveRules, installHoop }, {});
  assert.deepEqual(installed, ['climb', 'move rules', 'hoop']);
  assert.deepEqual(order, [['hoop', 'function', true]]);
  assert.deepEqual(logs, ['moves: installed']);
  W.task = { label: 'life' };
  assert.equal(W.climb.guard('Pounce_F'), false);
  assert.deepEqual(
    W.moves.refused.map((v) => v.clip),
    ['Pounce_F'],
  );
  // The hoop's wall is read through the predicate.
  W.climb.hoopWall = () => [200, 300];
  assert.deepEqual(W.floorBounds(), [200, 300]);
  W.climb.hoopOwns = () => true;
  assert.deepEqual(W.floorBounds(), [95, 1345]);
});
