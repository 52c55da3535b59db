// The bird's moves, as poses sampled over time. A pose is a handful of plain numbers (body
// pitch, neck and head turns, tail, each wing's opening and beat, leg tuck); `posed` turns one
// into the bones' rotations and the pelvis offset. Every perch move starts and ends on the
// standing pose with the toes on the ground; the flights keep the body where the page puts it.
import * as THREE from 'three';
import { smooth, lerp } from '../util.mjs';

export const FPS = 30;
export const TAKEOFF_FLYING = 0.63; // the take-off is in full flight by here
export const LANDING_TOUCH = 0.7; // the landing's feet meet the perch here
export const MOVES = [
  'Idle_01_Short', 'Idle_02_Short', 'Idle_03_Long', 'Idle_04_Long',
  'Stand_01_Short', 'Stand_02_Short', 'Stand_03_Long', 'Stand_04_Long',
  'Eating_01', 'Eating_02', 'Singing', 'Drinking', 'Cleaning_L', 'Cleaning_R',
];
export const FLIGHT = ['Trans_TakeOff', 'Trans_Landing', 'Flying', 'Glide'];

const X = new THREE.Vector3(1, 0, 0);
const Y = new THREE.Vector3(0, 1, 0);
const Z = new THREE.Vector3(0, 0, 1);
const rot = (axis, a) => new THREE.Quaternion().setFromAxisAngle(axis, a);
const chain = (...qs) => qs.reduce((acc, q) => acc.multiply(q), new THREE.Quaternion());
// The right side's rotation is the left one's seen in a mirror across the body's middle.
const mirror = (q) => new THREE.Quaternion(q.x, -q.y, -q.z, q.w);

// The left wing folded against the flank: span turned back and down along the body, its
// leading edge on top, the trailing edge a little out from the body below; the tip bends in
// over the rump.
const FOLD = chain(rot(X, -0.45), rot(Y, Math.PI / 2), rot(X, -1.87));
const FOLD_TIP = rot(Z, 0.15);

const NEUTRAL = {
  dy: 0,
  dz: 0,
  body: 0, // pitch, + tips the head down
  roll: 0,
  neck: 0,
  neckYaw: 0,
  head: 0,
  headYaw: 0,
  headRoll: 0,
  tail: 0.05, // + down
  tailYaw: 0,
  open: [0, 0], // wing opening, left and right, 0 folded to 1 spread
  beat: [0, 0], // wing beat angle (up +) of the spread wings
  tip: [0, 0], // the tips' own beat
  lift: [0, 0], // a folded wing held off the body
  tuck: 0, // legs: 0 standing under the body, 1 drawn back for flight
  reach: 0, // legs swung forward for a landing
};

export const pose = (p = {}) => ({ ...NEUTRAL, ...p });

// Bone rotations and the pelvis offset for a pose.
export function posed(p) {
  const q = {};
  q.RigPelvis = chain(rot(X, p.body), rot(Z, p.roll));
  q.RigNeck = chain(rot(Y, p.neckYaw), rot(X, p.neck));
  q.RigHead = chain(rot(Y, p.headYaw), rot(X, p.head), rot(Z, p.headRoll));
  q.RigTail = chain(rot(Y, p.tailYaw), rot(X, p.tail));
  for (const [i, side] of [[0, 'L'], [1, 'R']]) {
    const open = chain(rot(X, -0.35), rot(Z, p.beat[i]));
    const folded = chain(FOLD, rot(Z, p.lift[i]));
    let wing = folded.clone().slerp(open, smooth(p.open[i]));
    let tip = FOLD_TIP.clone().slerp(rot(Z, p.tip[i]), smooth(p.open[i]));
    if (i === 1) {
      wing = mirror(wing);
      tip = mirror(tip);
    }
    q[`Rig${side}Wing`] = wing;
    q[`Rig${side}WingTip`] = tip;
    // Standing legs stay upright whatever the body does; flying legs trail behind it.
    const stand = rot(X, -p.body - p.reach);
    q[`Rig${side}Leg`] = stand.clone().slerp(rot(X, 1.15), p.tuck);
    q[`Rig${side}Foot`] = rot(X, 0.9 * p.tuck);
  }
  return { rot: q, offset: [0, p.dy, p.dz] };
}

// Blends between keyed poses: keys [[t, pose]], eased between neighbours.
function keyed(keys) {
  return (t) => {
    if (t <= keys[0][0]) return keys[0][1];
    for (let i = 1; i < keys.length; i++) {
      const [t1, p1] = keys[i];
      if (t <= t1) {
        const [t0, p0] = keys[i - 1];
        return mix(p0, p1, smooth((t - t0) / (t1 - t0)));
      }
    }
    return keys[keys.length - 1][1];
  };
}

function mix(a, b, k) {
  const out = {};
  for (const key of Object.keys(NEUTRAL)) {
    out[key] = Array.isArray(a[key]) ? a[key].map((v, i) => lerp(v, b[key][i], k)) : lerp(a[key], b[key], k);
  }
  return out;
}

