// The climb engine on a fake accessor: the clip guard, the move lifecycle and the arc, the way to
// a Chill seat and the page-facing choices of a way.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as THREE from 'three';
import { fakeS, loadClimb } from './lib/climb-fake.mjs';
import { makeClips } from '../../web/3d/walker-clips.mjs';
import { createWalker } from '../../web/3d/walker-state.mjs';
import { installEngines } from '../../web/3d/walker-engines.mjs';

const { installClimb } = await loadClimb();

function engine(opts) {
  const f = fakeS(opts);
  const climb = installClimb(f.S);
  return { ...f, climb };
}

test('the guard refuses running and jumping outside the moves that may play them', async (t) => {
  const rows = [
    // [clip, state, runOk, passes, line (null: none), why]
    ['Run_F_IP', 'none', null, false, 'guard: refused Run_F_IP, no running', 'no running task'],
    ['RunFast_F_IP', 'none', () => false, false, 'guard: refused RunFast_F_IP, no running', 'the run check says no'],
    ['Run_F_IP', 'none', () => true, true, null, 'a running task'],
    ['Run_F_IP', 'leap', null, false, 'guard: refused Run_F_IP, no running', 'a move is no running task'],
    ['JumpRun_IP', 'none', () => true, false, 'guard: refused JumpRun_IP, no running', 'the running jump, even while running'],
    ['Jump_Run_IP', 'none', () => true, false, 'guard: refused Jump_Run_IP, no running', "the dogs' spelling of it"],
    ['Jump_Run_IP', 'leap', () => true, false, 'guard: refused Jump_Run_IP, no running', 'not even in a leap'],
    ['JumpAir_up', 'none', null, false, 'guard: refused JumpAir_up outside a climb jump (state none, task life)', 'no move'],
    ['JumpAir_up', 'leap', null, true, null, 'in a leap'],
    ['JumpLand_F_IP', 'jumpdown', null, true, null, 'in a jump down'],
    ['JumpStart_F_IP', 'over', null, true, null, 'in a hop'],
    ['JumpUp3_end_IP', 'front', null, true, null, 'in a spring'],
    ['Walk_L_IP', 'none', null, true, null, 'a page name, whatever clip stands behind it'],
    ['Idle_1', 'none', null, true, null, 'an ordinary clip'],
  ];
  for (const [clip, state, runOk, passes, line, why] of rows) {
    await t.test(`${clip} at ${state}: ${why}`, () => {
      const { climb, lines, S } = engine();
      S.clock = 12.5;
      climb.state = state;
      climb.runOk = runOk;
      assert.equal(climb.guard(clip), passes);
      if (line) {
        assert.deepEqual(lines, [line]);
        assert.deepEqual(climb.violations, [{ clip, state, task: 'life', t: 12.5 }]);
      } else {
        assert.deepEqual(lines, []);
        assert.deepEqual(climb.violations, []);
      }
      const jump = passes && clip.startsWith('Jump');
      assert.deepEqual(
        climb.jumpPlays.map((p) => p.clip),
        jump ? [clip] : [],
      );
    });
  }
});

test('a plain fall tucks into a crouch; inside a move it may show the jump clips', () => {
  const { climb } = engine();
  assert.deepEqual(climb.fallClips(), ['CrouchIdle_loop_1', 'CrouchIdle_end']);
  climb.state = 'leap';
  assert.deepEqual(climb.fallClips(), ['JumpAir_high_F', 'JumpLand']);
  // A later engine's jump rule counts for the fall too.
  climb.state = 'none';
  climb.jumpAllowed = () => true;
  assert.deepEqual(climb.fallClips(), ['JumpAir_high_F', 'JumpLand']);
});

test('a pet whose turn is a running clip turns: the guard sees the page name', () => {
  const { climb, lines } = engine();
  const model = new THREE.Group();
  const bone = new THREE.Object3D();
  bone.name = 'b';
  model.add(bone);
  const track = (n) => new THREE.AnimationClip(n, 1, [new THREE.VectorKeyframeTrack('b.position', [0, 1], [0, 0, 0, 1, 1, 1])]);
  const clips = makeClips(THREE, model, [track('Run_L'), track('Idle_1')], { turn: { clips: { L: 'Run_L' } } }, {
    log: () => {},
    guard: (n) => climb.guard(n),
    label: () => 'life',
    where: () => '',
  });
  assert.equal(clips.play('Walk_L_IP', 0.45), 1);
  assert.equal(clips.currentName(), 'Walk_L_IP');
  assert.equal(clips.resolve('Walk_L_IP'), 'Run_L');
  assert.deepEqual(lines, []);
  // Asked by its own name, the running clip is still refused.
  assert.equal(clips.play('Run_L'), 0.3);
  assert.deepEqual(lines, ['guard: refused Run_L, no running']);
});

