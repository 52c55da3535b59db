// The generated bird packs against what the bird page asks of them: the two materials and
// their pictures, the bones, the moves and their timings, every bird's pictures, the design
// list the pack list needs, bar faces drawn from the model, and the same bytes every time.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { NodeIO } from '@gltf-transform/core';
import { loadGlb } from '../../tools/models/lib/inspect.mjs';
import { generate } from '../../tools/models/generate.mjs';
import { BIRD_PACKS, BIRD_PACK_IDS } from '../../tools/models/lib/birds/species.mjs';
import { modelsOutput, webpInfo } from './models-output.mjs';

const MOVES = ['Idle_01_Short', 'Idle_02_Short', 'Idle_03_Long', 'Idle_04_Long', 'Stand_01_Short', 'Stand_02_Short', 'Stand_03_Long', 'Stand_04_Long', 'Eating_01', 'Eating_02', 'Singing', 'Drinking', 'Cleaning_L', 'Cleaning_R'];
const FLIGHT = ['Trans_TakeOff', 'Trans_Landing', 'Flying', 'Glide'];
const TOE = /^Rig[LR]LegDigit\d+$/;

let out;
let glb;
let bird;
before(async () => {
  out = await modelsOutput();
  glb = readFileSync(join(out, 'packs/birds-backyard/bird.glb'));
  bird = await loadGlb(glb);
});

const toes = () => [...bird.bones.keys()].filter((n) => TOE.test(n));
const lowestToe = () => Math.min(...toes().map((n) => bird.bonePos(n).y));
const sha = (b) => createHash('sha256').update(b).digest('hex');

test('every bird pack folder: the shared model, two pictures per bird, one design', () => {
  for (const id of BIRD_PACK_IDS) {
    const dir = join(out, 'packs', id);
    const birds = BIRD_PACKS[id].birds.map(([b]) => b);
    assert.equal(birds.length, 5, id);
    const want = ['bird.glb', 'designs.json', 'pack.json', ...birds.flatMap((b) => [`${b}-body.webp`, `${b}-wings.webp`])];
    assert.deepEqual(readdirSync(dir).sort(), want.sort(), id);
    assert.equal(sha(readFileSync(join(dir, 'bird.glb'))), sha(glb), `${id}: one body for every flock`);
    for (const b of birds) {
      assert.match(b, /^[a-z]+$/, 'a bird id the page keeps');
      assert.deepEqual(webpInfo(readFileSync(join(dir, `${b}-body.webp`))), { w: 256, h: 256, alpha: false }, b);
      assert.deepEqual(webpInfo(readFileSync(join(dir, `${b}-wings.webp`))), { w: 128, h: 128, alpha: false }, b);
    }
    const designs = JSON.parse(readFileSync(join(dir, 'designs.json'), 'utf8'));
    const manifest = JSON.parse(readFileSync(join(dir, 'pack.json'), 'utf8'));
    assert.equal(designs.pet, id);
    assert.equal(designs.designs.length, 1);
    assert.equal(designs.default, designs.designs[0].id);
    assert.deepEqual(manifest, { first: designs.default, designs: [[designs.default, []]] });
  }
  // Twenty birds, each painted its own way.
  const bodies = BIRD_PACK_IDS.flatMap((id) => BIRD_PACKS[id].birds.map(([b]) => sha(readFileSync(join(out, 'packs', id, `${b}-body.webp`)))));
  assert.equal(new Set(bodies).size, 20);
});

test('bird.glb: two materials with colour pictures, a shared normal picture', async () => {
  const doc = await new NodeIO().readBinary(glb);
  const materials = doc.getRoot().listMaterials();
  assert.equal(materials.length, 2);
  const names = materials.map((m) => m.getName());
  assert.ok(names.includes('open_wings'), names.join());
  for (const m of materials) {
    assert.ok(m.getBaseColorTexture(), `${m.getName()}: a colour picture`);
    assert.ok(m.getNormalTexture(), `${m.getName()}: the normal picture`);
  }
  assert.notEqual(materials[0].getBaseColorTexture(), materials[1].getBaseColorTexture());
  assert.equal(materials[0].getNormalTexture(), materials[1].getNormalTexture());
});

