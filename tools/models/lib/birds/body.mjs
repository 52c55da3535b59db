// The one bird body every flock shares: a small songbird standing about 0.94 units tall on
// its toes at y = 0, facing +Z, its left along +X. Two meshes: the body (head, beak, tail,
// legs) on the body picture and the open wings on the wings picture. Each part is a lathe
// round a local axis; every vertex follows one bone (the wings blend at the elbow).
import * as THREE from 'three';
import { quantize } from '../util.mjs';

// Bones: name, parent, bind position (absolute). Every bone rests unrotated at its offset.
const L = (x) => x;
const R = (x) => -x;
function boneList() {
  const b = [
    ['RigPelvis', -1, [0, 0.42, 0]],
    ['RigNeck', 0, [0, 0.64, 0.17]],
    ['RigHead', 1, [0, 0.74, 0.19]],
    ['RigTail', 0, [0, 0.4, -0.24]],
  ];
  for (const [side, f] of [['L', L], ['R', R]]) {
    const wing = b.length;
    b.push([`Rig${side}Wing`, 0, [f(0.16), 0.56, 0.06]]);
    b.push([`Rig${side}WingTip`, wing, [f(0.4), 0.56, 0.06]]);
    const leg = b.length;
    b.push([`Rig${side}Leg`, 0, [f(0.07), 0.34, 0.02]]);
    const foot = b.length;
    b.push([`Rig${side}Foot`, leg, [f(0.07), 0.09, 0.02]]);
    b.push([`Rig${side}LegDigit1`, foot, [f(0.105), 0, 0.15]]);
    b.push([`Rig${side}LegDigit2`, foot, [f(0.04), 0, 0.15]]);
    b.push([`Rig${side}LegDigit3`, foot, [f(0.07), 0, -0.09]]);
  }
  return b.map(([name, parent, p]) => ({ name, parent, pos: new THREE.Vector3(...p) }));
}

// Where each part sits in the body picture (u0, v0, u1, v1; v down).
export const CHARTS = Object.freeze({
  body: [0, 0, 1, 0.5],
  head: [0, 0.5, 0.5, 1],
  neck: [0.5, 0.5, 0.75, 0.75],
  tail: [0.75, 0.5, 1, 0.75],
  beak: [0.5, 0.75, 0.75, 1],
  legs: [0.75, 0.75, 1, 1],
});

export const WING = Object.freeze({ inner: 0.24, span: 0.58 });

