// Writes a model as a binary glTF: one skinned body mesh, its joints, and every clip as
// rotation tracks (plus the pelvis's translation). Keys a straight blend between their
// neighbours would give again are dropped.
import { Document, NodeIO } from '@gltf-transform/core';
import * as THREE from 'three';
import { rigName } from './bignames.mjs';
import { PART, CHARTS } from './mesh.mjs';

const q1 = new THREE.Quaternion();
const q2 = new THREE.Quaternion();
const q3 = new THREE.Quaternion();

function angleBetween(a, i, b, j) {
  const d = Math.abs(a[i] * b[j] + a[i + 1] * b[j + 1] + a[i + 2] * b[j + 2] + a[i + 3] * b[j + 3]);
  return 2 * Math.acos(Math.min(1, d));
}

// Key reduction (Douglas-Peucker on time): keep the key that strays most from a straight
// blend between the kept neighbours, while any strays by more than tol.
export function reduceTrack(times, values, size, tol) {
  const n = times.length;
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  const tmp = [0, 0, 0, 0];
  const stray = (a, b, j) => {
    const t = (times[j] - times[a]) / (times[b] - times[a]);
    if (size === 4) {
      q1.fromArray(values, a * 4);
      q2.fromArray(values, b * 4);
      q3.slerpQuaternions(q1, q2, t);
      tmp[0] = q3.x;
      tmp[1] = q3.y;
      tmp[2] = q3.z;
      tmp[3] = q3.w;
      return angleBetween(tmp, 0, values, j * 4);
    }
    let d = 0;
    for (let k = 0; k < size; k++) d = Math.max(d, Math.abs(values[a * size + k] + (values[b * size + k] - values[a * size + k]) * t - values[j * size + k]));
    return d;
  };
  const stack = [[0, n - 1]];
  while (stack.length) {
    const [a, b] = stack.pop();
    let worst = 0;
    let at = -1;
    for (let j = a + 1; j < b; j++) {
      const d = stray(a, b, j);
      if (d > worst) {
        worst = d;
        at = j;
      }
    }
    if (at >= 0 && worst > tol) {
      keep[at] = 1;
      stack.push([a, at], [at, b]);
    }
  }
  const idx = [];
  for (let i = 0; i < n; i++) if (keep[i]) idx.push(i);
  const t = new Float32Array(idx.length);
  const v = new Float32Array(idx.length * size);
  idx.forEach((k, i) => {
    t[i] = times[k];
    for (let c = 0; c < size; c++) v[i * size + c] = values[k * size + c];
  });
  return { times: t, values: v };
}

// A part of a mesh: the vertices the given triangles use, renumbered in their order.
function subMesh(mesh, keepTri) {
  const map = new Int32Array(mesh.count).fill(-1);
  const order = [];
  const index = [];
  for (let t = 0; t < mesh.index.length; t += 3) {
    if (!keepTri(t)) continue;
    for (let k = 0; k < 3; k++) {
      const v = mesh.index[t + k];
      if (map[v] < 0) {
        map[v] = order.length;
        order.push(v);
      }
      index.push(map[v]);
    }
  }
  const pick = (arr, n) => {
    const out = new arr.constructor(order.length * n);
    order.forEach((v, i) => {
      for (let c = 0; c < n; c++) out[i * n + c] = arr[v * n + c];
    });
    return out;
  };
  return {
    position: pick(mesh.position, 3),
    normal: pick(mesh.normal, 3),
    uv: pick(mesh.uv, 2),
    joints: pick(mesh.joints, 4),
    weights: pick(mesh.weights, 4),
    index: Uint32Array.from(index),
    part: pick(mesh.part, 1),
    count: order.length,
  };
}

