// The horse and the lion against what their pages ask of them: their own bone names, the
// body then the see-through meshes, the lion's tail runs, their own clip names, gaits in place
// at pet.json's speeds, closed loops, hooves and paws lowest at rest, the lion's jaw, pet.json
// and the pack folders.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import * as THREE from 'three';
import { loadGlb } from '../../tools/models/lib/inspect.mjs';
import { gaitMeasure, lowPoints, STANCE_EPS } from '../../tools/models/lib/measure.mjs';
import { pageView } from '../../tools/models/lib/bigmeasure.mjs';
import { modelsOutput, pelvisSpan, webpInfo } from './models-output.mjs';

// The files stand taller than the page's 0.70 units: their pages scale them by k = 0.70 / height.
const TALL = { 'horse-g10': 1.6, 'lion-c2': 1.1 };
const unit = (id) => TALL[id] / 0.7;

const H = 'bip01_horse_';
const L = 'bip001_';
const limbs = (p, finger, toe) =>
  ['l_', 'r_'].flatMap((s) => ['clavicle', 'upperarm', 'forearm', 'hand', finger, 'thigh', 'calf', 'foot', toe].map((n) => `${p}${s}${n}`));

const PETS = {
  'horse-g10': {
    family: 'horse',
    bones: [...['pelvis', 'spine1', 'neck', 'neck3', 'head', 'tail', 'tail1', 'tail2', 'tail3'].map((n) => H + n), ...limbs(H, 'finger01', 'toe01')],
    parents: [[`${H}l_upperarm`, `${H}l_clavicle`], [`${H}l_forearm`, `${H}l_upperarm`], [`${H}l_finger01`, `${H}l_hand`], [`${H}l_calf`, `${H}l_thigh`], [`${H}l_toe01`, `${H}l_foot`], [`${H}tail1`, `${H}tail`], [`${H}tail3`, `${H}tail2`]],
    meshes: ['body', 'Hair', 'Eye'],
    clips: ['Idle1', 'idle2', 'Lookaround', 'Idle4', 'Stand1', 'Stand2', 'Stand7', 'Stand8', 'Walk1', 'Walk2', 'WalkR', 'RunL', 'RunR', 'Run1', 'Runfast', 'Eat1', 'Play1', 'Atk', 'Injured1', 'BackStand', 'Jump2', 'Jump4'],
    looping: ['Idle1', 'Walk1', 'Walk2', 'WalkR', 'RunL', 'RunR', 'Run1', 'Runfast', 'Eat1'],
    idle: 'Idle1',
    turn: { rate: 0.8, step: 1, clips: { L: 'Walk1', R: 'Walk1' } },
  },
  'lion-c2': {
    family: 'lion',
    bones: [...['pelvis', 'spine1', 'neck', 'neck1', 'head'].map((n) => L + n), 'bone001', 'bone003', 'bone004', 'bone005', 'bone006', ...limbs(L, 'finger0', 'toe0')],
    parents: [[`${L}l_upperarm`, `${L}l_clavicle`], [`${L}l_finger0`, `${L}l_hand`], [`${L}l_toe0`, `${L}l_foot`], ['bone001', `${L}head`], ['bone003', `${L}pelvis`], ['bone004', 'bone003'], ['bone006', 'bone005']],
    meshes: ['body', 'Hair', 'Tail', 'Eye'],
    clips: ['Idle', 'Idle_LR', 'Walk', 'Walk_L', 'Walk_R', 'Run', 'Run_L', 'Run_R', 'Roar', 'Landing'],
    looping: ['Idle', 'Walk', 'Walk_L', 'Walk_R', 'Run', 'Run_L', 'Run_R'],
    idle: 'Idle',
    turn: { rate: 1.1, step: 0.7, clips: { L: 'Run_L', R: 'Run_R' }, calm: { to: 'Walk', by: 0.45, bones: { bone001: 1 } } },
  },
};
const TUFT_RUNS = [3175, 6, 18, 65, 10, 937, 58, 18, 60, 15, 10, 8, 24, 3328, 16, 6, 2605];
const GAITS = ['Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP'];

