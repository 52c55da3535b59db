// The walker's tasks and life loop on a walker without a model (tests/web/lib/walker-sim.mjs):
// walks, the window watcher, drops, the home clock, the life loop's choices, the away-life, the
// quiet and the frame loop's guard.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeSim } from './lib/walker-sim.mjs';
import { makeFrames } from '../../web/3d/walker-frame.mjs';

const win = (id, x0, x1, top) => ({ id, x0, x1, top, bottom: top - 300, app: '' });

test('walkTo: back in from 8 pt outside whatever the target, clamped, done within 6 pt, no overlap no walk', () => {
  const sim = makeSim();
  const { W } = sim;
  W.started = true;
  // Push-back range on a 1440 pt floor: [70, 1370]; the target range [95, 1345].
  W.pos.x = 1380;
  sim.runTask(W.walkTo(200));
  assert.ok(W.pos.x <= 1370 && W.pos.x >= 1340, `walked back in to ${W.pos.x}`);

  W.pos.x = 600;
  const before = sim.played.length;
  const done = sim.runTask(W.walkTo(604));
  assert.equal(done, true);
  assert.equal(sim.played.length, before, 'within 6 pt: no clip, no step');

  W.pos.x = 600;
  sim.runTask(W.walkTo(5000));
  assert.ok(Math.abs(W.pos.x - 1345) <= 6, `clamped to the target range: ${W.pos.x}`);
  assert.equal(W.face, 1);

  W.pos.x = 600;
  W.climb.bounds = [1400, 1500];
  assert.equal(sim.runTask(W.walkTo(1450)), false, 'no overlap of the corridor and the push-back range');
  assert.equal(W.pos.x, 600);
  W.climb.bounds = null;

  // A walk that cannot get closer gives up after a second with its line.
  W.pos.x = 600;
  W.SPEED.Walk_F_IP = 0;
  sim.runTask(W.walkTo(300));
  assert.ok(sim.text().some((l) => /^walk: held at x 600, 300 short of 300; ends$/.test(l)), sim.text().slice(-5).join('\n'));
});

test('the window watcher: carried by a small move, dropped by a big one, and off a covered Chill seat', () => {
  const sim = makeSim();
  const { W } = sim;
  sim.start(500);
  W.wins = [win(7, 200, 900, 500)];
  W.support = { kind: 'win', id: 7, x0: 200, top: 500 };
  W.pos.y = 500;
  W.chillPlan({ on: true, win: 7, x: 500 });
  sim.runFor(0.5);
  const x = W.pos.x;
  W.wins = [win(7, 300, 1000, 500)];
  W.watchWindows();
  assert.equal(W.pos.x, x + 100, 'carried 100 pt');
  assert.equal(W.ride.x, -100, 'the drawn body eases after it');
  assert.deepEqual(W.support, { kind: 'win', id: 7, x0: 300, top: 500 });

  // Covered while it sits on its Chill seat: it falls all the same.
  W.wins = [win(9, 0, 1440, 880), win(7, 300, 1000, 500)];
  W.watchWindows();
  assert.equal(W.label(), 'down');
  sim.frame();
  assert.ok(sim.text().includes('fall: nothing left under its paws'));
  sim.runFor(3);
  assert.equal(W.support.kind, 'floor');
  assert.equal(W.pos.y, 0);
  assert.ok(sim.text().some((l) => /^drop: from \d+,500 to the floor$/.test(l)), sim.text().join('\n'));
  assert.ok(sim.text().some((l) => /^down: landed on the floor at x \d+$/.test(l)));
  assert.ok(!sim.played.some(([, n]) => n.startsWith('Jump')), 'without the climb engine a fall shows no jump clip');
  assert.deepEqual(sim.played.filter(([, n]) => n.startsWith('CrouchIdle')).map(([, n]) => n).slice(0, 2), ['CrouchIdle_loop_1', 'CrouchIdle_end']);
});

