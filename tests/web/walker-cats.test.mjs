// The cat pages' additions to the walker page: the cat clip rows after the page's own look-ups,
// the eyes block of designs.json, the iris mask's test, the sit reach and the planted hind paw on
// generated cats run by the page's own modules in node, and the panther's glint and glow.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { generated, loadDog, THREE } from './lib/walker-dog.mjs';
import { resolveClip, ownTurns } from '../../web/3d/walker-cliptable.mjs';
import { CAT_ROWS, eyesOf, isSitClip, maskEyeTest, onMask, plantClips, plantDrop } from '../../web/3d/walker-cattable.mjs';
import { catVariant } from '../../web/3d/walker-cat.mjs';
import { pantherVariant, patchGlint } from '../../web/3d/walker-panther.mjs';
import { safePackPath } from '../../web/3d/walker-looks.mjs';

const dir = generated(['cat-mau', 'cat-donskoy']);

test('clip look-up on a cat page: the own turn clip, the exact name, the page\'s stand-ins, then the cat rows', () => {
  const has = (...names) => new Map(names.map((n) => [n, {}]));
  const own = ownTurns({ clips: { L: 'TurnLeft' } });
  const rows = new Map([...CAT_ROWS, ['Sit_start', ['CatSit']]]);
  const cases = [
    // [page name, the model's clips, played as]
    ['Bark', has('Idle_2'), 'Idle_2'],
    ['Bark', has('Bark', 'Idle_2'), 'Bark'],
    ['Lie_Sleep_start', has('Lie_side_sleep_start'), 'Lie_side_sleep_start'],
    ['Lie_Sleep_loop', has('Lie_side_sleep'), 'Lie_side_sleep'],
    ['Lie_Sleep_end', has('Lie_side_sleep_end'), 'Lie_side_sleep_end'],
    ['Digging_start', has('SharpenClaws_Horiz'), 'SharpenClaws_Horiz'],
    ['Digging_loop', has('SharpenClaws_Horiz'), 'SharpenClaws_Horiz'],
    ['Digging_end', has('Idle_1'), 'Idle_1'],
    ['Fall', has('JumpAir_low'), 'JumpAir_low'],
    ['Fall', has('Idle_1'), null],
    // The page's stand-in column comes before a row of the variant's.
    ['Sit_start', has('Sitting_start', 'CatSit'), 'Sitting_start'],
    ['Sit_start', has('CatSit'), 'CatSit'],
    // SharpenClaws_Horiz: the cat's own clip, never the dogs' stand-in.
    ['SharpenClaws_Horiz', has('SharpenClaws_Horiz', 'Digging_loop'), 'SharpenClaws_Horiz'],
    // The own turn clip first.
    ['Walk_L_IP', has('Walk_L_IP', 'TurnLeft'), 'TurnLeft'],
  ];
  for (const [name, model, want] of cases) assert.equal(resolveClip(name, model, own, rows), want, name);
  // The dog page has no such rows: the same models miss those clips there.
  assert.equal(resolveClip('Bark', has('Idle_2'), own, null), null);
});

test('designs.json eyes: numbers count only when finite, the glint only within 0..1, else absent', () => {
  const cases = [
    [{ mask: 'eyes/mask.png', glint: 0.35, glow: 0.4 }, { mask: 'eyes/mask.png', glint: 0.35, glintStrength: 1.5, glow: 0.4 }],
    [{ glint: 0, glintStrength: 2, glow: 0 }, { mask: null, glint: 0, glintStrength: 2, glow: 0 }],
    [{ glint: 1 }, { mask: null, glint: 1, glintStrength: 1.5, glow: null }],
    [{ glint: 1.01, glow: '0.4' }, { mask: null, glint: null, glintStrength: 1.5, glow: null }],
    [{ glint: -0.1, glintStrength: null, mask: '' }, { mask: null, glint: null, glintStrength: 1.5, glow: null }],
    // A number too big for a double parses as Infinity.
    [JSON.parse('{"glint": 1e999, "glow": -1e999, "glintStrength": 1e999, "mask": 7}'), { mask: null, glint: null, glintStrength: 1.5, glow: null }],
  ];
  for (const [eyes, want] of cases) assert.deepEqual(eyesOf({ eyes }), want, JSON.stringify(eyes));
  const none = { mask: null, glint: null, glintStrength: 1.5, glow: null };
  for (const dj of [null, {}, { eyes: [0.3] }, { eyes: 'eyes.png' }]) assert.deepEqual(eyesOf(dj), none);
});

