// The climb engine's moves on a fake accessor (no model: the paws are not drawn): the leap with
// its checks before take-off and in the air, the jump down and its landing check, the bail off a
// closed window, the hop over a pet, and the catch's check while she hangs.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MEASURES, pet, win } from './lib/climb-world.mjs';
import { fakeS, loadClimb } from './lib/climb-fake.mjs';

const { installClimb } = await loadClimb();

function engine(wins, opts = {}) {
  const f = fakeS({ wins, ...opts });
  const climb = installClimb(f.S, { petJson: { climb: MEASURES }, now: () => 0 });
  f.S.topSegments = () => wins.map((w) => ({ id: w.id, a: w.x0, b: w.x1, top: w.top }));
  const track = [];
  const run = (gen, each) =>
    f.run(gen, {
      dt: 1 / 60,
      max: 6000,
      each: () => {
        track.push({ t: f.S.clock, x: f.S.pos.x, y: f.S.pos.y, pose: f.S.pose, phase: climb.phase, state: climb.state });
        if (each) each();
      },
    });
  const ends = () => climb.events.filter((e) => e.k === 'end').map((e) => e.details.why);
  const kinds = () => climb.events.map((e) => e.k);
  return { ...f, climb, run, track, ends, kinds };
}

test('the leap from the floor onto a low top: walk, look, spring, the arc, the landing', () => {
  const wins = [win(1, 600, 900, 150, -300)];
  const e = engine(wins);
  const g = e.climb.leapUpTargets().find((w) => w.dir === 1 && !w.front);
  assert.ok(g);
  assert.equal(e.run(e.climb.up(g, 'life')), true);
  assert.deepEqual(e.S.support, { kind: 'win', id: 1, x0: 600, top: 150 });
  assert.deepEqual([e.S.pos.x, e.S.pos.y], [g.lx, 150]);
  assert.deepEqual(e.kinds(), ['start', 'measure', 'launch', 'land', 'on top', 'end']);
  assert.deepEqual(e.ends(), ['landed']);
  assert.equal(e.S.locked, false);
  assert.equal(e.climb.state, 'none');
  assert.ok(e.played.some(([n, f]) => n === 'JumpStart_F_IP' && f === 0.2));
  assert.ok(e.played.some(([n]) => n === g.clip));
  // The flight: from the take-off to the landing, always above the floor, the top reached only at its end.
  const air = e.track.filter((p) => p.phase === 'air');
  assert.ok(air.length > 10);
  assert.ok(air.every((p) => p.y >= -1e-9));
  assert.ok(Math.max(...air.map((p) => p.y)) > 150);
  assert.ok(e.posts.some(([n, v]) => n === 'poll' && v === true));
  assert.ok(e.S.ledgeSince > 0);
});

test('the leap: refused before take-off it leaves her where she stands; in the air a moved top is a fall', async (t) => {
  const rows = [
    // [what happens, when, the end]
    ['the window closes', 'walk', 'gone before take-off: a window closed'],
    ['the top moves 41 points', 'walk', 'gone before take-off: the target top moved'],
    ['the landing gets covered', 'walk', 'gone before take-off: no room on the target top'],
    ['the top moves 41 points', 'air', 'dropped: the target top moved'],
  ];
  for (const [what, when, why] of rows) {
    await t.test(`${what} (${when})`, () => {
      const wins = [win(1, 600, 900, 150, -300)];
      const e = engine(wins);
      const g = e.climb.leapUpTargets().find((w) => w.dir === 1 && !w.front);
      let done = false;
      const spoil = () => {
        if (done) return;
        if (when === 'walk' ? e.S.pos.x !== 300 : e.climb.phase === 'air') {
          done = true;
          if (what === 'the window closes') wins.splice(0, 1);
          else if (what === 'the top moves 41 points') wins[0].top += 41;
          else e.S.topSegments = () => [{ id: 1, a: 600, b: g.lx - 10, top: 150 }];
        }
      };
      e.run(e.climb.up(g, 'life'), spoil);
      assert.deepEqual(e.ends(), [why]);
      assert.equal(e.S.locked, false);
      if (when === 'walk') {
        assert.equal(e.S.pos.y, 0);
        assert.ok(!e.kinds().includes('launch'));
      } else assert.deepEqual([e.S.pos.y, e.S.support.kind], [0, 'floor']);
    });
  }
  await t.test('a pet stepped into the run-up: she never launches from the wrong spot', () => {
    const wins = [win(1, 600, 900, 150, -300)];
    const e = engine(wins);
    const g = e.climb.leapUpTargets().find((w) => w.dir === 1 && !w.front);
    e.S.walkStop = g.ox - 30;
    e.run(e.climb.up(g, 'life'));
    assert.deepEqual(e.ends(), ['could not reach the take-off spot']);
    assert.equal(e.climb.bounds, null);
  });
});