class MeshBuilder {
  constructor() {
    this.position = [];
    this.uv = [];
    this.joints = [];
    this.weights = [];
    this.index = [];
  }
  get count() {
    return this.position.length / 3;
  }
  vertex(p, uv, bones) {
    this.position.push(p.x, p.y, p.z);
    this.uv.push(uv[0], uv[1]);
    const j = [0, 0, 0, 0];
    const w = [0, 0, 0, 0];
    bones.forEach(([bone, weight], k) => {
      j[k] = bone;
      w[k] = weight;
    });
    this.joints.push(...j);
    this.weights.push(...w);
  }
  // A lathe round local +Z: rings from b = 0 (front) to b = 1 (back), a round from the bottom
  // (0) by the left (pi / 2) to the top (pi). shape(b) -> [z, rx, ry].
  lathe({ centre, turn, shape, na, nb, chart, bones }) {
    const [u0, v0, u1, v1] = chart;
    const start = this.count;
    for (let j = 0; j <= nb; j++) {
      const b = j / nb;
      const [z, rx, ry] = shape(b);
      for (let i = 0; i <= na; i++) {
        const a = (i / na) * Math.PI * 2;
        const p = new THREE.Vector3(rx * Math.sin(a), -ry * Math.cos(a), z).applyQuaternion(turn).add(centre);
        this.vertex(p, [u0 + (u1 - u0) * (i / na), v0 + (v1 - v0) * b], typeof bones === 'function' ? bones(p) : bones);
      }
    }
    for (let j = 0; j < nb; j++)
      for (let i = 0; i < na; i++) {
        const a = start + j * (na + 1) + i;
        const c = a + na + 1;
        this.index.push(a, c, a + 1, a + 1, c, c + 1);
      }
  }
  finish() {
    const n = this.count;
    const normal = new Float32Array(n * 3);
    const p = this.position;
    const e1 = new THREE.Vector3();
    const e2 = new THREE.Vector3();
    for (let t = 0; t < this.index.length; t += 3) {
      const [a, b, c] = [this.index[t], this.index[t + 1], this.index[t + 2]];
      e1.set(p[b * 3] - p[a * 3], p[b * 3 + 1] - p[a * 3 + 1], p[b * 3 + 2] - p[a * 3 + 2]);
      e2.set(p[c * 3] - p[a * 3], p[c * 3 + 1] - p[a * 3 + 1], p[c * 3 + 2] - p[a * 3 + 2]);
      const f = e1.cross(e2);
      for (const v of [a, b, c]) {
        normal[v * 3] += f.x;
        normal[v * 3 + 1] += f.y;
        normal[v * 3 + 2] += f.z;
      }
    }
    // Ring seams and poles: vertices at one place share one normal.
    const byPlace = new Map();
    for (let v = 0; v < n; v++) {
      const key = `${p[v * 3].toFixed(5)},${p[v * 3 + 1].toFixed(5)},${p[v * 3 + 2].toFixed(5)}`;
      if (!byPlace.has(key)) byPlace.set(key, []);
      byPlace.get(key).push(v);
    }
    for (const group of byPlace.values()) {
      if (group.length < 2) continue;
      const s = [0, 0, 0];
      for (const v of group) for (let k = 0; k < 3; k++) s[k] += normal[v * 3 + k];
      for (const v of group) for (let k = 0; k < 3; k++) normal[v * 3 + k] = s[k];
    }
    for (let v = 0; v < n; v++) {
      const l = Math.hypot(normal[v * 3], normal[v * 3 + 1], normal[v * 3 + 2]) || 1;
      for (let k = 0; k < 3; k++) normal[v * 3 + k] /= l;
      if (normal[v * 3] === 0 && normal[v * 3 + 1] === 0 && normal[v * 3 + 2] === 0) normal[v * 3 + 1] = 1;
    }
    return {
      position: quantize(Float32Array.from(this.position)),
      normal: quantize(normal),
      uv: quantize(Float32Array.from(this.uv)),
      joints: Uint8Array.from(this.joints),
      weights: Float32Array.from(this.weights),
      index: Uint16Array.from(this.index),
      count: n,
    };
  }
}

const pitch = (a) => new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), a);
const ellipsoid = (rx, ry, rz) => (b) => [rz * Math.cos(Math.PI * b), rx * Math.sin(Math.PI * b), ry * Math.sin(Math.PI * b)];

// The turn that takes +Z to the direction from a to b.
function along(a, b) {
  return new THREE.Quaternion().setFromUnitVectors(new THREE.Vector3(0, 0, 1), b.clone().sub(a).normalize());
}

