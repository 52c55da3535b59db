// Everything built for the bat colony: the pack folder (the rigged bat with its own painted
// picture, a coat picture per design, designs.json, and pack.json for the pack tool) and the
// bar face, drawn from the model in its black coat.
import { Document, NodeIO } from '@gltf-transform/core';
import * as THREE from 'three';
import { buildBat, CHART, PART, TIPS } from './bat-body.mjs';
import { buildClips } from './bat-clips.mjs';
import { reduceTrack } from './gltf.mjs';
import { encodePng, encodeWebp } from './image.mjs';
import { rasterize, roundPicture } from './faces.mjs';
import { BAR_FACE } from './pet.mjs';
import { hex } from './texture.mjs';
import { clamp, lerp, makeNoise3, smooth } from './util.mjs';

export const BATS = 'bats-colony';
export const BAT_MODEL = 'bat.glb';
const TEX = 256;

// [id, name, colours]; the first has no picture of its own (the model's), "first" is black.
export const BAT_DESIGNS = [
  ['painted', 'Painted Bat', null],
  ['black', 'Black', { back: '#1d1a1c', belly: '#2c2729', skin: '#2a2325', wing: '#241f22' }],
  ['brown', 'Brown', { back: '#5a3d29', belly: '#7d5a3e', skin: '#3e2b22', wing: '#47322a' }],
  ['golden', 'Golden', { back: '#c08a2e', belly: '#8a6a3a', skin: '#3a2a20', wing: '#553826' }],
  ['ghost', 'Ghost', { back: '#e6e1da', belly: '#f3efe9', skin: '#e2c3bf', wing: '#d6c8c4' }],
  ['silver', 'Silver', { back: '#7d7c82', belly: '#a9a8ad', skin: '#3c3a3e', wing: '#4a474c' }],
];
export const FIRST = 'black';
const OWN = { back: '#6b4a33', belly: '#a07a55', skin: '#4a342a', wing: '#3d2b24' };

const mixc = (a, b, t) => [lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)];
const shade = (c, k) => [c[0] * k, c[1] * k, c[2] * k];

// Distance from (x, y) to the segment a-b.
function segDist(x, y, a, b) {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const t = clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy || 1), 0, 1);
  return Math.hypot(x - a[0] - dx * t, y - a[1] - dy * t);
}

// The digits as lines of the membrane chart (x, z from above), for the darker bones and veins.
const WRIST = [0.3, 0.055];
const DIGITS = [TIPS.finger2, TIPS.finger3, TIPS.finger4].map((t) => [WRIST, [t[0], t[2]]]);
DIGITS.push([[0.07, 0.035], [0.16, -0.01]], [[0.16, -0.01], WRIST]);

// One coat picture (RGBA, TEX x TEX), painted chart by chart.
export function paintCoat(colours, seed) {
  const c = Object.fromEntries(Object.entries(colours).map(([k, v]) => [k, hex(v)]));
  const noise = makeNoise3(seed);
  const img = new Uint8ClampedArray(TEX * TEX * 4);
  const inside = (ch, u, v) => u >= ch[0] && u < ch[2] && v >= ch[1] && v < ch[3];
  for (let y = 0; y < TEX; y++)
    for (let x = 0; x < TEX; x++) {
      const u = (x + 0.5) / TEX;
      const v = (y + 0.5) / TEX;
      let col;
      if (inside(CHART.fur, u, v)) {
        const fu = u / 0.5;
        const fv = v / 0.5;
        // Back to belly, with soft streaks of fur.
        const base = mixc(c.back, c.belly, smooth((fv - 0.35) / 0.35));
        const streak = noise(fu * 40, fv * 8, 1) * 0.7 + noise(fu * 90, fv * 20, 2) * 0.3;
        col = shade(base, 0.82 + 0.36 * streak);
      } else if (inside(CHART.skin, u, v)) {
        col = shade(c.skin, 0.9 + 0.2 * noise(u * 30, v * 30, 3));
        // The nose pad's corner is darker.
        if (u > 0.75 && v < 0.2) col = shade(col, 0.6);
      } else {
        const left = u < 0.5;
        const wx = (left ? u : u - 0.5) / 0.5 * 0.5;
        const wz = 0.12 - ((v - 0.5) / 0.5) * 0.37;
        const d = Math.min(...DIGITS.map(([a, b]) => segDist(wx, wz, a, b)));
        const bone = 1 - smooth(d / 0.012);
        const mottle = noise(wx * 60, wz * 60, left ? 4 : 5);
        col = shade(c.wing, 0.85 + 0.3 * mottle);
        col = mixc(col, shade(c.skin, 0.7), 0.55 * bone);
      }
      const o = (y * TEX + x) * 4;
      img[o] = col[0];
      img[o + 1] = col[1];
      img[o + 2] = col[2];
      img[o + 3] = 255;
    }
  return img;
}

