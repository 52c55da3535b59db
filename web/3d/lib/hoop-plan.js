// The running jump through a hoop, as numbers: the gravity arc whose body passes through the ring,
// the room a run-up, take-off, flight, landing and run-out need on one surface, the breeds' and
// pets' own numbers, and the running-jump clip's time along the arc.
//
// Pure: no page, no drawing, no state but the counters the benchmark reads. Stage points with y up,
// seconds, points per second. H is the pet's standing height; a body length is 1.2 H. A direction
// is +1 (left to right) or -1. A ring's tilt is in radians here (orders give degrees; the page
// converts once on arrival).

export const LEVELS = Object.freeze(['shy', 'learning', 'clean', 'flourish']);
export const STATES = Object.freeze(['ready', 'jumped', 'clipped', 'refused']);

export const HOOP_CLIPS = Object.freeze({
  run: Object.freeze(['JumpRun_IP', 'Jump_Run_IP']),
  start: 'JumpStart_F_IP',
  air: Object.freeze(['JumpAir_low_F', 'JumpAir_high_F']),
  landing: Object.freeze(['JumpLand_F_IP', 'JumpLand']),
  stumble: 'Hit_F',
  gaits: Object.freeze(['Run_F_IP', 'Trot_F_IP']),
});

// The running jump's moments in clip seconds, and how deep the lowest paw pushes below the floor
// after `lift`, as a share of the pet's height, every `dt`.
export const JUMP = Object.freeze({
  cat: Object.freeze({
    clip: 'JumpRun_IP',
    from: 0.08,
    lift: 0.333,
    touch: 1.258,
    end: 1.5,
    dt: 1 / 120,
    push: Object.freeze([
      0, 0.095, 0.155, 0.193, 0.22, 0.226, 0.214, 0.2, 0.184, 0.166, 0.146, 0.14, 0.134, 0.126, 0.118,
      0.109, 0.106, 0.103, 0.101, 0.098, 0.095, 0.091, 0.088, 0.084, 0.081, 0.077, 0.071, 0.066, 0.06,
      0.054, 0.048, 0.043, 0.037, 0.031, 0.024, 0.017, 0.012, 0.007, 0.001, 0,
    ]),
  }),
  dog: Object.freeze({
    clip: 'Jump_Run_IP',
    from: 0.1,
    lift: 0.417,
    touch: 1.325,
    end: 1.583,
    dt: 1 / 120,
    push: Object.freeze([
      0, 0.07, 0.142, 0.192, 0.216, 0.215, 0.2, 0.183, 0.162, 0.139, 0.113, 0.087, 0.06, 0.033, 0.004, 0,
    ]),
  }),
});

const row = (hop, bound, run, style) => Object.freeze({ hop, bound, run, style });
export const BREEDS = Object.freeze({
  toyterrier: row(0.7, 0.8, 3, 'small'),
  pug: row(0.75, 0.85, 3, 'small'),
  frenchie: row(0.75, 0.85, 3, 'small'),
  jrterrier: row(0.85, 0.95, 3, 'small'),
  beagle: row(0.9, 1.0, 3, 'mid'),
  bullterrier: row(0.95, 1.0, 3, 'mid'),
  pitbull: row(1.0, 1.1, 3, 'mid'),
  boxer: row(1.0, 1.15, 4, 'big'),
  dalmatian: row(1.05, 1.2, 4, 'big'),
  doberman: row(1.05, 1.25, 4, 'big'),
  labrador: row(1.05, 1.25, 4, 'big'),
  rottweiler: row(1.0, 1.2, 4, 'big'),
  cat: row(1.7, 1.0, 2.5, 'cat'),
});

const style = (hang, up, down, absorb, soak) => Object.freeze({ hang, up, down, absorb, soak });
export const STYLES = Object.freeze({
  small: style(0.55, 0.07, 0.09, 0.07, 1.2),
  mid: style(0.47, 0.1, 0.12, 0.09, 1.3),
  big: style(0.42, 0.13, 0.15, 0.11, 1.4),
  cat: style(0.45, 0.18, 0.16, 0.09, 1.3),
});

