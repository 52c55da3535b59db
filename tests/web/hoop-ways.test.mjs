// The hoop's way choice on a plain page accessor: the way order and where the search stops, the
// walls, the floor opened past a screen side, the jump down past a window end, the way round, the
// steep spring, close rings in one flight and the arc cache.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeWays, walledSpan, wayList, speedsOf } from '../../web/3d/lib/hoop-ways.js';
import { fitOf, planStats } from '../../web/3d/lib/hoop-plan.js';

const H = 50; // body length 60
const C = 50;

function fakeS(o = {}) {
  const clips = new Set(o.clips || ['Walk_F_IP', 'Trot_F_IP', 'Run_F_IP', 'Jump_Run_IP', 'Idle_1']);
  const speeds = { Walk_F_IP: 60, Trot_F_IP: 180, Run_F_IP: 380 };
  const wins = o.wins || [];
  return {
    CAT_PX: C,
    G: 2600,
    petId: o.petId || 'dog-pitbull',
    scr: { floor: 0, w: 1600, h: 900, left: 0, right: 1600 },
    pos: { x: o.x ?? 800, y: o.y ?? 0 },
    support: o.support || { kind: 'floor' },
    face: 1,
    clipName: (n) => (clips.has(n) ? n : null),
    clipAct: (n) => (clips.has(n) ? {} : null),
    speedOf: (n) => speeds[n] || 0,
    floorBounds: () => [47.5, 1552.5],
    winById: (id) => wins.find((w) => w.id === id) || null,
    topSegments: () => wins.map((w) => ({ id: w.id, a: w.x0, b: w.x1, top: w.top })),
    openEdge: o.noOpen ? undefined : () => {},
  };
}
const ring = (x, y, r = 40, foot = 0) => ({ x, y, r, tilt: 0, foot, h: y + r });

test('speeds and the way list follow the model: run and trot clips, the running jump', () => {
  const sp = speedsOf(fakeS());
  assert.equal(sp.runN, 'Run_F_IP');
  assert.ok(Math.abs(sp.vRunFull - 380 * 0.94) < 1e-9);
  assert.ok(sp.running);
  assert.ok(Math.abs(sp.take - (0.417 - 0.1)) < 1e-9, 'take-off from the running clip');
  const names = wayList(sp, false).map((w) => w.name);
  assert.deepEqual(names.slice(0, 9), [
    'run',
    'run, short stop',
    'trot hop',
    'pounce',
    'stand hop',
    'standing spring',
    'rising spring',
    'high rising spring',
    'pop up',
  ]);
  assert.equal(names.length, 9 + 36);
  // Without a trot clip the trot is the run: no trot hop; without the running jump, plain timings.
  const noTrot = speedsOf(fakeS({ clips: ['Walk_F_IP', 'Run_F_IP'] }));
  assert.equal(noTrot.trotN, 'Run_F_IP');
  assert.equal(noTrot.running, false);
  assert.equal(noTrot.take, 0.16);
  assert.ok(!wayList(noTrot, false).some((w) => w.name === 'trot hop'));
  const steep = wayList(sp, true);
  assert.equal(steep.length, 30);
  assert.ok(steep.every((w) => w.pitched && w.still && w.name === 'steep spring'));
});

test('the walled span stops short of every other ring on the surface, never past her', () => {
  const bl = 60;
  const pad = 0.5 * bl + 0.1 * C; // upright ring
  const tilted = { ...ring(900, 40), tilt: Math.PI / 6 };
  const rows = [
    { walls: [ring(1000, 40)], want: [0, 1000 - pad] },
    { walls: [ring(600, 40)], want: [600 + pad, 1600] },
    { walls: [ring(1000, 40), ring(600, 40)], want: [600 + pad, 1000 - pad] },
    { walls: [ring(1000, 340, 40, 300)], want: [0, 1600], why: 'another surface' },
    { walls: [ring(1000.5, 40)], passed: [ring(1000, 40)], want: [0, 1600], why: 'the ring jumped' },
    { walls: [ring(810, 40)], want: [0, 800], why: 'never past where she stands' },
    { walls: [ring(810, 40), ring(790, 40)], want: [800, 800], why: 'walled in on both sides' },
    { walls: [tilted], want: [0, 900 - pad - 40 * 0.5] },
  ];
  for (const r of rows) {
    const got = walledSpan(0, 1600, 0, r.passed || [], r.walls, 800, bl, C);
    assert.ok(Math.abs(got[0] - r.want[0]) < 1e-9 && Math.abs(got[1] - r.want[1]) < 1e-9, `${r.why || ''} ${got}`);
  }
});

