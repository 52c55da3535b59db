// The wall run installed on the climb engine with a fake accessor: what a page without the switch
// keeps, the read handles, the clip permissions, and the planning for the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { fakeS } from './lib/climb-fake.mjs';

const LIB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web/3d/lib');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-wallrun-'));
for (const f of fs.readdirSync(LIB)) if (/^(climb|wallrun).*\.js$/.test(f) || ['gait-blend.js', 'move-rules.js', 'package.json'].includes(f)) fs.copyFileSync(path.join(LIB, f), path.join(dir, f));
fs.symlinkSync(fileURLToPath(import.meta.resolve('three')), path.join(dir, 'three.module.js'));
const { installClimb } = await import(pathToFileURL(path.join(dir, 'climb.js')).href);
const { installWallRun } = await import(pathToFileURL(path.join(dir, 'wallrun.js')).href);
const { planUp } = await import(pathToFileURL(path.join(dir, 'wallrun-plan.js')).href);
const { installMoveRules } = await import(pathToFileURL(path.join(dir, 'move-rules.js')).href);
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));

// A dog's block in model units; at U 140 it stands 98 points tall and runs up 588 points.
const BLOCK = {
  family: 'dog',
  height: 0.7,
  body: 0.9,
  shoulder: 0.43,
  hip: 0.45,
  legFront: 0.45,
  legHind: 0.58,
  catchReach: 0.94,
  pushReach: 0.61,
  tallest: 1.1,
  restTall: 0.7,
  runUp: 4.2,
  uprightPitch: 1.6,
  run: { clip: 'Run_F_IP', cycle: 0.59, speed: 2.4, stride: 1.4, footfalls: { FL: [0.46, 0.76], FR: [0.56, 0.87], HL: [0, 0.3], HR: [0.1, 0.4] }, ground: { FL: 0.02, FR: 0.02, HL: 0.02, HR: 0.02 } },
};
const WIN = { id: 5, x0: 700, x1: 900, top: 500, bottom: 0 }; // on a screen 1440 wide

function engine({ pet = { wallrun: BLOCK, wallrunLive: true }, wins = [WIN], peers = [] } = {}) {
  const f = fakeS({ wins });
  f.S.apart = { live: () => peers };
  const climb = installClimb(f.S);
  const before = { guard: climb.guard, jumpAllowed: climb.jumpAllowed, setup: climb.setup, cleanup: climb.cleanup, afterFrame: climb.afterFrame, runOk: climb.runOk };
  const wr = installWallRun(climb, f.S, { wins: () => wins, pet });
  return { ...f, climb, wr, before };
}

test('a page without the switch or a known family keeps every hook; the read handles are there', async (t) => {
  const rows = [
    ['no switch', { wallrun: BLOCK }],
    ['the switch off', { wallrun: BLOCK, wallrunLive: false }],
    ['an unknown family', { wallrun: { ...BLOCK, family: 'bird' }, wallrunLive: true }],
    ['no block', { wallrunLive: true }],
    ['a zero run speed', { wallrun: { ...BLOCK, run: { ...BLOCK.run, speed: 0 } }, wallrunLive: true }, 'run.speed'],
    ['a missing height', { wallrun: { ...BLOCK, height: undefined }, wallrunLive: true }, 'height'],
    ['a length not finite', { wallrun: { ...BLOCK, body: Infinity }, wallrunLive: true }, 'body'],
  ];
  for (const [why, pet, field] of rows) {
    await t.test(why, () => {
      const { climb, wr, before, lines } = engine({ pet });
      // A broken block says so once; a page that simply has no move says nothing.
      const said = lines.filter((l) => l.startsWith('wall run: not live'));
      assert.deepEqual(said, field ? [`wall run: not live (${field} is not a length)`] : []);
      for (const [k, fn] of Object.entries(before)) assert.equal(climb[k], fn, k);
      assert.equal(climb.wallOwns(), false);
      assert.equal(climb.wallInfo().live, false);
      assert.equal(climb.wallInfo().phase, 'none');
      assert.equal(wr.planFor(5), null);
    });
  }
});

test('live: no move owns the pet, so the clips and the running stay refused as before', () => {
  const { climb, lines, wr } = engine();
  assert.equal(climb.wallInfo().live, true);
  assert.equal(wr.phase(), 'none');
  assert.equal(climb.runOk(), false);
  assert.equal(climb.guard('Run_F_IP'), false);
  assert.equal(climb.guard('JumpUp3_end_IP'), false);
  assert.equal(climb.jumpAllowed('JumpUp3_end_IP'), false);
  assert.ok(lines.some((l) => l.startsWith('guard: refused Run_F_IP')));
  climb.cleanup();
  assert.ok(!lines.some((l) => l.startsWith('wall run: release')), 'nothing to release');
});

