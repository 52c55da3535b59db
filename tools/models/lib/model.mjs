// One pet's model: skeleton, skinned mesh and baked clips, scaled to MODEL_HEIGHT with its
// bind-pose box centred on x and z and standing on y = 0.
import * as THREE from 'three';
import { MODEL_HEIGHT, breedOf, isBig } from './breeds.mjs';
import { buildRig, transformRig } from './rig.mjs';
import { buildMesh, finishMesh, computeNormals, PART } from './mesh.mjs';
import { buildClips } from './clips.mjs';
import { buildBigClips } from './bigclips.mjs';
import { horseHair, lionMane, lionTail } from './bigmesh.mjs';
import { Poser } from './pose.mjs';
import { quantize } from './util.mjs';

export const FPS = 30;

export function buildModel(id) {
  const breed = breedOf(id);
  const rig = buildRig(breed);
  const mb = buildMesh(rig, breed);
  const extra = extraMeshes(rig, breed);
  // Coats are painted on the head as built level, whatever way it hangs.
  const paint = breed.headPitch ? mb.pos.map((p) => p.clone()) : null;
  if (breed.headPitch) hangHead(rig, [mb, ...extra.map((e) => e.mb)], breed.headPitch);
  const box = new THREE.Box3();
  for (const p of mb.pos) box.expandByPoint(p);
  for (const e of extra) for (const p of e.mb.pos) box.expandByPoint(p);
  const k = MODEL_HEIGHT / (box.max.y - box.min.y);
  const shift = new THREE.Vector3(-((box.min.x + box.max.x) / 2) * k, -box.min.y * k, -((box.min.z + box.max.z) / 2) * k);
  transformRig(rig, k, shift);
  for (const p of mb.pos) p.multiplyScalar(k).add(shift);
  for (const e of extra) for (const p of e.mb.pos) p.multiplyScalar(k).add(shift);
  const mesh = finishMesh(mb);
  if (paint) {
    const position = new Float32Array(paint.length * 3);
    paint.forEach((p, i) => position.set([p.x * k + shift.x, p.y * k + shift.y, p.z * k + shift.z], i * 3));
    mesh.paint = { position, normal: computeNormals(position, mesh.index) };
  }
  let bellyY = Infinity;
  let halfWidth = 0;
  for (let i = 0; i < mesh.count; i++) {
    if (mesh.part[i] !== PART.body) continue;
    bellyY = Math.min(bellyY, mesh.position[i * 3 + 1]);
    halfWidth = Math.max(halfWidth, Math.abs(mesh.position[i * 3]));
  }
  // Standing, nothing may reach lower than the paws (the page sets the pet down by its
  // lowest point).
  for (let i = 0; i < mesh.count; i++) {
    if (mesh.part[i] !== PART.paw && mesh.position[i * 3 + 1] < 0.003) throw new Error(`${id}: part ${mesh.part[i]} reaches down to the ground`);
  }
  const model = { id, breed, family: breed.family, rig, mesh, scale: k, height: MODEL_HEIGHT, bellyY, halfWidth };
  model.extra = extra.map((e) => ({ name: e.name, mesh: finishMesh(e.mb) }));
  model.clips = (isBig(breed.family) ? buildBigClips(model) : buildClips(model)).map((c) => bakeClip(model, c));
  return model;
}

// Samples a clip at FPS into per-bone rotation tracks and the pelvis translation.
// Turns the head (its bones below the head bone, and every vertex led wholly by the head,
// an ear or an eye) down about the head bone: the rest pose of a head that hangs.
function hangHead(rig, builders, pitch) {
  const hid = rig.index.get('head');
  const centre = rig.bones[hid].pos.clone();
  const q = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), -pitch);
  const turn = (p) => p.sub(centre).applyQuaternion(q).add(centre);
  const under = new Set([hid]);
  rig.bones.forEach((b, i) => {
    if (under.has(b.parent)) {
      under.add(i);
      turn(b.pos);
    }
  });
  const headParts = new Set([PART.head, PART.ear, PART.eye]);
  for (const mb of builders)
    mb.pos.forEach((p, i) => {
      const w = mb.wts[i];
      const led = w.every(([b]) => under.has(b));
      if (headParts.has(mb.part[i]) || (led && w.length > 0)) turn(p);
    });
}

// The see-through meshes drawn beside the body, in file order.
function extraMeshes(rig, breed) {
  const B = (name) => rig.index.get(name);
  if (breed.family === 'horse') return [{ name: 'Hair', mb: horseHair(rig, breed, B) }];
  if (breed.family === 'lion') return [{ name: 'Hair', mb: lionMane(rig, breed, B) }, { name: 'Tail', mb: lionTail(rig, breed, B) }];
  return [];
}

export function bakeClip(model, clip) {
  const poser = new Poser(model.rig);
  // Gaits get more keys: a blend between keys bends a planted paw's straight slide.
  const fps = clip.fps ?? FPS;
  const n = Math.max(2, Math.round(clip.dur * fps));
  const times = new Float32Array(n + 1);
  const bones = model.rig.bones.length;
  const rot = Array.from({ length: bones }, () => new Float32Array((n + 1) * 4));
  const root = new Float32Array((n + 1) * 3);
  let miss = 0;
  for (let i = 0; i <= n; i++) {
    const t = (i / n) * clip.dur;
    times[i] = t;
    poser.reachMiss = 0;
    poser.solve(clip.fn(t));
    miss = Math.max(miss, poser.reachMiss);
    for (let b = 0; b < bones; b++) {
      const q = poser.local[b];
      // Keep each track on one side of the quaternion sphere so it blends the short way.
      let s = 1;
      if (i > 0) {
        const o = (i - 1) * 4;
        const dot = rot[b][o] * q.x + rot[b][o + 1] * q.y + rot[b][o + 2] * q.z + rot[b][o + 3] * q.w;
        if (dot < 0) s = -1;
      } else if (q.w < 0) s = -1;
      rot[b].set([q.x * s, q.y * s, q.z * s, q.w * s], i * 4);
    }
    const rp = model.rig.bones[0].pos;
    root.set([rp.x + poser.rootPos.x, rp.y + poser.rootPos.y, rp.z + poser.rootPos.z], i * 3);
  }
  if (clip.loop) {
    // A loop ends exactly where it starts.
    for (let b = 0; b < bones; b++) {
      const r = rot[b];
      const o = (n - 1) * 4;
      const s = r[o] * r[0] + r[o + 1] * r[1] + r[o + 2] * r[2] + r[o + 3] * r[3] < 0 ? -1 : 1;
      r.set([r[0] * s, r[1] * s, r[2] * s, r[3] * s], n * 4);
    }
    root.copyWithin(n * 3, 0, 3);
  }
  for (const r of rot) quantize(r, 1e-6);
  quantize(root, 1e-6);
  return { name: clip.name, dur: clip.dur, loop: clip.loop, times, rot, root, miss };
}