test("an engine wrapping the guard after the climb engine keeps the climb engine's refusals", () => {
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
  let hoopOptions = null;
  const installHoop = (climb, S, options) => {
    hoopOptions = options;
    const before = climb.guard;
    climb.guard = (n) => (n === 'Hoop_only' ? false : before(n));
    return {};
  };
  const petJson = { hoop: { fit: [0.7, 0.35] } };
  const { installed } = installEngines(W, { installClimb, installHoop }, petJson, { moveRules: false });
  assert.deepEqual(installed, ['climb', 'hoop']);
  assert.equal(hoopOptions.petJson, petJson, 'the hoop reads the body box measured on her model');
  W.task = { label: 'life' };
  assert.equal(W.climb.guard('Hoop_only'), false);
  assert.equal(W.climb.guard('JumpAir_up'), false);
  assert.equal(W.climb.guard('Run_F_IP'), false);
  assert.equal(W.climb.guard('Idle_1'), true);
  assert.deepEqual(logs, ['guard: refused JumpAir_up outside a climb jump (state none, task life)', 'guard: refused Run_F_IP, no running']);
  // The hoop's own rule sits in front: the climb engine never heard of its clip.
  assert.deepEqual(
    W.climb.violations.map((v) => v.clip),
    ['JumpAir_up', 'Run_F_IP'],
  );
});

// A move of a few frames: walks 2 points a frame before take-off, then flies an arc up onto a top.
function* leapSteps(climb, S, { walk = 5 } = {}) {
  for (let i = 0; i < walk; i++) {
    S.pos.x += 2;
    yield;
  }
  climb.event('launch', { x: S.pos.x });
  climb.pitch = 0.3;
  const r = yield* climb.arc(S.pos.x, S.pos.y, S.pos.x + 200, 300, 0.6, 1, 'JumpAir_up_F', 0.25);
  climb.phase = 'after';
  S.pose = 'stand';
  S.support = { kind: 'win', id: 7, x0: 0, top: 300 };
  climb.pitch = 0;
  for (let i = 0; i < 10; i++) yield;
  return r;
}

function lastEnd(climb) {
  const e = climb.events.filter((x) => x.k === 'end');
  return e.length ? e[e.length - 1].details.why : null;
}

test('a reason before take-off ends the move where she stands', () => {
  const { climb, S, posts, run } = engine();
  climb.begin('leap', { to: 7 });
  assert.equal(S.locked, true);
  assert.deepEqual(posts, [['poll', true]]);
  let frames = 0;
  const answer = run(
    climb.watch(() => (++frames === 4 ? 'a window closed' : null), leapSteps(climb, S)),
    { each: climb.afterFrame },
  );
  assert.equal(answer, 'gone');
  assert.equal(S.pos.x, 306, 'three frames of walking, no more');
  assert.equal(S.pos.y, 0);
  assert.equal(lastEnd(climb), 'gone before take-off: a window closed');
  assert.equal(climb.state, 'none');
  assert.equal(S.locked, false);
  assert.deepEqual(posts.at(-1), ['poll', false]);
  assert.equal(S.dropped, null, 'no fall');
});

test('a reason in the air becomes a fall that eases the lean and the yaw out', () => {
  const { climb, S, lines, played, run } = engine();
  climb.begin('leap');
  let frames = 0;
  const trace = [];
  const answer = run(
    climb.watch(() => {
      if (++frames !== 12) return null;
      climb.yaw = 0; // facing the viewer, as a move may turn her
      return 'the target top moved';
    }, leapSteps(climb, S)),
    { each: () => { climb.afterFrame(); trace.push([S.clock, climb.pitch, climb.yaw, climb.state]); } },
  );
  assert.equal(answer, 'dropped');
  const abortAt = climb.events.find((e) => e.k === 'abort').t;
  // Mid-ease: half way through the 0.25 s the lean is half what it was.
  const mid = trace.find(([t]) => t >= abortAt + 0.125 - 1e-9);
  assert.ok(Math.abs(mid[1] - 0.15) < 0.03, `pitch ${mid[1]}`);
  assert.ok(Math.abs(mid[2] - 0.6) < 0.15, 'the yaw half way back to the facing\'s own');
  const eased = trace.find(([t]) => t >= abortAt + 0.25 + 1e-9);
  assert.equal(eased[1], 0);
  assert.ok(Math.abs(eased[2] - 1.2) < 1e-9);
  assert.equal(S.dropped, 0.25 * S.U);
  assert.equal(S.pos.y, 0);
  assert.equal(lastEnd(climb), 'dropped: the target top moved');
  assert.deepEqual(played.at(-1), ['Idle_3', 0.3]);
  assert.equal(climb.yaw, null);
  assert.equal(climb.state, 'none');
  assert.equal(S.locked, false);
  assert.ok(lines.some((l) => l.startsWith('climb: abort {"why":"the target top moved"}')));
});