test('the plan up: in points of the page, from the floor only, a side or a kick off the edge', () => {
  const { wr, S } = engine();
  S.pos.x = 200;
  const p = wr.planFor(5);
  assert.equal(p.ok, true, JSON.stringify(p));
  assert.equal(p.kind, 'side');
  assert.equal(p.side, 'L');
  assert.ok(Math.abs(p.mark - (700 - 0.75 * 588 - 126)) < 1e-9, 'three quarters of the run-up fit');
  S.support = { kind: 'win', id: 9, x0: 0, top: 300 };
  assert.equal(wr.planFor(5).why, 'not-on-floor');
  const unit = engine({ pet: { wallrun: BLOCK, wallrunLive: true, wallrunUnit: 0.5 } });
  unit.S.pos.x = 200;
  assert.ok(Math.abs(unit.wr.planFor(5).mark - (700 - 5.1 * 70)) < 1e-9, 'a page that rescales its model');
  // Its left side too near the screen's edge, its right side under a window in front: only a kick
  // off the screen's edge takes it, kept when the kick works out.
  const edgeOnly = { id: 6, x0: 30, x1: 400, top: 500, bottom: 0 };
  const e = engine({ wins: [{ id: 7, x0: 390, x1: 700, top: 600, bottom: 300 }, edgeOnly] });
  const k = e.wr.planFor(6);
  assert.deepEqual([k.ok, k.kind, k.side, k.fromX], [true, 'edge', 'L', 30]);
  // The same window further in: the planner would still kick, but the kick would rise too high.
  const far = { ...edgeOnly, x0: 120 };
  const f = engine({ wins: [{ id: 7, x0: 390, x1: 700, top: 600, bottom: 300 }, far] });
  const pet = f.climb.wallInfo().pet;
  assert.equal(planUp({ pet, pos: f.S.pos, wins: f.S.wins(), screen: f.S.scr, target: 6 }).kind, 'edge', 'the planner would kick');
  assert.deepEqual(f.wr.planFor(6), { ok: false, why: 'no-free-side', reasons: ['no-free-side'], busyWins: [] });
});

test('low tops are jumped only where the move rules took the page\'s own jumps away', () => {
  const rows = [
    // [top over the floor in heights, plain plan, with the move rules]
    [0.6, 'too-low', 'hop'],
    [1.5, 'side', 'hop'],
    [2, 'side', 'hop'],
    [2.2, 'side', 'side'],
  ];
  for (const [k, plain, ruled] of rows) {
    const kindOf = (p) => (!p.ok ? p.why : p.hop ? 'hop' : p.kind);
    const h = 0.7 * 140;
    const win = { ...WIN, top: Math.round(k * h) };
    const a = engine({ wins: [win] });
    a.S.pos.x = 200;
    assert.equal(kindOf(a.wr.planFor(5)), plain, `${k} heights`);
    const b = engine({ wins: [win] });
    b.S.pos.x = 200;
    b.climb.wallWaysOnly = true;
    assert.equal(kindOf(b.wr.planFor(5)), ruled, `${k} heights, the move rules on`);
  }
});

test('an edge whose top is long enough for the planner but too short for the slowest kick is too narrow', () => {
  const body = 0.9 * 140;
  const front = { id: 7, x0: 390, x1: 700, top: 600, bottom: 300 };
  const short = { id: 6, x0: 30, x1: Math.round(30 + 1.2 * body), top: 500, bottom: 0 };
  const e = engine({ wins: [{ ...front, x0: short.x1 - 10 }, short] });
  const pet = e.climb.wallInfo().pet;
  assert.equal(planUp({ pet, pos: e.S.pos, wins: e.S.wins(), screen: e.S.scr, target: 6 }).kind, 'edge');
  assert.deepEqual(e.wr.planFor(6), { ok: false, why: 'too-narrow', reasons: ['too-narrow'], busyWins: [] });
  e.wr.anyWay();
  assert.equal(e.climb.hopeless, true, 'nowhere to walk that would help');
});

test('no way: hopeless at once unless some window was refused only as busy', () => {
  const none = engine({ wins: [] });
  assert.equal(none.wr.anyWay(), null);
  assert.equal(none.climb.hopeless, true);
  const onWall = { rect: [660, 700, 200, 300] };
  const busy = engine({ peers: [onWall] });
  busy.S.pos.x = 1000;
  assert.deepEqual(busy.wr.busy(), ['5:L']);
  assert.equal(busy.wr.planFor(5).side, 'R', 'the other side');
  const both = engine({ peers: [onWall, { rect: [900, 940, 200, 300] }] });
  assert.equal(both.wr.anyWay(), null);
  assert.equal(both.climb.hopeless, false, 'another pet may leave the wall');
  const ok = engine();
  assert.ok(ok.wr.anyWay());
  assert.equal(ok.climb.hopeless, false);
});

