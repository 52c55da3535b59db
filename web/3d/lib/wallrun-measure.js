// What the wall run reads once from the pet's own clips: where its catch clip is entered and how
// the body rises through it (the catch track, one per facing), how far the body must sink for a
// leg at full stretch to reach the ground in the run, the start clip's crouch, the leap clip's
// times, and the head's reach. The track builders are pure over sampled numbers; `measureClips`
// samples the model through the climb engine.
import { PAW_STYLE } from './wallrun-style.js';

// The paw, leg and tail style lives with the rest of the wall run's style.
export { PAW_STYLE };

// A family's entry in a style table keyed by family; absent, the fallback.
export const byFamily = (table, family, dflt = null) =>
  table && Object.prototype.hasOwnProperty.call(table, family) ? table[family] : dflt;

// The clips each family plays (null: the pack has none).
export const FAMILY_CLIPS = Object.freeze({
  cat: Object.freeze({ run: 'Run_F_IP', trot: 'Trot_F_IP', catch: 'JumpUp3_end_IP', idle: 'Idle_1', start: 'JumpStart_F_IP', air: null, airUp: 'JumpAir_up_F', airTop: 'JumpAir_horiz', airDown: 'JumpAir_low_F' }),
  dog: Object.freeze({ run: 'Run_F_IP', trot: 'Trot_F_IP', catch: 'JumpUp3_end_IP', idle: 'Idle_1', start: 'JumpStart_F_IP', air: null, airUp: 'JumpAir_Up_F', airTop: 'JumpAir_Horiz', airDown: 'JumpAir_low_F' }),
  horse: Object.freeze({ run: 'Run_F_IP', trot: 'Trot_F_IP', catch: 'BackStand', idle: 'Idle_1', start: 'Jump2', air: 'Jump4', airUp: null, airTop: null, airDown: null }),
  lion: Object.freeze({ run: 'Run_F_IP', trot: 'Trot_F_IP', catch: 'Landing_Over', idle: 'Idle_1', start: 'Landing', air: 'Landing', airUp: null, airTop: null, airDown: null }),
});

export const PAWS = Object.freeze(['FL', 'FR', 'HL', 'HR']);

// Weights 1, 2, 1, the ends held.
export function smooth121(a) {
  const n = a.length;
  return a.map((v, i) => (a[Math.max(0, i - 1)] + 2 * v + a[Math.min(n - 1, i + 1)]) / 4);
}

export const neverGrows = (a) => {
  let m = Infinity;
  return a.map((v) => (m = Math.min(m, v)));
};

export const neverFalls = (a) => {
  let m = -Infinity;
  return a.map((v) => (m = Math.max(m, v)));
};

const smoothstep = (u) => {
  const x = Math.min(1, Math.max(0, u));
  return x * x * (3 - 2 * x);
};

// Where the catch clip is entered: the time of f(t)'s low (a coarse pass over `n` samples in
// which a new low must beat the old by 0.5 point, then a fine pass of 9 points at a fifth of the
// step around it).
export function lowestTime(f, dur, n = PAW_STYLE.track) {
  const step = dur / n;
  let best = 0;
  let low = f(0);
  for (let i = 1; i <= n; i++) {
    const v = f(i * step);
    if (v < low - 0.5) {
      low = v;
      best = i * step;
    }
  }
  const fine = step / 5;
  let t0 = best;
  for (let j = -4; j <= 4; j++) {
    const t = Math.min(dur, Math.max(0, best + j * fine));
    const v = f(t);
    if (v < low) {
      low = v;
      t0 = t;
    }
  }
  return t0;
}

// How much further a leg must reach: its claw's lowest point with the leg straight from the hip,
// over the height the claw stands at when planted; 0 for a leg with bend to spare.
export const legShort = (hipY, legLen, ground) => Math.max(0, hipY - legLen - ground);

