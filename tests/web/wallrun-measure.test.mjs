// The wall run's clip measures over sampled numbers: the catch entry, the catch track, the leap
// clip's times and the legs' reach.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { catchTrack, crouchTime, leapTimes, legShort, lowestTime, timeAtHeight } from '../../web/3d/lib/wallrun-measure.js';

const PET = { hip: 30, body: 60, height: 50, speed: 600, family: 'dog' };

// A catch clip of 49 samples over 1 s: the front paws come down from 40 over their end height to
// it, with a bump back up at 0.3 s that the track must not follow; the hindmost hind paw sits 20
// behind the feet point, the pelvis 30 behind it (behind the wall line) and rising from 0 to 35.
function catchRows({ bump = 8, px = -30 } = {}) {
  const rows = [];
  for (let i = 0; i <= 48; i++) {
    const t = i / 48;
    const front = 40 * (1 - t) ** 2 + (Math.abs(t - 0.3) < 0.05 ? bump : 0);
    rows.push({ t, front, hind: -20, px, py: 35 * t });
  }
  return rows;
}

test('the catch track: the hang never grows again, ends at 0, the push before the up time', () => {
  const tr = catchTrack(catchRows(), PET);
  for (let i = 1; i < tr.hang.length; i++) assert.ok(tr.hang[i] <= tr.hang[i - 1] + 1e-12, `hang grows at ${i}`);
  assert.equal(tr.hang.at(-1), 0);
  assert.ok(tr.hang[0] > 30);
  assert.ok(tr.pushT < tr.upT, `push ${tr.pushT}, up ${tr.upT}`);
  const upI = tr.t.indexOf(tr.upT);
  assert.ok(tr.hang[upI] < 0.1 * PET.hip && tr.hang[upI - 1] >= 0.1 * PET.hip);
  const pushI = tr.t.indexOf(tr.pushT);
  assert.ok(tr.hang[pushI] < tr.hang[0] / 2 && tr.hang[pushI - 1] >= tr.hang[0] / 2);
});

test('the advance holds the hind paw on the wall line, then ends a quarter body past the edge', () => {
  const tr = catchTrack(catchRows(), PET);
  assert.ok(Math.abs(tr.adv[0] - 20) < 1e-9, 'the hind paw 20 behind: the feet 20 past the line');
  assert.ok(Math.abs(tr.adv.at(-1) - (0.25 * 60 + 20)) < 1, `ends at ${tr.adv.at(-1)}`);
  for (let i = 1; i < tr.adv.length; i++) assert.ok(tr.adv[i] >= tr.adv[i - 1], 'never falls');
  const lion = catchTrack(catchRows(), { ...PET, family: 'lion', height: 200 });
  assert.ok(Math.abs(lion.adv.at(-1) - 60) < 1e-9, 'the lion stands 0.3 heights in');
  assert.ok(Math.abs(lion.adv[0] - 20) < 1e-9, 'the rest comes in through the catch, not at its start');
});

test('a pelvis past the wall line under the top is held back, coming in and going out at a pace', () => {
  const tr = catchTrack(catchRows({ px: 10 }), PET);
  const pace = 0.08 * PET.speed;
  const under = tr.hang.map((h) => h >= 0.1 * PET.hip);
  under.forEach((u, i) => {
    if (u) assert.ok(tr.across[i] <= 1e-9, `the pelvis past the wall line at ${i}: ${tr.across[i]}`);
  });
  for (let i = 1; i < tr.held.length; i++) {
    const dt = tr.t[i] - tr.t[i - 1];
    assert.ok(Math.abs(tr.held[i] - tr.held[i - 1]) <= pace * dt + 1e-9, `held jumps at ${i}`);
  }
  assert.ok(catchTrack(catchRows(), PET).held.every((h) => h === 0), 'a pelvis behind the line is not held');
});

test('the rising pelvis heights give a clip time for a height', () => {
  const tr = catchTrack(catchRows(), PET);
  const y = tr.rising[20];
  assert.ok(Math.abs(timeAtHeight(tr, y) - tr.t[20]) < 1e-9 || tr.rising[19] === y);
  assert.equal(timeAtHeight(tr, -1e9), tr.t[0]);
  assert.equal(timeAtHeight(tr, 1e9), tr.t.at(-1));
});

test('the catch entry: the lowest point, a new low beating the old by half a point', () => {
  const f = (t) => (t - 0.62) ** 2 * 100;
  assert.ok(Math.abs(lowestTime(f, 1) - 0.62) < 1 / 48 / 5);
  const flat = (t) => (t < 0.5 ? 0 : -0.3); // never half a point lower: the start stays
  assert.ok(lowestTime(flat, 1) <= 4 / 48 / 5 + 1e-12);
});

test('the legs: a straight leg short of the ground, the crouch and a leap clip times', () => {
  assert.equal(legShort(30, 32, 1), 0, 'bend to spare');
  assert.equal(legShort(40, 32, 1), 7);
  const rows = [0, 0.1, 0.2, 0.3].map((t, i) => ({ t, gap: [9, 5, 6, 2][i] }));
  assert.equal(crouchTime(rows), 0.3);
  assert.equal(crouchTime(rows, 0.25), 0.1);
  const leap = [
    // [t, pelvis height, paws over their standing heights FL, FR, HL, HR]
    [0, 10, 0, 0, 0, 0],
    [0.1, 12, 3, 3, 0, 0],
    [0.2, 20, 5, 5, 3, 0],
    [0.3, 30, 6, 6, 5, 3],
    [0.4, 26, 4, 4, 5, 4],
    [0.5, 15, 0.5, 3, 3, 3],
    [0.6, 10, 0, 0, 0, 0],
  ].map(([t, py, ...paws]) => ({ t, py, paws }));
  assert.deepEqual(leapTimes(leap, 1), { top: 0.3, off: 0.3, down: 0.5, airborne: 0.3 });
});