// The rigged bat as binary glTF: one skinned mesh with the body ("bat", wearing `picture`) and
// the eyes ("eye") as two primitives, and every move as turn tracks.
export async function writeBatGlb(bat, clips, picture) {
  const doc = new Document();
  const buffer = doc.createBuffer();
  const acc = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
  const { rig, mesh } = bat;
  const nodes = rig.bones.map((b) => {
    const parent = b.parent < 0 ? [0, 0, 0] : rig.bones[b.parent].pos;
    return doc.createNode(b.name).setTranslation([b.pos[0] - parent[0], b.pos[1] - parent[1], b.pos[2] - parent[2]]);
  });
  rig.bones.forEach((b, i) => {
    if (b.parent >= 0) nodes[b.parent].addChild(nodes[i]);
  });
  const ibm = new Float32Array(rig.bones.length * 16);
  rig.bones.forEach((b, i) => ibm.set(new THREE.Matrix4().makeTranslation(-b.pos[0], -b.pos[1], -b.pos[2]).elements, i * 16));
  const skin = doc.createSkin('skin').setInverseBindMatrices(acc('MAT4', ibm)).setSkeleton(nodes[0]);
  for (const n of nodes) skin.addJoint(n);

  const tex = doc.createTexture('painted').setImage(picture).setMimeType('image/png').setURI('painted.png');
  const body = doc.createMaterial('bat').setBaseColorTexture(tex).setRoughnessFactor(0.85).setMetallicFactor(0).setDoubleSided(true);
  const eye = doc.createMaterial('eye').setBaseColorFactor([0.035, 0.025, 0.02, 1]).setRoughnessFactor(0.12).setMetallicFactor(0);
  const attrs = { position: mesh.position, normal: mesh.normal, uv: mesh.uv, joints: Uint8Array.from(mesh.joints), weights: mesh.weights };
  const position = acc('VEC3', attrs.position);
  const normal = acc('VEC3', attrs.normal);
  const uv = acc('VEC2', attrs.uv);
  const joints = acc('VEC4', attrs.joints);
  const weights = acc('VEC4', attrs.weights);
  const prim = (pred, mat) => {
    const index = [];
    for (let t = 0; t < mesh.index.length; t += 3) if (pred(mesh.part[mesh.index[t]])) index.push(mesh.index[t], mesh.index[t + 1], mesh.index[t + 2]);
    return doc
      .createPrimitive()
      .setAttribute('POSITION', position)
      .setAttribute('NORMAL', normal)
      .setAttribute('TEXCOORD_0', uv)
      .setAttribute('JOINTS_0', joints)
      .setAttribute('WEIGHTS_0', weights)
      .setIndices(acc('SCALAR', Uint16Array.from(index)))
      .setMaterial(mat);
  };
  const m = doc
    .createMesh('bat')
    .addPrimitive(prim((p) => p !== PART.eye, body))
    .addPrimitive(prim((p) => p === PART.eye, eye));
  const armature = doc.createNode('Armature').addChild(nodes[0]).addChild(doc.createNode('bat').setMesh(m).setSkin(skin));
  doc.createScene('Scene').addChild(armature);

  const byName = new Map(rig.bones.map((b, i) => [b.name, nodes[i]]));
  for (const clip of clips) {
    const anim = doc.createAnimation(clip.name);
    const inputs = new Map();
    for (const [bone, values] of clip.tracks) {
      const r = reduceTrack(clip.times, values, 4, 0.0008);
      const key = Array.from(r.times).join(',');
      if (!inputs.has(key)) inputs.set(key, acc('SCALAR', r.times));
      const q = new Int16Array(r.values.length);
      for (let j = 0; j < q.length; j++) q[j] = Math.round(clamp(r.values[j], -1, 1) * 32767);
      const sampler = doc.createAnimationSampler().setInput(inputs.get(key)).setOutput(acc('VEC4', q).setNormalized(true)).setInterpolation('LINEAR');
      anim.addSampler(sampler).addChannel(doc.createAnimationChannel().setTargetNode(byName.get(bone)).setTargetPath('rotation').setSampler(sampler));
    }
  }
  return new NodeIO().writeBinary(doc);
}

