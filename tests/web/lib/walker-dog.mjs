// A generated pack walker in node, without drawing: its body.glb read with three.js, placed as
// the page places it (scaled to 100 pt, centred, lowered by the ground fix), and the page's own
// state, tasks, life, clip layer, ground contact and frame loop run over it on a fake clock.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { MeshoptDecoder } from 'meshoptimizer';
import * as L from '../../../web/3d/walker-looks.mjs';
import { createWalker } from '../../../web/3d/walker-state.mjs';
import { installTasks } from '../../../web/3d/walker-tasks.mjs';
import { installLife } from '../../../web/3d/walker-life.mjs';
import { makeClips } from '../../../web/3d/walker-clips.mjs';
import { makeGround } from '../../../web/3d/walker-ground.mjs';
import { makeFrames } from '../../../web/3d/walker-frame.mjs';
import { turnRate, turnStep } from '../../../web/3d/walker-cliptable.mjs';
import { seededRandom } from './page.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export { THREE };

// Generates the pets' files once per process into a temporary folder.
const made = new Map();
export function generated(ids) {
  const key = ids.join(',');
  if (!made.has(key)) {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-walker-dog-'));
    execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', out, '--only', key], { stdio: 'ignore' });
    process.on('exit', () => fs.rmSync(out, { recursive: true, force: true }));
    made.set(key, out);
  }
  return made.get(key);
}

// variant: a variant page's {rows, shareLoops, extend (W, parts, {petJson})}, as the page hands
// them in.
export async function loadDog(id, { seed = 1, screen, dir, variant = {} } = {}) {
  const root = dir || generated([id]);
  const petJson = JSON.parse(fs.readFileSync(path.join(root, 'web/3d', id, 'pet.json'), 'utf8'));
  const buf = fs.readFileSync(path.join(root, 'packs', id, 'body.glb'));
  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  const gltf = await loader.parseAsync(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength), '');
  const model = gltf.scene;
  const bonesAll = [];
  model.traverse((o) => o.isBone && bonesAll.push(o));
  const map = L.boneRenameMap(bonesAll.map((b) => b.name));
  for (const b of bonesAll) if (map.has(b.name)) b.name = map.get(b.name);
  for (const clip of gltf.animations) {
    for (const t of clip.tracks) t.name = L.renameTrack(t.name, map);
    clip.tracks = clip.tracks.filter((t) => !L.dropsEarTrack(clip.name, t.name));
  }
  const scene = new THREE.Scene();
  const holder = new THREE.Group();
  holder.add(model);
  scene.add(holder);
  model.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(model);
  const C = 100;
  const U = C / (box.max.y - box.min.y);
  const centre = box.getCenter(new THREE.Vector3());
  model.scale.setScalar(U);
  model.position.set(-centre.x * U, -box.min.y * U, -centre.z * U);
  const bones = new Map();
  let body = null;
  model.traverse((o) => {
    if (o.isBone && !bones.has(o.name)) bones.set(o.name, o);
    if (o.isSkinnedMesh && !body) body = o;
  });

  const lines = [];
  const posts = [];
  let ms = 1000;
  const W = createWalker({
    C,
    G: L.G,
    LIFE_YAW: L.LIFE_YAW,
    TILT: L.TILT,
    random: seededRandom(seed),
    now: () => ms,
    log: (t) => lines.push([W.clock, t]),
    post: (name, v) => posts.push([W.clock, name, v]),
    screen: screen || { w: 1440, h: 900, floor: 0, menu: 25, left: 0, right: 1440 },
  });
  W.U = U;
  W.SPEED = petJson.speed;
  W.petId = petJson.pet;
  W.turnStep = turnStep(petJson.turn);
  W.model = model;
  W.holder = holder;
  installTasks(W);
  installLife(W);
  W.pointerTravel = (seconds) => {
    const h = W.pointer.history;
    let d = 0;
    for (let i = 1; i < h.length; i++) if (h[i][0] >= W.clock - seconds) d += Math.hypot(h[i][1] - h[i - 1][1], h[i][2] - h[i - 1][2]);
    return d;
  };
  // The stage's pointer call, as the page takes it.
  function mouse(x, y) {
    const p = W.pointer;
    if (Math.abs(x - p.x) + Math.abs(y - p.y) > 2) p.movedAt = W.clock;
    p.x = x;
    p.y = y;
    p.history.push([W.clock, x, y]);
    while (p.history.length && p.history[0][0] < W.clock - 1.5) p.history.shift();
  }
  const clips = makeClips(THREE, model, gltf.animations, petJson, {
    log: W.log,
    guard: (n) => W.climb.guard(n),
    label: () => W.label(),
    where: () => `pose ${W.pose}`,
    speed: W.SPEED,
    rows: variant.rows || null,
    shareLoops: variant.shareLoops === true,
  });
  W.clips = clips;
  // The ground fix.
  holder.position.set(0, 0, 0);
  clips.pose('Idle_1', 0);
  holder.updateMatrixWorld(true);
  body.skeleton.update();
  const v = new THREE.Vector3();
  let low = Infinity;
  for (let i = 0; i < body.geometry.getAttribute('position').count; i++) {
    body.getVertexPosition(i, v).applyMatrix4(body.matrixWorld);
    low = Math.min(low, v.y);
  }
  model.position.y -= low;
  const ground = makeGround(THREE, { W, holder, model, body, bones, petJson, clips, turnRate: turnRate(petJson.turn) });
  W.levelZ = ground.levelZ;
  W.ground = ground;
  const box2 = [...['head', 'Spine_base', 'claw_fL', 'claw_fR', 'claw_bL', 'claw_bR', 'neck', 'tail_03'].map((n) => bones.get(n))].filter(Boolean);
  const parts = {
    clips,
    ground,
    bones,
    now: () => ms,
    boxPoints: () => box2.map((b) => b.getWorldPosition(new THREE.Vector3())),
    draw: () => {},
  };
  if (variant.extend) variant.extend(W, parts, { petJson });
  const frames = makeFrames(W, parts);

  function start(x) {
    W.started = true;
    W.pos.x = x;
    W.pos.y = W.scr.floor;
    ground.measure();
    W.run(W.life(), 'life');
  }
  // One frame of the page, dt seconds after the last.
  function frame(dt = 1 / 30, each) {
    ms += dt * 1000;
    frames.guarded();
    if (each) each();
  }
  function runFor(s, until, each) {
    const end = W.clock + s;
    while (W.clock < end) {
      frame(1 / 30, each);
      if (until && until()) return true;
    }
    return false;
  }
  return { W, mouse, clips, ground, bones, body, model, holder, petJson, lines, posts, frames, start, frame, runFor, text: () => lines.map((l) => l[1]) };
}