test('a side the move turned down stays taken while its window keeps its place, and leaves her hopeless', () => {
  const wins = [WIN];
  const { wr, climb } = engine({ wins });
  wr.turnDown(WIN, 'L');
  assert.deepEqual(wr.busy(), ['5:L:full']);
  wr.turnDown(WIN, 'R');
  assert.equal(wr.anyWay(), null);
  assert.equal(climb.hopeless, true, 'walking elsewhere would not free a side she turned down');
  wins[0] = { ...WIN, x0: 701 };
  assert.deepEqual(wr.busy(), []);
  assert.ok(wr.anyWay());
});

test('the plan down off the window the pet stands on', () => {
  const { wr, S } = engine();
  S.support = { kind: 'win', id: 5, x0: 700, top: 500 };
  S.pos.x = 880;
  S.pos.y = 500;
  assert.equal(wr.planOff().side, 'R');
  S.pos.x = 720;
  assert.equal(wr.planOff().side, 'L');
  S.support = { kind: 'floor' };
  assert.equal(wr.planOff().why, 'not-on-window');
  const upOnly = engine({ pet: { wallrun: BLOCK, wallrunLive: true } });
  const r = installWallRun(upOnly.climb, upOnly.S, { wins: () => [WIN], pet: { wallrun: BLOCK, wallrunLive: true }, down: false });
  upOnly.S.support = { kind: 'win', id: 5, x0: 700, top: 500 };
  assert.equal(r.planOff().why, 'stay', 'a page that keeps its own way down');
});

test('the way down is offered off a free side before the earlier answers, and runs as the move', async (t) => {
  // The move rules first, as on the pages: their step off is what is left without a free side.
  const onTop = (o = {}) => {
    const f = fakeS({ wins: o.wins || [WIN] });
    const climb = installClimb(f.S);
    installMoveRules(climb, f.S);
    const wr = installWallRun(climb, f.S, { wins: () => o.wins || [WIN], pet: { wallrun: BLOCK, wallrunLive: true }, down: o.down });
    f.S.task = { label: 'down' };
    f.S.support = { kind: 'win', id: 5, x0: 700, top: 500 };
    f.S.pos.x = 860;
    f.S.pos.y = 500;
    return { ...f, climb, wr };
  };
  await t.test('a free side: a down way of the wall run, from gapFor and forcedFloorJump alike', () => {
    const { climb } = onTop();
    const g = climb.gapFor(5);
    assert.deepEqual(
      { kind: g.kind, mode: g.mode, down: g.down, on: g.on, from: g.from, H: g.H, target: g.target, side: g.plan.side },
      { kind: 'wallrun', mode: 'wallrun-down', down: true, on: 'floor', from: 5, H: -1, target: { kind: 'floor' }, side: 'R' },
    );
    assert.equal(g.lx, g.plan.mark);
    assert.equal(climb.forcedFloorJump().plan.side, 'R');
    assert.equal(climb.gapFor(5, { floor: true }).mode, 'wallrun-down');
    // Asked about another window than hers: the earlier answer.
    assert.equal(climb.gapFor(6), null);
  });
  await t.test('her own thinking takes it down too', () => {
    const { climb, S } = onTop();
    S.task = { label: 'life' };
    assert.equal(climb.gapFor(5).mode, 'wallrun-down');
  });
  await t.test('both sides covered by windows in front: the step off when asked, nothing on her own', () => {
    const wins = [{ id: 8, x0: 600, x1: 720, top: 700, bottom: 420 }, { id: 9, x0: 880, x1: 1000, top: 700, bottom: 420 }, WIN];
    const { climb, S } = onTop({ wins });
    assert.equal(climb.gapFor(5).kind, 'stepoff');
    assert.equal(climb.forcedFloorJump().kind, 'stepoff');
    S.task = { label: 'life' };
    assert.equal(climb.gapFor(5), null);
  });
  await t.test('a page that keeps its own way down is not offered one', () => {
    const { climb } = onTop({ down: false });
    assert.equal(climb.gapFor(5).kind, 'stepoff');
  });
  await t.test('unmeasured clips: refused on the top, where she stays standing', () => {
    const { climb, S, lines, run } = onTop();
    const g = climb.gapFor(5);
    const ok = run(climb.down(g));
    assert.equal(ok, false);
    assert.deepEqual([S.support.kind, S.pos.y, S.pose, S.locked], ['win', 500, 'stand', false]);
    const ph = lines.filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l));
    assert.deepEqual(ph, ['wall run: see', 'wall run: abort:not-measured', 'wall run: done', 'wall run: release (end)']);
    assert.equal(climb.wallInfo().why, 'not-measured');
  });
  await t.test('a step-off way still runs the step off', () => {
    const wins = [{ id: 8, x0: 600, x1: 720, top: 700, bottom: 420 }, { id: 9, x0: 880, x1: 1000, top: 700, bottom: 420 }, WIN];
    const { climb, S, run } = onTop({ wins });
    assert.equal(run(climb.down(climb.gapFor(5))), true);
    assert.equal(S.support.kind, 'floor');
  });
});