function buildBodyMesh(bones, at) {
  const m = new MeshBuilder();
  const v = (x, y, z) => new THREE.Vector3(x, y, z);
  m.lathe({ centre: v(0, 0.46, -0.03), turn: pitch(-0.5), shape: ellipsoid(0.18, 0.17, 0.3), na: 20, nb: 14, chart: CHARTS.body, bones: [[at.RigPelvis, 1]] });
  m.lathe({ centre: v(0, 0.69, 0.18), turn: pitch(-0.9), shape: ellipsoid(0.1, 0.1, 0.12), na: 12, nb: 8, chart: CHARTS.neck, bones: [[at.RigNeck, 1]] });
  m.lathe({ centre: v(0, 0.8, 0.22), turn: pitch(0.05), shape: ellipsoid(0.125, 0.13, 0.14), na: 18, nb: 12, chart: CHARTS.head, bones: [[at.RigHead, 1]] });
  // The beak: a cone from the face to its tip.
  m.lathe({
    centre: v(0, 0.785, 0.335),
    turn: pitch(0.12),
    shape: (b) => [0.1 * (1 - b), 0.036 * Math.sqrt(b), 0.03 * Math.sqrt(b)],
    na: 8,
    nb: 4,
    chart: CHARTS.beak,
    bones: [[at.RigHead, 1]],
  });
  m.lathe({ centre: v(0, 0.37, -0.38), turn: pitch(0.3), shape: ellipsoid(0.085, 0.022, 0.17), na: 12, nb: 6, chart: CHARTS.tail, bones: [[at.RigTail, 1]] });
  // Legs and toes: thin tubes, each on its own bone.
  const tube = (a, b, r, bone) =>
    m.lathe({ centre: b, turn: along(b, a), shape: (t) => [a.distanceTo(b) * (1 - t), r * (t < 0.02 || t > 0.98 ? 0.4 : 1), r], na: 6, nb: 2, chart: CHARTS.legs, bones: [[bone, 1]] });
  for (const side of ['L', 'R']) {
    const hip = bones[at[`Rig${side}Leg`]].pos;
    const ankle = bones[at[`Rig${side}Foot`]].pos;
    tube(hip.clone().setY(0.3), ankle, 0.017, at[`Rig${side}Leg`]);
    for (const d of [1, 2, 3]) {
      const tip = bones[at[`Rig${side}LegDigit${d}`]].pos.clone().setY(0.012);
      tube(ankle.clone().setY(0.02), tip, 0.011, at[`Rig${side}LegDigit${d}`]);
    }
  }
  return m.finish();
}

// The wing's outline along its span s (0 at the shoulder): leading and trailing edge z.
export function wingEdges(s) {
  const k = s / WING.span;
  return [0.08 - 0.05 * k, -0.21 + 0.17 * k ** 1.6];
}

function buildWingMesh(bones, at) {
  const m = new MeshBuilder();
  const ns = 10;
  const nc = 4;
  for (const side of ['L', 'R']) {
    const sx = side === 'L' ? 1 : -1;
    const root = bones[at[`Rig${side}Wing`]].pos;
    const start = m.count;
    for (let i = 0; i <= ns; i++) {
      const s = (i / ns) * WING.span;
      const [lead, trail] = wingEdges(s);
      // The elbow blends over a short stretch so the fold bends the membrane smoothly.
      const tip = Math.min(1, Math.max(0, (s - WING.inner + 0.05) / 0.1));
      const w = tip <= 0 ? [[at[`Rig${side}Wing`], 1]] : tip >= 1 ? [[at[`Rig${side}WingTip`], 1]] : [[at[`Rig${side}Wing`], 1 - tip], [at[`Rig${side}WingTip`], tip]];
      for (let j = 0; j <= nc; j++) {
        const c = j / nc;
        const z = lead + (trail - lead) * c;
        const y = 0.018 * Math.sin(Math.PI * c) * (1 - s / WING.span);
        m.vertex(new THREE.Vector3(root.x + sx * s, root.y + y, root.z + z), [i / ns, c], w);
      }
    }
    for (let i = 0; i < ns; i++)
      for (let j = 0; j < nc; j++) {
        const a = start + i * (nc + 1) + j;
        const b = a + nc + 1;
        // Both wings face up: the right one winds the other way round.
        if (sx > 0) m.index.push(a, b, a + 1, a + 1, b, b + 1);
        else m.index.push(a, a + 1, b, a + 1, b + 1, b);
      }
  }
  return m.finish();
}

export function buildBird() {
  const bones = boneList();
  const at = Object.fromEntries(bones.map((b, i) => [b.name, i]));
  return { bones, at, body: buildBodyMesh(bones, at), wings: buildWingMesh(bones, at) };
}
