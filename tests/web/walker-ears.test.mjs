// The ears' spring and the look at the user, as numbers: a reset on a snap of the head, the
// drive's share by head speed, the spring's limits and settling, the drop ears' stops, and the
// look's weight and turns.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as E from '../../web/3d/walker-ears.mjs';
import * as GZ from '../../web/3d/walker-gaze.mjs';

// Turns v about the rotation vector r (Rodrigues).
function rotate(v, r) {
  const a = Math.hypot(...r);
  if (a < 1e-12) return v.slice();
  const k = r.map((x) => x / a);
  const c = Math.cos(a);
  const s = Math.sin(a);
  const kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  const x = [k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]];
  return v.map((vi, i) => vi * c + x[i] * s + k[i] * kv * (1 - c));
}

test('the head drive: nothing over no time, a reset above 25 rad/s, a tenth at walking speed', () => {
  const rows = [
    // [turn (rad this frame), dt, expected]
    [[0, 0.1, 0], 0, { keep: true }],
    [[0, 0.9, 0], 1 / 30, { reset: true }], // 27 rad/s
    [[0, 0, 0], 1 / 30, { drive: [0, 0, 0], speed: 0 }],
    [[0.02, 0, 0], 1 / 30, { drive: [0.002, 0, 0], speed: 0.6 }], // a walk: a tenth
    [[0, 0, 0.2], 1 / 30, { drive: [0, 0, 0.2], speed: 6 }], // a shake: all of it
  ];
  for (const [turn, dt, want] of rows) {
    const got = E.headDrive(turn, dt, 1);
    assert.deepEqual(Object.keys(got).sort(), Object.keys(want).sort(), JSON.stringify(turn));
    if (want.drive) {
      got.drive.forEach((v, i) => assert.ok(Math.abs(v - want.drive[i]) < 1e-9, `${turn}: ${got.drive}`));
      assert.ok(Math.abs(got.speed - want.speed) < 1e-9);
    }
  }
  assert.ok(Math.abs(E.driveShare(4) - 0.55) < 1e-12);
});

test('the spring: twist removed, held within its limit, settles, and no NaN over no time', () => {
  const t = E.EAR_KINDS.hang;
  const sp = E.springOf(t, 'L');
  assert.ok(sp.K < E.springOf(t, 'R').K, 'the left rings lower');
  const axis = [0, -1, 0];
  let s = E.zeroSpring();
  s = E.springStep(s, [0.3, 0.5, 0], sp, 1 / 30, axis, t.rootMax);
  assert.equal(s.swing[1], 0, 'no twist about the ear');
  assert.ok(s.swing[0] < 0, 'pushed against the drive');
  let max = 0;
  for (let i = 0; i < 200; i++) {
    s = E.springStep(s, i < 10 ? [0.5, 0, 0.5] : [0, 0, 0], sp, 1 / 30, axis, t.rootMax);
    max = Math.max(max, Math.hypot(...s.swing));
  }
  assert.ok(max <= t.rootMax + 1e-12 && max > 0.2, `${max}`);
  assert.ok(Math.hypot(...s.swing) < 1e-3, 'settled');
  assert.deepEqual(E.springStep({ swing: [0.1, 0, 0], rate: [1, 0, 0] }, [1, 1, 1], sp, 0, axis, 1), { swing: [0.1, 0, 0], rate: [1, 0, 0] });
  assert.equal(E.earTuning('constructor'), E.EAR_KINDS.prick);
  assert.equal(E.earTuning('fold'), E.EAR_KINDS.fold);
});

test('drop ears are held by their stops: never folded inward or lifted over the skull', () => {
  const t = E.EAR_KINDS.hang;
  const d0 = [0, -1, 0]; // a hanging ear, its root on the head's left (+x), the middle line at -x
  const inward = [-1, 0, 0];
  const up = [0, 1, 0];
  const rows = [
    // [swing, held back?]
    [[0, 0, 0.1], false], // a little outward and back: free
    [[0, 0, -0.5], true], // swung inward past 0.15
    [[0, 0, 0.12], false],
    [[1.2, 0, 0], true], // flung up forward past the rise stop
  ];
  for (const [swing, held] of rows) {
    const k = E.stopShare((s) => E.withinStops(rotate(d0, swing.map((v) => v * s)), d0, inward, up, t));
    assert.equal(k < 1, held, JSON.stringify(swing));
    assert.ok(E.withinStops(rotate(d0, swing.map((v) => v * k)), d0, inward, up, t), 'the share kept is within the stops');
    if (held) assert.ok(!E.withinStops(rotate(d0, swing.map((v) => v * Math.min(1, k + 0.01))), d0, inward, up, t), 'and it is the largest');
  }
});

test('the look: its weight by what the pet does, and turns held to their rates', () => {
  const r = () => 0.5;
  const g = GZ.makeGaze(0, r);
  const at = (s) => GZ.lookWeight(g, { moving: false, pose: 'stand', clip: 'Idle_1', clock: 0, windowGlance: false, ...s });
  assert.equal(at({}), 1);
  assert.equal(at({ pose: 'lie' }), 0.7);
  assert.equal(at({ moving: true }), 0);
  assert.equal(at({ clip: 'EatDrink_start' }), 0);
  assert.equal(at({ pose: 'air', windowGlance: true }), 0);
  assert.equal(at({ windowGlance: true, moving: true }), 0.9);
  g.awayUntil = 5;
  assert.equal(at({ clock: 1 }), 0.15);
  g.glanceUntil = 5;
  assert.equal(at({ clock: 1, moving: true }), 0.8);
  // Timers: the first glance after 2 to 5 s, only while moving.
  const h = GZ.makeGaze(0, r);
  assert.equal(h.glanceAt, 3.5);
  GZ.gazeTimers(h, 3.6, false, r);
  assert.equal(h.glanceUntil, -Infinity);
  GZ.gazeTimers(h, 8.6, true, r);
  assert.equal(h.glanceUntil, 10.1);
  // Turns: toward the viewer at most 2.5 and 4 rad/s.
  const t = { ...GZ.makeGaze(0, r), weight: 1 };
  GZ.gazeTurns(t, 1, 1, 0, 0.1);
  assert.ok(Math.abs(t.neck + 0.25) < 1e-12 && Math.abs(t.head + 0.4) < 1e-12, `${t.neck} ${t.head}`);
  GZ.gazeTurns(t, 1, 1, 0, 0);
  assert.ok(Math.abs(t.neck + 0.25) < 1e-12, 'no time, no turn');
});
