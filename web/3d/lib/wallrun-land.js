// The landing on a top after a kick or a low jump, as numbers: the jump's own gravity for a pet
// that runs slowly for its size, and the damped spring the pelvis settles on about its standing
// height, made to dip exactly as deep as asked. Pure: points, seconds.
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
