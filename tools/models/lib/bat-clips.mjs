// The bat's moves, as bone turns sampled 30 times a second. Poses are given for the left side
// as Euler angles (x, y, z) in the model frame; the right side mirrors them. All moves but
// "blink" leave the lids alone, and "blink" moves nothing else, so a blink can run over any
// other move.
import * as THREE from 'three';
import { LID_CLOSED, makeRig } from './bat-body.mjs';
import { clamp, smooth } from './util.mjs';

export const FPS = 30;
export const FLY_T = 0.4; // one wing beat
export const DOWNSTROKE = 0.28; // the middle of the downstroke, as a part of the beat
export const SH_STEP = 0.0345; // one shuffle step, model units
export const SH_T0 = 21 / 30;
export const SH_T1 = 33 / 30;
// The left leg from hip to ankle, seen from above (x, z).
const LEG = (() => {
  const rig = makeRig();
  const at = (n) => rig.bones[rig.index.get(n)].pos;
  return [at('foot_L')[0] - at('thigh_L')[0], at('foot_L')[2] - at('thigh_L')[2]];
})();

// Bones a pose may turn, left side names; each gets a track in every move but "blink".
const POSED = ['body', 'head', 'tail', 'upperarm_L', 'forearm_L', 'hand_L', 'finger2_L', 'finger2b_L', 'finger3_L', 'finger3b_L', 'finger4_L', 'finger4b_L', 'thigh_L', 'foot_L', 'ear_L'];

const add = (a, b) => {
  const out = { ...a };
  for (const [k, v] of Object.entries(b)) out[k] = (out[k] || [0, 0, 0]).map((x, i) => x + v[i]);
  return out;
};
const blend = (a, b, t) => {
  const out = {};
  for (const k of new Set([...Object.keys(a), ...Object.keys(b)])) {
    const p = a[k] || [0, 0, 0];
    const q = b[k] || [0, 0, 0];
    out[k] = p.map((x, i) => x + (q[i] - x) * t);
  }
  return out;
};

// Wings folded along the flanks, head bent toward the belly, legs straight back: the pose a
// hanging bat holds (the page turns the whole body head-down).
const FOLD = {
  upperarm_L: [0.1, 0.8, -0.45],
  forearm_L: [0, -1.78, -0.1],
  hand_L: [0, 0, 0.1],
  finger2_L: [0, 2.55, 0],
  finger3_L: [0, 1.85, 0],
  finger4_L: [0, 1.3, 0],
  finger2b_L: [0, 0.2, 0],
  finger3b_L: [0, 0.15, 0],
  finger4b_L: [0, 0.1, 0],
  head: [0.6, 0, 0],
  foot_L: [-0.5, 0, 0],
  ear_L: [0, 0, -0.15],
};
// Wings drawn round the belly like a cloak.
const WRAP = add(FOLD, {
  upperarm_L: [0.2, -0.15, -0.75],
  forearm_L: [0, 0.25, -0.45],
  finger2_L: [0, -0.35, -0.2],
  finger3_L: [0, -0.3, -0.25],
  finger4_L: [0, -0.2, -0.25],
  head: [0.2, 0, 0],
});

// One moment of the wing beat, p in [0, 1): wings highest at 0.03, sweeping down fastest at
// `DOWNSTROKE`, half folded on the way up.
export function flyPose(p) {
  const e = Math.cos(2 * Math.PI * (p - DOWNSTROKE + 0.25));
  const f = 0.5 * Math.max(0, Math.sin(2 * Math.PI * (p - DOWNSTROKE - 0.25)));
  const lag = Math.cos(2 * Math.PI * (p - DOWNSTROKE + 0.17));
  return {
    upperarm_L: [0, 0.25 * f, 0.12 + 0.7 * e],
    forearm_L: [0, -0.7 * f, 0.08 * e],
    hand_L: [0, 0, 0.3 * lag],
    finger2_L: [0, 0.55 * f, 0],
    finger3_L: [0, 0.7 * f, 0.05 * lag],
    finger4_L: [0, 0.6 * f, 0.08 * lag],
    finger3b_L: [0, 0, 0.12 * lag],
    thigh_L: [0.1, 0, 0],
    head: [-0.1 + 0.04 * e, 0, 0],
    tail: [0.05 * e, 0, 0],
    ear_L: [0, 0, 0.08 * e],
  };
}

// Foot offsets of one shuffle (toward the left wing), in model units along x, and the lift.
function shuffleFeet(t) {
  const slide = smooth((t - SH_T0) / (SH_T1 - SH_T0));
  const reach = smooth((t - 0.1) / 0.5);
  const back = smooth((t - SH_T1) / 0.2);
  const lead = SH_STEP * (reach - slide);
  const trail = -SH_STEP * (slide - back);
  const lift = (a, b) => (t > a && t < b ? Math.sin((Math.PI * (t - a)) / (b - a)) : 0);
  return { lead, trail, leadLift: lift(0.1, 0.6), trailLift: lift(SH_T1, SH_T1 + 0.2) };
}

// The thigh turn (about y) that puts the foot dx further along x: x cos a + z sin a = x + dx.
function footTurn(dx, lift) {
  const [x, z] = LEG;
  const r = Math.hypot(x, z);
  const phi = Math.atan2(z, x);
  const a = phi + Math.acos(clamp((x + dx) / r, -1, 1));
  const b = phi - Math.acos(clamp((x + dx) / r, -1, 1));
  const wrap = (t) => Math.atan2(Math.sin(t), Math.cos(t));
  return [0.25 * lift, Math.abs(wrap(a)) < Math.abs(wrap(b)) ? wrap(a) : wrap(b), 0];
}