// `scale`: every length written times this (a file standing taller than the model as built).
export async function writeGlb(model, { texture = null, pictures = {}, rotTol = 0.0008, posTol = 0.00005, scale = 1 } = {}) {
  const doc = new Document();
  const buffer = doc.createBuffer();
  const { rig, mesh } = model;
  const acc = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);

  // Joints: every bone rests unrotated at its offset from its parent.
  const nodes = rig.bones.map((b) => {
    const parent = b.parent < 0 ? null : rig.bones[b.parent].pos;
    const t = parent ? b.pos.clone().sub(parent) : b.pos;
    return doc.createNode(rigName(model.family, b.name)).setTranslation([t.x * scale, t.y * scale, t.z * scale]);
  });
  rig.bones.forEach((b, i) => {
    if (b.parent >= 0) nodes[b.parent].addChild(nodes[i]);
  });
  const ibm = new Float32Array(rig.bones.length * 16);
  rig.bones.forEach((b, i) => {
    const m = new THREE.Matrix4().makeTranslation(-b.pos.x * scale, -b.pos.y * scale, -b.pos.z * scale);
    ibm.set(m.elements, i * 16);
  });
  const skin = doc.createSkin('skin').setInverseBindMatrices(acc('MAT4', ibm)).setSkeleton(nodes[0]);
  for (const n of nodes) skin.addJoint(n);

  const material = doc.createMaterial('coat').setRoughnessFactor(0.75).setMetallicFactor(0).setDoubleSided(true);
  if (texture) {
    const tex = doc.createTexture('coat').setImage(texture).setMimeType('image/png').setURI('coat.png');
    material.setBaseColorTexture(tex);
  } else {
    material.setBaseColorFactor([0.8, 0.8, 0.8, 1]);
  }
  const primitive = (m, mat) => {
    const joints = rig.bones.length < 256 ? Uint8Array.from(m.joints) : m.joints;
    const index = m.count < 65536 ? Uint16Array.from(m.index) : m.index;
    return doc
      .createPrimitive()
      .setAttribute('POSITION', acc('VEC3', scale === 1 ? m.position : Float32Array.from(m.position, (v) => v * scale)))
      .setAttribute('NORMAL', acc('VEC3', m.normal))
      .setAttribute('TEXCOORD_0', acc('VEC2', m.uv))
      .setAttribute('JOINTS_0', acc('VEC4', joints))
      .setAttribute('WEIGHTS_0', acc('VEC4', m.weights))
      .setIndices(acc('SCALAR', index))
      .setMaterial(mat);
  };
  const skinned = (name, m, mat) => doc.createNode(name).setMesh(doc.createMesh(name).addPrimitive(primitive(m, mat))).setSkin(skin);
  const armature = doc.createNode('Armature').addChild(nodes[0]);
  const big = model.extra && model.extra.length > 0;
  // The horse and the lion draw their eyes as a mesh of their own, on the eye picture.
  const bodyMesh = big ? subMesh(mesh, (t) => mesh.part[mesh.index[t]] !== PART.eye) : mesh;
  armature.addChild(skinned('body', bodyMesh, material));
  if (big) {
    const picture = (name, png) => doc.createTexture(name).setImage(png).setMimeType('image/png').setURI(`${name}.png`);
    const seeThrough = (name) => {
      const m = doc.createMaterial(name).setRoughnessFactor(0.8).setMetallicFactor(0).setDoubleSided(true).setAlphaMode('MASK').setAlphaCutoff(0.4);
      if (pictures[name.toLowerCase()]) m.setBaseColorTexture(picture(name.toLowerCase(), pictures[name.toLowerCase()]));
      return m;
    };
    for (const e of model.extra) armature.addChild(skinned(e.name, e.mesh, seeThrough(e.name)));
    const eye = subMesh(mesh, (t) => mesh.part[mesh.index[t]] === PART.eye);
    const [u0, v0, u1, v1] = CHARTS.eye;
    for (let i = 0; i < eye.count; i++) {
      eye.uv[i * 2] = (eye.uv[i * 2] - u0) / (u1 - u0);
      eye.uv[i * 2 + 1] = (eye.uv[i * 2 + 1] - v0) / (v1 - v0);
    }
    const eyeMat = doc.createMaterial('Eye').setRoughnessFactor(0.15).setMetallicFactor(0);
    if (pictures.eye) eyeMat.setBaseColorTexture(picture('eye', pictures.eye));
    armature.addChild(skinned('Eye', eye, eyeMat));
  }
  doc.createScene('Scene').addChild(armature);

  const rest = rig.bones[0].pos;
  for (const clip of model.clips) {
    const anim = doc.createAnimation(clip.name);
    // Key times shared by every track that keeps the same keys.
    const inputs = new Map();
    const input = (times) => {
      const key = Array.from(times).join(',');
      if (!inputs.has(key)) inputs.set(key, acc('SCALAR', times));
      return inputs.get(key);
    };
    const channel = (node, path, times, values, type) => {
      const out = acc(type, values);
      if (values instanceof Int16Array) out.setNormalized(true);
      const sampler = doc.createAnimationSampler().setInput(input(times)).setOutput(out).setInterpolation('LINEAR');
      anim.addSampler(sampler).addChannel(doc.createAnimationChannel().setTargetNode(node).setTargetPath(path).setSampler(sampler));
    };
    // A bone that stays as it rests gets no track: the mixer holds it at rest.
    const still = (values, restValue) => {
      for (let i = 0; i < values.length; i++) if (Math.abs(values[i] - restValue[i % restValue.length]) > 1e-5) return false;
      return true;
    };
    if (!still(clip.root, [rest.x, rest.y, rest.z])) {
      const r = reduceTrack(clip.times, scale === 1 ? clip.root : Float32Array.from(clip.root, (v) => v * scale), 3, posTol * scale);
      channel(nodes[0], 'translation', r.times, r.values, 'VEC3');
    }
    rig.bones.forEach((b, i) => {
      if (b.name !== 'mouth' && still(clip.rot[i], [0, 0, 0, 1])) return;
      const leg = /^(hip|thigh|leg|shin|foot|claw)_/.test(b.name);
      const k = reduceTrack(clip.times, clip.rot[i], 4, leg ? rotTol * 0.5 : rotTol);
      const q = new Int16Array(k.values.length);
      for (let j = 0; j < q.length; j++) q[j] = Math.round(Math.max(-1, Math.min(1, k.values[j])) * 32767);
      channel(nodes[i], 'rotation', k.times, q, 'VEC4');
    });
  }
  const io = new NodeIO();
  return io.writeBinary(doc);
}
