// The ears' swing as plain numbers: a damped spring per ear segment whose state is a rotation
// vector [x, y, z], the tuning per ear kind, the head speed that drives it, and the stops that
// keep a drop ear from folding through the jaw or over the skull.

// Hz, damping ratio, gain, root limit, tip share, tip limit, inward stop, rise stop (null: none).
export const EAR_KINDS = Object.freeze({
  hang: { hz: 3.2, damp: 0.25, gain: 1, rootMax: 0.5, tip: 0.8, tipMax: 0.35, inward: 0.15, rise: 0.35 },
  fold: { hz: 4.5, damp: 0.28, gain: 0.7, rootMax: 0.3, tip: 0.6, tipMax: 0.2, inward: 0.1, rise: 0.25 },
  prick: { hz: 10, damp: 0.45, gain: 0.3, rootMax: 0.12, tip: 0.3, tipMax: 0.06, inward: null, rise: null },
  cat: { hz: 7, damp: 0.3, gain: 0.8, rootMax: 0.3, tip: 0.6, tipMax: 0.15, inward: null, rise: null },
});

export const RESET_SPEED = 25; // rad/s: a turn this fast is a new pose, not a swing
export const SUB_STEP = 0.008;

export const earTuning = (kind) => (Object.prototype.hasOwnProperty.call(EAR_KINDS, kind) ? EAR_KINDS[kind] : EAR_KINDS.prick);

// Stiffness and damping for one ear: the left rings a little lower than the right.
export function springOf(t, side) {
  const hz = t.hz * (side === 'L' ? 0.94 : 1.06);
  const K = (2 * Math.PI * hz) ** 2;
  return { K, C: 2 * t.damp * Math.sqrt(K) };
}

// How much of the head's turn drives the ears: a tenth for a walk or a bark, all of it for a shake.
export function driveShare(speed) {
  const f = Math.min(1, Math.max(0, (speed - 3) / 2));
  return 0.1 + 0.9 * f;
}

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

// Removes the part of v about the unit axis (an ear does not twist along its own length).
export function noTwist(v, axis) {
  const d = dot(v, axis);
  return [v[0] - d * axis[0], v[1] - d * axis[1], v[2] - d * axis[2]];
}

// Keeps a rotation vector within `max` radians.
export function limit(v, max) {
  const n = Math.hypot(v[0], v[1], v[2]);
  if (!(n > max)) return v;
  const k = max / n;
  return [v[0] * k, v[1] * k, v[2] * k];
}

// One spring's step: pushed against `drive` (the ear keeps a little of where it was), its twist
// removed, integrated in steps of at most 8 ms, then limited. s: {swing, rate}; answers a new s.
export function springStep(s, drive, sp, dt, axis, max) {
  if (!(dt > 0)) return s;
  let swing = noTwist([s.swing[0] - drive[0], s.swing[1] - drive[1], s.swing[2] - drive[2]], axis);
  let rate = noTwist(s.rate, axis);
  const n = Math.max(1, Math.ceil(dt / SUB_STEP - 1e-9));
  const h = dt / n;
  for (let i = 0; i < n; i++) {
    rate = rate.map((r, k) => r + (-sp.K * swing[k] - sp.C * r) * h);
    swing = swing.map((w, k) => w + rate[k] * h);
  }
  swing = limit(swing, max);
  if (!swing.every(Number.isFinite) || !rate.every(Number.isFinite)) return { swing: [0, 0, 0], rate: [0, 0, 0] };
  return { swing, rate };
}

// The largest share (0..1) of the swing that `ok` accepts, found by 8 halvings; `ok(1)` true
// answers 1.
export function stopShare(ok) {
  if (ok(1)) return 1;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 8; i++) {
    const mid = (lo + hi) / 2;
    if (ok(mid)) lo = mid;
    else hi = mid;
  }
  return lo;
}

export const zeroSpring = () => ({ swing: [0, 0, 0], rate: [0, 0, 0] });

// What the head's turn this frame (a world rotation vector) does to the ears: nothing over a frame
// of no time, a reset when faster than 25 rad/s, else its drive (before the head-frame change).
export function headDrive(turn, dt, gain) {
  if (!(dt > 0)) return { keep: true };
  const speed = Math.hypot(turn[0], turn[1], turn[2]) / dt;
  if (!(speed <= RESET_SPEED)) return { reset: true };
  const k = gain * driveShare(speed);
  return { drive: [turn[0] * k, turn[1] * k, turn[2] * k], speed };
}

// A drop ear's swung tip direction d against the unswung d0: within the inward stop toward the
// head's middle line and the rise stop against gravity.
export function withinStops(d, d0, inward, up, t) {
  const m = [d[0] - d0[0], d[1] - d0[1], d[2] - d0[2]];
  return dot(m, inward) <= t.inward && dot(m, up) <= t.rise;
}