test('the jump down: to the edge, the look over, the flight; a landing top covered in the air is a fall', async (t) => {
  await t.test('onto a lower top', () => {
    const wins = [win(1, 500, 800, 500), win(2, 840, 1300, 300, 0)];
    const e = engine(wins);
    e.S.support = { kind: 'win', id: 1, x0: 500, top: 500 };
    e.S.pos = { x: 650, y: 500 };
    const g = e.climb.gapFor(1);
    assert.deepEqual([g.kind, g.on, g.id], ['jump', 'win', 2]);
    assert.equal(e.run(e.climb.down(g)), true);
    assert.deepEqual([e.S.support.kind, e.S.support.id, e.S.pos.x, e.S.pos.y], ['win', 2, g.lx, 300]);
    assert.deepEqual(e.kinds(), ['start', 'crouch', 'launch', 'land', 'on top', 'end']);
    assert.ok(e.played.some(([n]) => n === 'JumpLand_F_IP'));
    // The look over the edge leans the nose down; the landing leaves no lean.
    assert.equal(e.climb.pitch, 0);
  });
  await t.test('the landing top covered in the air', () => {
    const wins = [win(1, 500, 800, 500), win(2, 840, 1300, 300, 0)];
    const e = engine(wins);
    e.S.support = { kind: 'win', id: 1, x0: 500, top: 500 };
    e.S.pos = { x: 650, y: 500 };
    const g = e.climb.gapFor(1);
    e.run(e.climb.down(g), () => {
      if (e.climb.phase === 'air') e.S.topSegments = () => [{ id: 1, a: 500, b: 800, top: 500 }];
    });
    assert.deepEqual(e.ends(), ['dropped: the landing top got covered']);
    assert.deepEqual([e.S.support.kind, e.S.pos.y], ['floor', 0]);
  });
});

test('the bail: a window closed under her, the jump at once to the floor ahead', () => {
  const e = engine([]);
  e.S.support = { kind: 'win', id: 1, x0: 500, top: 400 };
  e.S.pos = { x: 700, y: 400 };
  e.S.face = -1;
  e.run(e.climb.bail(-1));
  assert.deepEqual([e.S.support.kind, e.S.pos.x, e.S.pos.y], ['floor', 700 - 90, 0]);
  assert.deepEqual(e.kinds(), ['start', 'launch', 'land', 'on floor', 'end']);
  assert.ok(!e.kinds().includes('crouch'), 'no look');
  const i = e.posts.findIndex(([n, v]) => n === 'poll' && v === true);
  assert.deepEqual(e.posts[i + 1], ['poll', false]);
});

test('the hop over a pet: skipped when its landing was claimed first, else passed and let go', async (t) => {
  const spacing = (taken) => {
    const log = [];
    return {
      log,
      live: () => [pet('bo', 600, 0)],
      M: 16,
      env: [40, 40, 0, 40],
      free: () => true,
      claim: (x, y) => log.push(['claim', Math.round(x), y]),
      release: () => log.push(['release']),
      goalTaken: () => taken,
    };
  };
  await t.test('skipped', () => {
    const e = engine([]);
    e.S.apart = spacing(true);
    e.S.pos.x = 450;
    const plan = e.climb.hopPlan({ name: 'bo', rect: pet('bo', 600, 0).rect });
    assert.ok(plan);
    assert.equal(e.run(e.climb.over(plan)), 'skipped');
    assert.deepEqual(e.S.apart.log, [['claim', Math.round(plan.lx), 0], ['release']]);
    assert.equal(e.S.pos.x, 450);
    assert.equal(e.climb.state, 'none');
  });
  await t.test('passed', () => {
    const e = engine([]);
    e.S.apart = spacing(false);
    e.S.pos.x = 450;
    const plan = e.climb.hopPlan({ name: 'bo', rect: pet('bo', 600, 0).rect });
    assert.equal(e.run(e.climb.over(plan)), 'passed');
    assert.equal(e.S.pos.x, plan.lx);
    assert.deepEqual(e.S.apart.log.at(-1), ['release']);
    // Her feet stayed 15 points over the pet across its widened box.
    const over = e.track.filter((p) => p.x + 48 > 560 - 16 && p.x - 48 < 640 + 16 && p.phase === 'air');
    assert.ok(over.length > 0 && over.every((p) => p.y >= 60 + 15 - 1e-6));
  });
});

test('the catch: a window raised over her while she hangs makes her let go to the floor', () => {
  const wins = [win(1, 0, 1440, 500, 50)];
  const e = engine(wins);
  // No model here: the upright brace as a model might have it.
  e.climb.upright = (f) => ({ q: 0.5 * f, fx: 30 * f, fy: 90, drop: 60 });
  const g = e.climb.leapUpTargets().find((w) => w.kind === 'front');
  assert.ok(g, 'a catch from the floor');
  e.run(e.climb.up(g, 'life'), () => {
    if (e.climb.phase === 'cling' && wins.length === 1) wins.unshift(win(9, g.edgeX - 100, g.edgeX + 100, 600, 0));
  });
  assert.deepEqual(e.ends(), ['dropped: the window got covered']);
  assert.deepEqual([e.S.support.kind, e.S.pos.y], ['floor', 0]);
  assert.ok(e.kinds().includes('grab'));
  assert.equal(e.climb.clinging, false);
});
