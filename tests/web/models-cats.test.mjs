// The pack cats' models against what their pages lay over them: sitting front paws held above
// the hind paws' floor, the Donskoy's raised hind paw in its crouch loops, and the panther's eyes
// carried by the head with an iris mask that picks exactly the iris triangles.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { loadGlb } from '../../tools/models/lib/inspect.mjs';
import { CHARTS } from '../../tools/models/lib/mesh.mjs';
import { maskEyeTest } from '../../web/3d/walker-cattable.mjs';
import { modelsOutput } from './models-output.mjs';

const PACK_CATS = ['cat-sphynx', 'cat-abyssinian', 'cat-mau', 'cat-bombay', 'cat-russianblue', 'cat-bobtail', 'cat-panther', 'cat-donskoy'];
const SITS = ['Sit_loop_1', 'Sit_loop_2', 'Sit_loop_3', 'Caress_sit'];
const CROUCH_LOOPS = ['CrouchIdle_loop_1', 'CrouchIdle_loop_2'];

let out;
const models = new Map();
const pets = new Map();

before(async () => {
  out = await modelsOutput();
  for (const id of [...PACK_CATS, 'cat-biscuit']) {
    const file = id === 'cat-biscuit' ? join(out, 'web/3d/cat-biscuit/catsimple_fur.glb') : join(out, 'packs', id, 'body.glb');
    models.set(id, await loadGlb(readFileSync(file)));
    pets.set(id, JSON.parse(readFileSync(join(out, 'web/3d', id, 'pet.json'), 'utf8')));
  }
});

// The length of a leg from its top bone to the paw tip, along its bones, at rest.
function legLength(m, x) {
  m.rest();
  const names = [`hip_${x}`, `leg_${x}`, `foot_${x}`, `claw_${x}`];
  let sum = 0;
  for (let i = 1; i < names.length; i++) sum += m.bonePos(names[i]).distanceTo(m.bonePos(names[i - 1]));
  return sum;
}

const tipY = (m, x) => m.bonePos(`claw_${x}`).y;

test('sitting, a pack cat holds its front paws a little above its hind paws; the built-in cat rests hers on the floor', () => {
  for (const [id, m] of models) {
    const leg = legLength(m, 'fL');
    for (const clip of SITS) {
      const dur = m.clips.get(clip).duration;
      for (const t of [0, 0.5, 0.99].map((k) => k * dur)) {
        m.pose(clip, t);
        const floor = Math.min(tipY(m, 'bL'), tipY(m, 'bR'));
        const gap = (tipY(m, 'fL') + tipY(m, 'fR')) / 2 - floor;
        if (id === 'cat-biscuit') {
          // Her groom lifts one paw in Sit_loop_3: the other stays down.
          const low = Math.min(tipY(m, 'fL'), tipY(m, 'fR')) - floor;
          assert.ok(Math.abs(low) < 0.01 * leg, `${id} ${clip} at ${t.toFixed(2)}: lower front paw ${low.toFixed(4)}`);
        } else {
          assert.ok(gap > 0.03 * leg && gap < 0.15 * leg, `${id} ${clip} at ${t.toFixed(2)}: front paws ${(gap / leg).toFixed(3)} of the leg up`);
          const apart = Math.abs(tipY(m, 'fL') - tipY(m, 'fR'));
          assert.ok(apart < 0.02 * leg, `${id} ${clip}: front paws level (${apart.toFixed(4)})`);
        }
      }
    }
  }
});

