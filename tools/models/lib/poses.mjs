// Key poses of a quadruped built on the standing pose: crouch, sit, the two lies, the
// bowl, the rear-up against a wall, the airborne shapes. Each is a plain pose description
// (pose.mjs) whose planted paws are given as ground points in model space.
import * as THREE from 'three';
import { LEGS } from './rig.mjs';
import { standPose, Poser } from './pose.mjs';

const H = Math.PI / 2;

// A deep copy of a pose description (plain numbers, arrays and objects only).
export function clone(p) {
  if (typeof p !== 'object' || p === null) return p;
  if (Array.isArray(p)) return p.map(clone);
  const out = {};
  for (const k in p) out[k] = clone(p[k]);
  return out;
}

// Linear blend of two pose descriptions (same shape), t in 0..1.
export function blend(a, b, t) {
  if (typeof a === 'number') return a + (b - a) * t;
  if (Array.isArray(a)) return a.map((v, i) => blend(v, b[i], t));
  const out = {};
  for (const k of Object.keys(a)) out[k] = blend(a[k], b[k], t);
  return out;
}

export class PoseKit {
  constructor(model) {
    this.model = model;
    this.rig = model.rig;
    this.poser = new Poser(model.rig);
    this.fkPoser = new Poser(model.rig);
    const rig = this.rig;
    this.stand = standPose(rig);
    this.dog = rig.family === 'dog';
    const L = rig.legs;
    const hipJ = (leg) => L[leg].joints[L[leg].ikStart];
    this.hipY = hipJ('bL').y;
    this.shY = L.fL.joints[0].y;
    this.legF = L.fL.lens.reduce((a, b) => a + b, 0);
    this.legB = L.bL.lens.slice(L.bL.ikStart).reduce((a, b) => a + b, 0);
    this.bodyL = rig.bones[rig.index.get('spine_05')].pos.z - rig.bones[rig.index.get('Spine_base')].pos.z;
    this.clawY = rig.clawY;
    this.toe0 = Object.fromEntries(LEGS.map((l) => [l, [...this.stand.legs[l].t]]));
    this.belly = model.bellyY; // lowest trunk point standing
    this.width = model.halfWidth;
    this.height = model.height;
    this.hindDistal = this.stand.legs.bL.a.length;
    this.flatB = new Array(this.hindDistal).fill(H);
    this.tailN = rig.tail.bones;
    this.midZ = (this.toe0.fL[2] + this.toe0.bL[2]) / 2;
    this.shoulderZ = L.fL.joints[0].z;
    this.hipZ = hipJ('bL').z;
  }

  // Moves the whole body so that a bone's head lands on a point.
  placeJoint(p, name, target) {
    const at = this.jointAt(p, name);
    p.root.p = [p.root.p[0] + target[0] - at.x, p.root.p[1] + target[1] - at.y, p.root.p[2] + target[2] - at.z];
    return p;
  }

  // Bone head positions of the body (legs left hanging) for a pose.
  body(pose) {
    return this.fkPoser.solve(pose, false);
  }
  jointAt(pose, name) {
    return this.body(pose).pos(name).clone();
  }
  // The world rotation of a bone for a pose (body only).
  rotAt(pose, name) {
    const p = this.body(pose);
    return p.world[p.id(name)].clone();
  }

  // Keeps the head level whatever the body's pitch.
  levelHead(p, extra = 0) {
    const tilt = p.root.r[0] + p.spine[0][0] + p.spine[1][0] + p.spine[2][0] + p.neck[0];
    p.head[0] = -tilt + extra;
    return p;
  }

  tailShape(p, pitch0, bend, yaw = 0) {
    for (let i = 0; i < this.tailN; i++) p.tail[i] = [i === 0 ? pitch0 : bend, i === 0 ? yaw : yaw * 0.6];
    return p;
  }

  ears(p, pitch, out, tip = 0) {
    p.ear.L = [pitch, out, 0];
    p.ear.R = [pitch, -out, 0];
    p.earTip.L = [tip, 0, 0];
    p.earTip.R = [tip, 0, 0];
    return p;
  }