const P = pose;
const both = (v) => [v, v];
const sw = (p) => ({ ...p, neckYaw: -p.neckYaw, headYaw: -p.headYaw, headRoll: -p.headRoll, roll: -p.roll, tailYaw: -p.tailYaw, open: [p.open[1], p.open[0]], lift: [p.lift[1], p.lift[0]], beat: [p.beat[1], p.beat[0]], tip: [p.tip[1], p.tip[0]] });
const N = P();

// A wing beat at time t with period T: the downstroke is quicker than the upstroke.
function flap(t, T, amp = 1) {
  const ph = ((t / T) % 1 + 1) % 1;
  const a = Math.cos(2 * Math.PI * (ph < 0.45 ? ph / 0.9 : 0.5 + (ph - 0.45) / 1.1));
  return { beat: 0.2 + 0.95 * amp * a, tip: 0.45 * amp * Math.cos(2 * Math.PI * ph - 0.9) };
}

const FLY = { body: 0.45, neck: -0.3, head: -0.1, tail: -0.15, tuck: 1 };

function flying(t) {
  const f = flap(t, 0.3);
  return P({ ...FLY, open: both(1), beat: both(f.beat), tip: both(f.tip) });
}

function glide(t) {
  const s = Math.sin((2 * Math.PI * t) / 1.2);
  return P({ ...FLY, body: 0.4, roll: 0.05 * s, open: both(1), beat: [0.1 + 0.04 * s, 0.1 - 0.04 * s], tip: both(0.06) });
}

function takeOff(t) {
  // Crouch and lean, spring with the first downstroke, then the flying beat.
  const lean = smooth(t / 0.2);
  const up = smooth((t - 0.2) / 0.35);
  const spread = smooth((t - 0.08) / 0.3);
  const f = flap(t - 0.25, 0.3, spread);
  return P({
    body: lerp(0.25 * lean, FLY.body, up),
    neck: FLY.neck * up,
    head: FLY.head * up,
    tail: lerp(0.05, FLY.tail, up),
    dy: 0.05 * Math.sin(Math.PI * Math.min(1, Math.max(0, (t - 0.2) / 0.43))),
    open: both(spread),
    beat: both(lerp(0.6, f.beat, up)),
    tip: both(f.tip * up),
    tuck: smooth((t - 0.3) / 0.3),
  });
}

function landing(t) {
  // Two slow braking beats with the body rising upright and the feet reaching forward, down
  // on the perch at LANDING_TOUCH, then the wings fold.
  const k = smooth(t / LANDING_TOUCH);
  const f = flap(t, 0.34, 1 - 0.3 * k);
  const fold = smooth((t - LANDING_TOUCH) / 0.28);
  const reach = t < LANDING_TOUCH ? 0.45 * Math.sin(Math.PI * Math.min(1, t / LANDING_TOUCH)) * (1 - k * 0.2) : 0;
  return P({
    body: t < LANDING_TOUCH ? lerp(FLY.body, -0.2, k) : lerp(-0.2, 0, fold),
    neck: lerp(FLY.neck, 0, k),
    head: lerp(FLY.head, 0, k),
    tail: lerp(FLY.tail, -0.25, k) + 0.3 * fold,
    open: both(1 - fold),
    beat: both(t < LANDING_TOUCH ? f.beat : lerp(0.5, 0.2, fold)),
    tip: both(t < LANDING_TOUCH ? f.tip : 0),
    tuck: 1 - smooth(t / 0.45),
    reach,
  });
}

const pecks = (times, dur) =>
  keyed([
    [0, N],
    ...times.flatMap((at) => [
      [at - 0.18, P({ body: 0.35, neck: 0.5, head: 0.1, tail: -0.1 })],
      [at, P({ body: 0.5, neck: 0.75, head: 0.35, tail: -0.15 })],
      [at + 0.16, P({ body: 0.35, neck: 0.45, head: 0.05, tail: -0.1 })],
    ]),
    [dur, N],
  ]);

function singing(t) {
  const up = smooth(t / 0.4) * (1 - smooth((t - 2.5) / 0.5));
  const trill = 0.06 * Math.sin(2 * Math.PI * 7 * t) * up;
  return P({ body: -0.12 * up, neck: -0.25 * up, head: -0.4 * up + trill, headRoll: 0.05 * Math.sin(3 * t) * up, tail: 0.05 + 0.2 * up });
}

function breathing(t, dur) {
  const s = Math.sin((2 * Math.PI * t) / dur);
  return P({ body: 0.03 * s, tail: 0.05 + 0.04 * s, headYaw: 0.25 * Math.sin((Math.PI * t) / dur) ** 2 });
}

function shake(t) {
  const on = smooth((t - 0.6) / 0.2) * (1 - smooth((t - 2.6) / 0.3));
  const s = Math.sin(2 * Math.PI * 9 * t) * on;
  return P({ roll: 0.12 * s, headRoll: -0.2 * s, tailYaw: 0.25 * s, lift: both(0.25 * on), body: 0.05 * on });
}