test('drop with the floor level with the pet or above it lands at once, with no NaN', () => {
  for (const floor of [500, 520]) {
    const sim = makeSim({ screen: { w: 1440, h: 900, floor, menu: 25, left: 0, right: 1440 } });
    const { W } = sim;
    W.started = true;
    W.pos.x = 400;
    W.pos.y = 500;
    sim.runTask(W.drop(30, false), 'down', 2);
    assert.ok(Number.isFinite(W.pos.x) && Number.isFinite(W.pos.y), `${W.pos.x},${W.pos.y}`);
    assert.equal(W.pos.y, floor);
    assert.equal(W.pose, 'stand');
    assert.equal(W.locked, false);
  }
});

test('a home seat it cannot reach: "homeOff" after 20 s, then life as usual; the same window does not restart the clock', () => {
  const sim = makeSim();
  const { W, posts } = sim;
  sim.start(500);
  W.wins = [win(7, 200, 900, 500)];
  W.chillPlan({ on: true, win: 7, x: 500, home: true });
  assert.ok(sim.text().includes('home: seat on window 7'));
  sim.runFor(12);
  W.chillPlan({ on: true, win: 7, x: 520, home: true });
  sim.runFor(8.2);
  const off = posts.filter(([, n]) => n === 'homeOff');
  assert.deepEqual(off.map(([, n, v]) => [n, v]), [['homeOff', true]]);
  assert.ok(off[0][0] > 20 && off[0][0] < 20.3, `at ${off[0][0]}`);
  assert.ok(sim.text().includes('home: not on window 7 after 20 s, she lives as usual until the next home'));
  assert.equal(W.chill.on, false, 'the plan is dropped');
  // The Chill life asked the engine for a way each 1.5 s and, with none, said it was stuck.
  const reports = posts.filter(([, n]) => n === 'chill').map(([, , v]) => v);
  assert.ok(reports.some((r) => r.stuck === true));
  assert.ok(sim.text().some((l) => l.startsWith('chill report {"w":120,"ways":[],"at":null,"stuck":')));
});

test('with no pointer and no other pet the walk choice sits the pet down', () => {
  const sim = makeSim({ seed: 3 });
  const { W } = sim;
  sim.start(700);
  sim.runFor(120);
  assert.ok(W.seen.get('walk') > 0, 'the walk band came up');
  assert.equal(W.seen.get('walk'), W.seen.get('no purpose'), 'every walk choice without a purpose sat down');
  assert.ok(!sim.text().some((l) => l.startsWith('walk: ')));
});

test('the pointer moved nearby: a walk goes to see it, and stops short of it', () => {
  const sim = makeSim({ seed: 3 });
  const { W } = sim;
  sim.start(300);
  let saw = false;
  for (let i = 0; i < 600 && !saw; i++) {
    W.pointer.x = 1000;
    W.pointer.y = 20;
    W.pointer.movedAt = W.clock;
    sim.runFor(0.1);
    saw = sim.text().includes('walk: to see the pointer');
  }
  assert.ok(saw, 'it went to see the pointer');
  // The pointer keeps moving (a pointer at rest near the floor would start the pounce).
  sim.runFor(10, () => {
    W.pointer.movedAt = W.clock;
    return W.pos.x > 880 && !W.clips.moving();
  });
  sim.runFor(0.4, () => {
    W.pointer.movedAt = W.clock;
  });
  assert.ok(Math.abs(W.pos.x - 920) <= 12, `stopped 0.8 CAT_PX short: ${W.pos.x}`);
});

test('the away-life: starts after 90 s idle, acts never repeat the last three, the flag goes when a fall replaces it', () => {
  const sim = makeSim({ seed: 5 });
  const { W } = sim;
  sim.start(700);
  W.idle = 95;
  sim.runFor(0.2);
  assert.equal(W.label(), 'away');
  assert.equal(W.away, true);
  assert.ok(sim.text().includes('away: no input for 95 s, the cat keeps busy'));
  sim.runFor(300);
  const acts = sim.text().filter((l) => /^away: [a-z]+$/.test(l)).map((l) => l.slice(6));
  assert.ok(acts.length >= 8, acts.join());
  for (let i = 1; i < acts.length; i++) assert.ok(!acts.slice(Math.max(0, i - 3), i).includes(acts[i]), acts.join());
  // A fall replaces the away-life: the flag goes with it (the page then runs at 30 fps again).
  W.run(W.fall('the window closed'), 'down');
  assert.equal(W.away, false);
  // The user back: "back" replaces the away-life.
  W.run(W.awayLife(), 'away');
  sim.runFor(0.2);
  W.idle = 0;
  sim.runFor(0.2);
  assert.equal(W.label(), 'back');
  assert.equal(W.away, false);
  assert.ok(sim.text().includes('away: the user is back'));
});