// Poses the bind-pose mesh with one moment of a move (forward kinematics on the rig).
function posed(bat, clip, t) {
  const { rig, mesh } = bat;
  const world = rig.bones.map(() => new THREE.Matrix4());
  const qa = new THREE.Quaternion();
  const qb = new THREE.Quaternion();
  const i0 = clip.times.findIndex((x) => x >= t);
  const k = Math.max(1, i0 < 0 ? clip.times.length - 1 : i0);
  const f = clamp((t - clip.times[k - 1]) / (clip.times[k] - clip.times[k - 1] || 1), 0, 1);
  rig.bones.forEach((b, i) => {
    const tr = clip.tracks.get(b.name);
    const q = new THREE.Quaternion();
    if (tr) q.copy(qa.fromArray(tr, (k - 1) * 4).slerp(qb.fromArray(tr, k * 4), f));
    const parent = b.parent < 0 ? [0, 0, 0] : rig.bones[b.parent].pos;
    const local = new THREE.Matrix4().compose(new THREE.Vector3(b.pos[0] - parent[0], b.pos[1] - parent[1], b.pos[2] - parent[2]), q, new THREE.Vector3(1, 1, 1));
    world[i] = b.parent < 0 ? local : new THREE.Matrix4().multiplyMatrices(world[b.parent], local);
  });
  const skinM = rig.bones.map((b, i) => new THREE.Matrix4().multiplyMatrices(world[i], new THREE.Matrix4().makeTranslation(-b.pos[0], -b.pos[1], -b.pos[2])));
  const out = new Float32Array(mesh.position.length);
  const v = new THREE.Vector3();
  const a = new THREE.Vector3();
  for (let n = 0; n < mesh.count; n++) {
    a.set(0, 0, 0);
    for (let j = 0; j < 4; j++) {
      const w = mesh.weights[n * 4 + j];
      if (w) a.add(v.fromArray(mesh.position, n * 3).applyMatrix4(skinM[mesh.joints[n * 4 + j]]).multiplyScalar(w));
    }
    out.set([a.x, a.y, a.z], n * 3);
  }
  return out;
}