test('after landing a failed check is ignored', () => {
  const { climb, S, run } = engine();
  climb.begin('leap');
  const answer = run(climb.watch(() => (climb.phase === 'after' ? 'the target top moved' : null), leapSteps(climb, S)));
  assert.equal(answer, 'done');
  assert.equal(S.dropped, null);
  assert.equal(climb.state, 'leap', 'the move ends itself');
  assert.deepEqual([S.pos.x, S.pos.y], [510, 300]);
});

test('replacing the task mid-move leaves no lean, squash or yaw, and unlocks', async (t) => {
  for (const [support, poll] of [
    [{ kind: 'win', id: 3, x0: 0, top: 400 }, true],
    [{ kind: 'floor' }, false],
  ]) {
    await t.test(`on the ${support.kind}`, () => {
      const { climb, S, posts, actions } = engine();
      climb.begin('front');
      S.support = support;
      Object.assign(climb, { pitch: 0.4, sqz: 0.8, yaw: 1, bounds: [1, 2], clinging: true });
      climb.step = () => assert.fail('a step after the end');
      climb.cleanup();
      assert.deepEqual([climb.state, climb.pitch, climb.sqz, climb.yaw, climb.bounds, climb.clinging], ['none', 0, 1, null, null, false]);
      assert.equal(S.locked, false);
      assert.deepEqual(posts.at(-1), ['poll', poll]);
      assert.equal(lastEnd(climb), 'replaced');
      assert.deepEqual([...actions.values()].map((a) => a.paused), [false, false]);
      climb.afterFrame();
    });
  }
  await t.test('a lean left over is cleaned; nothing to clean does nothing', () => {
    const { climb, posts } = engine();
    climb.cleanup();
    assert.deepEqual(posts, []);
    climb.pitch = 0.1;
    climb.cleanup();
    assert.equal(climb.pitch, 0);
    assert.equal(lastEnd(climb), 'replaced');
  });
});

test('the end of a hop lets its claimed landing go', () => {
  const { climb, S } = engine();
  let released = 0;
  S.apart = { release: () => released++ };
  climb.begin('over');
  climb.end('landed');
  climb.begin('leap');
  climb.end('landed');
  assert.equal(released, 1);
});

test('the arc follows the ballistic path and ends exactly on its end point', async (t) => {
  for (const dt of [1 / 30, 0.07, 0.013]) {
    await t.test(`frames of ${dt.toFixed(3)} s`, () => {
      const { climb, S, played, run } = engine();
      S.pos.x = 100;
      S.pos.y = 50;
      const path = [];
      const r = run(climb.arc(100, 50, 337.3, 150, 0.47, -1, 'JumpAir_up_F'), { dt, each: () => path.push([S.clock, S.pos.x, S.pos.y]) });
      assert.deepEqual([S.pos.x, S.pos.y], [337.3, 150]);
      assert.equal(S.pose, 'air');
      assert.equal(S.face, -1);
      assert.equal(climb.yaw, -1.2);
      assert.deepEqual(played, [['JumpAir_up_F', 0.1]]);
      const vy = (150 - 50 + (2600 * 0.47 * 0.47) / 2) / 0.47;
      assert.ok(Math.abs(r.vy - vy) < 1e-9);
      const [tt, x, y] = path[2];
      const k = tt - dt; // the arc's first frame only takes off
      assert.ok(Math.abs(x - (100 + (237.3 * k) / 0.47)) < 1e-6);
      assert.ok(Math.abs(y - (50 + vy * k - (2600 * k * k) / 2)) < 1e-6);
      assert.ok(Math.max(...path.map((p) => p[2])) > 150, 'it rises above the landing and comes down onto it');
    });
  }
});

test('events are recorded with the clock and logged as "climb: " lines', () => {
  const { climb, S, lines } = engine();
  S.clock = 3.14159;
  climb.event('measure', { gap: 12 });
  assert.deepEqual(climb.events, [{ k: 'measure', t: 3.142, details: { gap: 12 } }]);
  assert.deepEqual(lines, ['climb: measure {"gap":12}']);
});