export const RUN = Object.freeze({
  setS: 0.4,
  takeS: 0.16,
  landS: 0.22,
  carryS: 0.15,
  carryJumpS: 0.25,
  rollCarryS: 0.08,
  rollTakeMin: 0.25,
  rollSpeedX: 1.5,
  rollRampMin: 0.12,
  rollAccel: 3600,
  groupGapBL: 2.4,
  groupNearBL: 4,
  groupNearPadBL: 0.5,
  skidS: 0.3,
  trotShare: 1 / 3,
  outTrotBL: 0.6,
  fadeS: 0.3,
  stopS: 0.35,
  flightK: Object.freeze([1, 0.85, 0.7]),
  minBL: 1.5,
  stepBL: 0.25,
  groundK: 0.94,
  stillS: 0.18,
});

// [mid, half] as shares of the standing height: the body centre's height over the feet line and
// half the body's height where it passes the ring. Pets not listed take the default box.
const fit = (mid, half) => Object.freeze([mid, half]);
export const FIT = Object.freeze({
  'cat-abyssinian': fit(0.487, 0.41),
  'cat-biscuit': fit(0.543, 0.373),
  'cat-bobtail': fit(0.483, 0.43),
  'cat-bombay': fit(0.48, 0.385),
  'cat-mau': fit(0.43, 0.442),
  'cat-panther': fit(0.6, 0.47),
  'cat-russianblue': fit(0.48, 0.403),
  'cat-sphynx': fit(0.481, 0.413),
  'dog-beagle': fit(0.635, 0.362),
  'dog-boxer': fit(0.649, 0.414),
  'dog-bullterrier': fit(0.634, 0.393),
  'dog-dalmatian': fit(0.62, 0.355),
  'dog-doberman': fit(0.57, 0.417),
  'dog-frenchie': fit(0.645, 0.511),
  'dog-jrterrier': fit(0.665, 0.382),
  'dog-labrador': fit(0.663, 0.341),
  'dog-pitbull': fit(0.623, 0.346),
  'dog-pug': fit(0.612, 0.334),
  'dog-rottweiler': fit(0.642, 0.394),
  'dog-toyterrier': fit(0.637, 0.356),
});

export const RING_PITCH_PT = 1;
export const PITCH_MAX = 0.7;

export const G_PAGE = 2600; // the walker page's gravity, pt/s²

export const WHY = Object.freeze({
  small: 'the ring is too small for this pet',
  steepGroup: 'a steep spring takes one ring at a time',
  low: 'the ring is lower than the pet can cross',
  high: 'the ring is higher than the pet can jump',
  rim: 'no arc through this ring clears the rim',
  tight: 'the ring is too tight to come down clear of it',
  noTakeoff: 'no room to take off and land on this surface',
  noRoom: 'no room for the run-up, the jump and the run-out on this surface',
});

const own = (o, k) => o != null && Object.prototype.hasOwnProperty.call(o, k);
const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);

// Counters for the benchmark and the cache tests: arcs made and margin steps walked.
const stats = { arcs: 0, steps: 0 };
export function planStats() {
  return { arcs: stats.arcs, steps: stats.steps };
}
export function resetPlanStats() {
  stats.arcs = 0;
  stats.steps = 0;
}

// --- clip timing ---------------------------------------------------------------------------------

export function pushAt(J, s) {
  const p = J.push;
  if (!(s >= 0)) return 0;
  const f = s / J.dt;
  const i = Math.floor(f);
  if (i >= p.length - 1) return 0;
  return p[i] + (p[i + 1] - p[i]) * (f - i);
}

// The running clip's time at moment t of a flight lasting T: its own speed at take-off and
// touch-down so the paws match the ground, faster between, and `touch` exactly at the landing.
export function airClipTime(J, t, T) {
  const A = J.touch - J.lift;
  if (!(T > 0)) return J.touch;
  const u = clamp(t, 0, T);
  if (T >= 1.9 * A) return J.lift + (A * u) / T;
  return J.lift + u + (A / T - 1) * (u - (T / (2 * Math.PI)) * Math.sin((2 * Math.PI * u) / T));
}

