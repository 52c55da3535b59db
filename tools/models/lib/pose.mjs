// Turns a pose description (body turns, leg targets on the ground) into each bone's local
// rotation: forward kinematics down the spine, a two-bone reach for each leg with the paw
// segments laid at given angles, so planted paws stay exactly where a clip puts them.
import * as THREE from 'three';
import { LEGS } from './rig.mjs';

const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);
const Q = () => new THREE.Quaternion();
const AX = V(1, 0, 0);
const AY = V(0, 1, 0);
const AZ = V(0, 0, 1);

const qb = Q();
const qc = Q();
// Body turn: yaw (+ toward the animal's left), pitch (+ nose up), roll.
export function eulerQ(out, e) {
  const [p = 0, y = 0, r = 0] = e || [];
  out.setFromAxisAngle(AY, y);
  qb.setFromAxisAngle(AX, -p);
  qc.setFromAxisAngle(AZ, r);
  return out.multiply(qb).multiply(qc);
}

// The standing pose as a plain description: every clip starts from a copy of it.
export function standPose(rig) {
  const legs = {};
  for (const leg of LEGS) {
    const L = rig.legs[leg];
    const toe = L.joints[L.joints.length - 1];
    const distal = L.angs.slice(L.ikStart + 2);
    legs[leg] = { t: [toe.x, toe.y, toe.z], a: distal, pole: L.front ? [0, 0, -1] : [0, 0, 1], fw: 0 };
  }
  const tail = [];
  for (let i = 0; i < rig.tail.bones; i++) tail.push([0, 0]);
  return {
    root: { p: [0, 0, 0], r: [0, 0, 0] },
    spine: [
      [0, 0, 0],
      [0, 0, 0],
      [0, 0, 0],
    ],
    neck: [0, 0, 0],
    head: [0, 0, 0],
    jaw: 0,
    ear: { L: [0, 0, 0], R: [0, 0, 0] },
    earTip: { L: [0, 0, 0], R: [0, 0, 0] },
    tail,
    tongue: 0,
    legs,
  };
}

export class Poser {
  constructor(rig) {
    this.rig = rig;
    const n = rig.bones.length;
    this.n = n;
    this.offset = rig.bones.map((b) => (b.parent < 0 ? b.pos.clone() : b.pos.clone().sub(rig.bones[b.parent].pos)));
    this.local = Array.from({ length: n }, Q);
    this.world = Array.from({ length: n }, Q);
    this.head = Array.from({ length: n }, V);
    this.rootPos = V();
    this.id = (name) => {
      const i = rig.index.get(name);
      if (i === undefined) throw new Error(`no bone ${name}`);
      return i;
    };
    this.has = (name) => rig.index.has(name);
    this._t = [V(), V(), V(), V(), V(), V()];
    this._q = [Q(), Q(), Q()];
    this.legJoints = {};
    for (const leg of LEGS) {
      this.legJoints[leg] = rig.legs[leg].names.map(this.id);
    }
  }

  // Places bone i from its parent with its current local rotation.
  fk(i) {
    const p = this.rig.bones[i].parent;
    if (p < 0) {
      this.world[i].copy(this.local[i]);
      this.head[i].copy(this.rig.bones[i].pos).add(this.rootPos);
    } else {
      this.world[i].copy(this.world[p]).multiply(this.local[i]);
      this.head[i].copy(this.offset[i]).applyQuaternion(this.world[p]).add(this.head[p]);
    }
  }

  // Sets bone i's rotation so that its child bone c lands on target.
  aim(i, c, target) {
    this.fk(i); // its head follows the parent just turned
    const p = this.rig.bones[i].parent;
    const pw = p < 0 ? this._q[2].identity() : this.world[p];
    const from = this._t[0].copy(this.offset[c]).applyQuaternion(pw).normalize();
    const to = this._t[1].copy(target).sub(this.head[i]);
    if (to.lengthSq() < 1e-12) {
      this.local[i].identity();
    } else {
      to.normalize();
      const arc = this._q[0].setFromUnitVectors(from, to);
      // local = pw^-1 * arc * pw
      this.local[i].copy(pw).invert().multiply(arc).multiply(pw);
    }
    this.fk(i);
  }