// The bar face: the bat seen from the front and a little above, wings up at the top of a beat.
export function batFace(bat, clips, coat, out) {
  const fly = clips.find((c) => c.name === 'fly');
  const P = posed(bat, fly, 0.04);
  const m = bat.mesh;
  const pitch = 0.5;
  const cp = Math.cos(pitch);
  const sp = Math.sin(pitch);
  // Looking at the face (from +z), tipped so the backs of the wings show.
  const view = (x, y, z) => [-x, y * cp + z * sp, -y * sp + z * cp];
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  const V = [];
  for (let i = 0; i < m.count; i++) {
    const v = view(P[i * 3], P[i * 3 + 1], P[i * 3 + 2]);
    V.push(v);
    x0 = Math.min(x0, v[0]);
    x1 = Math.max(x1, v[0]);
    y0 = Math.min(y0, v[1]);
    y1 = Math.max(y1, v[1]);
  }
  const ss = 2;
  const big = out * ss;
  const span = Math.max(x1 - x0, y1 - y0) * 1.08;
  const k = big / span;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  const tris = [];
  for (let t = 0; t < m.index.length; t += 3) {
    const ids = [m.index[t], m.index[t + 1], m.index[t + 2]];
    const p = ids.map((i) => [(V[i][0] - cx) * k + big / 2, big / 2 - (V[i][1] - cy) * k, V[i][2]]);
    const e1 = [p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]];
    const e2 = [p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]];
    const n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]];
    const light = Math.abs(n[0] * -0.4 - n[1] * 0.7 + n[2] * 0.6) / (Math.hypot(...n) || 1);
    tris.push({ p, ids, light });
  }
  const { color, cover } = rasterize(tris, big, big, (t, w0, w1, w2) => {
    const [a, b, c] = t.ids;
    if (m.part[a] === PART.eye) return [14, 10, 8];
    const u = m.uv[a * 2] * w0 + m.uv[b * 2] * w1 + m.uv[c * 2] * w2;
    const v = m.uv[a * 2 + 1] * w0 + m.uv[b * 2 + 1] * w1 + m.uv[c * 2 + 1] * w2;
    const x = clamp(Math.floor(u * TEX), 0, TEX - 1);
    const y = clamp(Math.floor(v * TEX), 0, TEX - 1);
    const o = (y * TEX + x) * 4;
    const kk = 0.55 + 0.7 * t.light;
    // A soft rim so that a black coat still shows its shape on the disc.
    const rim = 30 * (1 - t.light) ** 2;
    return [coat[o] * kk + rim, coat[o + 1] * kk + rim, coat[o + 2] * kk + rim * 1.1];
  });
  return roundPicture(color, cover, ss, out, (x, y) => {
    const s = 1 - 0.18 * Math.hypot(x, y + 0.3);
    return [214 * s, 222 * s, 236 * s];
  });
}

const text = (s) => new TextEncoder().encode(s);

export async function buildBats() {
  const bat = buildBat();
  const clips = buildClips();
  const files = [];
  const put = (path, bytes) => files.push({ path, bytes });
  const own = paintCoat(OWN, `${BATS}:painted`);
  put(`packs/${BATS}/${BAT_MODEL}`, await writeBatGlb(bat, clips, encodePng(own, TEX, TEX, 3)));
  const designs = [];
  const packDesigns = [];
  for (const [id, name, colours] of BAT_DESIGNS) {
    if (!colours) {
      designs.push({ id, name });
      packDesigns.push([id, []]);
      continue;
    }
    const img = paintCoat(colours, `${BATS}:${id}`);
    const file = `coats/${id}.webp`;
    put(`packs/${BATS}/${file}`, encodeWebp(img, TEX, TEX, { quality: 85 }));
    designs.push({ id, name, coat: file });
    packDesigns.push([id, [file]]);
    if (id === FIRST) put(`web/bar-${BATS}.webp`, encodeWebp(batFace(bat, clips, img, BAR_FACE), BAR_FACE, BAR_FACE, { quality: 90 }));
  }
  put(`packs/${BATS}/designs.json`, text(JSON.stringify({ designs }, null, 2) + '\n'));
  // What the pack tool reads (not a pack file): every other file is a base file.
  put(`packs/${BATS}/pack.json`, text(JSON.stringify({ first: FIRST, designs: packDesigns }, null, 2) + '\n'));
  return files;
}