  // Leg placed relative to its own shoulder or hip in the body's frame (for lying and the air).
  limb(p, leg, drop, fwd, out = 0, distal = null, pole = null) {
    const rig = this.rig;
    const L = rig.legs[leg];
    const fk = this.body(p);
    const root = fk.pos(L.names[L.ikStart]).clone();
    const parent = fk.world[rig.bones[fk.id(L.names[0])].parent].clone();
    const len = L.front ? this.legF : this.legB;
    const v = new THREE.Vector3(out * L.side * len, -drop * len, fwd * len).applyQuaternion(parent).add(root);
    const t = [v.x, v.y, v.z];
    p.legs[leg] = {
      t,
      a: distal ?? [...this.stand.legs[leg].a],
      pole: pole ?? (L.front ? [0, 0, -1] : [0, 0, 1]),
      fw: 1,
    };
    return p;
  }

  // Planted paw at a ground point.
  plant(p, leg, x, z, distal = null, pole = null, y = null) {
    const L = this.rig.legs[leg];
    p.legs[leg] = { t: [x, y ?? this.clawY, z], a: distal ?? [...this.stand.legs[leg].a], pole: pole ?? (L.front ? [0, 0, -1] : [0, 0, 1]), fw: 0 };
    return p;
  }

  // ---- key poses ----

  crouch(depth = 0.3) {
    const p = clone(this.stand);
    p.root.p = [0, -depth * this.hipY, -0.03 * this.bodyL];
    p.root.r = [-0.04, 0, 0];
    p.spine[2] = [-0.04, 0, 0];
    p.neck = [-0.4, 0, 0];
    this.levelHead(p, 0.05);
    for (const leg of LEGS) {
      const t = this.toe0[leg];
      this.plant(p, leg, t[0], t[2] + (leg[0] === 'f' ? 0.06 : 0.02) * this.legF);
    }
    this.tailShape(p, -0.35, 0.05);
    if (!this.dog) this.ears(p, -0.25, 0.35);
    return p;
  }

  sit() {
    const p = clone(this.stand);
    const hipDrop = this.hipY * 0.62;
    p.root.p = [0, -hipDrop, -0.04 * this.bodyL];
    p.spine[2] = [0.08, 0, 0];
    p.neck = [0.12, 0, 0];
    // Pitch the body up until the shoulders stand over straight front legs.
    const want = this.clawY + this.legF * 0.9;
    let lo = 0.2;
    let hi = 1.25;
    for (let i = 0; i < 22; i++) {
      const mid = (lo + hi) / 2;
      p.root.r = [mid, 0, 0];
      const y = this.jointAt(p, 'hip_fL').y;
      if (y < want) lo = mid;
      else hi = mid;
    }
    this.levelHead(p, 0.05);
    for (const leg of ['fL', 'fR']) {
      const s = this.jointAt(p, `hip_${leg}`);
      this.plant(p, leg, s.x, s.z + 0.08 * this.legF, [0.15]);
    }
    for (const leg of ['bL', 'bR']) {
      const L = this.rig.legs[leg];
      const hip = this.jointAt(p, L.names[L.ikStart]);
      const foot = L.lens[L.lens.length - 1];
      this.plant(p, leg, hip.x * 1.2, hip.z + foot * (this.dog ? 1.3 : 0.85), this.flatB, [0, 0.6, 1]);
    }
    this.tailShape(p, -0.9, 0.1, 0.25);
    return p;
  }

  lieBelly() {
    const p = clone(this.stand);
    p.root.p = [0, -this.belly * 0.92, -0.02 * this.bodyL];
    p.spine[2] = [0.06, 0, 0];
    p.neck = [0.15, 0, 0];
    this.levelHead(p, 0.05);
    for (const leg of ['fL', 'fR']) {
      const s = this.jointAt(p, `hip_${leg}`);
      this.plant(p, leg, s.x, s.z + this.legF * 0.62, [H], [0, 1, -0.4]);
    }
    for (const leg of ['bL', 'bR']) {
      const L = this.rig.legs[leg];
      const hip = this.jointAt(p, L.names[L.ikStart]);
      this.plant(p, leg, hip.x * 1.9, hip.z + this.legB * 0.58, this.flatB, [L.side * 0.6, 0.8, 0.5]);
    }
    this.tailShape(p, -0.5, 0.05, 0.3);
    return p;
  }

