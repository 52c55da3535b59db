// The generated bat colony against what its page asks of it: bone, move and material names, a
// blink that moves the lids and nothing else, a wingspan of one model unit, the wing beat's
// downstroke, the shuffle's step, the pack folder's designs, and the same bytes twice.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { loadGlb } from '../../tools/models/lib/inspect.mjs';
import { buildBats } from '../../tools/models/lib/bat-pack.mjs';
import { modelsOutput, webpInfo } from './models-output.mjs';

const BONES = ['foot_L', 'foot_R', 'upperarm_L', 'upperarm_R', 'lid_L', 'lid_R'];
const CLIPS = ['fly', 'hang', 'wrap', 'groom', 'stretch', 'shuffle', 'shuffle_r', 'takeoff', 'land', 'blink'];
const LIDS = new Set(['lid_L', 'lid_R']);

let dir;
let bat;

before(async () => {
  dir = join(await modelsOutput(), 'packs', 'bats-colony');
  bat = await loadGlb(readFileSync(join(dir, 'bat.glb')));
});

const trackBone = (track) => track.name.slice(0, track.name.indexOf('.'));

test('bones, moves and materials carry the names the page looks for', () => {
  const names = new Set(bat.joints.map((j) => j.name));
  for (const b of BONES) assert.ok(names.has(b), `bone ${b}`);
  for (const b of names) assert.match(b, /^[A-Za-z0-9_]+$/);
  assert.deepEqual([...bat.clips.keys()].sort(), [...CLIPS].sort());
  const materials = bat.doc.getRoot().listMaterials().map((m) => m.getName());
  const eyes = materials.filter((n) => n.startsWith('eye'));
  assert.ok(eyes.length >= 1, `an eye material among ${materials}`);
  // The body wears the model's own picture; the eyes wear none (a coat must not reach them).
  for (const m of bat.doc.getRoot().listMaterials()) assert.equal(m.getBaseColorTexture() !== null, !m.getName().startsWith('eye'), m.getName());
  // Every eye triangle sits on the eye material's primitive.
  const prims = bat.doc.getRoot().listMeshes()[0].listPrimitives();
  assert.deepEqual(prims.map((p) => p.getMaterial().getName()), ['bat', 'eye']);
  assert.ok(prims[1].getIndices().getCount() > 0);
});

test('"blink" turns the lids and nothing else; no other move touches a lid', () => {
  for (const [name, clip] of bat.clips) {
    const bones = new Set(clip.tracks.map(trackBone));
    if (name === 'blink') {
      assert.deepEqual([...bones].sort(), ['lid_L', 'lid_R']);
      // It closes and opens again: a real turn in the middle, none at the ends.
      const lid = clip.tracks.find((t) => t.name.startsWith('lid_L'));
      const w = (i) => Math.abs(lid.values[i * 4 + 3]);
      assert.ok(w(0) > 0.9999 && w(lid.times.length - 1) > 0.9999, 'open at both ends');
      assert.ok(Math.min(...Array.from(lid.times, (_, i) => w(i))) < 0.6, 'closed between');
    } else {
      for (const b of bones) assert.ok(!LIDS.has(b), `${name} moves ${b}`);
      assert.ok(bones.has('upperarm_L') && bones.has('foot_R'), `${name} holds the whole pose`);
    }
  }
});

test('a wingspan of one model unit, shoulders 0.14 apart, head toward +z and the left wing +x', () => {
  const pos = bat.rest().skinned();
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < pos.length; i += 3) {
    lo = Math.min(lo, pos[i]);
    hi = Math.max(hi, pos[i]);
  }
  assert.ok(Math.abs(hi - lo - 1) < 0.005, `span ${hi - lo}`);
  assert.ok(Math.abs(hi + lo) < 0.002, 'centred');
  const shoulders = bat.bonePos('upperarm_L').sub(bat.bonePos('upperarm_R'));
  assert.ok(Math.abs(shoulders.x - 0.14) < 1e-4 && Math.abs(shoulders.y) < 1e-6 && Math.abs(shoulders.z) < 1e-6, `shoulders ${shoulders.x}`);
  assert.ok(bat.bonePos('lid_L').z > bat.bonePos('foot_L').z + 0.15, 'eyes forward of the feet');
  assert.ok(bat.bonePos('foot_L').x > 0 && bat.bonePos('foot_R').x < 0);
});