// ---- the way to a Chill seat ----

const WINS = [
  { id: 1, x0: 100, x1: 700, top: 500, bottom: 100 }, // the seat
  { id: 2, x0: 800, x1: 1100, top: 300, bottom: 0 },
  { id: 3, x0: 1100, x1: 1400, top: 450, bottom: 0 },
  { id: 4, x0: 0, x1: 300, top: 450, bottom: 0 },
  { id: 5, x0: 300, x1: 500, top: 520, bottom: 0 },
  { id: 6, x0: 600, x1: 700, top: 0.5, bottom: 0 },
];
const way = (id, lx, top, extra = {}) => ({ kind: 'leap', id, lx, top, H: top, mid: lx, ...extra });

function seatEngine({ aimed = [], unaimed = [], support = { kind: 'floor' }, x = 300 } = {}) {
  const e = engine({ wins: WINS });
  e.S.support = support;
  e.S.pos.x = x;
  if (support.kind === 'win') e.S.pos.y = support.top;
  const asked = [];
  const pool = (aim) => {
    asked.push(aim ? { ...aim } : null);
    return aim ? aimed : unaimed;
  };
  e.climb.leapUpTargets = (aim) => (e.S.support.kind === 'floor' ? pool(aim) : []);
  e.climb.leapTargets = (aim) => (e.S.support.kind === 'win' ? pool(aim) : []);
  const ran = [];
  e.climb.up = function* up(g, tag) {
    ran.push([g, tag]);
    e.S.support = { kind: 'win', id: g.id, x0: 0, top: g.top };
    e.S.pos.x = g.lx;
    yield;
    return true;
  };
  return { ...e, asked, ran };
}

test('upTo on the seat window already takes only a way that lands more than 40 points nearer', async (t) => {
  const onSeat = { kind: 'win', id: 1, x0: 100, top: 500 };
  await t.test('no such way: false, without moving', () => {
    const { climb, S, ran, run, asked } = seatEngine({ support: onSeat, x: 500, aimed: [way(1, 540, 500)] });
    assert.equal(run(climb.upTo(1, 600)), false);
    assert.deepEqual(ran, []);
    assert.equal(S.pos.x, 500);
    assert.equal(climb.noWay, true);
    assert.deepEqual(asked, [{ id: 1, x: 600 }], 'no stepping stone when already there');
  });
  await t.test('a way 41 points nearer is taken', () => {
    const { climb, ran, run } = seatEngine({ support: onSeat, x: 400, aimed: [way(1, 559, 500, { H: 0 })] });
    assert.equal(run(climb.upTo(1, 600)), true);
    assert.equal(ran[0][0].lx, 559);
    assert.equal(ran[0][1], 'chill');
    assert.equal(climb.noWay, false);
  });
});

test('upTo takes the aimed way nearest the seat, never one going down', () => {
  const { climb, ran, run } = seatEngine({
    aimed: [way(1, 200, 500), way(1, 580, 500, { H: -10 }), way(1, 450, 500), way(2, 600, 300)],
  });
  assert.equal(run(climb.upTo(1, 600)), true);
  assert.equal(ran.length, 1);
  assert.equal(ran[0][0].lx, 450);
});

test('upTo steps onto the highest stone first, then the nearest, and never a useless one', () => {
  const unaimed = [
    way(2, 900, 300),
    way(3, 1200, 450),
    way(4, 200, 450),
    way(5, 400, 520), // above the seat
    way(6, 650, 0.5), // no higher than the floor she stands on
    way(1, 400, 500), // the seat itself, not a stone
  ];
  const { climb, ran, run, S } = seatEngine({ unaimed, x: 1000 });
  assert.equal(run(climb.upTo(1, 400)), false, 'on a stone, not on the seat yet');
  assert.equal(ran[0][0].id, 4, 'height 450, nearer the seat x than the other at 450');
  assert.equal(climb.noWay, false);
  // Standing on the stone, only a higher one would do.
  S.support = { kind: 'win', id: 4, x0: 0, top: 450 };
  assert.equal(run(climb.upTo(1, 400)), false);
  assert.equal(ran.length, 1);
  assert.equal(climb.noWay, true);
});