let out;
const own = new Map(); // as written
const view = new Map(); // under the page's names, each page name on its clip
const pets = new Map();

before(async () => {
  out = await modelsOutput();
  for (const [id, spec] of Object.entries(PETS)) {
    const bytes = readFileSync(join(out, 'packs', id, 'body.glb'));
    own.set(id, await loadGlb(bytes));
    view.set(id, pageView(await loadGlb(bytes), spec.family));
    pets.set(id, JSON.parse(readFileSync(join(out, 'web/3d', id, 'pet.json'), 'utf8')));
  }
});

// Each skinned mesh of a file, in scene order: name, material and its plain arrays.
function meshes(m) {
  const outList = [];
  const walk = (node) => {
    if (node.getMesh() && node.getSkin()) {
      const prim = node.getMesh().listPrimitives()[0];
      outList.push({
        name: node.getName(),
        material: prim.getMaterial(),
        position: prim.getAttribute('POSITION').getArray(),
        index: prim.getIndices().getArray(),
        joints: prim.getAttribute('JOINTS_0').getArray(),
        weights: prim.getAttribute('WEIGHTS_0').getArray(),
        skin: node.getSkin(),
      });
    }
    for (const c of node.listChildren()) walk(c);
  };
  for (const n of m.doc.getRoot().listScenes()[0].listChildren()) walk(n);
  return outList;
}

// Connected pieces of a mesh (triangles joined by shared vertices): vertex counts.
function pieceSizes(mesh) {
  const n = mesh.position.length / 3;
  const up = Int32Array.from({ length: n }, (_, i) => i);
  const find = (i) => (up[i] === i ? i : (up[i] = find(up[i])));
  for (let t = 0; t < mesh.index.length; t += 3) {
    up[find(mesh.index[t + 1])] = find(mesh.index[t]);
    up[find(mesh.index[t + 2])] = find(mesh.index[t]);
  }
  const sizes = new Map();
  for (let i = 0; i < n; i++) sizes.set(find(i), (sizes.get(find(i)) || 0) + 1);
  return [...sizes.values()];
}

test('the rigs carry their own bone names and chains', () => {
  for (const [id, spec] of Object.entries(PETS)) {
    const m = own.get(id);
    const names = new Set(m.joints.map((b) => b.name));
    for (const b of spec.bones) assert.ok(names.has(b), `${id}: bone ${b}`);
    for (const b of names) assert.match(b, /^[A-Za-z0-9_]+$/, `${id}: bone name ${b}`);
    // None of the page's own names: the page renames these rigs itself.
    for (const b of ['Spine_base', 'spine_04', 'hip_fL', 'claw_bR', 'tail_01', 'eyeL', 'mouth']) assert.ok(!names.has(b), `${id}: ${b}`);
    for (const [child, parent] of spec.parents) assert.equal(m.bones.get(child).parent.name, parent, `${id}: ${child}'s parent`);
  }
});

