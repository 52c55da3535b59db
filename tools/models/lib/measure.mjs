// Measures taken on a written model as the pages play it: each gait's ground speed from
// its planted paws, the paws' footfalls, and the sizes the wall run plans with.
import * as THREE from 'three';

export const PAWS = { FL: 'claw_fL', FR: 'claw_fR', HL: 'claw_bL', HR: 'claw_bR' };
export const STANCE_EPS = 0.002; // model units over a paw's lowest height that still count as down

// Each paw's claw position over one playing of a clip, at n + 1 even times.
export function pawPaths(m, clip, n = 120) {
  const dur = m.clips.get(clip).duration;
  const times = [];
  const paths = Object.fromEntries(Object.keys(PAWS).map((k) => [k, []]));
  for (let i = 0; i <= n; i++) {
    const t = (i / n) * dur;
    times.push(t);
    m.pose(clip, Math.min(t, dur - 1e-6));
    for (const [k, bone] of Object.entries(PAWS)) paths[k].push(m.bonePos(bone));
  }
  return { dur, times, paths };
}

// The ground speed of a gait: the mean backward slide of every paw while it is down, each
// stance measured end to end; also how far a planted paw strays in height and across.
export function gaitMeasure(m, clip, eps = STANCE_EPS) {
  const { dur, times, paths } = pawPaths(m, clip, 240);
  let dist = 0;
  let time = 0;
  let drift = 0;
  const share = {};
  const footfalls = {};
  const ground = {};
  for (const [k, path] of Object.entries(paths)) {
    const low = Math.min(...path.map((p) => p.y));
    ground[k] = low;
    const down = path.map((p) => p.y < low + eps);
    // Runs of planted samples (the clip loops, so a run may wrap round).
    const n = path.length - 1;
    const starts = [];
    for (let i = 0; i < n; i++) if (down[i] && !down[(i - 1 + n) % n]) starts.push(i);
    for (const s of starts) {
      let e = s;
      while (down[(e + 1) % n] && e - s < n) e++;
      const a = path[s];
      const b = path[e % n];
      const span = (e - s) * (dur / n);
      if (e > s) {
        // Unwrap a stance that runs over the loop's end: the clip repeats exactly.
        dist += a.z - b.z;
        time += span;
      }
      drift = Math.max(drift, Math.abs(b.x - a.x));
      share[k] = (share[k] || 0) + (e - s) / n;
      footfalls[k] = footfalls[k] || [Math.round((s / n) * 1000) / 1000, Math.round((((e + 1) % n) / n) * 1000) / 1000];
    }
  }
  return { speed: time > 0 ? dist / time : 0, cycle: dur, footfalls, ground, drift, share, times };
}

// Lowest skinned point and the lowest point of anything but paws, in a pose.
export function lowPoints(m, pawJoints) {
  const pos = m.skinned();
  const { joints, weights } = m.geo;
  let paw = Infinity;
  let other = Infinity;
  for (let i = 0; i < pos.length / 3; i++) {
    const y = pos[i * 3 + 1];
    const lead = joints[i * 4];
    const w = weights[i * 4];
    if (pawJoints.has(lead) && w > 0.5) paw = Math.min(paw, y);
    else other = Math.min(other, y);
  }
  return { paw, other };
}

// The wall run's block: sizes of the rig and its clips, in model units.
export function wallrunBlock(m, family, run, names) {
  const j = (n) => m.rest().bonePos(n);
  const box = new THREE.Box3();
  const pos = m.rest().skinned();
  for (let i = 0; i < pos.length; i += 3) box.expandByPoint(new THREE.Vector3(pos[i], pos[i + 1], pos[i + 2]));
  // Length nose to rump: every vertex not led by a tail bone.
  const tailJoints = new Set(m.joints.map((b, i) => (/tail/.test(b.name) ? i : -1)).filter((i) => i >= 0));
  let zMin = Infinity;
  let zMax = -Infinity;
  for (let i = 0; i < pos.length / 3; i++) {
    if (tailJoints.has(m.geo.joints[i * 4])) continue;
    zMin = Math.min(zMin, pos[i * 3 + 2]);
    zMax = Math.max(zMax, pos[i * 3 + 2]);
  }
  const chain = (names) => {
    let s = 0;
    for (let i = 0; i < names.length - 1; i++) s += j(names[i]).distanceTo(j(names[i + 1]));
    return s;
  };
  const hindChain = family === 'dog' ? ['thigh_bL', 'leg_bL', 'shin_bL', 'foot_bL', 'claw_bL'] : ['hip_bL', 'leg_bL', 'foot_bL', 'claw_bL'];
  const legFront = chain(['hip_fL', 'leg_fL', 'foot_fL', 'claw_fL']);
  const legHind = chain(hindChain);
  m.pose('Idle_1', 0);
  const shoulder = m.bonePos('hip_fL').y;
  const hip = m.bonePos(hindChain[0]).y;
  const pelvis = m.bonePos('Spine_base');
  const chest = m.bonePos('spine_05');
  const uprightPitch = Math.PI / 2 - Math.atan2(chest.y - pelvis.y, chest.z - pelvis.z);
  // The catch clip's hang: how far above the hind paws the front paws hold.
  m.pose(names.catch, names.catchAt ?? 0.05);
  const frontY = (m.bonePos('claw_fL').y + m.bonePos('claw_fR').y) / 2;
  const hindY = (m.bonePos('claw_bL').y + m.bonePos('claw_bR').y) / 2;
  const catchReach = frontY - hindY;
  const pushReach = frontY - m.bonePos('Spine_base').y;
  // Standing height at rest on a top: the highest point sitting or standing.
  let restTall = box.max.y;
  for (const [clip, t] of [['Sit_loop_1', 0], ['Idle_1', 0]]) {
    const p = m.pose(clip, t).skinned();
    for (let i = 1; i < p.length; i += 3) restTall = Math.max(restTall, p[i]);
  }
  const body = zMax - zMin;
  const tallest = body + legHind * 0.35;
  return {
    family,
    height: box.max.y - box.min.y,
    body,
    shoulder,
    hip,
    legFront,
    legHind,
    catchReach,
    pushReach,
    tallest,
    restTall,
    runUp: Math.max(3 * run.stride, 2.5 * body),
    uprightPitch,
    run,
  };
}