test('the mask test: fractional texture coordinates, the last row and column, red 128 is not an eye and 129 is', () => {
  // 4 x 2 pixels, red by [row][column].
  const red = [
    [0, 129, 128, 0],
    [0, 0, 0, 200],
  ];
  const data = new Uint8Array(4 * 2 * 4);
  red.forEach((row, y) => row.forEach((r, x) => (data[(y * 4 + x) * 4] = r)));
  const mask = { width: 4, height: 2, data };
  const cases = [
    [0.3, 0.2, true], // column 1: red 129
    [0.6, 0.2, false], // column 2: red 128
    [0.1, 0.2, false],
    [1.3, 0.2, true], // the fractional part
    [-0.7, -0.8, true], // -0.7 -> 0.3, -0.8 -> 0.2
    [0.99, 0.99, true], // the last column and row
    [0.99, 0.49, false],
    [0.75, 0.5, true], // on the boundary: column 3, row 1
    [2, 3, false], // whole numbers are 0
    [NaN, 0.2, false],
  ];
  for (const [u, v, want] of cases) assert.equal(onMask(mask, u, v), want, `${u},${v}`);
  // A triangle is an eye when all three corners are.
  const uv = [0.3, 0.2, 0.99, 0.99, 1.3, 0.2, 0.6, 0.2];
  const isEye = maskEyeTest(mask, uv);
  assert.equal(isEye(0, 1, 2), true);
  assert.equal(isEye(0, 1, 3), false);
});

test('the planted paw and the sit weight: which clips, which paw, how far', () => {
  assert.deepEqual([...plantClips({ plantHind: ['CrouchIdle_loop_1', 7, '', 'CrouchIdle_loop_2'] })], ['CrouchIdle_loop_1', 'CrouchIdle_loop_2']);
  for (const pj of [null, {}, { plantHind: 'CrouchIdle_loop_1' }]) assert.equal(plantClips(pj).size, 0);
  const cases = [
    // [left tip, right tip, leg, weight, answer]
    [0.1, 0.05, 1, 1, { side: 'L', by: 0.05 }],
    [0.05, 0.1, 1, 0.5, { side: 'R', by: 0.025 }],
    [0.1, 0.05, 1, 3, { side: 'L', by: 0.05 }], // the weight counts at most 1
    [0.09, 0.05, 1, 1, null], // exactly 4 %: left
    [0.0901, 0.05, 1, 1, { side: 'L', by: 0.0401 }],
    [0.1, 0.05, 1, 0, null],
    [0.1, 0.05, 0, 1, null],
  ];
  for (const [l, r, leg, w, want] of cases) {
    const got = plantDrop(l, r, leg, w);
    if (want === null) assert.equal(got, null, `${l} ${r} ${w}`);
    else {
      assert.equal(got.side, want.side);
      assert.ok(Math.abs(got.by - want.by) < 1e-9, `${got.by}`);
    }
  }
  for (const [n, want] of [['Sit_loop_1', true], ['Sit_start', true], ['Caress_sit', true], ['Sitting_loop_1', false], ['Caress_idle', false], ['Trans_Sit_LieSide', false]]) {
    assert.equal(isSitClip(n), want, n);
  }
});