  solve(pose, withLegs = true) {
    const rig = this.rig;
    for (let i = 0; i < this.n; i++) this.local[i].identity();
    const set = (name, e) => {
      if (this.has(name)) eulerQ(this.local[this.id(name)], e);
    };
    this.rootPos.set(pose.root.p[0], pose.root.p[1], pose.root.p[2]);
    set('Spine_base', pose.root.r);
    set('spine_03', pose.spine[0]);
    set('spine_04', pose.spine[1]);
    set('spine_05', pose.spine[2]);
    set('neck', pose.neck);
    set('head', pose.head);
    set('mouth', [-(pose.jaw || 0), 0, 0]);
    for (const s of ['L', 'R']) {
      set(`ear_1${s}`, pose.ear[s]);
      set(`ear_2${s}`, pose.earTip[s]);
    }
    for (let i = 0; i < pose.tail.length; i++) set(`tail_0${i + 1}`, pose.tail[i]);
    if (this.has('tongue_1')) for (let i = 1; i <= 4; i++) set(`tongue_${i}`, [-(pose.tongue || 0) * 0.4, 0, 0]);
    // Forward kinematics in bone order (parents always come first).
    for (let i = 0; i < this.n; i++) this.fk(i);
    if (withLegs) for (const leg of LEGS) this.solveLeg(leg, pose.legs[leg], pose.root.r[1] || 0);
    return this;
  }

  solveLeg(leg, spec, yaw) {
    const L = this.rig.legs[leg];
    const ids = this.legJoints[leg];
    const lens = L.lens;
    const n = ids.length; // joints; segments = n - 1
    const parent = this.rig.bones[ids[0]].parent;
    // The frame the paw angles and the knee direction are read in: upright (yaw only) or
    // the body's own, blended by fw.
    const fr = this._q[1].setFromAxisAngle(AY, yaw);
    if (spec.fw) fr.slerp(this.world[parent], spec.fw);
    const want = new Array(n);
    want[n - 1] = V(spec.t[0], spec.t[1], spec.t[2]);
    const ikEnd = L.ikStart + 2;
    for (let j = n - 2, k = spec.a.length - 1; j >= ikEnd; j--, k--) {
      const d = V(0, -Math.cos(spec.a[k]), Math.sin(spec.a[k])).applyQuaternion(fr);
      want[j] = want[j + 1].clone().addScaledVector(d, -lens[j]);
    }
    // Rigid pieces before the reach (the dog's pelvis piece) follow the body.
    for (let j = 0; j < L.ikStart; j++) this.fk(ids[j]);
    const A = this.head[ids[L.ikStart]].clone();
    const C = want[ikEnd];
    const l1 = lens[L.ikStart];
    const l2 = lens[L.ikStart + 1];
    const AC = C.clone().sub(A);
    let d = AC.length();
    const dir = AC.clone().divideScalar(d || 1);
    d = Math.min(Math.max(d, Math.abs(l1 - l2) + 1e-6), l1 + l2 - 1e-6);
    const a = (l1 * l1 - l2 * l2 + d * d) / (2 * d);
    const hh = Math.sqrt(Math.max(0, l1 * l1 - a * a));
    const pole = V(spec.pole[0], spec.pole[1], spec.pole[2]).applyQuaternion(fr);
    pole.addScaledVector(dir, -pole.dot(dir));
    if (pole.lengthSq() < 1e-10) pole.set(0, 0, L.front ? -1 : 1);
    pole.normalize();
    const B = A.clone().addScaledVector(dir, a).addScaledVector(pole, hh);
    want[L.ikStart + 1] = B;
    want[ikEnd] = A.clone().addScaledVector(dir, d);
    // When the reach fell short, the paw segments hang from where the leg got to.
    const miss = C.clone().sub(want[ikEnd]);
    for (let j = ikEnd + 1; j < n; j++) want[j].sub(miss);
    for (let j = L.ikStart; j < n - 1; j++) this.aim(ids[j], ids[j + 1], want[j + 1]);
    this.local[ids[n - 1]].identity();
    this.fk(ids[n - 1]);
    this.reachMiss = Math.max(this.reachMiss || 0, miss.length());
  }

  // World position of a bone's head after solve().
  pos(name) {
    return this.head[this.id(name)];
  }
}