  lieSide(headDown = false) {
    const p = clone(this.stand);
    const roll = 1.38;
    p.root.r = [0, 0, roll];
    const rumpW = this.width;
    p.root.p = [0, -(this.rig.bones[0].pos.y - rumpW * 1.05), 0];
    p.spine = [
      [0, 0.05, 0],
      [0, 0.05, 0],
      [0, 0.05, 0],
    ];
    if (headDown) {
      p.neck = [0.2, 0.15, -0.35];
      p.head = [0.15, 0.1, -0.3];
    } else {
      p.neck = [0.35, 0.1, -0.85];
      p.head = [-0.2, 0.05, -0.45];
    }
    this.limb(p, 'fL', 0.7, 0.35, 0.05);
    this.limb(p, 'fR', 0.72, 0.22, -0.05);
    this.limb(p, 'bL', 0.68, 0.12, 0.05);
    this.limb(p, 'bR', 0.7, 0.02, -0.05);
    this.tailShape(p, -0.15, 0.12, 0.15);
    return p;
  }

  // Head down at a bowl in front of the front paws.
  bowl() {
    const p = clone(this.stand);
    p.root.p = [0, -0.04 * this.hipY, -0.02 * this.bodyL];
    p.root.r = [-0.12, 0, 0];
    p.spine[2] = [-0.08, 0, 0];
    p.neck = [-1.05, 0, 0];
    p.head = [0.55, 0, 0];
    for (const leg of LEGS) this.plant(p, leg, this.toe0[leg][0], this.toe0[leg][2]);
    this.tailShape(p, -0.2, 0.05);
    return p;
  }

  // Reared up on the hind paws, front paws against a wall ahead at the given height share.
  rear(reach = 1) {
    const p = clone(this.stand);
    const pitch = 1.12;
    p.root.r = [pitch, 0, 0];
    p.root.p = [0, -this.hipY * 0.2, 0.05 * this.bodyL];
    p.spine = [
      [0.05, 0, 0],
      [0.05, 0, 0],
      [0.05, 0, 0],
    ];
    p.neck = [-0.35, 0, 0];
    this.levelHead(p, 0.15);
    for (const leg of ['bL', 'bR']) {
      const t = this.toe0[leg];
      this.plant(p, leg, t[0], t[2] + 0.08 * this.legB);
    }
    const wall = this.wallZ(p);
    for (const leg of ['fL', 'fR']) {
      const s = this.jointAt(p, `hip_${leg}`);
      p.legs[leg] = { t: [s.x, s.y + this.legF * 0.25 * reach, wall], a: [-0.5], pole: [0, -1, -0.4], fw: 0 };
    }
    this.tailShape(p, -0.5, 0.1);
    return p;
  }
  wallZ(p) {
    const s = this.jointAt(p, 'hip_fL');
    return s.z + this.legF * 0.55;
  }

  // In the air: body pitch, front and hind legs laid relative to the body.
  air(pitch, front, hind, lift = 0) {
    const p = clone(this.stand);
    p.root.r = [pitch, 0, 0];
    p.root.p = [0, lift * this.hipY, 0];
    p.neck = [-pitch * 0.5, 0, 0];
    this.levelHead(p, -0.1);
    const [fd, ff] = front;
    const [hd, hf] = hind;
    this.limb(p, 'fL', fd, ff, 0);
    this.limb(p, 'fR', fd * 0.96, ff - 0.06, 0);
    this.limb(p, 'bL', hd, hf, 0);
    this.limb(p, 'bR', hd * 0.97, hf + 0.05, 0);
    this.tailShape(p, -0.1 - pitch * 0.4, 0.08);
    if (!this.dog) this.ears(p, -0.2, 0.2);
    return p;
  }
}