test('bird.glb: bones and moves by name', () => {
  for (const b of ['RigPelvis', 'RigHead']) assert.ok(bird.bones.has(b), b);
  const t = toes();
  assert.ok(t.some((n) => n.startsWith('RigL')) && t.some((n) => n.startsWith('RigR')), t.join());
  for (const c of [...FLIGHT, ...MOVES]) assert.ok(bird.clips.has(c), c);
});

test('bird.glb: perch moves start standing, the take-off flies by 0.63 s, the landing touches down at 0.70 s', () => {
  bird.rest();
  const height = Math.max(...[...bird.bones.values()].map((b) => b.getWorldPosition(b.position.clone()).y));
  assert.ok(height > 0.5, 'the rig stands up');
  for (const c of MOVES) {
    bird.pose(c, 0);
    assert.ok(Math.abs(lowestToe()) < 0.01, `${c}: toes on the ground at its start (${lowestToe()})`);
    // The head stays above the feet through the move.
    const d = bird.clips.get(c).duration;
    for (const k of [0.25, 0.5, 0.75]) assert.ok(bird.pose(c, d * k).bonePos('RigHead').y > 0.3, `${c} at ${k}`);
  }
  const span = () => bird.bonePos('RigLWingTip').distanceTo(bird.bonePos('RigRWingTip'));
  // The widest the wings reach over a stretch of a move (a beat raises them now and then).
  const widest = (c, t0, t1) => Math.max(...[0, 1, 2, 3, 4, 5].map((k) => bird.pose(c, t0 + ((t1 - t0) * k) / 5) && span()));
  bird.pose('Idle_01_Short', 0);
  const folded = span();
  bird.pose('Trans_TakeOff', 0);
  assert.ok(Math.abs(lowestToe()) < 0.01, 'the take-off starts on the feet');
  assert.ok(span() < folded * 1.3, 'wings folded at the start');
  bird.pose('Trans_TakeOff', 0.63);
  assert.ok(span() > folded * 2, `wings spread by 0.63 s: ${span()} vs ${folded}`);
  assert.ok(lowestToe() > 0.05, 'feet drawn up by 0.63 s');
  assert.ok(widest('Trans_Landing', 0.1, 0.6) > folded * 2, 'the landing comes in on spread wings');
  bird.pose('Trans_Landing', 0.7);
  assert.ok(Math.abs(lowestToe()) < 0.015, `toes on the perch at 0.70 s (${lowestToe()})`);
  assert.ok(bird.clips.get('Trans_Landing').duration > 0.7);
  for (const c of ['Flying', 'Glide']) assert.ok(widest(c, 0, bird.clips.get(c).duration) > folded * 2, `${c}: wings spread`);
});

test('bird bar faces: each pack\'s own first bird', () => {
  const faces = BIRD_PACK_IDS.map((id) => readFileSync(join(out, 'web', `bar-${id}.webp`)));
  faces.forEach((bytes, i) => assert.deepEqual(webpInfo(bytes), { w: 108, h: 108, alpha: true }, BIRD_PACK_IDS[i]));
  assert.equal(new Set(faces.map(sha)).size, 4);
});

test('two builds of a bird pack give identical bytes', async () => {
  const dirs = [mkdtempSync(join(tmpdir(), 'bw-birds-a-')), mkdtempSync(join(tmpdir(), 'bw-birds-b-'))];
  try {
    const digests = [];
    for (const dir of dirs) {
      await generate({ out: dir, only: ['birds-europe'], jobs: 1 });
      const files = {};
      for (const sub of ['packs/birds-europe', 'web']) for (const f of readdirSync(join(dir, sub))) files[`${sub}/${f}`] = sha(readFileSync(join(dir, sub, f)));
      digests.push(files);
    }
    assert.ok(Object.keys(digests[0]).length >= 14);
    assert.deepEqual(digests[1], digests[0]);
  } finally {
    for (const d of dirs) rmSync(d, { recursive: true, force: true });
  }
});

test('the bird pages\' built-in pack.json names the same birds the packs paint', () => {
  for (const id of BIRD_PACK_IDS) {
    const pack = JSON.parse(readFileSync(new URL(`../../web/3d/${id}/pack.json`, import.meta.url), 'utf8'));
    assert.deepEqual(pack, { pack: id, name: BIRD_PACKS[id].name, birds: BIRD_PACKS[id].birds.map(([b, name]) => ({ id: b, name })) });
  }
});