test('meshes: the skinned body first, then the see-through cards, then the eyes', () => {
  for (const [id, spec] of Object.entries(PETS)) {
    const list = meshes(own.get(id));
    assert.deepEqual(list.map((x) => x.name), spec.meshes, id);
    for (const x of list.filter((x) => x.name === 'Hair' || x.name === 'Tail')) {
      assert.ok(['MASK', 'BLEND'].includes(x.material.getAlphaMode()), `${id} ${x.name}: see-through`);
      assert.ok(x.material.getBaseColorTexture(), `${id} ${x.name}: a hair picture`);
      const sizes = pieceSizes(x);
      assert.ok(sizes.length >= 40 && Math.min(...sizes) >= 3, `${id} ${x.name}: ${sizes.length} cards, smallest ${Math.min(...sizes)}`);
    }
    // The whole model stands taller than 0.70 on y = 0, centred, facing +Z with its left at +X.
    const box = new THREE.Box3();
    for (const x of list) for (let i = 0; i < x.position.length; i += 3) box.expandByPoint(new THREE.Vector3(x.position[i], x.position[i + 1], x.position[i + 2]));
    assert.ok(Math.abs(box.max.y - box.min.y - TALL[id]) < 0.005 * unit(id) && Math.abs(box.min.y) < 1e-4, `${id}: height ${box.max.y - box.min.y}`);
    assert.ok(TALL[id] > 0.75, `${id}: taller than the page's units`);
    assert.ok(Math.abs(box.min.x + box.max.x) < 1e-3 * unit(id) && Math.abs(box.min.z + box.max.z) < 1e-3 * unit(id), `${id}: centred`);
    const v = view.get(id).rest();
    assert.ok(v.bonePos('head').z > v.bonePos('Spine_base').z, `${id}: faces +Z`);
    assert.ok(v.bonePos('hip_bL').x > v.bonePos('hip_bR').x, `${id}: left is +X`);
  }
});

test("the lion's Tail holds the tail and tuft runs exactly, no triangle crossing one", () => {
  const tail = meshes(own.get('lion-c2')).find((x) => x.name === 'Tail');
  const n = tail.position.length / 3;
  assert.equal(n, TUFT_RUNS.reduce((a, b) => a + b, 0));
  const run = new Int32Array(n);
  let at = 0;
  TUFT_RUNS.forEach((len, r) => run.fill(r, at, (at += len)));
  let crossing = 0;
  for (let t = 0; t < tail.index.length; t += 3) if (run[tail.index[t]] !== run[tail.index[t + 1]] || run[tail.index[t]] !== run[tail.index[t + 2]]) crossing++;
  assert.equal(crossing, 0);
  // Every run is drawn: each vertex belongs to some triangle.
  const used = new Uint8Array(n);
  for (const i of tail.index) used[i] = 1;
  assert.equal(used.indexOf(0), -1);
  // The tuft is at the tail's end: its runs sit further from the body than the tail's mean.
  const m = own.get('lion-c2').rest();
  const pelvis = m.bonePos(`${L}pelvis`);
  const mean = (odd) => {
    let s = 0;
    let k = 0;
    for (let i = 0; i < n; i++)
      if (run[i] % 2 === odd) {
        s += Math.hypot(tail.position[i * 3] - pelvis.x, tail.position[i * 3 + 1] - pelvis.y, tail.position[i * 3 + 2] - pelvis.z);
        k++;
      }
    return s / k;
  };
  assert.ok(mean(1) > mean(0) * 1.3, `tuft ${mean(1)} tail ${mean(0)}`);
});

test('clips: exactly their own names', () => {
  for (const [id, spec] of Object.entries(PETS)) assert.deepEqual([...own.get(id).clips.keys()].sort(), [...spec.clips].sort(), id);
  // The lion's leap: the stretch in the air for its first 0.95 s, then the landing.
  const m = own.get('lion-c2');
  assert.ok(m.clips.get('Landing').duration > 0.95 + 0.5);
});

