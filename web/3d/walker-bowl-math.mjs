// The meal's decisions as plain functions: the bowl's shape and solid top, where the bowl goes
// and where the pet stands to eat, the bowl's pop and fill, the throw of a crumb or a drip and
// where it comes to rest. Lengths are stage points unless said; random sources come in.

// The first bowl's profile in the pet's model units, (radius, height); the bowl built is BK wider
// and BH taller.
export const BK = 1.7;
export const BH = 1.35;
export const PROFILE = Object.freeze([
  [0, 0],
  [0.1445, 0],
  [0.187, 0.0162],
  [0.2125, 0.081], // the rim's outer top
  [0.2006, 0.0864], // the rim's inner top
  [0.17, 0.027], // the inner wall's foot
  [0, 0.0216], // the inner floor's centre
]);
export const BOWL_R = 0.2125;
export const BOWL_IN = 0.17;
export const WATER_R = 0.1768;
export const KIB_R = 0.02;
export const KIBBLE = 48;
export const BOWL_AHEAD = 0.492;
export const FEED_STEP = 0.3;
export const FEED_STOP = 6;
export const FEED_AIM = 2;
export const DIP_Y = 40;
export const DIP_HEAD = 0.5;
export const MAX_CRUMBS = 7;
export const MAX_DRIPS = 12;
export const TURN_CARRY0 = 30;
export const RUN_OUT0 = 16;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const between = (random, a, b) => a + (b - a) * random();

// The bowl's sizes in points for a pet of scale U.
export function bowlSize(U) {
  return {
    R: BOWL_R * BK * U,
    IN: BOWL_IN * BK * U,
    WATER: WATER_R * BK * U,
    KIB: KIB_R * U,
    centreY: PROFILE[6][1] * BH * U,
    footY: PROFILE[5][1] * BH * U,
    innerTopR: PROFILE[4][0] * BK * U,
    innerTopY: PROFILE[4][1] * BH * U,
    outerTopY: PROFILE[3][1] * BH * U,
  };
}

// The bowl's solid top at radius r: the inner floor, the inner wall, the rim; the floor beyond.
export function solidTop(r, z) {
  const lerp = (r0, y0, r1, y1) => y0 + ((y1 - y0) * (r - r0)) / (r1 - r0 || 1);
  if (r < 0) r = -r;
  if (r <= z.IN) return lerp(0, z.centreY, z.IN, z.footY);
  if (r <= z.innerTopR) return lerp(z.IN, z.footY, z.innerTopR, z.innerTopY);
  if (r <= z.R) return lerp(z.innerTopR, z.innerTopY, z.R, z.outerTopY);
  return 0;
}

// The water's height with the bowl this full, never under the inner floor.
export const waterHeight = (fill, U, z) => Math.max(z.footY, (0.022 + 0.023 * fill) * BH * U);

// The pop-in: a small overshoot, at least 0.01, then 1.
export function popScale(pop) {
  if (pop >= 1) return 1;
  return Math.max(0.01, pop * (1 + Math.sin(Math.PI * pop) * 0.25 * (1 - pop)));
}

// The first guess for the bowl's x: 2.6 to 4 pet heights away, to the side with room.
export function firstGuess(x, bounds, C, random) {
  const off = between(random, 2.6, 4) * C;
  const [lo, hi] = bounds;
  let side;
  if (x + off > hi) side = -1;
  else if (x - off < lo) side = 1;
  else side = random() < 0.5 ? -1 : 1;
  return { off, side, x: clampSpot(x + side * off, bounds, C) };
}

export const clampSpot = (x, [lo, hi], C) => clamp(x, lo + 0.5 * C, hi - 0.5 * C);

