// A bird pack's bar face: its first bird standing in three-quarter view on a soft disc,
// drawn from the model in its standing pose with the bird's own two pictures.
import * as THREE from 'three';
import { rasterize, roundPicture } from '../faces.mjs';
import { clamp } from '../util.mjs';
import { posed, pose } from './clips.mjs';

// World positions of a mesh's vertices in a pose (the rig's own forward kinematics).
export function skinnedPositions(bird, mesh, p) {
  const { bones } = bird;
  const world = [];
  bones.forEach((b, i) => {
    const parent = b.parent < 0 ? null : bones[b.parent];
    const t = parent ? b.pos.clone().sub(parent.pos) : b.pos.clone().add(new THREE.Vector3(...p.offset));
    const q = p.rot[b.name] ?? new THREE.Quaternion();
    const local = new THREE.Matrix4().compose(t, q, new THREE.Vector3(1, 1, 1));
    world[i] = parent ? world[b.parent].clone().multiply(local) : local;
  });
  const skinMats = bones.map((b, i) => world[i].clone().multiply(new THREE.Matrix4().makeTranslation(-b.pos.x, -b.pos.y, -b.pos.z)));
  const out = new Float32Array(mesh.count * 3);
  const v = new THREE.Vector3();
  const tmp = new THREE.Vector3();
  for (let i = 0; i < mesh.count; i++) {
    const acc = new THREE.Vector3();
    for (let k = 0; k < 4; k++) {
      const w = mesh.weights[i * 4 + k];
      if (!w) continue;
      tmp.fromArray(mesh.position, i * 3).applyMatrix4(skinMats[mesh.joints[i * 4 + k]]).multiplyScalar(w);
      acc.add(tmp);
    }
    v.copy(acc);
    out.set([v.x, v.y, v.z], i * 3);
  }
  return { positions: out, world };
}

function sample(tex, size, u, v) {
  const x = clamp(Math.floor(u * size), 0, size - 1);
  const y = clamp(Math.floor(v * size), 0, size - 1);
  const o = (y * size + x) * 4;
  return [tex[o], tex[o + 1], tex[o + 2]];
}

export function birdFace(bird, pictures, out) {
  const p = posed(pose({ headYaw: 0.35 }));
  const yaw = 0.75;
  const pitch = -0.12;
  const [cy, sy, cp, sp] = [Math.cos(yaw), Math.sin(yaw), Math.cos(pitch), Math.sin(pitch)];
  const view = (x, y, z) => {
    const x1 = x * cy + z * sy;
    const z1 = -x * sy + z * cy;
    return [x1, y * cp - z1 * sp, y * sp + z1 * cp];
  };
  const parts = [
    { mesh: bird.body, tex: pictures.body, size: pictures.bodySize },
    { mesh: bird.wings, tex: pictures.wings, size: pictures.wingsSize },
  ].map((part) => ({ ...part, pos: skinnedPositions(bird, part.mesh, p).positions }));
  let [x0, x1, y0, y1] = [Infinity, -Infinity, Infinity, -Infinity];
  for (const { pos } of parts)
    for (let i = 0; i < pos.length; i += 3) {
      const v = view(pos[i], pos[i + 1], pos[i + 2]);
      x0 = Math.min(x0, v[0]);
      x1 = Math.max(x1, v[0]);
      y0 = Math.min(y0, v[1]);
      y1 = Math.max(y1, v[1]);
    }
  const ss = 2;
  const big = out * ss;
  const span = Math.max(x1 - x0, y1 - y0) * 1.18;
  const scale = big / span;
  const [cx, cyv] = [(x0 + x1) / 2, (y0 + y1) / 2];
  const L = [-0.45, 0.65, 0.62];
  const ll = Math.hypot(...L);
  const tris = [];
  for (const part of parts) {
    const { mesh, pos } = part;
    for (let t = 0; t < mesh.index.length; t += 3) {
      const ids = [mesh.index[t], mesh.index[t + 1], mesh.index[t + 2]];
      const q = ids.map((i) => view(pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]));
      const e1 = q[1].map((c, k) => c - q[0][k]);
      const e2 = q[2].map((c, k) => c - q[0][k]);
      const n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]];
      const nl = Math.hypot(...n) || 1;
      // Facets lit by their own facing (wings from either side).
      const d = Math.abs((n[0] * L[0] + n[1] * L[1] + n[2] * L[2]) / (nl * ll));
      tris.push({ p: q.map((v) => [(v[0] - cx) * scale + big / 2, big / 2 - (v[1] - cyv) * scale, v[2]]), ids, part, k: 0.5 + 0.65 * d });
    }
  }
  const { color, cover } = rasterize(tris, big, big, (t, w0, w1, w2) => {
    const { mesh, tex, size } = t.part;
    const [a, b, c] = t.ids;
    const u = mesh.uv[a * 2] * w0 + mesh.uv[b * 2] * w1 + mesh.uv[c * 2] * w2;
    const v = mesh.uv[a * 2 + 1] * w0 + mesh.uv[b * 2 + 1] * w1 + mesh.uv[c * 2 + 1] * w2;
    const col = sample(tex, size, u, v);
    return [col[0] * t.k + 12, col[1] * t.k + 12, col[2] * t.k + 14];
  });
  const bg = (x, y) => {
    const k = 1 - 0.18 * Math.hypot(x, y + 0.3);
    return [214 * k, 232 * k, 244 * k];
  };
  return roundPicture(color, cover, ss, out, bg);
}