export function landSec(J, st) {
  return (J.end - J.touch) * st.soak;
}

export function stillTake(vx) {
  return ((0.3 * vx + vx) / 2) * RUN.stillS;
}

// --- breeds and bodies ---------------------------------------------------------------------------

export function breedOf(id) {
  const s = typeof id === 'string' ? id : '';
  if (s.startsWith('cat-')) return BREEDS.cat;
  if (s.startsWith('dog-')) {
    const b = s.slice(4);
    if (own(BREEDS, b) && b !== 'cat') return BREEDS[b];
  }
  return BREEDS.pitbull;
}

export function styleOf(breed) {
  const name = typeof breed === 'string' ? breed : breed && breed.style;
  return own(STYLES, name) ? STYLES[name] : STYLES.mid;
}

// The body box at the ring for a pet of height H; `fit` is a pet id, a [mid, half] pair or nothing.
export function body(H, fitArg) {
  let pair = null;
  if (typeof fitArg === 'string') pair = own(FIT, fitArg) ? FIT[fitArg] : null;
  else if (Array.isArray(fitArg) && fitArg.length === 2 && fitArg.every(Number.isFinite)) pair = fitArg;
  const [m, h] = pair || [0.45, 0.3];
  return { mid: m * H, half: h * H, len: 1.2 * H };
}

// The [mid, half] pair pet.json carries, measured on the pet's own model; null when absent or bad.
export function fitOf(petJson) {
  const f = petJson && petJson.hoop && petJson.hoop.fit;
  if (!Array.isArray(f) || f.length !== 2 || !f.every(Number.isFinite)) return null;
  const [mid, half] = f;
  return half > 0 && mid > 0 ? [mid, half] : null;
}

export function opening(ring) {
  return ring.r * Math.cos(ring.tilt || 0);
}

export function unevenRings(rings) {
  if (!Array.isArray(rings) || rings.length < 2) return false;
  let lo = Infinity;
  let hi = -Infinity;
  for (const r of rings) {
    if (r.y < lo) lo = r.y;
    if (r.y > hi) hi = r.y;
  }
  return hi - lo > 3;
}

// --- pitch (negative is nose up) -----------------------------------------------------------------

export function flightPitch(st, t, T) {
  const f = T > 0 ? clamp(t / T, 0, 1) : 1;
  const c = Math.cos(Math.PI * f);
  return c > 0 ? -st.up * c : -st.down * c;
}

// The most pitch allowed with the feet at x and the ring at hx: all but level from 0.6 body
// lengths before the ring to 0.9 after it (the tail is still in it), free 0.3 lengths further.
export function ringPitchCap(x, hx, bl, d) {
  const cap = Math.asin(Math.min(1, 1 / Math.max(1, bl / 2)));
  const u = Math.abs(x - hx) / bl;
  const from = d && (x - hx) * d > 0 ? 0.9 : 0.6;
  const k = clamp((u - from) / 0.3, 0, 1);
  return cap + (Math.PI / 2 - cap) * k * k * (3 - 2 * k);
}

export function pitchOf(vy, vx) {
  return clamp(Math.atan2(vy, Math.max(1, vx)), -PITCH_MAX, PITCH_MAX);
}

export function clampPitch(q, cap) {
  if (!Number.isFinite(q)) return 0;
  return clamp(q, -cap, cap);
}

// Where the ring's plane cuts her body turned by q about her feet (q: her length's angle above
// the level, the way she goes). fx: her feet's distance past the plane; fy: their height. The
// body is a box len long and 2 half high, its centre mid above the feet along her up axis.
// Answers {lo, hi} (heights on the plane) or null when the plane misses her.
export function ringCut(fx, fy, q, b) {
  return cutAt(fx, fy, Math.cos(q), Math.sin(q), b.mid, b.half, b.len / 2);
}

