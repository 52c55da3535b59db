// The generated butterfly packs against what the butterfly page asks of them: one model per
// species with its bones and picture, a span of 2, legs below the origin, no antenna geometry,
// the glasswing's grey panels, the dust picture's cells, the pack folders and bar faces, and the
// same bytes from a second build.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { inflateSync } from 'node:zlib';
import { NodeIO } from '@gltf-transform/core';
import { loadGlb } from '../../tools/models/lib/inspect.mjs';
import { butterflyFiles } from '../../tools/models/lib/bfly-pack.mjs';
import { modelsOutput, webpInfo } from './models-output.mjs';

const PACKS = {
  'bfly-electric': ['ulysses', 'malachite', 'bluepansy', 'clipper', 'crimsonrose'],
  'bfly-garden': ['monarch', 'swallowtail', 'redadmiral', 'peacock', 'commonblue'],
  'bfly-rainforest': ['bluemorpho', 'rajah', 'cairns', 'sunsetmoth', 'postman'],
  'bfly-tails': ['zebraswallow', 'emeraldswallow', 'glasswing', 'oakleaf', 'dragontail'],
};
const SIDES = ['L', 'R'];
const BONES = [
  'abdomen',
  ...SIDES.flatMap((s) => ['fore1_', 'fore2_', 'hind1_', 'hind2_', 'ant_', 'antt_'].map((b) => b + s)),
  ...SIDES.flatMap((s) => [0, 1, 2, 3].flatMap((k) => [1, 2, 3].map((j) => `leg${k}${j}_${s}`))),
];

let out;
const models = new Map(); // species id -> {pack, glb, m}

