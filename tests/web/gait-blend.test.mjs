// The gait blend: the pet carried evenly from one speed to the next, locked in the air meanwhile.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { blendTime, gaitBlend } from '../../web/3d/lib/gait-blend.js';
import { fakeS } from './lib/climb-fake.mjs';

test('the blend time: at least a frame, at most 0.3 s, shorter with less room', () => {
  const rows = [
    // [frame, room, vA, vB, seconds]
    [1 / 30, 100, 0, 200, 0.3],
    [1 / 30, 25, 100, 300, 0.1],
    [1 / 30, 1, 100, 300, 1 / 30],
    [0.5, 100, 0, 200, 0.5],
    [1 / 30, 0.1, 0, 0, 0.16],
  ];
  for (const [f, room, vA, vB, s] of rows) assert.ok(Math.abs(blendTime(f, room, vA, vB) - s) < 1e-12, `${room} at ${vA} to ${vB}`);
});

test('carried from one speed to the other, never backwards, then handed back as it was', () => {
  const { S, run, played } = fakeS();
  S.pos.x = 300;
  S.dt = 1 / 30;
  const xs = [];
  const held = [];
  const fS = run(gaitBlend(S, { clip: 'Run_F_IP', dir: -1, vA: 100, vB: 400, room: 200, timeScale: 1.2 }), {
    each: () => {
      xs.push(S.pos.x);
      held.push(S.locked && S.pose === 'air');
    },
  });
  assert.equal(fS, 0.3);
  assert.deepEqual(played, [['Run_F_IP', 0.3]]);
  assert.ok(Math.abs(S.pos.x - (300 - 0.3 * 250)) < 1e-9, `at ${S.pos.x}`);
  for (let i = 1; i < xs.length; i++) assert.ok(xs[i] < xs[i - 1], 'always on the way');
  assert.equal(S.locked, false);
  assert.equal(S.pose, 'stand');
  assert.deepEqual(held.slice(0, -1).filter((h) => !h), [], 'locked in the air while it ran');
  assert.equal(held.at(-1), false, 'handed back at its end');
});

test('a blend cut short still hands the pet back', () => {
  const { S } = fakeS();
  S.dt = 1 / 30;
  const g = gaitBlend(S, { clip: null, dir: 1, vA: 0, vB: 100, room: 100 });
  g.next();
  assert.equal(S.pose, 'air');
  g.return();
  assert.deepEqual([S.locked, S.pose], [false, 'stand']);
});