const cut = { lo: 0, hi: 0 };
// The cut with the turn given as its cosine and sine (the margin loop has them without trig).
// Fills and returns the shared `cut` object; callers copy what they keep.
function cutAt(fx, fy, co, si, mid, half, hl) {
  const cx = fx - si * mid;
  const cy = fy + co * mid;
  let lo = Infinity;
  let hi = -Infinity;
  // Corners: centre ± hl along (co, si) ± half along (-si, co).
  const ax = co * hl;
  const ay = si * hl;
  const ux = -si * half;
  const uy = co * half;
  // Four edges: two long (s = ±1 along up), two ends (e = ±1 along forward).
  for (let k = 0; k < 4; k++) {
    let x1;
    let y1;
    let x2;
    let y2;
    if (k < 2) {
      const s = k === 0 ? 1 : -1;
      x1 = cx - ax + s * ux;
      y1 = cy - ay + s * uy;
      x2 = cx + ax + s * ux;
      y2 = cy + ay + s * uy;
    } else {
      const e = k === 2 ? 1 : -1;
      x1 = cx + e * ax - ux;
      y1 = cy + e * ay - uy;
      x2 = cx + e * ax + ux;
      y2 = cy + e * ay + uy;
    }
    if ((x1 > 0 && x2 > 0) || (x1 < 0 && x2 < 0)) continue;
    const dx = x2 - x1;
    // An edge lying in the plane is cut along its whole length.
    const ya = dx === 0 ? y1 : y1 + ((0 - x1) / dx) * (y2 - y1);
    const yb = dx === 0 ? y2 : ya;
    if (ya < lo) lo = ya;
    if (yb < lo) lo = yb;
    if (ya > hi) hi = ya;
    if (yb > hi) hi = yb;
  }
  if (lo === Infinity) return null;
  cut.lo = lo;
  cut.hi = hi;
  return cut;
}

// --- the arc -------------------------------------------------------------------------------------

// The least clearance between the body and the rim over a flight. Feet at
// x0 + dir vx t, gy + vy t - G t² / 2. Everything inline: this runs ~10^5 times for one plan.
function marginOf(A, x0, vx, vy, T) {
  const { dir, gy, G, mid, half, len, rings, pitched } = A;
  let m = Infinity;
  if (pitched) {
    const ring = rings[0];
    const reach = Math.hypot(len / 2, Math.abs(mid) + half) + 1;
    const n = 160;
    const open = ring.open;
    const tanMax = Math.tan(PITCH_MAX);
    for (let i = 0; i <= n; i++) {
      const t = (T * i) / n;
      const fx = (x0 + dir * vx * t - ring.x) * dir;
      if (fx > reach || fx < -reach) continue;
      stats.steps++;
      const vyt = vy - G * t;
      // pitchOf's sine and cosine straight from the velocity, capped by the tangent.
      const h = Math.max(1, vx);
      let tn = vyt / h;
      if (tn > tanMax) tn = tanMax;
      else if (tn < -tanMax) tn = -tanMax;
      const co = 1 / Math.sqrt(1 + tn * tn);
      const si = tn * co;
      const fy = gy + vy * t - (G * t * t) / 2;
      const c = cutAt(fx, fy, co, si, mid, half, len / 2);
      if (!c) continue;
      const d = Math.max(Math.abs(c.lo - ring.y), Math.abs(c.hi - ring.y));
      if (open - d < m) m = open - d;
    }
    return m;
  }
  if (rings.length > 1 && (A.first.x - x0) * dir < 0.5 * len) return -Infinity;
  // The 400 even steps, without walking them: for each ring the steps with the feet within half a
  // body of it are one run of indices, and the body's height is a parabola over them, so its
  // largest distance from the ring's centre lies at an end of the run or next to the apex.
  const n = 400;
  const hl = len / 2;
  const dt = T / n;
  const b = dir * vx * dt; // feet x per step
  const ia = vy / G / dt; // the apex, in steps
  const near = (i, rx) => {
    const d = x0 + dir * vx * (dt * i) - rx;
    return !(d > hl || d < -hl);
  };
  for (let k = 0; k < rings.length; k++) {
    const ring = rings[k];
    const a0 = x0 - ring.x;
    let lo;
    let hi;
    if (b > 0) {
      lo = Math.ceil((-hl - a0) / b);
      hi = Math.floor((hl - a0) / b);
    } else if (b < 0) {
      lo = Math.ceil((hl - a0) / b);
      hi = Math.floor((-hl - a0) / b);
    } else {
      lo = 0;
      hi = near(0, ring.x) ? n : -1;
    }
    if (lo < 0) lo = 0;
    if (hi > n) hi = n;
    // Rounding at the run's ends: settle them on the loop's own test.
    while (lo <= hi && !near(lo, ring.x)) lo++;
    while (hi >= lo && !near(hi, ring.x)) hi--;
    if (lo > 0 && near(lo - 1, ring.x)) lo--;
    if (hi < n && near(hi + 1, ring.x)) hi++;
    if (lo > hi) continue;
    stats.steps += hi - lo + 1;
    let worst = 0;
    const at = (i) => {
      const t = dt * i;
      const dy = gy + vy * t - (G * t * t) / 2 + mid - ring.y;
      const v = dy < 0 ? -dy : dy;
      if (v > worst) worst = v;
    };
    at(lo);
    at(hi);
    const f = Math.floor(ia);
    if (f >= lo && f <= hi) at(f);
    if (f + 1 >= lo && f + 1 <= hi) at(f + 1);
    const v = ring.open - (worst + half);
    if (v < m) m = v;
  }
  return m;
}

