// The flight measures the climb engine plans leaps and jumps with, taken on the written model as
// the page plays it: per air clip, the highest body bone over the feet point per 0.02 s of flight;
// and the flight outlines, per 10-point band up from the feet point, the furthest any body bone
// reaches behind and ahead of it, rising and falling. Points at a standing height of `PX`; the
// page scales them to its own height.
import * as THREE from 'three';

export const PX = 100; // the standing height the figures are in
export const BIN = 0.02; // s: a profile's bin
export const BAND = 10; // points: an outline's band
// The air clips a profile is kept for, and the clip each is measured on: the jump down flies the
// low air clip, the model having no clip of its own for it.
export const PROFILE_CLIPS = [
  ['JumpAir_horiz', 'JumpAir_horiz'],
  ['JumpAir_up_F', 'JumpAir_up_F'],
  ['JumpAir_up', 'JumpAir_up'],
  ['JumpAir_low_F', 'JumpAir_low_F'],
  ['JumpDown', 'JumpAir_low_F'],
];
// What is flown while rising and while falling: [clip, from, to] as shares of the clip.
const LEAP_RISE = [
  ['JumpStart_F_IP', 1, 1],
  ['JumpStart_place_IP', 1, 1],
  ['JumpAir_up_F', 0, 1],
  ['JumpAir_up', 0, 1],
  ['JumpAir_horiz', 0, 0.6],
  ['JumpAir_low_F', 0, 0.5],
];
const LEAP_FALL = [
  ['JumpAir_horiz', 0.4, 1],
  ['JumpAir_low_F', 0, 1],
  ['JumpAir_up', 0.5, 1],
  ['JumpLand_Place', 0, 0],
];
const JUMP_RISE = [
  ['JumpStart_F_IP', 0.5, 1],
  ['JumpAir_low_F', 0, 0.5],
];
const JUMP_FALL = [
  ['JumpAir_low_F', 0.3, 1],
  ['JumpLand_F_IP', 0, 0],
];

const isBody = (name) => !/tail/i.test(name) && !/^(root|Helper)/.test(name);
const r1 = (v) => Math.round(v * 10) / 10;

export function climbMeasures(m) {
  // The page stands the rest box's bottom on the feet point, its middle over it, and scales its
  // height to the pet's.
  const pos = m.rest().skinned();
  const box = new THREE.Box3();
  for (let i = 0; i < pos.length; i += 3) box.expandByPoint(new THREE.Vector3(pos[i], pos[i + 1], pos[i + 2]));
  const k = PX / (box.max.y - box.min.y);
  const z0 = (box.min.z + box.max.z) / 2;
  const bones = m.joints.filter((b) => isBody(b.name));
  const points = () => bones.map((b) => {
    const p = new THREE.Vector3().setFromMatrixPosition(b.matrixWorld);
    return [(p.z - z0) * k, (p.y - box.min.y) * k];
  });
  const at = (clip, t) => {
    const c = m.clips.get(clip);
    m.pose(clip, Math.min(Math.max(0, t), c.duration - 1e-6));
    return points();
  };

  const hf = {};
  for (const [key, clip] of PROFILE_CLIPS) {
    const c = m.clips.get(clip);
    if (!c) continue;
    const n = Math.max(1, Math.ceil(c.duration / BIN));
    const raw = [];
    for (let i = 0; i < n; i++) {
      let top = -Infinity;
      // The most over the bin: its two ends and its middle.
      for (const s of [0, 0.5, 1]) for (const [, y] of at(clip, (i + s) * BIN)) top = Math.max(top, y);
      raw.push(top);
    }
    hf[key] = raw.map((v, i) => r1(Math.max(v, raw[i - 1] ?? -Infinity, raw[i + 1] ?? -Infinity)));
  }

  const outline = (parts) => {
    const rows = new Map();
    for (const [clip, a, b] of parts) {
      const c = m.clips.get(clip);
      if (!c) continue;
      const n = a === b ? 0 : 24;
      for (let i = 0; i <= n; i++) {
        const t = (a + ((b - a) * i) / Math.max(1, n)) * c.duration;
        for (const [x, y] of at(clip, t)) {
          const band = Math.floor(y / BAND) * BAND;
          const r = rows.get(band) || [Infinity, -Infinity];
          r[0] = Math.min(r[0], x);
          r[1] = Math.max(r[1], x);
          rows.set(band, r);
        }
      }
    }
    return [...rows.entries()].sort((p, q) => p[0] - q[0]).map(([band, [lo, hi]]) => [band, r1(lo), r1(hi)]);
  };
  return {
    px: PX,
    bin: BIN,
    band: BAND,
    hf,
    leapReach: { rise: outline(LEAP_RISE), fall: outline(LEAP_FALL) },
    jumpReach: { rise: outline(JUMP_RISE), fall: outline(JUMP_FALL) },
    measured: 'body bones (no tail, no rig handles) over the feet point on this file, side on, at a standing height of 100 points',
  };
}
