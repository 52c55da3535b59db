// One butterfly's model on the page: its finish (double-sided, glowing a little with its own
// picture, see-through panels for the clear species, drawn antennae), its measures (foot
// height, legs), and the pose of wings, antennae, abdomen and legs each frame.
import * as THREE from './lib/three.module.js';

const B = window.OrrinvaleBfly;
const DEG = Math.PI / 180;
const v1 = new THREE.Vector3();
const v2 = new THREE.Vector3();
const v3 = new THREE.Vector3();
const q1 = new THREE.Quaternion();
const q2 = new THREE.Quaternion();

// Texels of the flat panel grey become see-through at `alpha`; veins, rim, bars and body stay.
function clearPanels(texture, alpha) {
  const img = texture.image;
  const w = img.width;
  const h = img.height;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(img, 0, 0);
  const data = ctx.getImageData(0, 0, w, h);
  const px = data.data;
  let n = 0;
  for (let i = 0; i < px.length; i += 4) {
    if (Math.abs(px[i] - 128) <= 3 && Math.abs(px[i + 1] - 128) <= 3 && Math.abs(px[i + 2] - 128) <= 3) {
      px[i] = 236;
      px[i + 1] = 240;
      px[i + 2] = 244;
      px[i + 3] = Math.round(alpha * 255);
      n++;
    }
  }
  ctx.putImageData(data, 0, 0);
  const t = new THREE.CanvasTexture(canvas);
  t.flipY = texture.flipY;
  t.colorSpace = texture.colorSpace;
  t.wrapS = texture.wrapS;
  t.wrapT = texture.wrapT;
  t.magFilter = texture.magFilter;
  t.minFilter = texture.minFilter;
  return { texture: t, clear: n };
}

// A thin tube along the bone's first child, thinning to a club at the tip (or a plain thread).
function antenna(bone, tip, plain, material) {
  const len = tip.position.length();
  const r = len * 0.022;
  const geo = new THREE.CylinderGeometry(r * (plain ? 0.6 : 0.7), r, len, 6, 1);
  geo.translate(0, len / 2, 0);
  const rod = new THREE.Mesh(geo, material);
  rod.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), v1.copy(tip.position).normalize());
  bone.add(rod);
  if (!plain) {
    const club = new THREE.Mesh(new THREE.SphereGeometry(r * 2.2, 8, 6), material);
    club.scale.set(1, 1.8, 1);
    club.position.set(0, len, 0);
    rod.add(club);
  }
}

// Turns `bone` (a world-space change) so that the world point `from` moves to `to` about it.
function aim(bone, from, to) {
  bone.getWorldPosition(v1);
  v2.copy(from).sub(v1).normalize();
  v3.copy(to).sub(v1).normalize();
  if (v2.lengthSq() < 1e-12 || v3.lengthSq() < 1e-12) return;
  q1.setFromUnitVectors(v2, v3);
  bone.getWorldQuaternion(q2);
  q2.premultiply(q1);
  const parent = bone.parent;
  parent.getWorldQuaternion(q1).invert();
  bone.quaternion.copy(q1.multiply(q2));
  bone.updateMatrixWorld(true);
}

