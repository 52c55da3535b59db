// The pick-up's decisions as plain functions: the press (click or lift), the hand's speed, the
// swing under the hand, the drop and the fall, and where a dropped pet lands. No three.js, no
// clock of their own: times and random sources come in as arguments.

export const HOLD_T = 0.35; // a press held this long without moving lifts the pet
export const PRESS_DRAG = 5; // points a press may move before it lifts the pet
export const LIFT_T = 0.28;
export const RIGHT_T = 0.26;
export const SHAKE_T = 0.75;
export const HANG = (80 * Math.PI) / 180;
export const HELD_YAW = 0.3;
export const SWING_MAX = 0.3;
export const PEND_K = 0.45; // pendulum length, in pet heights
export const SWING_DAMP = 5;
export const SWING_RATE = 6;
export const DROP_CAP_K = 3; // pet heights per second
export const FALL_LIMIT = 10;
export const LOOK_RATE = 4;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// A press of the primary button at stage point (x, y), page clock t.
export function pressDown(x, y, t) {
  return { down: true, drag: false, x, y, x0: x, y0: y, t0: t };
}

// The pointer moved while pressed: true when this move lifts the pet.
export function pressMove(press, x, y) {
  if (!press || !press.down) return false;
  press.x = x;
  press.y = y;
  return !press.drag && Math.hypot(x - press.x0, y - press.y0) > PRESS_DRAG;
}

// Held still long enough to lift the pet.
export function pressHeld(press, t) {
  return !!press && press.down && !press.drag && t - press.t0 >= HOLD_T;
}

// The button went up: 'letGo' when the press had lifted the pet, else 'click'; null without a press.
export function pressUp(press) {
  if (!press || !press.down) return null;
  return press.drag ? 'letGo' : 'click';
}

// The hand follows the pointer; its speed is smoothed and its sideways acceleration drives the
// swing. A frame of no time (two paced frames in one clock tick) changes nothing: no division by 0.
// h: {hx, hy, hvx, hvy}; answers the new hand and ax.
export function handStep(h, px, py, dt) {
  if (!(dt > 0)) return { hx: h.hx, hy: h.hy, hvx: h.hvx, hvy: h.hvy, ax: 0 };
  const vx = (px - h.hx) / dt;
  const vy = (py - h.hy) / dt;
  const ax = (0.5 * h.hvx + 0.5 * vx - h.hvx) / dt;
  return { hx: px, hy: py, hvx: 0.5 * h.hvx + 0.5 * vx, hvy: 0.5 * h.hvy + 0.5 * vy, ax };
}

// The swing about the hand: a damped pendulum of length L driven by the hand's sideways
// acceleration ax, ks how far the lift has gone. s: {a, w}.
export function swingStep(s, ax, ks, dt, L, G) {
  if (!(dt > 0) || !(L > 0)) return { a: s.a, w: s.w };
  let w = s.w + (-(G / L) * Math.sin(s.a) - SWING_DAMP * s.w - (ax / L) * Math.cos(s.a) * ks) * dt;
  if (!Number.isFinite(w)) w = 0;
  w = clamp(w, -SWING_RATE, SWING_RATE);
  let a = s.a + w * dt;
  if (a > SWING_MAX || a < -SWING_MAX) {
    a = clamp(a, -SWING_MAX, SWING_MAX);
    w = 0;
  }
  return { a, w };
}

// The lift's easing: 0 at the press, 1 once hanging.
export const smooth = (k) => k * k * (3 - 2 * k);

// Where the chest is carried: the grab offset closes over the lift.
export function carriedChest(px, py, ox, oy, k) {
  const ks = smooth(clamp(k, 0, 1));
  return { x: px - ox * (1 - ks), y: py - oy * (1 - ks) };
}

// The speeds a drop starts with: a share of the hand's, never upward (a drop, not a throw), each
// at most 3 pet heights a second.
export function dropSpeeds(hvx, hvy, C) {
  const cap = DROP_CAP_K * C;
  const vx = clamp((Number.isFinite(hvx) ? hvx : 0) * 0.6, -cap, cap);
  const vy = clamp((Number.isFinite(hvy) ? hvy : 0) * 0.5, -cap, 0);
  return { vx, vy };
}

// One step of the fall: gravity, the move, sideways speed fading by 0.4 a second.
export function fallStep(f, dt, G) {
  const vy = f.vy - G * dt;
  return { x: f.x + f.vx * dt, y: f.y + vy * dt, vx: f.vx * Math.pow(0.4, dt), vy };
}

// Where a pet falling at x with its lowest paw at `low` lands: the highest window stretch at most
// 1 pt above that paw with room for the whole body, else the floor.
export function landingSurface(segs, x, low, floor, C) {
  let best = null;
  for (const s of segs || []) {
    if (!(s.top <= low + 1)) continue;
    if (x < s.a + 0.5 * C || x > s.b - 0.5 * C) continue;
    if (!best || s.top > best.top) best = s;
  }
  if (best) return { kind: 'win', id: best.id, app: best.app || '', a: best.a, b: best.b, top: best.top };
  return { kind: 'floor', top: floor };
}

export const sameSurface = (p, q) => !!p && !!q && p.kind === q.kind && p.top === q.top && (p.kind === 'floor' || p.id === q.id);

// The held head's next look: toward the way the hand moves when it moves fast, else anywhere
// within 0.8 rad; and when to pick again.
export function nextLook(hvx, clock, random) {
  const look = Math.abs(hvx) > 250 ? 0.6 * Math.sign(hvx) : -0.8 + 1.6 * random();
  return { lookTo: look, lookT: clock + 0.8 + 1.4 * random() };
}

// The held head's look eases toward its target.
export function easeLook(look, to, dt) {
  return look + (to - look) * Math.min(1, LOOK_RATE * Math.max(0, dt));
}

// The head shake after the landing: the turn of the moment t (times 0.18 for the neck, 0.3 for
// the head).
export function shakeAt(t) {
  const env = Math.sin(Math.PI * Math.min(1, Math.max(0, t) / SHAKE_T));
  return Math.sin(2 * Math.PI * 7.5 * t) * env;
}