// Front and hind paw tips in the model's own space.
function tips(cat) {
  const inv = new THREE.Matrix4().copy(cat.model.matrixWorld).invert();
  const y = (n) => cat.bones.get(n).getWorldPosition(new THREE.Vector3()).applyMatrix4(inv).y;
  return { front: (y('claw_fL') + y('claw_fR')) / 2, fL: y('claw_fL'), fR: y('claw_fR'), floor: Math.min(y('claw_bL'), y('claw_bR')), bL: y('claw_bL'), bR: y('claw_bR') };
}

// Holds the cat in one clip (a task that plays it and stays).
function hold(cat, name, pose) {
  const { W } = cat;
  W.run(function* held() {
    W.clips.play(name);
    W.setPose(pose);
    for (;;) yield;
  }, 'test');
}

test('sitting, a pack cat\'s front paws come down to its hind paws\' floor as the sit fades in, and are back to the clip when it stands', async () => {
  const cat = await loadDog('cat-mau', { dir, variant: catVariant(THREE) });
  const reach = cat.W.catReach;
  cat.start(500);
  cat.runFor(1.5);
  hold(cat, 'Sit_loop_1', 'sit');
  const leg = cat.bones.get('hip_fL').getWorldPosition(new THREE.Vector3()).distanceTo(cat.bones.get('claw_fL').getWorldPosition(new THREE.Vector3())) / cat.model.scale.x;
  // Each frame: the paws as drawn, then as the clip alone has them (the reach's bones put back;
  // the next frame poses them afresh).
  const seen = [];
  for (let i = 0; i < 30; i++) {
    cat.frame();
    const w = cat.clips.weightOf('Sit_loop_1');
    const a = tips(cat);
    reach.restore();
    const c = tips(cat);
    seen.push({ w, drawn: (a.front - a.floor) / leg, clip: (c.front - c.floor) / leg, apart: Math.abs(a.fL - a.fR) / leg });
  }
  const fading = seen.filter((s) => s.w > 0.05 && s.w < 1);
  assert.ok(fading.length >= 5, JSON.stringify(seen.map((s) => s.w)));
  for (const s of fading) {
    // The gap left is (1 - w) of the clip's own.
    if (s.clip > 0) assert.ok(Math.abs(s.drawn - (1 - s.w) * s.clip) < 0.003, `w ${s.w.toFixed(2)}: ${s.drawn.toFixed(4)} of the leg up, the clip ${s.clip.toFixed(4)}`);
  }
  assert.ok(fading.some((s) => s.clip > 0.01 && s.drawn < 0.7 * s.clip), 'the paws come down while fading in');
  const last = seen[seen.length - 1];
  assert.equal(last.w, 1);
  assert.ok(last.clip > 0.03, `the clip holds the paws ${last.clip.toFixed(3)} of the leg up`);
  assert.ok(Math.abs(last.drawn) < 0.003 && last.apart < 0.003, `sat: front paws ${last.drawn.toFixed(4)} of the leg over the floor`);
  // Standing again: once the sit has faded, nothing is laid over the clip.
  hold(cat, 'Idle_1', 'stand');
  for (let i = 0; i < 20; i++) cat.frame();
  assert.equal(cat.clips.weightOf('Sit_loop_1'), 0);
  const names = ['spine_03', 'spine_04', 'spine_05', 'neck', 'hip_fL', 'leg_fL', 'foot_fL', 'hip_fR', 'leg_fR', 'foot_fR'];
  const before = names.map((n) => cat.bones.get(n).quaternion.clone());
  reach.restore();
  names.forEach((n, i) => assert.ok(cat.bones.get(n).quaternion.equals(before[i]), n));
  const t = tips(cat);
  assert.ok(Math.abs(t.front - t.floor) < 0.01 * leg, 'standing on all four');
});