export function makeBody(gltf, spec, S) {
  const root = new THREE.Group();
  const model = gltf.scene;
  root.add(model);
  const scale = S / 2;
  model.scale.setScalar(scale);
  let mesh = null;
  model.traverse((o) => {
    if (o.isSkinnedMesh && !mesh) mesh = o;
  });
  if (!mesh) throw new Error('no skinned mesh');
  mesh.frustumCulled = false;
  const bones = new Map();
  for (const b of mesh.skeleton.bones) bones.set(b.name, b);
  const bone = (name) => {
    const b = bones.get(name);
    if (!b) throw new Error(`no bone ${name}`);
    return b;
  };
  // The finish: both faces, a little of its own picture as light.
  const mat = mesh.material;
  mat.side = THREE.DoubleSide;
  mat.emissive = new THREE.Color(0xffffff);
  mat.emissiveMap = mat.map;
  mat.emissiveIntensity = 0.22;
  let clear = 0;
  if (typeof spec.clear === 'number' && mat.map && mat.map.image) {
    const c = clearPanels(mat.map, spec.clear);
    mat.map = c.texture;
    mat.emissiveMap = c.texture;
    mat.transparent = true;
    clear = c.clear;
  }
  mat.needsUpdate = true;
  const antMat = new THREE.MeshStandardMaterial({ color: 0x1c1816, roughness: 0.6 });
  for (const s of ['L', 'R']) antenna(bone(`ant_${s}`), bone(`antt_${s}`), spec.ants === 'plain', antMat);

  // Measures: the lowest point below the origin gives the foot height.
  const pos = mesh.geometry.attributes.position;
  let low = 0;
  for (let i = 0; i < pos.count; i++) low = Math.max(low, -pos.getY(i));
  const fhUnits = (0.04 + (low - 0.04) * 0.85) * B.SLOW;
  const fh = fhUnits * scale;
  // Legs: hip, knee and foot in the body's own frame, and the standing foot targets.
  model.updateMatrixWorld(true);
  const legs = [];
  for (const s of ['L', 'R'])
    for (let k = 0; k < 4; k++) {
      const [hip, knee, foot] = [1, 2, 3].map((j) => bone(`leg${k}${j}_${s}`));
      const h = hip.position.clone();
      const kn = h.clone().add(knee.position);
      const ft = kn.clone().add(foot.position);
      const drop = h.y - ft.y;
      const reach = Math.abs(ft.x - h.x);
      const stand = new THREE.Vector3(h.x + Math.sign(ft.x) * reach * B.SWIDE * B.LSC, -fhUnits, ft.z);
      // The hind pair's neighbour stands behind it when it can reach.
      if (k === 3) stand.z = Math.min(stand.z, h.z - (knee.position.length() + foot.position.length()) * 0.6);
      legs.push({ s, k, hip, knee, foot, group: B.GROUP[s][k], stand, drop, fold: new THREE.Vector3(h.x * 1.6, h.y - drop * 0.35, h.z + (k < 2 ? 0.06 : -0.05)) });
    }
  const rest = new Map();
  for (const [n, b] of bones) rest.set(n, b.quaternion.clone());
  const antRest = new Map();
  for (const s of ['L', 'R']) antRest.set(s, bone(`antt_${s}`).position.clone().normalize());

  const eul = new THREE.Euler();
  const tmp = new THREE.Quaternion();
  const set = (name, x, y, z) => {
    eul.set(x, y, z, 'XYZ');
    bone(name).quaternion.copy(rest.get(name)).multiply(tmp.setFromEuler(eul));
  };

  return {
    root,
    mesh,
    bones,
    fh,
    clear,
    legs,
    // Wings: the angle up from flat (degrees) of fore and hind, and how far the outer parts
    // trail the stroke.
    wings(fore, hind, trailFore, trailHind) {
      set('fore1_L', 0, 0, fore * DEG);
      set('fore1_R', 0, 0, -fore * DEG);
      set('hind1_L', 0, 0, hind * DEG);
      set('hind1_R', 0, 0, -hind * DEG);
      set('fore2_L', 0, 0, trailFore * DEG);
      set('fore2_R', 0, 0, -trailFore * DEG);
      set('hind2_L', 0, 0, trailHind * DEG);
      set('hind2_R', 0, 0, -trailHind * DEG);
    },
    // Antennae lifted and spread, with a twitch; the abdomen breathing.
    head(twitch, breath) {
      for (const [s, m] of [['L', 1], ['R', -1]]) {
        const lift = B.ANT + twitch * 0.12 * m;
        const spread = B.ANTS + twitch * 0.08;
        const want = v1.set(m * Math.sin(spread), Math.sin(lift) * Math.cos(spread), Math.cos(lift) * Math.cos(spread)).normalize();
        bone(`ant_${s}`).quaternion.setFromUnitVectors(antRest.get(s), want);
      }
      set('abdomen', breath * 0.06, 0, 0);
    },
    // Legs: each a two-bone chain reaching its target (the body's own frame, model units),
    // the knee bending up and out.
    reach(targets) {
      root.updateMatrixWorld(true);
      legs.forEach((leg, i) => {
        leg.hip.quaternion.copy(rest.get(leg.hip.name));
        leg.knee.quaternion.copy(rest.get(leg.knee.name));
        leg.hip.updateMatrixWorld(true);
        const t = model.localToWorld(v3.copy(targets[i]));
        const target = t.clone();
        const hipW = leg.hip.getWorldPosition(new THREE.Vector3());
        const kneeW = leg.knee.getWorldPosition(new THREE.Vector3());
        const footW = leg.foot.getWorldPosition(new THREE.Vector3());
        const a = hipW.distanceTo(kneeW);
        const b = kneeW.distanceTo(footW);
        const toT = target.clone().sub(hipW);
        const d = Math.min(Math.max(toT.length(), Math.abs(a - b) + 1e-4), a + b - 1e-4);
        toT.normalize();
        const cosA = (a * a + d * d - b * b) / (2 * a * d);
        const sinA = Math.sqrt(Math.max(0, 1 - cosA * cosA));
        // The knee bends up and out: the pole is the body's up turned toward the leg's side.
        const pole = model.localToWorld(new THREE.Vector3(leg.s === 'L' ? 1 : -1, 1.2, 0).add(leg.hip.position)).sub(model.localToWorld(leg.hip.position.clone())).normalize();
        const perp = pole.sub(toT.clone().multiplyScalar(pole.dot(toT))).normalize();
        const kneeWant = hipW.clone().add(toT.clone().multiplyScalar(a * cosA)).add(perp.multiplyScalar(a * sinA));
        aim(leg.hip, kneeW, kneeWant);
        const footNow = leg.foot.getWorldPosition(new THREE.Vector3());
        aim(leg.knee, footNow, hipW.clone().add(toT.multiplyScalar(d)));
      });
    },
  };
}