test('ways in order: the full run where there is room, a shorter way between walls, tucked for a small ring', () => {
  const wide = makeWays({ S: fakeS(), walls: () => [ring(1000, 40)] });
  assert.equal(wide.planChoice(ring(1000, 40), 1, false, 'learning', H, false).pa.pf.way, 'run');
  // Another ring close behind her walls the run-up.
  const S = fakeS({ x: 940 });
  const walled = makeWays({ S, walls: () => [ring(1000, 40), ring(870, 40)] });
  const c = walled.planChoice(ring(1000, 40), 1, false, 'learning', H, false).pa.pf;
  assert.ok(c.plan.ok);
  assert.notEqual(c.way, 'run');
  assert.ok(c.plan.xr >= 870 + 35 - 1e-9, 'the run-up stays off the other ring');
  const small = wide.planChoice(ring(1000, 40, 15), 1, false, 'learning', H, false).pa.pf;
  assert.match(small.way, /, tucked$/);
  assert.ok(small.tuck < 1);
});

test("the body box measured on her model wins over the pet's table row; a bad one falls back to it", () => {
  // Pitbull's row: half 0.346 H, so a 15-point ring needs a tuck; a slimmer measured body does not.
  const rows = [
    { fit: undefined, tucked: true, half: 0.346 * H },
    { fit: fitOf({ hoop: { fit: [0.6, 0.2] } }), tucked: false, half: 0.2 * H },
    { fit: fitOf({ hoop: { fit: [0.6, 0.8] } }), small: true },
    { fit: fitOf({ hoop: { fit: [0.6, -1] } }), tucked: true, half: 0.346 * H },
    { fit: fitOf({ hoop: { fit: ['0.6', 0.2] } }), tucked: true, half: 0.346 * H },
    { fit: fitOf({}), tucked: true, half: 0.346 * H },
  ];
  for (const r of rows) {
    const W = makeWays({ S: fakeS(), walls: () => [ring(1000, 40, 15)], fit: r.fit });
    const pf = W.planChoice(ring(1000, 40, 15), 1, false, 'learning', H, false).pa.pf;
    if (r.small) {
      assert.equal(pf.plan.why, 'the ring is too small for this pet', `${r.fit}`);
      continue;
    }
    assert.equal(/, tucked$/.test(pf.way), r.tucked, `${r.fit}: ${pf.way}`);
    assert.ok(Math.abs(pf.b.half - r.half) < 1e-9, `${r.fit}: half ${pf.b.half}`);
  }
});

test('a ring the fastest way cannot clear ends the search at once', () => {
  const memo = new Map();
  const W = makeWays({ S: fakeS({ x: 600 }), walls: () => [ring(1000, 200)], memo });
  const before = planStats().arcs;
  const c = W.planFor(ring(1000, 200), 1, false, 'learning', [47, 1552], 0, H);
  assert.equal(c.plan.why, 'the ring is higher than the pet can jump');
  // One way, three tucks, the flight gravity then full gravity: no slower way was tried.
  assert.ok(memo.size <= 6, `${memo.size} arcs asked`);
  assert.equal(planStats().arcs, before);
});