test('a cat\'s dig claws on: Digging_loop takes over the clip Digging_start began and loops it', async () => {
  const cat = await loadDog('cat-mau', { dir, variant: catVariant(THREE) });
  cat.start(500);
  cat.runFor(1);
  const { W } = cat;
  W.run(function* dig() {
    W.clips.play('Digging_start');
    yield* W.wait(0.5);
    W.clips.play('Digging_loop');
    for (;;) yield;
  }, 'test');
  const len = cat.clips.byName.get('SharpenClaws_Horiz').duration;
  cat.runFor(0.6);
  const act = cat.clips.act('Digging_loop');
  assert.equal(act, cat.clips.act('Digging_start'));
  assert.equal(act.loop, THREE.LoopRepeat);
  assert.equal(cat.clips.currentName(), 'Digging_loop');
  // Well past the clip's end it still runs.
  cat.runFor(len + 0.5);
  assert.ok(act.isRunning(), 'still clawing');
  assert.ok(cat.text().includes(`clip Digging_loop  [test] pose ${W.pose}`), cat.text().filter((l) => /Digging/.test(l)).join('\n'));
});

test('the Donskoy sets its higher hind paw down in its crouch loops; without the plant (the panther\'s cat page) it stays up', async () => {
  const cat = await loadDog('cat-donskoy', { dir, variant: catVariant(THREE) });
  const unplanted = await loadDog('cat-donskoy', { dir, variant: catVariant(THREE, { plantHind: false }) });
  const leg = cat.bones.get('hip_bL').getWorldPosition(new THREE.Vector3()).distanceTo(cat.bones.get('claw_bL').getWorldPosition(new THREE.Vector3())) / cat.model.scale.x;
  for (const c of [cat, unplanted]) {
    c.start(500);
    c.runFor(1.5);
  }
  for (const clip of ['CrouchIdle_loop_1', 'CrouchIdle_loop_2']) {
    for (const c of [cat, unplanted]) hold(c, clip, 'stand');
    for (let i = 0; i < 25; i++) {
      cat.frame();
      unplanted.frame();
    }
    const a = tips(cat);
    const b = tips(unplanted);
    assert.ok(Math.abs(b.bL - b.bR) > 0.06 * leg, `${clip}: as drawn ${(Math.abs(b.bL - b.bR) / leg).toFixed(3)}`);
    assert.ok(Math.abs(a.bL - a.bR) < 0.01 * leg, `${clip}: planted ${(Math.abs(a.bL - a.bR) / leg).toFixed(3)}`);
    // The lower paw is where it was: the higher one came down to it.
    assert.ok(Math.abs(a.bR - b.bR) < 0.005 * leg);
  }
  // The standing poses measured at start wore the planted paw: the crouch loops level.
  assert.ok(cat.text().some((l) => /^level turn /.test(l)));
});

test('the panther\'s glow: the coat picture at the glow on the eye material, unless the design has its own glow picture', () => {
  const v = pantherVariant(THREE).dressing({ THREE });
  const albedo = new THREE.Texture();
  const own = new THREE.Texture();
  const worn = (eyes, glowFile) => {
    const m = new THREE.MeshPhysicalMaterial();
    v.wear({ id: 'black' }, null, { tex: { albedo, glow: glowFile ? own : null }, files: { albedo: 'a.webp', glow: glowFile }, materials: { eyes: m }, designsJson: { eyes } });
    return m;
  };
  const lit = worn({ glow: 0.4 }, null);
  assert.equal(lit.emissiveMap, albedo);
  assert.deepEqual(lit.emissive.toArray(), [0.4, 0.4, 0.4]);
  for (const [eyes, file] of [[{ glow: 0.4 }, 'glow.webp'], [{}, null], [JSON.parse('{"glow": 1e999}'), null]]) {
    const m = worn(eyes, file);
    assert.equal(m.emissiveMap, null, JSON.stringify(eyes));
    assert.deepEqual(m.emissive.toArray(), [0, 0, 0]);
  }
});