// The pixels of a PNG as written by the generator (8-bit, RGB or RGBA, no interlace).
function readPng(bytes) {
  const b = Buffer.from(bytes);
  let p = 8;
  let w = 0;
  let h = 0;
  let ch = 4;
  const idat = [];
  while (p < b.length) {
    const len = b.readUInt32BE(p);
    const type = b.toString('ascii', p + 4, p + 8);
    const data = b.subarray(p + 8, p + 8 + len);
    if (type === 'IHDR') {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      ch = data[9] === 6 ? 4 : 3;
    }
    if (type === 'IDAT') idat.push(data);
    p += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const px = new Uint8Array(w * h * 4);
  const stride = w * ch + 1;
  for (let y = 0; y < h; y++) {
    assert.equal(raw[y * stride], 0, 'rows are stored unfiltered');
    for (let x = 0; x < w; x++)
      for (let c = 0; c < 4; c++) px[(y * w + x) * 4 + c] = c < ch ? raw[y * stride + 1 + x * ch + c] : 255;
  }
  return { w, h, px };
}

async function pictureOf(glb) {
  const doc = await new NodeIO().readBinary(glb);
  const textures = doc.getRoot().listTextures();
  assert.equal(textures.length, 1, 'one picture');
  return readPng(textures[0].getImage());
}

before(async () => {
  out = await modelsOutput();
  for (const [pack, ids] of Object.entries(PACKS))
    for (const id of ids) {
      const glb = readFileSync(join(out, 'packs', pack, `${id}_full.glb`));
      models.set(id, { pack, glb, m: await loadGlb(glb) });
    }
});

test('each pack folder holds its five models, the dust picture and its design lists', () => {
  for (const [pack, ids] of Object.entries(PACKS)) {
    const files = readdirSync(join(out, 'packs', pack)).sort();
    assert.deepEqual(files, [...ids.map((id) => `${id}_full.glb`), 'designs.json', 'pack.json', 'sprinkle_sprites2.png'].sort(), pack);
    const designs = JSON.parse(readFileSync(join(out, 'packs', pack, 'designs.json'), 'utf8'));
    assert.equal(designs.pet, pack);
    assert.equal(designs.designs.length, 1);
    assert.equal(designs.default, designs.designs[0].id);
    // Every file is a base file: the one design names none.
    const manifest = JSON.parse(readFileSync(join(out, 'packs', pack, 'pack.json'), 'utf8'));
    assert.deepEqual(manifest, { first: designs.default, designs: [[designs.default, []]] });
  }
});

test('every species: the bones by name, one skinned mesh on one double-sided picture', async () => {
  for (const [id, { glb, m }] of models) {
    const names = new Set(m.joints.map((j) => j.name));
    for (const b of BONES) assert.ok(names.has(b), `${id}: bone ${b}`);
    const doc = await new NodeIO().readBinary(glb);
    const root = doc.getRoot();
    assert.equal(root.listMeshes().length, 1, `${id}: one mesh`);
    assert.equal(root.listMeshes()[0].listPrimitives().length, 1, `${id}: one part`);
    assert.equal(root.listMaterials().length, 1, `${id}: one material`);
    assert.ok(root.listMaterials()[0].getBaseColorTexture(), `${id}: the picture is the material's colour`);
    assert.equal(root.listMaterials()[0].getDoubleSided(), true, `${id}: wings show from below`);
    assert.equal(root.listAnimations().length, 0, `${id}: the page moves the bones itself`);
  }
});

test('every species: span 2, legs and feet below the origin, nothing hung on the antennae', () => {
  for (const [id, { m }] of models) {
    m.rest();
    const pos = m.skinned();
    let x0 = Infinity;
    let x1 = -Infinity;
    for (let i = 0; i < pos.length; i += 3) {
      x0 = Math.min(x0, pos[i]);
      x1 = Math.max(x1, pos[i]);
    }
    assert.ok(Math.abs(x1 - x0 - 2) < 1e-3, `${id}: span ${x1 - x0}`);
    assert.ok(Math.abs(x1 + x0) < 1e-3, `${id}: centred across`);
    // Left is +X: the left wing's outer bone lies on that side.
    assert.ok(m.bonePos('fore2_L').x > 0.3 && m.bonePos('fore2_R').x < -0.3, id);
    const g = m.geo;
    const ant = new Set(m.joints.map((j, i) => (j.name.startsWith('ant') ? i : -1)).filter((i) => i >= 0));
    let lowLeg = Infinity;
    let lowOther = Infinity;
    for (let v = 0; v < g.position.length / 3; v++) {
      let legW = 0;
      for (let k = 0; k < 4; k++) {
        const name = m.joints[g.joints[v * 4 + k]].name;
        const w = g.weights[v * 4 + k];
        if (w > 0) assert.ok(!ant.has(g.joints[v * 4 + k]), `${id}: vertex ${v} is on an antenna`);
        if (name.startsWith('leg')) legW += w;
      }
      const y = pos[v * 3 + 1];
      if (legW > 0.5) lowLeg = Math.min(lowLeg, y);
      else lowOther = Math.min(lowOther, y);
    }
    assert.ok(lowLeg < lowOther, `${id}: the legs reach lowest`);
    for (const s of SIDES)
      for (let k = 0; k < 4; k++) {
        const [hip, knee, foot] = [1, 2, 3].map((j) => m.bonePos(`leg${k}${j}_${s}`));
        assert.ok(foot.y < 0 && foot.y < hip.y, `${id}: leg ${k}${s} hangs down`);
        assert.ok(knee.distanceTo(hip) > 0.02 && foot.distanceTo(knee) > 0.02, `${id}: leg ${k}${s} has two parts`);
      }
    assert.ok(m.bonePos('antt_L').z > m.bonePos('ant_L').z, `${id}: the antennae point forward`);
  }
});

// The flat grey of the glasswing's panels, which the page draws see-through.
const grey = (px, i) => px[i] === 128 && px[i + 1] === 128 && px[i + 2] === 128;

test('only the glasswing has flat grey panels, and veins and rim stay solid round them', async () => {
  for (const [id, { glb }] of models) {
    const { w, h, px } = await pictureOf(glb);
    assert.equal(w, h, id);
    let n = 0;
    for (let i = 0; i < px.length; i += 4) if (grey(px, i)) n++;
    if (id !== 'glasswing') {
      assert.ok(n < w * h * 0.001, `${id}: ${n} grey texels`);
      continue;
    }
    // Most of the forewing's part of the picture (top left quarter) is panel, but not all.
    let panel = 0;
    let solid = 0;
    for (let y = Math.round(h * 0.1); y < h * 0.35; y++)
      for (let x = Math.round(w * 0.1); x < w * 0.4; x++) (grey(px, (y * w + x) * 4) ? panel++ : solid++);
    assert.ok(panel > solid, `glasswing panels ${panel} solid ${solid}`);
    assert.ok(solid > (panel + solid) * 0.05, `glasswing veins ${solid}`);
  }
});

test('the dust picture: 4 x 2 cells of white specks on alpha, stars above, motes below', () => {
  for (const pack of Object.keys(PACKS)) {
    const { w, h, px } = readPng(readFileSync(join(out, 'packs', pack, 'sprinkle_sprites2.png')));
    assert.equal(w, 2 * h, pack);
    const cw = w / 4;
    for (let cell = 0; cell < 8; cell++) {
      const ox = (cell % 4) * cw;
      const oy = Math.floor(cell / 4) * cw;
      let covered = 0;
      let rim = 0;
      let centre = 0;
      for (let y = 0; y < cw; y++)
        for (let x = 0; x < cw; x++) {
          const i = ((oy + y) * w + ox + x) * 4;
          assert.deepEqual([px[i], px[i + 1], px[i + 2]], [255, 255, 255], `${pack} cell ${cell} is white`);
          if (px[i + 3] > 24) covered++;
          if (x === 0 || y === 0 || x === cw - 1 || y === cw - 1) rim = Math.max(rim, px[i + 3]);
          if (Math.abs(x - cw / 2) < 2 && Math.abs(y - cw / 2) < 2) centre = Math.max(centre, px[i + 3]);
        }
      assert.equal(rim, 0, `${pack} cell ${cell}: a clear rim keeps neighbours apart`);
      assert.ok(centre > 200, `${pack} cell ${cell}: a bright middle`);
      // A star is thin rays (little of its cell covered); a mote a round fill.
      const part = covered / (cw * cw);
      if (cell < 4) assert.ok(part < 0.2, `${pack} star ${cell} covers ${part}`);
      else assert.ok(part > 0.03, `${pack} mote ${cell} covers ${part}`);
    }
  }
});

test('sizes: small models, and each pack has a round bar face', () => {
  for (const [id, { pack, glb }] of models) assert.ok(glb.length > 20000 && glb.length < 250000, `${pack}/${id}: ${glb.length} bytes`);
  for (const pack of Object.keys(PACKS)) {
    const info = webpInfo(readFileSync(join(out, 'web', `bar-${pack}.webp`)));
    assert.deepEqual(info, { w: 108, h: 108, alpha: true }, pack);
  }
});

test('a second build gives the same bytes', async () => {
  const digest = (files) => Object.fromEntries(files.map((f) => [f.path, createHash('sha256').update(f.bytes).digest('hex')]));
  const a = digest(await butterflyFiles());
  const b = digest(await butterflyFiles());
  assert.equal(Object.keys(a).length, 4 * (5 + 3) + 4);
  assert.deepEqual(b, a);
});