function makeArc(A, a, vx, thAt) {
  stats.arcs++;
  const { G, dir, hx, len, lead } = A;
  const T = 2 * Math.sqrt((2 * a) / G);
  const vy = (G * T) / 2;
  let th;
  if (thAt !== undefined) th = thAt;
  else {
    const dt = a > A.c ? Math.sqrt((2 * (a - A.c)) / G) : 0;
    th = A.early ? T / 2 - dt : T / 2 + dt;
    if (A.graze && vx * (T - th) < 0.75 * len + lead) th = Math.max(0.35 * T, T - (0.75 * len + lead) / vx);
  }
  let margin = marginOf(A, hx - dir * vx * th, vx, vy, T);
  if (thAt === undefined && A.uneven) {
    // An uneven group: the crossing that comes down clear of the last ring, best margin among them.
    let best = null;
    for (let k = 2; k <= 22; k++) {
      const tk = (T * k) / 24;
      if (vx * (T - tk) - lead < 0.6 * len) continue;
      const m = marginOf(A, hx - dir * vx * tk, vx, vy, T);
      if (!best || m > best.m) best = { tk, m };
    }
    if (best) {
      th = best.tk;
      margin = best.m;
    }
  } else if (thAt === undefined && !A.graze) {
    // A crossing so late she would touch down inside the ring: cross earlier on the same arc.
    const late = T - (0.6 * len + lead) / vx;
    if (th > late) {
      const nat = margin;
      const cand = Math.max(T / 2, late);
      const mc = marginOf(A, hx - dir * vx * cand, vx, vy, T);
      if (mc >= 0.04 * A.H || mc >= nat) {
        th = cand;
        margin = mc;
      } else {
        const want = Math.min(0.04 * A.H, nat);
        let lo = cand;
        let hi = th;
        let mh = nat;
        for (let i = 0; i < 14; i++) {
          const mid = (lo + hi) / 2;
          const mm = marginOf(A, hx - dir * vx * mid, vx, vy, T);
          if (mm >= want) {
            hi = mid;
            mh = mm;
          } else lo = mid;
        }
        th = hi;
        margin = mh;
      }
    }
  }
  return { a, vx, vy, T, th, margin };
}