// A looks stand-in for the panther's start: its designs.json, the eye material and the bones.
function fakeDress(eyes) {
  const log = [];
  const material = new THREE.MeshPhysicalMaterial();
  const bones = new Map(['eyeL', 'eyeR'].map((n, i) => {
    const b = new THREE.Bone();
    b.position.set(i ? -1 : 1, 2, 3);
    b.updateMatrixWorld(true);
    return [n, b];
  }));
  const splits = [];
  return {
    log,
    splits,
    dress: {
      designsJson: { eyes },
      body: { geometry: { getAttribute: () => null, groups: [] } },
      eyeMaterial: material,
      bones,
      packPath: (file, what) => {
        const ok = safePackPath(file);
        if (ok === null) log.push(`${what}: refused file ${JSON.stringify(file)}`);
        return ok;
      },
      splitEyes: (f) => splits.push(f),
    },
  };
}

test('the panther\'s glint: its own programme with the glint only when eyes.glint is given, the eye centres in the camera\'s space before each draw', async () => {
  const shader = () => ({ uniforms: {}, vertexShader: '', fragmentShader: '#include <common>\nvoid main() {\n#include <opaque_fragment>\n}' });
  // Without a glint the eye material is left alone.
  for (const eyes of [{}, { glint: 1.5 }, { glint: 0 }]) {
    const f = fakeDress(eyes);
    await pantherVariant(THREE).loaded({ dress: f.dress, log: (l) => f.log.push(l) });
    assert.equal(f.dress.eyeMaterial.onBeforeCompile.toString(), new THREE.MeshPhysicalMaterial().onBeforeCompile.toString());
    assert.deepEqual(f.log, []);
  }
  const f = fakeDress({ glint: 0.35, glintStrength: 2 });
  await pantherVariant(THREE).loaded({ dress: f.dress, log: (l) => f.log.push(l) });
  const m = f.dress.eyeMaterial;
  assert.deepEqual(f.log, ['eyes: glint 0.35 strength 2']);
  assert.match(m.customProgramCacheKey(), /\+glint$/);
  assert.notEqual(m.customProgramCacheKey(), new THREE.MeshPhysicalMaterial().customProgramCacheKey());
  const s = shader();
  m.onBeforeCompile(s);
  assert.equal(s.uniforms.glintSize.value, 0.35);
  assert.equal(s.uniforms.glintStrength.value, 2);
  assert.match(s.fragmentShader, /smoothstep\( 1\.0 - glintSize, 1\.0 - 0\.55 \* glintSize, dot\( glintN, glintH \) \)/);
  assert.ok(s.fragmentShader.indexOf('glintStrength *') < s.fragmentShader.indexOf('#include <opaque_fragment>'));
  // Before a draw: each eye bone's centre in the camera's space.
  const camera = new THREE.PerspectiveCamera();
  camera.position.set(0, 0, 10);
  camera.updateMatrixWorld(true);
  m.onBeforeRender(null, null, camera);
  assert.deepEqual(s.uniforms.glintL.value.toArray().map((x) => +x.toFixed(6)), [1, 2, -7]);
  assert.deepEqual(s.uniforms.glintR.value.toArray().map((x) => +x.toFixed(6)), [-1, 2, -7]);
  // A patched material wraps what was patched before it.
  const before = new THREE.MeshPhysicalMaterial();
  before.onBeforeCompile = (sh) => (sh.fragmentShader += '\n// lights');
  before.customProgramCacheKey = () => 'petlights';
  patchGlint(before, { glint: 0.2, glintStrength: 1.5 }, [new THREE.Vector3(), new THREE.Vector3()]);
  const s2 = shader();
  before.onBeforeCompile(s2);
  assert.match(s2.fragmentShader, /\/\/ lights/);
  assert.equal(before.customProgramCacheKey(), 'petlights+glint');
});

test('the panther\'s mask: a name outside the pet\'s folder is refused and logged, and the eyes keep the eye bones\' split', async () => {
  for (const mask of ['../eyes/mask.png', '/eyes/mask.png', 'http://example.org/mask.png', 'eyes\\mask.png']) {
    const f = fakeDress({ mask });
    await pantherVariant(THREE).loaded({ dress: f.dress, log: (l) => f.log.push(l) });
    assert.deepEqual(f.log, [`eyes: refused file ${JSON.stringify(mask)}`]);
    assert.equal(f.splits.length, 0);
  }
});
