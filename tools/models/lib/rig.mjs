// The skeleton of a quadruped in its standing bind pose: bone names the pet pages use,
// +Z forward, +Y up, the animal's left at +X. Every bone rests unrotated, so a bone's
// local rotation in a clip is its turn away from standing.
import * as THREE from 'three';
import { DEG } from './util.mjs';

const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);
// A segment direction from an angle off straight down, + toward the nose.
const down = (a) => V(0, -Math.cos(a), Math.sin(a));

export const LEGS = ['fL', 'fR', 'bL', 'bR'];

function legChainNames(leg, family) {
  if (leg[0] === 'b' && family === 'dog') return ['hip', 'thigh', 'leg', 'shin', 'foot', 'claw'].map((n) => `${n}_${leg}`);
  return ['hip', 'leg', 'foot', 'claw'].map((n) => `${n}_${leg}`);
}

export function buildRig(breed) {
  const b = breed;
  const family = b.family;
  const bones = [];
  const index = new Map();
  const add = (name, parent, pos) => {
    index.set(name, bones.length);
    bones.push({ name, parent: parent == null ? -1 : index.get(parent), pos: pos.clone() });
  };
  const clawY = b.pawR * 0.6;

  // Legs first as free chains, to know how high the hips and shoulders stand.
  const chain = (lens, angs) => {
    const pts = [V()];
    for (let i = 0; i < lens.length; i++) pts.push(pts[i].clone().addScaledVector(down(angs[i] * DEG), lens[i]));
    return pts;
  };
  const hindPts = chain(b.legB, b.angB);
  const frontPts = chain(b.legF, b.angF);
  const hindRootY = clawY - hindPts[hindPts.length - 1].y;
  const frontRootY = clawY - frontPts[frontPts.length - 1].y;
  const zHip = -b.bodyLen / 2;
  const zSh = b.bodyLen / 2;
  const hipJointY = hindRootY + (family === 'dog' ? hindPts[1].y : 0);

  const pelvis = V(0, hipJointY + b.rump[1] * 0.42, zHip + 0.05 * b.bodyLen);
  const chest = V(0, frontRootY + b.chest[1] * 0.32, zSh - 0.1 * b.bodyLen);
  const arch = (family === 'cat' ? 0.035 : 0.012) * b.bodyLen;
  const spineAt = (s) => pelvis.clone().lerp(chest, s).add(V(0, arch * Math.sin(Math.PI * s), 0));

  add('Spine_base', null, pelvis);
  add('spine_03', 'Spine_base', spineAt(1 / 3));
  add('spine_04', 'spine_03', spineAt(2 / 3));
  add('spine_05', 'spine_04', chest);

  const neckRoot = V(0, frontRootY + b.chest[1] * 0.45, zSh + b.chest[0] * 0.25);
  const up = b.neck.up * DEG;
  const headPos = neckRoot.clone().add(V(0, Math.sin(up), Math.cos(up)).multiplyScalar(b.neck.len));
  add('neck', 'spine_05', neckRoot);
  // Long necks carry a few more joints up to the head (they rest with the neck's turn).
  let headParent = 'neck';
  for (let i = 1; i <= (b.neck.extra || 0); i++) {
    add(`neck_${i}`, headParent, neckRoot.clone().lerp(headPos, i / (b.neck.extra + 1)));
    headParent = `neck_${i}`;
  }
  add('head', headParent, headPos);

  // Head profile along +z from the head bone: [x, half width, top, bottom, centre y].
  const h = b.head;
  const S = h.skull;
  const M = h.muzzle;
  const stopTop = h.h * (1 - 0.35 * h.stop) + h.mh * 0.35 * h.stop;
  const headProfile = [
    [-0.34 * S, h.w * 0.3, h.h * 0.3, h.h * 0.3, 0.05 * h.h],
    [-0.22 * S, h.w * 0.78, h.h * 0.8, h.h * 0.72, 0.08 * h.h],
    [0.08 * S, h.w, h.h, h.h * 0.9, 0.1 * h.h],
    [0.42 * S, h.w * h.cheek, h.h * 0.97, h.h * 0.95, 0.05 * h.h],
    [0.72 * S, (h.w * h.cheek + h.mw) * 0.52, stopTop * 0.92, h.h * 0.78, -0.05 * h.h - 0.3 * h.drop],
    [S + 0.25 * M, h.mw * 1.02, h.mh * 1.0, h.mh * 1.05, -0.2 * h.h - h.drop],
    [S + 0.75 * M, h.mw * 0.92, h.mh * 0.88, h.mh * 0.95, -0.24 * h.h - h.drop],
    [S + M, h.mw * 0.55, h.mh * 0.5, h.mh * 0.6, -0.28 * h.h - h.drop],
  ];
  const profileAt = (x) => {
    const p = headProfile;
    if (x <= p[0][0]) return p[0].slice(1);
    for (let i = 0; i < p.length - 1; i++) {
      if (x <= p[i + 1][0]) {
        const t = (x - p[i][0]) / (p[i + 1][0] - p[i][0]);
        return p[i].slice(1).map((v, k) => v + (p[i + 1][k + 1] - v) * t);
      }
    }
    return p[p.length - 1].slice(1);
  };
  // A point on the head surface at profile x, angle th (0 = left side, pi/2 = top).
  const headSurface = (x, th) => {
    const [w, top, bot, yc] = profileAt(x);
    const s = Math.sin(th);
    return headPos.clone().add(V(Math.cos(th) * w, yc + s * (s > 0 ? top : bot), x));
  };

  // Ears.
  const e = b.ears;
  const earX = 0.2 * S;
  const earTh = Math.acos(Math.min(0.95, e.spread));
  const earInfo = {};
  for (const side of ['L', 'R']) {
    const sx = side === 'L' ? 1 : -1;
    const base = headSurface(earX, side === 'L' ? earTh : Math.PI - earTh).add(V(0, -0.08 * e.len, 0));
    const tilt = e.tilt * DEG;
    let mid;
    let tip;
    let dirs;
    if (e.kind === 'hang') {
      const d1 = V(sx * 0.75, 0.35, -0.05).normalize();
      mid = base.clone().addScaledVector(d1, e.len * 0.22);
      const d2 = V(sx * 0.18, -1, 0.12).normalize();
      tip = mid.clone().addScaledVector(d2, e.len * 0.78);
      dirs = [d1, d2];
    } else if (e.kind === 'fold') {
      const d1 = V(sx * Math.sin(tilt + 0.25), Math.cos(tilt + 0.25), -0.05).normalize();
      mid = base.clone().addScaledVector(d1, e.len * 0.5);
      const d2 = V(sx * 0.35, -0.45, 0.82).normalize();
      tip = mid.clone().addScaledVector(d2, e.len * 0.5);
      dirs = [d1, d2];
    } else {
      const d1 = V(sx * Math.sin(tilt), Math.cos(tilt), -0.12).normalize();
      mid = base.clone().addScaledVector(d1, e.len * 0.5);
      tip = base.clone().addScaledVector(d1, e.len);
      dirs = [d1, d1];
    }
    add(`ear_1${side}`, 'head', base);
    add(`ear_2${side}`, `ear_1${side}`, mid);
    earInfo[side] = { base, mid, tip, dirs };
  }

  // Eyes sit in the face, a little sunk.
  const ey = b.eyes;
  const eyeX = 0.66 * S;
  const eyeInfo = {};
  for (const side of ['L', 'R']) {
    const sx = side === 'L' ? 1 : -1;
    const [w, top, , yc] = profileAt(eyeX);
    const lat = Math.min(ey.x, w * 0.92);
    const yy = yc + top * Math.sqrt(Math.max(0, 1 - (lat / w) ** 2)) * 0.55 * (0.6 + ey.up * 0.5);
    const zz = eyeX + ey.fwd * S;
    const surf = headPos.clone().add(V(sx * lat, yy, zz));
    const out = V(sx * Math.sin(ey.out * DEG), 0.05, Math.cos(ey.out * DEG)).normalize();
    const centre = surf.clone().addScaledVector(out, -ey.r * 0.35);
    add(`eye${side}`, 'head', centre);
    eyeInfo[side] = { centre, out, r: ey.r };
  }

  // The mouth: the lower jaw, its bone at the middle of the jaw line.
  const mprof = profileAt(S + 0.45 * M);
  const mouthPos = headPos.clone().add(V(0, mprof[3] - mprof[2] * 0.35, S + 0.4 * M));
  add('mouth', 'head', mouthPos);
  if (b.tongue) {
    for (let i = 1; i <= 4; i++) {
      add(`tongue_${i}`, i === 1 ? 'mouth' : `tongue_${i - 1}`, mouthPos.clone().add(V(0, mprof[2] * 0.12, (i - 1) * 0.2 * M)));
    }
  }

  // The big cats' and horses' shoulders hang from a clavicle each (it rests as built).
  if (b.clavicles) {
    for (const side of ['L', 'R']) {
      const sx = side === 'L' ? 1 : -1;
      add(`clav_${side}`, 'spine_05', V(sx * b.shX * 0.45, frontRootY + b.chest[1] * 0.2, zSh - 0.02 * b.bodyLen));
    }
  }

  // Legs, attached to the chest (front) and the pelvis (hind).
  const legInfo = {};
  for (const leg of LEGS) {
    const front = leg[0] === 'f';
    const sx = leg[1] === 'L' ? 1 : -1;
    const names = legChainNames(leg, family);
    const pts = front ? frontPts : hindPts;
    const root = V(sx * (front ? b.shX : b.hipX), front ? frontRootY : hindRootY, front ? zSh : zHip);
    const joints = pts.map((p) => p.clone().add(root));
    const top = front ? (b.clavicles ? `clav_${leg[1]}` : 'spine_05') : 'Spine_base';
    names.forEach((n, i) => add(n, i === 0 ? top : names[i - 1], joints[i]));
    const lens = front ? b.legF : b.legB;
    const angs = (front ? b.angF : b.angB).map((a) => a * DEG);
    // The two segments bent by the leg's reach: front hip+leg, cat hind hip+leg, dog hind thigh+leg.
    const ikStart = front || family === 'cat' ? 0 : 1;
    legInfo[leg] = { names, joints, lens, angs, ikStart, front, side: sx };
  }

  // Tail.
  const t = b.tail;
  const tailRoot = V(0, pelvis.y - b.rump[1] * 0.15, pelvis.z - b.rump[0] * 1.05);
  const seg = t.len / t.bones;
  let dir = V(0, Math.sin(t.up * DEG), -Math.cos(t.up * DEG));
  const tailJoints = [tailRoot];
  for (let i = 1; i <= t.bones; i++) {
    const next = tailJoints[i - 1].clone().addScaledVector(dir, seg);
    tailJoints.push(next);
    dir.applyAxisAngle(V(1, 0, 0), -t.curve * DEG).normalize();
  }
  for (let i = 0; i < t.bones; i++) add(`tail_0${i + 1}`, i === 0 ? 'Spine_base' : `tail_0${i}`, tailJoints[i]);

  // A mane moves as four stiff lumps: the poll, the crest, the withers and the throat.
  const mane = [];
  if (b.mane) {
    const lumps = [
      ['head', headPos.clone().add(V(0, h.h * 0.6, -0.25 * S))],
      [headParent, neckRoot.clone().lerp(headPos, 0.55).add(V(0, b.neck.r[1] * 0.8, 0))],
      ['spine_05', neckRoot.clone().add(V(0, b.neck.r[0] * 0.6, -b.neck.r[0] * 0.3))],
      [headParent, neckRoot.clone().lerp(headPos, 0.6).add(V(0, -b.neck.r[1] * 0.9, 0.2 * b.neck.r[1]))],
    ];
    lumps.forEach(([parent, pos], i) => {
      add(`mane_${i + 1}`, parent, pos);
      mane.push({ name: `mane_${i + 1}`, pos });
    });
  }

  return {
    family,
    bones,
    index,
    legs: legInfo,
    clawY,
    zHip,
    zSh,
    head: { pos: headPos, profile: headProfile, profileAt, surface: headSurface, skull: S, muzzle: M },
    ears: earInfo,
    eyes: eyeInfo,
    tail: { joints: tailJoints, bones: t.bones },
    mane,
    neckRoot,
    spineAt,
  };
}

// Scales and moves every stored position of a rig (bind pose) in place.
export function transformRig(rig, k, shift) {
  const f = (v) => v.multiplyScalar(k).add(shift);
  for (const bone of rig.bones) f(bone.pos);
  for (const leg of Object.values(rig.legs)) {
    leg.joints.forEach(f);
    leg.lens = leg.lens.map((l) => l * k);
  }
  rig.clawY = rig.clawY * k + shift.y;
  for (const ear of Object.values(rig.ears)) ['base', 'mid', 'tip'].forEach((n) => f(ear[n]));
  for (const eye of Object.values(rig.eyes)) {
    f(eye.centre);
    eye.r *= k;
  }
  rig.tail.joints.forEach(f);
  for (const m of rig.mane) f(m.pos);
  f(rig.neckRoot);
  f(rig.head.pos);
  rig.head.skull *= k;
  rig.head.muzzle *= k;
  rig.scale = (rig.scale ?? 1) * k;
}