// c is the crossing height the arc was planned for; a graze that would land inside the ring
// crosses earlier on the same arc, a little higher.
function arcAnswer(A, r) {
  const { G, gy, dir, hx } = A;
  const { vx, vy, th, margin } = r;
  const Tg = r.T;
  const x0 = hx - dir * vx * th;
  const landGy = A.landGy;
  const T = landGy < gy ? (vy + Math.sqrt(vy * vy + 2 * G * (gy - landGy))) / G : Tg;
  const pitched = !!A.pitched;
  const at = (t) => ({ x: x0 + dir * vx * t, y: gy + vy * t - (G * t * t) / 2, vy: vy - G * t });
  return {
    ok: true,
    x0,
    x1: x0 + dir * vx * T,
    dir,
    T,
    th,
    vx,
    vy,
    c: A.c,
    apex: gy + r.a,
    at,
    yAt: (x) => at(((x - x0) * dir) / vx).y,
    margin,
    pitched,
    qAt: (t) => (pitched ? pitchOf(vy - G * t, vx) : 0),
    Tg,
    xg: x0 + dir * vx * Tg,
    landGy,
  };
}

const fail = (why) => ({ ok: false, why });

// The longer bounds tried, as factors on the planned flight speed.
const LONGER = Object.freeze([1.15, 1.25, 1.35, 1.45, 1.55, 1.65, 1.75, 1.85]);

// The arc of a running jump through `hoop` ({x, y, r, tilt, h, rings?}) from the surface gy.
export function planArc(args) {
  const { hoop, dir, gy, H } = args;
  const G = args.G || G_PAGE;
  const breed = args.breed || BREEDS.pitbull;
  const tuck = args.tuck === undefined ? 1 : args.tuck;
  const b0 = body(H, args.fit);
  const half = b0.half * tuck;
  const mid = b0.mid - (b0.half * (1 - tuck)) / 2;
  const len = b0.len;
  const group = Array.isArray(hoop.rings) && hoop.rings.length > 1;
  const list = group ? hoop.rings : [hoop];
  const rings = list.map((r) => ({ x: r.x, y: r.y, open: opening(r) }));
  let open = Infinity;
  for (const r of rings) if (r.open < open) open = r.open;
  if (!(open > 0.8 * half)) return fail(WHY.small);
  let lead = 0;
  let first = rings[0];
  if (group) {
    if (args.pitched) return fail(WHY.steepGroup);
    let lo = Infinity;
    let hi = -Infinity;
    for (const r of rings) {
      if (r.x < lo) lo = r.x;
      if (r.x > hi) hi = r.x;
    }
    const middle = (lo + hi) / 2;
    lead = dir > 0 ? hi - middle : middle - lo;
    for (const r of rings) if ((r.x - first.x) * dir < 0) first = r;
  }
  const hx = hoop.x;
  const cy = hoop.y;
  const graze = !!args.graze && !group;
  const off = graze ? Math.max(-(open - 0.85 * half), -(cy - mid - gy)) : 0;
  const c0 = cy + off - mid - gy;
  if (c0 < -(open - half)) return fail(WHY.low);
  let c = Math.max(0, c0);
  const uneven = group && unevenRings(list);
  if (uneven) for (const r of rings) c = Math.max(c, r.y - mid - gy);
  const minHop = 0.22 * H * breed.hop;
  const maxRise = 1.6 * H;
  if (c > maxRise) return fail(WHY.high);
  const vx0 = Math.max(60, (args.vRun || 0) * breed.bound);
  const A = {
    dir,
    gy,
    G,
    H,
    mid,
    half,
    len,
    hx,
    c,
    lead,
    first,
    rings: group ? rings : [{ x: hx, y: cy, open }],
    uneven,
    graze,
    early: args.early,
    pitched: !!args.pitched,
    landGy: Number.isFinite(args.landGy) ? Math.min(args.landGy, gy) : gy,
  };
  const base = Math.max(c, minHop);
  let a = base * (args.flourish ? 1.25 : 1) * (args.early ? Math.max(1, args.early) : 1);
  if (a > maxRise) return fail(WHY.high);
  let r = makeArc(A, a, vx0);
  if (graze) return arcAnswer(A, r);
  const need = 0.04 * H;
  for (let i = 0; i < 12 && r.margin < need && a > base; i++) {
    a = Math.max(a * 0.93, base);
    r = makeArc(A, a, vx0);
  }
  if (args.flourish && r.margin < 0.02 * H && a !== base) {
    a = base;
    r = makeArc(A, a, vx0);
  }
  const longer = (vx) => {
    let best = makeArc(A, a, vx);
    if (c > 0.1 * H && c < a) {
      const flat = makeArc(A, c, vx);
      if (flat.margin > best.margin) best = flat;
    }
    return best;
  };
  const factors = LONGER;
  if (r.margin < need && !A.pitched) {
    for (const f of factors) {
      const t = longer(vx0 * f);
      if (t.margin > r.margin) r = t;
      if (r.margin >= need) break;
    }
  }
  if (!(r.margin >= 0)) return fail(WHY.rim);
  const pastOf = (q) => q.vx * (q.T - q.th) - lead;
  if (!A.pitched && pastOf(r) < 0.6 * len - 0.5) {
    for (const f of factors) {
      if (pastOf(r) >= 0.6 * len - 0.5) break;
      const t = longer(vx0 * f);
      if (pastOf(t) > pastOf(r) && t.margin >= Math.min(need, r.margin)) r = t;
    }
  }
  if (pastOf(r) < 0.5 * len) return fail(WHY.tight);
  return arcAnswer(A, r);
}