test('a ring near a screen side opens the floor by half-body steps', () => {
  const W = makeWays({ S: fakeS({ x: 800 }), walls: () => [ring(100, 40)] });
  const c = W.planChoice(ring(100, 40), -1, false, 'learning', H, false);
  assert.ok(c.pa.pf.plan.ok);
  assert.ok(c.pa.opened, 'a floor span to open');
  const k = (47.5 - c.pa.opened[0]) / 30;
  assert.ok(k >= 1 && Math.abs(k - Math.round(k)) < 1e-9, `opened by whole half bodies: ${k}`);
  const shut = makeWays({ S: fakeS({ x: 800, noOpen: true }), walls: () => [ring(100, 40)] });
  assert.equal(shut.planChoice(ring(100, 40), -1, false, 'learning', H, false).pa.opened, null);
});

test('a ring by a window end is jumped from the top with the landing on the floor', () => {
  const wins = [{ id: 7, x0: 300, x1: 700, top: 300, bottom: 0 }];
  const S = fakeS({ x: 500, y: 300, support: { kind: 'win', id: 7 }, wins });
  const r = ring(690, 340, 40, 300);
  const c = makeWays({ S, walls: () => [r] }).planChoice(r, 1, false, 'learning', H, false);
  assert.ok(c.pa.pf.plan.ok);
  assert.equal(c.pa.extra.dropAt, 700);
  assert.equal(c.pa.extra.landGy, 0);
  assert.ok(c.pa.pf.plan.drop === 700 || c.pa.pf.plan.offEnd === 700);
  assert.ok(c.pa.pf.plan.xr >= 300, 'run-up on the window');
});

test('a narrow top: the way round where the wall run climbs the far side, a steep spring or no', () => {
  const wins = [{ id: 7, x0: 1440, x1: 1600, top: 300, bottom: 0 }];
  const S = fakeS({ x: 1450, y: 300, support: { kind: 'win', id: 7 }, wins, noOpen: true });
  const r = ring(1500, 360, 30, 300);
  const up = { wallWaysOnly: true, wallUpTo: () => ({ x: 1570 }) };
  const round = makeWays({ S, climb: up, walls: () => [r] }).planChoice(r, 1, false, 'learning', H, false);
  assert.deepEqual(round.round, { aim: 1550, win: 7, up: { x: 1570 } });
  assert.equal(S.pos.x, 1450, 'her spot put back');
  // The wall run would land behind the ring: no way round.
  const behind = { wallWaysOnly: true, wallUpTo: () => ({ x: 1460 }) };
  assert.equal(makeWays({ S, climb: behind, walls: () => [r] }).planChoice(r, 1, false, 'learning', H, false).round, null);
  const cannot = { wallWaysOnly: true, wallUpTo: () => null };
  assert.equal(makeWays({ S, climb: cannot, walls: () => [r] }).planChoice(r, 1, false, 'learning', H, false).round, null);
  // No move rules (the built-in cat's page): a steep spring from where she stands when one fits.
  const steep = makeWays({ S, climb: {}, walls: () => [r] }).planChoice(r, 1, false, 'learning', H, false);
  assert.equal(steep.round, null);
  assert.ok(steep.pa.pf.plan.ok && steep.pa.pf.pitched);
  assert.equal(steep.pa.pf.way, 'steep spring');
  // ... else a refusal for lack of room.
  const wins2 = [{ id: 7, x0: 1460, x1: 1600, top: 300, bottom: 0 }];
  const S2 = fakeS({ x: 1470, y: 300, support: { kind: 'win', id: 7 }, wins: wins2, noOpen: true });
  const r2 = ring(1520, 380, 40, 300);
  const no = makeWays({ S: S2, climb: {}, walls: () => [r2] }).planChoice(r2, 1, false, 'learning', H, false);
  assert.equal(no.pa.pf.plan.ok, false);
  assert.match(no.pa.pf.plan.why, /^no room/);
});