test('the Donskoy crouches with one hind paw held up past 4 % of its leg, and names those clips for the plant; the others crouch on all four', () => {
  for (const [id, m] of models) {
    if (id === 'cat-biscuit') continue;
    const leg = legLength(m, 'bL');
    for (const clip of CROUCH_LOOPS) {
      const dur = m.clips.get(clip).duration;
      for (const t of [0, 0.3, 0.7].map((k) => k * dur)) {
        m.pose(clip, t);
        const diff = Math.abs(tipY(m, 'bL') - tipY(m, 'bR')) / leg;
        if (id === 'cat-donskoy') assert.ok(diff > 0.06, `${id} ${clip} at ${t.toFixed(2)}: hind paws ${diff.toFixed(3)} of the leg apart`);
        else assert.ok(diff < 0.04, `${id} ${clip}: hind paws ${diff.toFixed(3)} of the leg apart`);
      }
    }
    const plant = pets.get(id).plantHind;
    if (id === 'cat-donskoy') assert.deepEqual(plant, CROUCH_LOOPS);
    else assert.equal(plant, undefined, id);
  }
});

// Our own PNGs: 8-bit RGB or RGBA, every row unfiltered.
function readPng(bytes) {
  const b = Buffer.from(bytes);
  let at = 8;
  let w = 0;
  let h = 0;
  let channels = 0;
  const idat = [];
  while (at < b.length) {
    const len = b.readUInt32BE(at);
    const type = b.toString('ascii', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      assert.equal(data[8], 8);
      channels = data[9] === 6 ? 4 : data[9] === 2 ? 3 : 0;
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const rgba = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    const row = y * (w * channels + 1);
    assert.equal(raw[row], 0, 'unfiltered rows');
    for (let x = 0; x < w; x++) {
      for (let c = 0; c < channels; c++) rgba[(y * w + x) * 4 + c] = raw[row + 1 + x * channels + c];
      if (channels === 3) rgba[(y * w + x) * 4 + 3] = 255;
    }
  }
  return { width: w, height: h, data: rgba };
}

test('the panther: eyes carried by the head, eyeL and eyeR kept as bones, and the iris mask picks exactly the iris triangles', () => {
  const m = models.get('cat-panther');
  const dj = JSON.parse(readFileSync(join(out, 'packs/cat-panther/designs.json'), 'utf8'));
  assert.equal(typeof dj.eyes.mask, 'string');
  assert.ok(dj.eyes.glint > 0 && dj.eyes.glint <= 1 && Number.isFinite(dj.eyes.glow));
  const mask = readPng(readFileSync(join(out, 'packs/cat-panther', dj.eyes.mask)));
  const { index, joints, uv, position } = m.geo;
  const names = m.joints.map((j) => j.name);
  assert.ok(names.includes('eyeL') && names.includes('eyeR'));
  const lead = (v) => names[joints[v * 4]];
  // The iris as the coat paints it: inside 0.4 of the eye chart's half width round its centre.
  const [u0, v0, u1, v1] = CHARTS.eye;
  const iris = 0.4 * ((u1 - u0) / 2);
  const inIris = (v) => Math.hypot(uv[v * 2] - (u0 + u1) / 2, uv[v * 2 + 1] - (v0 + v1) / 2) < iris;
  const inChart = (v) => uv[v * 2] >= u0 && uv[v * 2] <= u1 && uv[v * 2 + 1] >= v0 && uv[v * 2 + 1] <= v1;
  const isEye = maskEyeTest(mask, uv);
  let picked = 0;
  const sides = { L: 0, R: 0 };
  for (let t = 0; t < index.length; t += 3) {
    const tri = [index[t], index[t + 1], index[t + 2]];
    const want = tri.every((v) => inChart(v) && inIris(v));
    assert.equal(isEye(...tri), want, `triangle ${t / 3}`);
    if (!want) continue;
    picked++;
    sides[position[tri[0] * 3] > 0 ? 'L' : 'R']++;
    for (const v of tri) assert.equal(lead(v), 'head', `iris vertex ${v} led by ${lead(v)}`);
  }
  assert.ok(sides.L >= 20 && sides.R >= 20 && sides.L === sides.R, `iris triangles ${sides.L}/${sides.R}`);
  assert.equal(picked, sides.L + sides.R);
  // No vertex at all is led by an eye bone: the page's test by the eye bones finds no eyes.
  for (let v = 0; v < joints.length / 4; v++) assert.ok(!/^eye[LR]$/.test(lead(v)), `vertex ${v}`);
});