// --- room on a surface ---------------------------------------------------------------------------

// A surface's usable stretch: a window ({win, screen}: null when the window is gone) or the
// floor ({floor: [x0, x1]}).
export function surfaceSpan(S, pad) {
  if (!S) return null;
  if (S.floor) return [S.floor[0], S.floor[1]];
  const w = S.win;
  if (!w) return null;
  const left = S.screen ? S.screen.left : -Infinity;
  const right = S.screen ? S.screen.right : Infinity;
  return [Math.max(w.x0, left) + pad, Math.min(w.x1, right) - pad];
}

const inside = (span, a, b) => Math.min(a, b) >= span[0] - 1e-9 && Math.max(a, b) <= span[1] + 1e-9;

export function fitArc(args, span, runLen) {
  const arc = planArc(args);
  if (!arc.ok) return arc;
  if (!inside(span, arc.x0, arc.x0) || !inside(span, arc.x1, arc.x1)) return fail(WHY.noTakeoff);
  return { ...arc, xr: clamp(arc.x0 - arc.dir * runLen, span[0], span[1]) };
}

function memoKey(a) {
  const h = a.hoop;
  const rings = Array.isArray(h.rings) ? h.rings.map((r) => `${r.x},${r.y},${r.r},${r.tilt || 0}`).join(';') : '';
  const b = a.breed || BREEDS.pitbull;
  const fitKey = Array.isArray(a.fit) ? a.fit.join(',') : a.fit || '';
  return [
    h.x, h.y, h.r, h.tilt || 0, rings, a.dir, a.gy, a.H, a.G || G_PAGE, a.vRun, b.hop, b.bound, !!a.flourish,
    !!a.graze, fitKey, a.landGy, a.early || 0, a.tuck === undefined ? 1 : a.tuck, !!a.pitched,
  ].join('|');
}

function cachedArc(args, memo) {
  if (!memo) return planArc(args);
  const k = memoKey(args);
  const hit = memo.get(k);
  if (hit) return hit;
  if (memo.size >= 5000) memo.clear();
  const arc = planArc(args);
  memo.set(k, arc);
  return arc;
}