// The catch track for one facing, from samples of the catch clip from t0 to its end. Each sample:
// {t, front (the front paws' mean height), hind (the hindmost hind paw's offset toward the wall),
// px (the pelvis's offset toward the wall), py (the pelvis's height)}; all in points, relative to
// the feet point. `pet`: {hip, body, height, speed, family}.
export function catchTrack(samples, pet, style = PAW_STYLE) {
  const n = samples.length;
  const last = samples[n - 1];
  // How far the body hangs under the top while the front paws hold it: the front paws' height
  // over the pelvis beyond what it is at the end, so a clip that lifts its root and one that holds
  // the paws still and raises the body read alike. Never growing again.
  const reachEnd = last.front - last.py;
  let hang = neverGrows(samples.map((s) => Math.max(0, s.front - s.py - reachEnd)));
  hang = smooth121(smooth121(hang));
  hang[n - 1] = 0;
  hang = neverGrows(hang);
  const t = samples.map((s) => s.t);
  const upAt = style.up * pet.hip;
  const pushI = hang.findIndex((h) => h < hang[0] / 2);
  let upI = hang.findIndex((h, i) => i > Math.max(0, pushI) && h < upAt);
  if (upI < 0) upI = n - 1;
  // The feet point's advance past the wall line: the hindmost hind paw held on the wall line while
  // the body is under the top, easing out to `over` bodies past the edge at the end.
  const endAdv = style.over * pet.body - last.hind;
  const under = hang.map((h) => h >= upAt);
  const lastUnder = under.lastIndexOf(true);
  let adv = samples.map((s, i) => {
    const held = -s.hind;
    if (i <= lastUnder) return held;
    const from = lastUnder < 0 ? -samples[0].hind : -samples[lastUnder].hind;
    const u = (i - lastUnder) / Math.max(1, n - 1 - lastUnder);
    return from + (endAdv - from) * smoothstep(u);
  });
  adv = smooth121(smooth121(adv));
  adv[n - 1] = endAdv;
  adv = neverFalls(adv);
  // A family that must stand further in past the edge gets the rest added through the catch.
  const standIn = byFamily(style.standIn, pet.family, 0) * pet.height;
  const short = standIn - adv[n - 1];
  if (standIn > 0 && short > 0) adv = adv.map((a, i) => a + short * smoothstep(i / Math.max(1, n - 1)));
  // Where the clip puts the pelvis past the wall line under the top, the body is held back by as
  // much, the holding coming in and going out at a pace.
  const pace = style.back * pet.speed;
  const need = samples.map((s, i) => (under[i] ? Math.max(0, adv[i] + s.px) : 0));
  const held = t.map((ti) => need.reduce((m, v, j) => Math.max(m, v - pace * Math.abs(ti - t[j])), 0));
  // The pelvis across and up from the top (the front paws on it).
  const across = samples.map((s, i) => adv[i] + s.px - held[i]);
  const up = samples.map((s) => s.py - (s.front - last.front));
  const rising = neverFalls(up);
  // A sharp stop of the rise right after the up time is eased through: the up time moves past it.
  let eased = false;
  const v = (i) => (i + 1 < n ? (up[i + 1] - up[i]) / Math.max(1e-6, t[i + 1] - t[i]) : 0);
  for (let i = upI; i + 1 < n - 1; i++) {
    const dv = (v(i) - v(i + 1)) / Math.max(1e-6, t[i + 1] - t[i]);
    if (dv > style.stop * pet.speed) {
      upI = i + 1;
      eased = true;
    } else break;
  }
  const rise = Math.max(0, v(Math.min(upI, n - 2)));
  return {
    dur: last.t - samples[0].t,
    t0: samples[0].t,
    t,
    hang,
    adv,
    held,
    across,
    up,
    rising,
    pushT: pushI < 0 ? last.t : t[pushI],
    upT: t[upI],
    rise,
    eased,
  };
}

// The clip time at which the rising pelvis reaches height y (the track's rising heights).
export function timeAtHeight(track, y) {
  const r = track.rising;
  if (y <= r[0]) return track.t[0];
  for (let i = 1; i < r.length; i++) {
    if (r[i] >= y) {
      const u = r[i] > r[i - 1] ? (y - r[i - 1]) / (r[i] - r[i - 1]) : 1;
      return track.t[i - 1] + u * (track.t[i] - track.t[i - 1]);
    }
  }
  return track.t[r.length - 1];
}

// The start clip's crouch: the time its pelvis is nearest the hind paws, looked for only up to
// `until` (a leap clip: before the paws leave the ground).
export function crouchTime(samples, until = Infinity) {
  let best = null;
  for (const s of samples) {
    if (s.t > until) break;
    if (!best || s.gap < best.gap) best = s;
  }
  return best ? best.t : 0;
}

// A leap clip's times: samples {t, py, paws: [4 heights over their standing heights]}; a paw over
// `lift` is off the ground. The top is where the pelvis is highest; the take-off the last hind paw
// leaving the ground before it; the coming down the first front paw back near the ground after it.
export function leapTimes(samples, lift) {
  let top = 0;
  samples.forEach((s, i) => {
    if (s.py > samples[top].py) top = i;
  });
  let off = 0;
  for (let i = 1; i <= top; i++) {
    const s = samples[i];
    const prev = samples[i - 1];
    if ([2, 3].some((k) => s.paws[k] > lift && prev.paws[k] <= lift)) off = i;
  }
  let down = samples.length - 1;
  for (let i = top + 1; i < samples.length; i++) {
    if (samples[i].paws[0] <= lift || samples[i].paws[1] <= lift) {
      down = i;
      break;
    }
  }
  const lifted = samples.findIndex((s) => s.paws.every((p) => p > lift));
  return { top: samples[top].t, off: samples[off].t, down: samples[down].t, airborne: lifted < 0 ? null : samples[lifted].t };
}