test('gaits run in place, their planted hooves and paws sliding back at pet.json speed', () => {
  for (const id of Object.keys(PETS)) {
    const m = view.get(id);
    const pet = pets.get(id);
    assert.deepEqual(Object.keys(pet.speed), GAITS);
    const s = unit(id);
    for (const g of GAITS) {
      // Measured in the file's units; pet.json's speeds are in the page's.
      const meas = gaitMeasure(m, g, STANCE_EPS * s);
      const want = pet.speed[g];
      assert.ok(want > 0 && Math.abs(meas.speed / s - want) / want < 0.02, `${id} ${g}: ${meas.speed / s} vs ${want}`);
      const span = pelvisSpan(m, g);
      assert.ok(span < 0.03 * s, `${id} ${g}: the pelvis stays in place (${span.toFixed(3)})`);
    }
    // The straight gaits as built: each paw stands a good part of the cycle, not sliding across.
    for (const g of ['Walk_F_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP']) {
      const meas = gaitMeasure(m, g, STANCE_EPS * s);
      for (const k of ['FL', 'FR', 'HL', 'HR']) assert.ok((meas.share[k] || 0) > 0.15, `${id} ${g}: ${k} stands ${meas.share[k]}`);
      assert.ok(meas.drift < 0.003 * s, `${id} ${g}: drift ${meas.drift}`);
    }
  }
  // The horse's walks are slower than its trot, the trot than its gallop.
  const s = pets.get('horse-g10').speed;
  assert.ok(s.Crouch_F_IP < s.Walk_F_IP && s.Walk_F_IP < s.Trot_F_IP && s.Trot_F_IP < s.Run_F_IP);
});

test('looping clips close; at rest the hooves and paws are the lowest points', () => {
  for (const [id, spec] of Object.entries(PETS)) {
    const m = own.get(id);
    for (const name of spec.looping) {
      const a = m.pose(name, 0).joints.map((b) => new THREE.Vector3().setFromMatrixPosition(b.matrixWorld));
      const b = m.pose(name, m.clips.get(name).duration).joints.map((j) => new THREE.Vector3().setFromMatrixPosition(j.matrixWorld));
      const worst = Math.max(...a.map((p, i) => p.distanceTo(b[i])));
      assert.ok(worst < 2e-4 * unit(id), `${id} ${name}: loop closes (${worst})`);
    }
    const v = view.get(id);
    const paws = new Set(v.joints.map((b, i) => (/^(foot|claw)_/.test(b.name) ? i : -1)).filter((i) => i >= 0));
    for (const t of [0, 1, 2, 3]) {
      const { paw, other } = lowPoints(v.pose(spec.idle, t), paws);
      assert.ok(paw < other - 0.003 * unit(id) && Math.abs(paw) < 0.01 * unit(id), `${id} ${spec.idle} at ${t}: paws ${paw}, lowest other ${other}`);
    }
  }
});

test("the lion's jaw is shut in every clip but the roar, and opens there", () => {
  const m = own.get('lion-c2');
  const jaw = m.bones.get('bone001');
  const rest = jaw.quaternion.clone();
  for (const name of m.clips.keys()) {
    let most = 0;
    const dur = m.clips.get(name).duration;
    for (let i = 0; i <= 40; i++) {
      m.pose(name, (i / 40) * dur);
      most = Math.max(most, jaw.quaternion.angleTo(rest));
    }
    if (name === 'Roar') assert.ok(most > 0.4, `Roar opens the jaw ${most}`);
    else assert.ok(most < 1e-3, `${name}: jaw ${most}`);
  }
});