test('noWay is set afresh by every call', () => {
  const e = seatEngine();
  assert.equal(e.run(e.climb.upTo(1, 400)), false);
  assert.equal(e.climb.noWay, true);
  e.climb.leapUpTargets = (aim) => (aim ? [way(1, 380, 500)] : []);
  assert.equal(e.run(e.climb.upTo(1, 400)), true);
  assert.equal(e.climb.noWay, false);
  // A seat window that is gone: no way.
  e.S.support = { kind: 'floor' };
  e.climb.leapUpTargets = () => [];
  assert.equal(e.run(e.climb.upTo(99, 400)), false);
  assert.equal(e.climb.noWay, true);
});

// ---- the page-facing choices ----

test('without flight measures every way answers none', () => {
  const { climb, S, run, lines } = engine({ wins: WINS });
  assert.equal(climb.pickGap(), null);
  assert.equal(climb.pickLeap(), null);
  assert.deepEqual(climb.leapUpTargets(), []);
  assert.equal(climb.hopPlan({ name: 'x' }), null);
  S.support = { kind: 'win', id: 2, x0: 800, top: 300 };
  assert.equal(climb.gapFor(2), null);
  assert.deepEqual(climb.gapFor(2, { all: true }), []);
  assert.equal(run(climb.up({ kind: 'leap', id: 2, ox: 700, lx: 900, top: 300, dir: 1, lip: 0.15 }, 'life')), false);
  assert.equal(climb.state, 'none');
  assert.equal(run(climb.down({ kind: 'wall' })), false);
  assert.deepEqual(lines, ['climb: no flight measures in pet.json, no leaps or jumps', 'climb: wall is off, wall climbing is off']);
});

test('the dispatch runs the move of the way\'s kind, on the right support', () => {
  const { climb, S, run } = engine({ wins: WINS });
  const ran = [];
  climb.leap = function* leap(g, tag) {
    ran.push(['leap', g.id, tag]);
    yield;
    return true;
  };
  climb.spring = function* spring(g, tag) {
    ran.push(['front', g.id, tag]);
    yield;
    return true;
  };
  climb.jumpDown = function* jumpDown(g) {
    ran.push(['jump', g.from]);
    yield;
    return true;
  };
  run(climb.up({ kind: 'leap', id: 2 }, 'life'));
  run(climb.up({ kind: 'front', id: 3 }, 'away'));
  assert.equal(run(climb.down({ kind: 'jump', from: 2 })), false, 'not on a window');
  S.support = { kind: 'win', id: 2, x0: 800, top: 300 };
  run(climb.down({ kind: 'jump', from: 2 }));
  assert.deepEqual(ran, [['leap', 2, 'life'], ['front', 3, 'away'], ['jump', 2]]);
  // gapFor answers only on the window she stands on.
  climb.jumpPlan = (opt) => ({ kind: 'jump', opt });
  assert.deepEqual(climb.gapFor(2, { floor: true }), { kind: 'jump', opt: { floor: true } });
  assert.equal(climb.gapFor(3), null);
});

test('pickGap: the nearest way; a spring in front gives way to a lower top in front of it', () => {
  const { climb, S } = engine({ wins: WINS });
  S.pos.x = 400;
  const spring = way(1, 420, 500, { kind: 'front', front: true, mid: 410 });
  const lowIn = way(5, 320, 520 - 300, { mid: 250 }); // top 220, landing 220 inside the seat's ends
  const lowEdge = way(4, 150, 200, { mid: 380 }); // landing within 0.9 body of the tall top's end
  const far = way(2, 900, 300, { mid: 900 });
  climb.leapUpTargets = () => [far, lowEdge, spring, lowIn];
  assert.equal(climb.pickGap(), lowIn);
  climb.leapUpTargets = () => [far, spring, lowEdge];
  assert.equal(climb.pickGap(), spring, 'no lower top in front of it');
  climb.leapUpTargets = () => [far, lowEdge];
  assert.equal(climb.pickGap(), lowEdge);
  S.support = { kind: 'win', id: 2, x0: 800, top: 300 };
  assert.equal(climb.pickGap(), null, 'only from the floor');
});

test('pickLeap picks a rising way with equal chances', () => {
  let r = 0;
  const { climb } = engine({ random: () => r });
  const ups = [way(2, 900, 300, { H: 40 }), way(3, 1200, 450, { H: 190 })];
  climb.leapTargets = () => [way(4, 100, 200, { H: -60 }), ...ups, way(5, 300, 260, { H: 0 })];
  const seen = [];
  for (r of [0, 0.49, 0.5, 0.999]) seen.push(climb.pickLeap().id);
  assert.deepEqual(seen, [2, 2, 3, 3]);
});