const clean = keyed([
  [0, N],
  [0.5, P({ neckYaw: 0.6, headYaw: 0.9, head: 0.4, headRoll: 0.3, lift: [0.35, 0], roll: 0.08 })],
  [0.9, P({ neckYaw: 0.7, headYaw: 1.0, head: 0.55, headRoll: 0.2, lift: [0.4, 0], roll: 0.08 })],
  [1.3, P({ neckYaw: 0.6, headYaw: 0.85, head: 0.35, headRoll: 0.35, lift: [0.3, 0], roll: 0.08 })],
  [1.7, P({ neckYaw: 0.7, headYaw: 1.05, head: 0.6, headRoll: 0.2, lift: [0.45, 0], roll: 0.08 })],
  [2.2, P({ neckYaw: 0.65, headYaw: 0.9, head: 0.4, headRoll: 0.3, lift: [0.3, 0], roll: 0.08 })],
  [3.0, N],
]);

const stretch = keyed([
  [0, N],
  [0.6, P({ open: [0.55, 0], beat: [0.1, 0], roll: -0.08, tail: -0.1, tailYaw: 0.3 })],
  [1.4, P({ open: [0.6, 0], beat: [0.15, 0], roll: -0.1, tail: -0.1, tailYaw: 0.35 })],
  [1.9, N],
  [2.5, P({ open: [0, 0.55], beat: [0, 0.1], roll: 0.08, tail: -0.1, tailYaw: -0.3 })],
  [3.0, P({ open: [0, 0.6], beat: [0, 0.15], roll: 0.1, tail: -0.1, tailYaw: -0.35 })],
  [3.4, N],
]);

// name -> [duration, sample(t)]
export const CLIPS = {
  Trans_TakeOff: [0.9, takeOff],
  Trans_Landing: [1.0, landing],
  Flying: [0.3, flying],
  Glide: [1.2, glide],
  Idle_01_Short: [2.0, (t) => breathing(t, 2.0)],
  Idle_02_Short: [2.0, keyed([[0, N], [0.5, P({ headYaw: 0.7, neckYaw: 0.2 })], [1.3, P({ headYaw: 0.65, neckYaw: 0.2, headRoll: 0.15 })], [2.0, N]])],
  Idle_03_Long: [4.0, keyed([[0, N], [0.6, P({ headYaw: 0.8, neckYaw: 0.2 })], [1.4, P({ headYaw: 0.8, headRoll: 0.3 })], [2.2, P({ headYaw: -0.8, neckYaw: -0.2 })], [3.0, P({ headYaw: -0.7, tail: -0.15 })], [3.3, P({ headYaw: -0.6, tail: 0.2 })], [4.0, N]])],
  Idle_04_Long: [4.0, keyed([[0, N], [0.7, P({ head: -0.45, neck: -0.15 })], [1.6, P({ head: -0.4, headYaw: 0.4, headRoll: -0.2 })], [2.5, P({ head: -0.3, headYaw: -0.4, headRoll: 0.2 })], [3.3, P({ head: -0.1 })], [4.0, N]])],
  Stand_01_Short: [1.6, keyed([[0, N], [0.25, P({ lift: both(0.45), tail: -0.15 })], [0.45, N], [0.7, P({ lift: both(0.45), tail: -0.15 })], [0.95, N], [1.6, N]])],
  Stand_02_Short: [1.8, keyed([[0, N], [0.3, P({ tail: -0.35, body: 0.06 })], [0.55, P({ tail: 0.35, body: -0.03 })], [0.85, P({ tail: -0.3, body: 0.05 })], [1.15, P({ tail: 0.3 })], [1.8, N]])],
  Stand_03_Long: [3.6, shake],
  Stand_04_Long: [3.4, stretch],
  Eating_01: [2.4, pecks([0.5, 1.1, 1.7], 2.4)],
  Eating_02: [3.0, keyed([[0, N], [0.35, P({ body: 0.5, neck: 0.75, head: 0.35 })], [0.55, P({ body: 0.3, neck: 0.3 })], [1.3, P({ headYaw: 0.6, neck: -0.1 })], [1.7, P({ body: 0.5, neck: 0.75, head: 0.35 })], [1.9, P({ body: 0.35, neck: 0.45 })], [2.15, P({ body: 0.5, neck: 0.75, head: 0.35 })], [3.0, N]])],
  Singing: [3.0, singing],
  Drinking: [3.0, keyed([[0, N], [0.45, P({ body: 0.5, neck: 0.8, head: 0.45 })], [0.75, P({ body: 0.5, neck: 0.85, head: 0.5 })], [1.2, P({ body: -0.05, neck: -0.3, head: -0.6 })], [1.6, P({ body: 0.5, neck: 0.8, head: 0.45 })], [1.9, P({ body: 0.5, neck: 0.85, head: 0.5 })], [2.4, P({ body: -0.05, neck: -0.3, head: -0.6 })], [3.0, N]])],
  Cleaning_L: [3.0, clean],
  Cleaning_R: [3.0, (t) => sw(clean(t))],
};

export const CLIP_NAMES = [...FLIGHT, ...MOVES];