test('close rings go in one flight; uneven ones never roll on', () => {
  const S = fakeS({ x: 600 });
  const a = ring(700, 40);
  const b = ring(820, 40); // 2 body lengths on
  const W = makeWays({ S, walls: () => [a, b] });
  const g = W.closeGroup([a, b], 0, 1, 'learning', 0, false, H);
  assert.equal(g.n, 2);
  assert.equal(g.jump.rings.length, 2);
  assert.equal(g.jump.x, 760);
  assert.ok(g.choice.pa.pf.plan.ok);
  // High rings 4.2 body lengths apart: one at a time, or both by chance when the draw falls under it.
  const hiA = ring(700, 90);
  const hiB = ring(950, 90);
  const W2 = makeWays({ S, walls: () => [hiA, hiB] });
  assert.equal(W2.closeGroup([hiA, hiB], 0, 1, 'learning', 0, false, H).n, 1);
  assert.equal(W2.closeGroup([hiA, hiB], 0, 1, 'learning', 0.5, false, H, () => 0.9).n, 1);
  assert.equal(W2.closeGroup([hiA, hiB], 0, 1, 'learning', 0.5, false, H, () => 0.1).n, 2);
  const high = ring(820, 60);
  const W3 = makeWays({ S, walls: () => [a, high] });
  assert.equal(W3.rollAhead(W3.groupRing([a, high]), 1, false, 'learning', null, H, 0.3), null);
});

test('a repeated plan makes no new arc', () => {
  const memo = new Map();
  const W = makeWays({ S: fakeS(), walls: () => [ring(1000, 40)], memo });
  W.planChoice(ring(1000, 40), 1, false, 'learning', H, false);
  const before = planStats().arcs;
  const again = W.planChoice(ring(1000, 40), 1, false, 'learning', H, false);
  assert.ok(again.pa.pf.plan.ok);
  assert.equal(planStats().arcs, before);
});

test('the surface move: step off toward the ring, or up the ring\'s window where a spot plans', () => {
  const wins = [{ id: 7, x0: 300, x1: 700, top: 300, bottom: 0 }];
  const onTop = fakeS({ x: 500, y: 300, support: { kind: 'win', id: 7 }, wins });
  const down = makeWays({ S: onTop, walls: () => [] }).surfaceMove(ring(1000, 40), 'learning', 0, H);
  assert.deepEqual(down, { down: { x: 700 - 0.8 * C, dir: 1 } });
  const floor = fakeS({ x: 100, wins });
  const r = ring(600, 360, 40, 300);
  const none = makeWays({ S: floor, climb: {}, walls: () => [r] }).surfaceMove(r, 'learning', 0, H);
  assert.equal(none, null, 'no way up without the move rules');
  const up = makeWays({ S: floor, climb: { wallWaysOnly: true }, walls: () => [r] }).surfaceMove(r, 'learning', 0, H);
  assert.ok(up && up.up && up.up.id === 7, JSON.stringify(up));
  assert.ok(up.up.x >= 300 + 0.8 * C - 1e-9 && up.up.x < 600);
  assert.deepEqual(floor.pos, { x: 100, y: 0 });
  assert.deepEqual(floor.support, { kind: 'floor' });
});

test('a plan spread over frames gives the same answer as one made at once', () => {
  let t = 0;
  const wins = [{ id: 7, x0: 1440, x1: 1600, top: 300, bottom: 0 }];
  const at = () => fakeS({ x: 1450, y: 300, support: { kind: 'win', id: 7 }, wins, noOpen: true });
  const r = ring(1500, 360, 30, 300);
  const slow = makeWays({ S: at(), climb: {}, walls: () => [r], now: () => (t += 1) });
  const fast = makeWays({ S: at(), climb: {}, walls: () => [r] });
  const g = slow.steps.planChoice(r, 1, false, 'learning', H, false);
  let frames = 0;
  let step = g.next();
  while (!step.done) {
    frames++;
    step = g.next();
  }
  const once = fast.planChoice(r, 1, false, 'learning', H, false);
  assert.ok(frames > 1, `paused ${frames} times`);
  assert.ok(once.pa.pf.plan.ok);
  assert.equal(step.value.pa.pf.way, once.pa.pf.way);
  assert.equal(step.value.pa.pf.plan.x0, once.pa.pf.plan.x0);
  assert.equal(step.value.pa.pf.plan.xr, once.pa.pf.plan.xr);
  // Run directly, the same engine never pauses.
  assert.equal(slow.planChoice(r, 1, false, 'learning', H, false).pa.pf.plan.x0, once.pa.pf.plan.x0);
});
