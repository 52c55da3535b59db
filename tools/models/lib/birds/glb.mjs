// Writes bird.glb: the rig, the body and the open wings as two skinned meshes with a
// material each ("body" and "open_wings", each with a colour picture, sharing the normal
// picture), and every move as rotation tracks plus the pelvis's translation.
import { Document, NodeIO } from '@gltf-transform/core';
import * as THREE from 'three';
import { encodePng } from '../image.mjs';
import { resize } from '../texture.mjs';
import { quantize } from '../util.mjs';
import { CLIPS, CLIP_NAMES, FPS, posed, pose } from './clips.mjs';
import { paintBody, paintWings, paintNormal, BODY_SIZE, WINGS_SIZE, NORMAL_SIZE } from './paint.mjs';

export const WING_MATERIAL = 'open_wings';
export const BODY_MATERIAL = 'body';
// The pictures inside the model: a plain brown bird, small; every page swaps in its own.
const PLAIN = { back: '#7a6a58', head: '#7e6e5c', breast: '#c8b8a0', belly: '#e4dccc', wing: '#6a5a48', tail: '#5e5042', beak: '#4a4038', legs: '#8a7868' };
const INSIDE = 64;

// Samples a clip: times and, per bone, rotations; the pelvis offsets.
export function sampleClip(name, bones) {
  const [duration, at] = CLIPS[name];
  const n = Math.round(duration * FPS) + 1;
  const times = new Float32Array(n);
  const rot = bones.map(() => new Float32Array(n * 4));
  const root = new Float32Array(n * 3);
  for (let k = 0; k < n; k++) {
    const t = Math.min(duration, k / FPS);
    times[k] = t;
    const p = posed(at(t));
    bones.forEach((b, i) => {
      const q = p.rot[b.name] ?? new THREE.Quaternion();
      rot[i].set([q.x, q.y, q.z, q.w], k * 4);
    });
    root.set([bones[0].pos.x + p.offset[0], bones[0].pos.y + p.offset[1], bones[0].pos.z + p.offset[2]], k * 3);
  }
  return { times: quantize(times, 1e-5), rot: rot.map((r) => quantize(r, 1e-5)), root: quantize(root, 1e-5) };
}

const constant = (values, size) => {
  for (let i = size; i < values.length; i++) if (values[i] !== values[i % size]) return false;
  return true;
};

export async function writeBirdGlb(bird) {
  const doc = new Document();
  const buffer = doc.createBuffer();
  const acc = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
  const { bones } = bird;
  const rest = posed(pose());
  const nodes = bones.map((b) => {
    const parent = b.parent < 0 ? null : bones[b.parent].pos;
    const t = parent ? b.pos.clone().sub(parent) : b.pos;
    const q = rest.rot[b.name] ?? new THREE.Quaternion();
    return doc.createNode(b.name).setTranslation([t.x, t.y, t.z]).setRotation(Array.from(quantize(Float32Array.of(q.x, q.y, q.z, q.w), 1e-5)));
  });
  bones.forEach((b, i) => {
    if (b.parent >= 0) nodes[b.parent].addChild(nodes[i]);
  });
  const ibm = new Float32Array(bones.length * 16);
  bones.forEach((b, i) => ibm.set(new THREE.Matrix4().makeTranslation(-b.pos.x, -b.pos.y, -b.pos.z).elements, i * 16));
  const skin = doc.createSkin('skin').setInverseBindMatrices(acc('MAT4', ibm)).setSkeleton(nodes[0]);
  for (const n of nodes) skin.addJoint(n);

  const picture = (name, rgba, size) => doc.createTexture(name).setImage(encodePng(resize(rgba, size, INSIDE), INSIDE, INSIDE)).setMimeType('image/png').setURI(`${name}.png`);
  const normal = doc.createTexture('feathers').setImage(encodePng(paintNormal(), NORMAL_SIZE, NORMAL_SIZE, 3)).setMimeType('image/png').setURI('feathers.png');
  const material = (name, tex) =>
    doc.createMaterial(name).setRoughnessFactor(0.8).setMetallicFactor(0).setBaseColorTexture(tex).setNormalTexture(normal).setNormalScale(0.6);
  const body = material(BODY_MATERIAL, picture('body', paintBody(PLAIN, 'plain'), BODY_SIZE));
  const wings = material(WING_MATERIAL, picture('wings', paintWings(PLAIN, 'plain'), WINGS_SIZE)).setDoubleSided(true);

  const primitive = (m, mat) =>
    doc
      .createPrimitive()
      .setAttribute('POSITION', acc('VEC3', m.position))
      .setAttribute('NORMAL', acc('VEC3', m.normal))
      .setAttribute('TEXCOORD_0', acc('VEC2', m.uv))
      .setAttribute('JOINTS_0', acc('VEC4', m.joints))
      .setAttribute('WEIGHTS_0', acc('VEC4', m.weights))
      .setIndices(acc('SCALAR', m.index))
      .setMaterial(mat);
  const skinned = (name, m, mat) => doc.createNode(name).setMesh(doc.createMesh(name).addPrimitive(primitive(m, mat))).setSkin(skin);
  const armature = doc.createNode('Bird').addChild(nodes[0]);
  armature.addChild(skinned('body', bird.body, body));
  armature.addChild(skinned('wings', bird.wings, wings));
  doc.createScene('Scene').addChild(armature);

  for (const name of CLIP_NAMES) {
    const s = sampleClip(name, bones);
    const anim = doc.createAnimation(name);
    const all = acc('SCALAR', s.times);
    const ends = acc('SCALAR', Float32Array.of(s.times[0], s.times[s.times.length - 1]));
    const channel = (node, path, values, size, type) => {
      // A value held for the whole move is written once, at both ends.
      const still = constant(values, size);
      const out = still ? Float32Array.from([...values.slice(0, size), ...values.slice(0, size)]) : values;
      const sampler = doc.createAnimationSampler().setInput(still ? ends : all).setOutput(acc(type, out)).setInterpolation('LINEAR');
      anim.addSampler(sampler).addChannel(doc.createAnimationChannel().setTargetNode(node).setTargetPath(path).setSampler(sampler));
    };
    channel(nodes[0], 'translation', s.root, 3, 'VEC3');
    bones.forEach((b, i) => channel(nodes[i], 'rotation', s.rot[i], 4, 'VEC4'));
  }
  return new NodeIO().writeBinary(doc);
}