function shufflePose(t, mirrored) {
  const f = shuffleFeet(t);
  // The stepping foot is the left one, or the right one mirrored: both move toward +x when
  // seen from the left pose's side; the right side's turns are mirrored when written.
  const L = footTurn(f.lead, f.leadLift);
  const R = footTurn(-f.trail, f.trailLift);
  const sway = 0.06 * Math.sin((Math.PI * t) / 1.3);
  const pose = add(FOLD, { body: [0, 0, sway], head: [0, 0.05 * Math.sin(Math.PI * t), 0] });
  return mirrored ? { ...pose, thigh_R_mirror: L, thigh_L: R } : { ...pose, thigh_L: L, thigh_R_mirror: R };
}

const once = (dur, fn) => ({ dur, fn });
// A move that leaves the resting pose and comes back to it: weight up over `inT`, down over
// `outT` at the end.
const ramp = (t, dur, inT, outT) => Math.min(smooth(t / inT), smooth((dur - t) / outT));

export const CLIPS = {
  fly: once(FLY_T, (t) => flyPose(t / FLY_T)),
  hang: once(2, (t) => add(FOLD, { head: [0.05 * Math.sin(Math.PI * t), 0.04 * Math.sin(Math.PI * t), 0], ear_L: [0, 0, 0.06 * Math.sin(Math.PI * t * 2)] })),
  wrap: once(2, (t) => add(WRAP, { head: [0.03 * Math.sin(Math.PI * t), 0, 0], upperarm_L: [0, 0, 0.03 * Math.sin(Math.PI * t)] })),
  groom: once(2.4, (t) => {
    const w = ramp(t, 2.4, 0.45, 0.45);
    const lick = 0.18 * Math.sin(Math.PI * 2 * 2.5 * t);
    return add(FOLD, { head: [(0.3 + lick) * w, 0.9 * w, 0.2 * w], upperarm_L: [0, -0.25 * w, 0.2 * w], forearm_L: [0, 0.2 * w, 0] });
  }),
  stretch: once(2.4, (t) => {
    const w = ramp(t, 2.4, 0.8, 0.7);
    const open = blend(FOLD, { upperarm_L: [0, 0.15, -0.55], forearm_L: [0, -0.5, 0], finger2_L: [0, 0.4, 0], finger3_L: [0, 0.35, 0], finger4_L: [0, 0.3, 0] }, w);
    return { ...FOLD, ...open, head: [0.6, -0.25 * w, 0], ear_L: FOLD.ear_L, foot_L: FOLD.foot_L };
  }),
  shuffle: once(1.3, (t) => shufflePose(t, false)),
  shuffle_r: once(1.3, (t) => shufflePose(t, true)),
  takeoff: once(0.8, (t) => {
    if (t < 0.45) return blend(FOLD, flyPose(0.03), smooth(t / 0.45));
    return flyPose(0.03 + ((t - 0.45) / FLY_T) * 1);
  }),
  land: once(0.95, (t) => {
    if (t < 0.3) return flyPose((t / 0.3) * 0.5 + 0.03);
    return blend(flyPose(0.53), FOLD, smooth((t - 0.3) / 0.55));
  }),
};
export const CLIP_NAMES = [...Object.keys(CLIPS), 'blink'];
export const BLINK_T = 0.24;

const euler = new THREE.Euler();
const quat = new THREE.Quaternion();
function q(e) {
  euler.set(e[0], e[1], e[2], 'XYZ');
  quat.setFromEuler(euler);
  return [quat.x, quat.y, quat.z, quat.w];
}

// Every move as {name, times, tracks: Map(bone name -> Float32Array of quaternions)}.
export function buildClips() {
  const out = [];
  for (const [name, { dur, fn }] of Object.entries(CLIPS)) {
    const n = Math.round(dur * FPS);
    const times = Float32Array.from({ length: n + 1 }, (_, i) => (i / n) * dur);
    const tracks = new Map();
    const bones = [...POSED, ...POSED.filter((b) => b.endsWith('_L')).map((b) => b.replace(/_L$/, '_R'))];
    for (const b of bones) tracks.set(b, new Float32Array((n + 1) * 4));
    times.forEach((t, i) => {
      const pose = fn(t);
      for (const b of bones) {
        let e;
        if (b.endsWith('_R')) {
          const left = b.replace(/_R$/, '_L');
          const own = pose[`${left.replace(/_L$/, '_R')}_mirror`] || pose[left] || [0, 0, 0];
          // Mirror across x = 0: turns about y and z change sign.
          e = [own[0], -own[1], -own[2]];
        } else e = pose[b] || [0, 0, 0];
        tracks.get(b).set(q(e), i * 4);
      }
    });
    out.push({ name, times, tracks });
  }
  const times = Float32Array.from([0, 0.08, 0.16, BLINK_T]);
  const lid = new Float32Array(16);
  [0, LID_CLOSED, LID_CLOSED * 0.9, 0].forEach((a, i) => lid.set(q([a, 0, 0]), i * 4));
  out.push({ name: 'blink', times, tracks: new Map([['lid_L', lid], ['lid_R', Float32Array.from(lid)]]) });
  return out;
}