test('pet.json: turn, jaw hold, ears and the wall run measured on the rig', () => {
  for (const [id, spec] of Object.entries(PETS)) {
    const pet = pets.get(id);
    assert.equal(pet.pet, id);
    assert.deepEqual(pet.ears, { kind: 'prick' });
    assert.deepEqual(pet.accessories, []);
    assert.deepEqual(pet.props, []);
    assert.equal(typeof pet.measured, 'string');
    assert.ok(Math.abs(pet.crouchCycle - view.get(id).clips.get('Crouch_F_IP').duration) < 1e-3);
    const { measured, ...turn } = pet.turn;
    assert.deepEqual(turn, spec.turn, `${id}: turn`);
    assert.equal(typeof measured, 'string');
    if (id === 'lion-c2') assert.deepEqual(pet.mouth, { bone: 'bone001', shut: 'Walk', open: ['Roar'], still: [], measured: pet.mouth.measured });
    else assert.ok(!('mouth' in pet));
    assert.equal(pet.wallrunLive, true);
    const w = pet.wallrun;
    assert.equal(w.family, spec.family);
    for (const k of ['height', 'body', 'shoulder', 'hip', 'legFront', 'legHind', 'catchReach', 'pushReach', 'tallest', 'restTall', 'runUp'])
      assert.ok(Number.isFinite(w[k]) && w[k] > 0, `${id}: wallrun.${k} ${w[k]}`);
    assert.equal(w.run.clip, 'Run_F_IP');
    // The block's lengths and speeds are the file's: the page's times the file's scale.
    assert.ok(Math.abs(w.run.speed - pet.speed.Run_F_IP * unit(id)) < 1e-3, `${id}: run speed ${w.run.speed}`);
    assert.ok(Math.abs(w.height - TALL[id]) < 0.01, `${id}: wallrun.height ${w.height}`);
    assert.ok(Math.abs(w.run.cycle - view.get(id).clips.get('Run_F_IP').duration) < 1e-3);
    for (const k of ['FL', 'FR', 'HL', 'HR']) assert.equal(w.run.footfalls[k].length, 2, `${id}: footfall ${k}`);
  }
});

test('pack folders: designs with their hair pictures, the eye picture and the files pack.json lists', () => {
  for (const [id, spec] of Object.entries(PETS)) {
    const dir = join(out, 'packs', id);
    const d = JSON.parse(readFileSync(join(dir, 'designs.json'), 'utf8'));
    const entry = JSON.parse(readFileSync(join(dir, 'pack.json'), 'utf8'));
    assert.equal(d.pet, id);
    assert.ok(d.designs.length >= 2);
    assert.equal(entry.first, d.default);
    assert.deepEqual(entry.designs.map(([n]) => n), d.designs.map((x) => x.id));
    assert.ok(existsSync(join(dir, d.model)));
    assert.ok(webpInfo(readFileSync(join(dir, d.maps.eye))), 'the eye picture');
    assert.deepEqual(Object.keys(d.eye).sort(), ['metalness', 'roughness', 'specularColor']);
    const parts = spec.family === 'lion' ? ['hair', 'tail', 'tuft'] : ['hair'];
    for (const x of d.designs) {
      assert.doesNotMatch(x.id, /^[0-9]+$/);
      assert.ok(webpInfo(readFileSync(join(dir, x.coat))).w >= 256, `${id} ${x.id}: coat`);
      assert.ok(webpInfo(readFileSync(join(dir, x.textures.normal))), `${id} ${x.id}: its surface map`);
      for (const p of parts) {
        const info = webpInfo(readFileSync(join(dir, x[p].albedo)));
        assert.ok(info && info.alpha, `${id} ${x.id}: ${p} picture with alpha`);
      }
      assert.ok(!('tail' in x) || spec.family === 'lion');
    }
    for (const f of entry.designs.flatMap(([, files]) => files)) assert.ok(existsSync(join(dir, f)), `${id}: ${f}`);
    const bar = webpInfo(readFileSync(join(out, 'web', `bar-${id}.webp`)));
    assert.deepEqual(bar, { w: 108, h: 108, alpha: true });
  }
});

// Connected pieces of a mesh as vertex lists.
function pieces(mesh) {
  const n = mesh.position.length / 3;
  const up = Int32Array.from({ length: n }, (_, i) => i);
  const find = (i) => (up[i] === i ? i : (up[i] = find(up[i])));
  for (let t = 0; t < mesh.index.length; t += 3) {
    up[find(mesh.index[t + 1])] = find(mesh.index[t]);
    up[find(mesh.index[t + 2])] = find(mesh.index[t]);
  }
  const out = new Map();
  for (let i = 0; i < n; i++) {
    const r = find(i);
    if (!out.has(r)) out.set(r, []);
    out.get(r).push(i);
  }
  return [...out.values()];
}

