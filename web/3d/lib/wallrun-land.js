// The landing on a top after a kick or a low jump, as numbers: the jump's own gravity for a pet
// that runs slowly for its size, the damped spring the pelvis settles on about its standing
// height, made to dip exactly as deep as asked, and the whole landing's timeline
// (`landingPlan`). Pure: points, seconds.
import { STYLE_LAND } from './wallrun-style.js';

// Jg: the gravity of the jump, never more than the page's; slow: how much longer its times run.
export function jumpGravity(G, runSpeed, height) {
  const Jg = runSpeed > 0 && height > 0 ? Math.min(G, (runSpeed * runSpeed) / height) : G;
  return { Jg, slow: Math.sqrt(G / Jg) };
}

// The spring's offset from the standing height t seconds after the touch.
export function springAt(s, t) {
  return Math.exp(-s.z * s.w * t) * (s.A0 * Math.cos(s.wd * t) + s.B * Math.sin(s.wd * t));
}

// The first dip: when the pelvis stops going down, and how deep it is then (points, positive).
export function firstDip(s) {
  const K = s.z * s.w * s.B + s.wd * s.A0;
  // The speed is e^(-z w t) (vT cos(wd t) - K sin(wd t)): zero where tan(wd t) = vT / K.
  let x = Math.atan2(s.vT, K);
  if (x <= 0) x += Math.PI;
  if (x <= 0) x += Math.PI;
  const t = x / s.wd;
  return { t, depth: -springAt(s, t) };
}

function spring(A0, vT, w, z) {
  const wd = w * Math.sqrt(1 - z * z);
  return { A0, vT, w, z, wd, B: (vT + z * w * A0) / wd };
}

// The spring for a touch at offset A0 (points over the standing height, usually 0 or above) with
// vertical speed vT (negative: coming down): its stiffness found by halvings so that the first dip
// is exactly `deep`. `carried` {landT}: a gait-carried landing, stiffened while its dip ends later
// than `stiffAbove` landings.
export function landingSpring({ A0 = 0, vT, deep, damp, carried = null, solve = STYLE_LAND.solve }) {
  const d = Math.max(deep, -A0, 1e-3);
  const v = Math.max(1, -vT);
  let lo = v / (8 * d);
  let hi = (8 * v) / d;
  let s = spring(A0, vT, Math.sqrt(lo * hi), damp);
  for (let i = 0; i < solve; i++) {
    const mid = (lo + hi) / 2;
    s = spring(A0, vT, mid, damp);
    // A stiffer spring dips less.
    if (firstDip(s).depth > d) lo = mid;
    else hi = mid;
  }
  s = spring(A0, vT, (lo + hi) / 2, damp);
  let stiffened = 0;
  if (carried && carried.landT > 0) {
    while (firstDip(s).t > STYLE_LAND.stiffAbove * carried.landT && stiffened < STYLE_LAND.stiffTries) {
      s = spring(A0, vT, s.w * STYLE_LAND.stiffStep, damp);
      stiffened++;
    }
  }
  return { ...s, deep: d, stiffened, dip: firstDip(s) };
}

const own = (o, k) => !!o && Object.prototype.hasOwnProperty.call(o, k);
const fam = (t, f, d) => (own(t, f) ? t[f] : d);
const smooth = (u) => {
  const x = Math.min(1, Math.max(0, u));
  return x * x * (3 - 2 * x);
};

// The landing on a top from the touch on, as numbers. `hit`: the pelvis's height and vertical
// speed at the touch; `low`: its standing height there; `vx`: the speed across; `vE`: the speed
// out a gait-carried landing leaves her at; `Jg`, `slow`: the jump's gravity and time stretch;
// `merge`: seconds (before slow) over which the pelvis is handed back to the gait; `standY`: the
// pelvis's standing height over the feet; `trot`: the trot's speed; `land`, `brakeTop`, `gait`:
// the landing's time, a planted landing's slide time and the speed (times the trot's) over which
// it lands into the run. Planted: carried on `brake` seconds slowing evenly, speed out 0. Carried
// on: a free fall first when it touches above its standing height, the speed easing to vE.
// Answers {planted, tFree, spring, total, brake, mergeT, vOut, run, at(t) -> {along, v, offset,
// share}} (share: how much of the pelvis is still the landing's, not the gait's).
export function landingPlan({ family, planted, hit, low, vx, vE, Jg, slow, merge, standY, trot, land = 0.4, brakeTop = 0.24, gait = 1.5 }) {
  let A0 = hit.y - low;
  let vT = hit.vy;
  let tFree = 0;
  if (!planted && A0 > 0) {
    const v = -vT;
    tFree = (-v + Math.sqrt(v * v + 2 * Jg * A0)) / Jg;
    vT -= Jg * tFree;
    A0 = 0;
  }
  const landT = land * slow;
  const deep = (planted ? fam(STYLE_LAND.crouchTop, family, 0.3) : fam(STYLE_LAND.crouch, family, 0.3)) * standY;
  const spring = landingSpring({ A0, vT, deep, damp: fam(STYLE_LAND.damp, family, 0.6), carried: planted ? null : { landT } });
  const mergeT = merge * slow;
  const total = Math.max(landT, tFree + spring.dip.t + mergeT);
  const brake = Math.min(brakeTop, total);
  const vOut = planted ? 0 : vE;
  const run = !planted && vx > gait * trot;
  const at = (t0) => {
    const t = Math.min(Math.max(0, t0), total);
    let along;
    let v;
    if (planted) {
      const u = Math.min(t, brake);
      along = vx * u - (vx * u * u) / (2 * brake);
      v = t < brake ? vx * (1 - t / brake) : 0;
    } else {
      along = vx * t + ((vOut - vx) * t * t) / (2 * total);
      v = vx + ((vOut - vx) * t) / total;
    }
    const raw = t < tFree ? hit.y - low + hit.vy * t - (Jg * t * t) / 2 : springAt(spring, t - tFree);
    const share = 1 - smooth((t - (total - mergeT)) / Math.max(1e-6, mergeT));
    return { along, v, offset: raw * share, share };
  };
  return { planted, tFree, spring, total, brake, mergeT, vOut, run, at };
}

// Where the run clip is entered when a gait-carried landing hands over to it: the leading front
// paw's touch-down (clip seconds), the leading one being the paw the other front paw follows
// sooner round the cycle, so both front paws come down before the hind ones. `run`: pet.json's
// run block ({cycle, footfalls {FL: [down, up], ...}}, shares of the cycle). Null without them.
export function runEntry(run) {
  const cycle = Number(run && run.cycle);
  const ff = (run && run.footfalls) || {};
  if (!(cycle > 0)) return null;
  const downs = ['FL', 'FR']
    .map((k) => (own(ff, k) && Array.isArray(ff[k]) ? Number(ff[k][0]) : NaN))
    .filter((s) => Number.isFinite(s) && s >= 0 && s <= 1)
    .map((s) => s % 1);
  if (!downs.length) return null;
  let lead = downs[0];
  if (downs.length === 2) {
    const [a, b] = downs;
    const after = (x, y) => (((y - x) % 1) + 1) % 1; // share of the cycle from x on to y
    lead = after(a, b) <= after(b, a) ? a : b;
  }
  return lead * cycle;
}