// The whole running jump on one surface (or down past a window's end), shortening the run-up
// by quarter body lengths; the first that fits wins.
export function planRun(args, span, o = {}) {
  const bl = o.bl;
  const vRun = o.vRun;
  const vTrot = o.vTrot === undefined ? vRun / 2 : o.vTrot;
  const runBL = o.runBL === undefined ? 3 : o.runBL;
  const take = o.take === undefined ? RUN.takeS : o.take;
  const land = o.land === undefined ? RUN.landS : o.land;
  const vLand = o.vLand === undefined ? vTrot : o.vLand;
  const carry = o.carry === undefined ? RUN.carryS : o.carry;
  const outBL = o.outBL === undefined ? RUN.outTrotBL : o.outBL;
  const minBL = o.minBL === undefined ? RUN.minBL : o.minBL;
  const drop = Number.isFinite(o.dropAt) && Array.isArray(o.landSpan);
  const dirs = o.oneWay ? [args.dir] : [args.dir, -args.dir];
  const arcs = [];
  for (const k of RUN.flightK) {
    for (const dir of dirs) {
      const arc = cachedArc({ ...args, dir, vRun: args.vRun * k }, o.memo);
      if (!arc.ok) {
        if (k === 1 && dir === args.dir) return arc;
        continue;
      }
      const vx = arc.vx;
      const dTake = o.still ? stillTake(vx) : ((vRun + vx) / 2) * take;
      const dLand = ((vx + vLand) / 2) * land + ((vLand + vTrot) / 2) * carry;
      const dOut = outBL * bl + (vTrot * RUN.stopS) / 2;
      arcs.push({ arc, dTake, dLand, dOut, xs: arc.x0 - dir * dTake, xe: arc.x1 + dir * (dLand + dOut) });
    }
  }
  const Ls = [];
  for (let L = Math.max(runBL, minBL); L >= minBL - 1e-9; L -= RUN.stepBL) Ls.push(Math.max(L, minBL));
  const answer = (c, L, extra) => ({
    ...c.arc,
    dTake: c.dTake,
    dLand: c.dLand,
    dOut: c.dOut,
    xs: c.xs,
    xe: c.xe,
    xr: c.xs - c.arc.dir * L * bl,
    runLen: L * bl,
    ...extra,
  });
  if (drop) {
    for (const L of Ls) {
      for (const c of arcs) {
        const d = c.arc.dir;
        const xr = c.xs - d * L * bl;
        if (!inside(span, xr, c.xs)) continue;
        const end = o.dropAt;
        if ((c.arc.xg - end) * d >= -0.5 * bl) {
          if (inside(o.landSpan, c.arc.x1, c.xe)) return answer(c, L, { drop: end });
          const far = d > 0 ? o.landSpan[1] : o.landSpan[0];
          if (inside(o.landSpan, c.arc.x1, c.arc.x1) && (far - c.arc.x1) * d >= 0.5 * bl)
            return answer(c, L, { drop: end, short: true, xe: far });
          continue;
        }
        const xe = c.arc.xg + d * (c.dLand + c.dOut);
        if ((end - c.arc.xg) * d >= 0.5 * bl && (xe - end) * d >= 0.5 * bl && inside(o.landSpan, end, xe))
          return answer(c, L, { T: c.arc.Tg, x1: c.arc.xg, xe, offEnd: end, offGy: c.arc.landGy });
      }
    }
  } else {
    for (const L of Ls)
      for (const c of arcs) if (inside(span, c.xs - c.arc.dir * L * bl, c.xe)) return answer(c, L);
    for (const L of Ls) {
      for (const c of arcs) {
        const d = c.arc.dir;
        if (!inside(span, c.xs - d * L * bl, c.xs)) continue;
        const end = d > 0 ? span[1] : span[0];
        if ((end - c.arc.x1) * d >= 0.5 * bl) return answer(c, L, { short: true, xe: end });
      }
    }
  }
  let best = null;
  for (const c of arcs) {
    const len = (c.xe - c.xs) * c.arc.dir;
    if (!best || len < best.len) best = { len, c };
  }
  const c = best && best.c;
  return {
    ok: false,
    why: WHY.noRoom,
    need: best ? Math.round(minBL * bl + best.len) : undefined,
    span,
    hx: args.hoop.x,
    bl,
    parts: c
      ? { takeoff: c.dTake, flight: Math.abs(c.arc.x1 - c.arc.x0), landing: c.dLand, runout: c.dOut }
      : undefined,
    vRun,
    vx: c ? c.arc.vx : undefined,
  };
}