test('mane and tuft cards: each a strip from a root at the body to a free tip; the tuft led by the last tail bone', () => {
  const list = meshes(own.get('lion-c2'));
  const body = list.find((x) => x.name === 'body');
  const P = (m, i) => new THREE.Vector3(m.position[i * 3], m.position[i * 3 + 1], m.position[i * 3 + 2]);
  const bodyPts = [];
  for (let i = 0; i < body.position.length / 3; i++) bodyPts.push(P(body, i));
  const nearBody = (p) => Math.min(...bodyPts.map((q) => q.distanceTo(p)));
  const s = unit('lion-c2');
  const mane = pieces(list.find((x) => x.name === 'Hair'));
  let rooted = 0;
  for (const card of mane) {
    // The two vertices furthest apart: the one nearer the body is the root.
    let best = [0, 0, -1];
    for (const a of card) for (const b of card) if (P(list[1], a).distanceTo(P(list[1], b)) > best[2]) best = [a, b, P(list[1], a).distanceTo(P(list[1], b))];
    const [da, db] = [nearBody(P(list[1], best[0])), nearBody(P(list[1], best[1]))];
    if (Math.min(da, db) < 0.06 * s && Math.max(da, db) > Math.min(da, db)) rooted++;
  }
  assert.ok(mane.length >= 150, `${mane.length} mane cards`);
  assert.ok(rooted / mane.length >= 0.98, `${rooted} of ${mane.length} mane cards rooted at the body`);
  // The tuft: every vertex of a tuft run led wholly by the tail's last bone.
  const tail = list.find((x) => x.name === 'Tail');
  const joints = tail.skin.listJoints().map((j) => j.getName());
  const last = joints.indexOf('bone006');
  let at = 0;
  let tuft = 0;
  TUFT_RUNS.forEach((len, r) => {
    if (r % 2)
      for (let i = at; i < at + len; i++) {
        tuft++;
        const w = [0, 1, 2, 3].filter((k) => tail.weights[i * 4 + k] > 1e-3).map((k) => tail.joints[i * 4 + k]);
        assert.deepEqual(w, [last], `tuft vertex ${i}`);
      }
    at += len;
  });
  assert.equal(tuft, 6 + 65 + 937 + 18 + 15 + 8 + 3328 + 6);
});

test("the lion's roar: AAC that decodes to about 2 s of sound, the same bytes every time", async () => {
  const { encodeRoar, ROAR_RATE } = await import('../../tools/models/lib/roar.mjs');
  const { spawnSync } = await import('node:child_process');
  const file = readFileSync(join(out, 'web/3d/lion-c2/roar.m4a'));
  assert.equal(file.toString('ascii', 4, 8), 'ftyp', 'an MP4 file');
  const again = encodeRoar();
  assert.ok(Buffer.from(again).equals(file), 'encoded again, the same bytes');
  const r = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-nostdin', '-i', 'pipe:0', '-f', 's16le', '-ac', '1', '-ar', String(ROAR_RATE), 'pipe:1'], { input: file, maxBuffer: 64 * 1024 * 1024 });
  assert.equal(r.status, 0, String(r.stderr));
  const pcm = r.stdout;
  const seconds = pcm.length / 2 / ROAR_RATE;
  assert.ok(Math.abs(seconds - 2) < 0.1, `${seconds} s`);
  // Loud in its first half, fading out at its end.
  const rms = (a, b) => {
    let s = 0;
    for (let i = a; i < b; i++) s += (pcm.readInt16LE(i * 2) / 32768) ** 2;
    return Math.sqrt(s / (b - a));
  };
  const n = pcm.length / 2;
  assert.ok(rms(0, n / 2) > 0.1, `first half ${rms(0, n / 2)}`);
  assert.ok(rms(n - 2205, n) < rms(0, n / 2) / 5, 'faded at its end');
});