test('the wrists sweep down fastest at 0.28 of its cycle, and every loop closes', () => {
  const fly = bat.clips.get('fly');
  const n = 100;
  const tipY = (p) => bat.pose('fly', p * fly.duration).bonePos('hand_L').y;
  let fastest = 0;
  let at = -1;
  for (let i = 0; i < n; i++) {
    const v = tipY((i + 1) / n) - tipY(i / n);
    if (v < fastest) {
      fastest = v;
      at = (i + 0.5) / n;
    }
  }
  assert.ok(Math.abs(at - 0.28) <= 0.03, `fastest downstroke at ${at}`);
  for (const name of ['fly', 'hang', 'wrap']) {
    const d = bat.clips.get(name).duration;
    const a = bat.pose(name, 0).joints.map((j) => j.getWorldPosition(j.position.clone()).toArray());
    const b = bat.pose(name, d).joints.map((j) => j.getWorldPosition(j.position.clone()).toArray());
    const worst = Math.max(...a.map((p, i) => Math.hypot(p[0] - b[i][0], p[1] - b[i][1], p[2] - b[i][2])));
    assert.ok(worst < 2e-3, `${name} closes (${worst})`);
  }
});

test('a shuffle step: the leading foot reaches one step toward its wing, and the move ends as "hang" starts', () => {
  const rel = (clip, t, foot) => {
    bat.pose(clip, t);
    return bat.bonePos(foot).x - bat.bonePos('body').x;
  };
  for (const [clip, lead, sign] of [['shuffle', 'foot_L', 1], ['shuffle_r', 'foot_R', -1]]) {
    const reach = rel(clip, 0.68, lead) - rel(clip, 0, lead);
    assert.ok(Math.abs(reach - sign * 0.0345) < 0.001, `${clip}: reach ${reach}`);
    const d = bat.clips.get(clip).duration;
    assert.ok(d >= 33 / 30, `${clip}: lasts past the slide`);
    for (const foot of ['foot_L', 'foot_R']) assert.ok(Math.abs(rel(clip, d, foot) - rel('hang', 0, foot)) < 2e-3, `${clip}: ${foot} back at the end`);
  }
});

test('designs: painted without a coat first, then black and the coats, as the pack list orders them', () => {
  const dj = JSON.parse(readFileSync(join(dir, 'designs.json'), 'utf8'));
  const pack = JSON.parse(readFileSync(join(dir, 'pack.json'), 'utf8'));
  assert.deepEqual(dj.designs[0], { id: 'painted', name: 'Painted Bat' });
  assert.equal(dj.designs[1].id, 'black');
  assert.equal(pack.first, 'black');
  assert.deepEqual(pack.designs.map(([id]) => id), dj.designs.map((d) => d.id));
  assert.ok(dj.designs.length >= 4);
  for (const d of dj.designs.slice(1)) {
    assert.match(d.id, /^[a-z0-9][a-z0-9-]{0,63}$/);
    assert.equal(typeof d.name, 'string');
    assert.deepEqual(pack.designs.find(([id]) => id === d.id)[1], [d.coat]);
    const info = webpInfo(readFileSync(join(dir, d.coat)));
    assert.deepEqual([info.w, info.h], [256, 256], d.coat);
  }
  // Exactly the named files, the model and the list: nothing the pack tool would pick up unasked.
  const files = readdirSync(dir, { recursive: true }).filter((f) => f.includes('.')).sort();
  assert.deepEqual(files, ['bat.glb', ...dj.designs.slice(1).map((d) => d.coat), 'designs.json', 'pack.json'].sort());
  const face = webpInfo(readFileSync(join(dir, '../../web/bar-bats-colony.webp')));
  assert.deepEqual(face, { w: 108, h: 108, alpha: true });
});

test('two builds give the same bytes', async () => {
  const digest = (files) => Object.fromEntries(files.map((f) => [f.path, createHash('sha256').update(f.bytes).digest('hex')]));
  const a = digest(await buildBats());
  const b = digest(await buildBats());
  assert.deepEqual(b, a);
  // And they are the bytes the build wrote.
  assert.equal(a['packs/bats-colony/bat.glb'], createHash('sha256').update(readFileSync(join(dir, 'bat.glb'))).digest('hex'));
});