test('quiet: out to a side, gone, then back in; the post names the side', () => {
  const sim = makeSim();
  const { W, posts } = sim;
  sim.start(300);
  W.quiet = { phase: 'out', side: -1 };
  W.run(W.life(), 'life');
  sim.runFor(20, () => W.quiet && W.quiet.phase === 'gone');
  assert.equal(W.quiet.phase, 'gone');
  assert.ok(W.pos.x < 0, `out of sight at ${W.pos.x}`);
  assert.deepEqual(posts.filter(([, n]) => n === 'quiet').map(([, , v]) => v), [['gone', 'left']]);
  W.quiet = { phase: 'in', side: -1 };
  sim.runFor(20, () => !W.quiet);
  assert.equal(W.quiet, null);
  assert.ok(W.pos.x >= 70 && W.pos.x < 300, `back in at ${W.pos.x}`);
  assert.deepEqual(posts.filter(([, n]) => n === 'quiet').map(([, , v]) => v), [['gone', 'left'], ['back', 'left']]);
  assert.ok(sim.text().includes('quiet: out to the left (trot)'));
  assert.ok(sim.text().includes('quiet: in from the left'));
});

test('a pet pushed past a screen side walks back in before anything else, Chill included', () => {
  const sim = makeSim();
  const { W } = sim;
  sim.start(1420);
  W.chillPlan({ on: true, win: 7, x: 500 });
  sim.runFor(4);
  assert.ok(sim.text().some((l) => /^corner: at x 1420, outside 70\.\.1370; walks back in$/.test(l)), sim.text().join('\n'));
  assert.ok(W.pos.x <= 1378, `${W.pos.x}`);
});

test('the frame guard: a frame that throws every time lets the next run and logs at most one line in 5 s', () => {
  const sim = makeSim();
  const { W } = sim;
  let ms = 0;
  const frames = makeFrames(W, {
    now: () => ms,
    ground: { turnBody: () => {}, easeLevel: () => {}, footLock: () => {}, onLine: () => {} },
    clips: { update: () => {} },
    boxPoints: () => [],
    draw: () => {},
  });
  W.reactions = () => {
    throw new Error('bad pointer');
  };
  let ran = 0;
  for (; ms <= 12000; ms += 33) {
    frames.guarded();
    ran++;
  }
  const errors = sim.text().filter((l) => l.startsWith('error in a frame'));
  assert.equal(errors.length, 3, errors.join('\n'));
  assert.match(errors[0], /^error in a frame \(1 so far\): bad pointer Error: bad pointer \| +at /);
  assert.match(errors[1], /^error in a frame \(15\d so far\)/);
  assert.equal(frames.state.errors, ran);
});

test('the frame loop hands its timer a function named frame: 30 fps, 20 while away', () => {
  const sim = makeSim();
  const { W } = sim;
  let ms = 0;
  const frames = makeFrames(W, {
    now: () => ms,
    ground: { turnBody: () => {}, easeLevel: () => {}, footLock: () => {}, onLine: () => {} },
    clips: { update: () => {} },
    boxPoints: () => [{ x: 0, y: 0 }, { x: 10, y: 10 }],
    draw: () => {},
  });
  const asked = [];
  let pending = null;
  frames.start((fn, delay) => {
    asked.push([fn.name, Math.round(delay)]);
    pending = fn;
  });
  sim.start(500);
  pending();
  W.away = true;
  pending();
  assert.deepEqual(asked, [['frame', 0], ['frame', 33], ['frame', 50]]);
});