// The free sides: for each side (+1 first) the spot `off` away, skipped when under 1.5 pet
// heights that way; the spacing engine's nearest free spot there (`nearestFree`, null: none);
// skipped when the pet already stands past its eating stance for it. Shuffled.
export function freeSides(x, off, bounds, C, reach0, nearestFree, random) {
  const out = [];
  for (const s of [1, -1]) {
    const want = clampSpot(x + s * off, bounds, C);
    if (s * (want - x) < 1.5 * C) continue;
    const spot = nearestFree(want);
    if (typeof spot !== 'number' || !Number.isFinite(spot)) continue;
    if (s * (spot - x) - reach0 < -FEED_STOP) continue;
    out.push(spot);
  }
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// Her own side, searched point by point. q: {x, face, range [lo, hi] (where she may stand),
// floor [lo, hi] (where the rim may be), reach0, R (rim radius), C, turnCarry, margin (the
// engine's full margin), pets [[x0, x1, y0, y1]] with feet under floor + C only, standFree(x, m)}.
// Answers {spot, stance, turnAt, cost} or null.
export function ownSideSpot(q) {
  const clearRim = (spot, m) => {
    if (spot - q.R < q.floor[0] || spot + q.R > q.floor[1]) return false;
    for (const p of q.pets) if (p[0] < spot + q.R + m && p[1] > spot - q.R - m) return false;
    return true;
  };
  const free = (x, m) => x >= q.range[0] && x <= q.range[1] && q.standFree(x, m);
  const len = Math.max(0, q.range[1] - q.range[0]);
  for (const m of [q.margin, q.margin / 4]) {
    let best = null;
    for (const f of [q.face, -q.face]) {
      for (let d = 0; d <= len; d++) {
        for (const stance of d === 0 ? [q.x] : [q.x - d, q.x + d]) {
          if (!free(stance, m)) continue;
          const spot = stance + f * q.reach0;
          if (f * (spot - q.x) <= 0 || !clearRim(spot, m)) continue;
          let cost;
          let turnAt = null;
          if (f === q.face && f * (stance - q.x) >= 0) cost = d;
          else {
            const t = stance - f * q.turnCarry;
            if (f !== q.face && f * (t - q.x) >= 0 && free(t, m)) {
              cost = 1000 + d;
              turnAt = t;
            } else cost = 2000 + d;
          }
          if (!best || cost < best.cost) best = { spot, stance, turnAt, cost };
        }
        if (best && best.cost <= d) break;
      }
    }
    if (best) return best;
  }
  return null;
}

// The throw of a bit from height h0 over the bowl's ground at radius r0 (signed along the line it
// flies) to radius r1 and height y1, with an upward hop speed s: up to six tries, each faster,
// until every one of 96 samples of the arc clears the solid top (plus `clear`). Answers
// {s, T} or null. Points along the line (a, b) are taken by `radiusAt(u)` (u 0..1).
export function throwArc(h0, y1, s0, G, clear, topAt) {
  let s = s0;
  for (let i = 0; i < 6; i++) {
    const T = (s + Math.sqrt(s * s + 2 * G * Math.max(0, h0 - y1))) / G;
    let ok = true;
    for (let k = 1; k <= 96 && ok; k++) {
      const t = (T * k) / 96;
      const y = h0 + s * t - (G * t * t) / 2;
      const u = t / T;
      // The arc's height is checked against the bowl's top at the same point of the flight.
      if (y < topAt(u) + clear - 1e-6 && k < 96) ok = false;
    }
    if (ok) return { s, T };
    s = 1.35 * s + 20;
  }
  return null;
}

// Where a crumb in the bowl rests: on the food (the pile shrinks toward the inner floor by `sc`
// and sinks as it is eaten, and covers only its own radius) or at least on the bowl's top + 0.8 of a kibble radius.
export function crumbRest(r, fill, U, z, pileR) {
  const bowl = solidTop(r, z) + 0.8 * z.KIB;
  const sc = 0.3 + 0.7 * fill;
  if (Math.abs(r) > pileR * sc) return bowl;
  const food = z.centreY + (0.06 * BH * U + z.KIB - z.centreY) * sc - (1 - fill) * 0.025 * U + 0.8 * z.KIB;
  return Math.max(bowl, food);
}

// Timers of a meal's bits: the first crumb after 0.8 to 1.6 s, then every 1.4 to 3 s; the first
// drip after 0.6 to 1.2 s, then every 0.8 to 1.8 s; a ripple every 0.35 to 0.6 s.
export const firstCrumb = (random) => between(random, 0.8, 1.6);
export const nextCrumb = (random) => between(random, 1.4, 3);
export const firstDrip = (random) => between(random, 0.6, 1.2);
export const nextDrip = (random) => between(random, 0.8, 1.8);
export const nextRipple = (random) => between(random, 0.35, 0.6);
export const liftDripGap = (random) => between(random, 0.25, 0.6);

// Bits fall only while the meal runs, the bowl has popped in and is not leaving, within the
// meal's caps.
export function bitAllowed(kind, b) {
  if (!b.mealOn || b.pop < 1 || b.leaving) return false;
  if (kind === 'crumb') return b.crumbs < MAX_CRUMBS;
  if (kind === 'drip') return b.drips < MAX_DRIPS;
  return true;
}

// The head lift's wanted angle: the mouth kept DIP_Y over the bowl's ground.
export function wantedLift(R, dy, dh, neckH) {
  const goal = DIP_Y - neckH;
  if (!(R > 1) || !(dy < goal)) return 0;
  return Math.asin(clamp(goal / R, -1, 1)) - Math.atan2(dy, dh);
}
