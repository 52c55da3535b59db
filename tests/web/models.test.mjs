// The generated pets against what the pet pages ask of them: bone and clip names, gaits in
// place at pet.json's speeds, closed loops, paws lowest at rest, clip timings, pack files.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import * as THREE from 'three';
import { loadGlb } from '../../tools/models/lib/inspect.mjs';
import { gaitMeasure, lowPoints } from '../../tools/models/lib/measure.mjs';
import { modelsOutput, pelvisSpan, webpInfo } from './models-output.mjs';

const DOGS = ['dog-doberman', 'dog-rottweiler', 'dog-dalmatian', 'dog-pitbull', 'dog-bullterrier', 'dog-jrterrier', 'dog-boxer', 'dog-pug', 'dog-toyterrier', 'dog-beagle', 'dog-labrador', 'dog-frenchie'];
const PACK_CATS = ['cat-sphynx', 'cat-abyssinian', 'cat-mau', 'cat-bombay', 'cat-russianblue', 'cat-bobtail', 'cat-panther', 'cat-donskoy'];
const ROSTER = ['cat-biscuit', ...DOGS, ...PACK_CATS, 'horse-g10', 'lion-c2', 'birds-bluebirds', 'birds-backyard', 'birds-bright', 'birds-europe', 'bats-colony', 'bfly-garden', 'bfly-rainforest', 'bfly-tails', 'bfly-electric'];
const DOCKED = new Set(['dog-doberman', 'dog-rottweiler', 'dog-boxer', 'dog-frenchie', 'cat-bobtail']);

// Bones the pages find by name.
const LEG = (x) => [`hip_${x}`, `leg_${x}`, `foot_${x}`, `claw_${x}`];
const BONES_ALL = ['Spine_base', 'spine_03', 'spine_04', 'spine_05', 'neck', 'head', 'mouth', 'eyeL', 'eyeR', 'ear_1L', 'ear_1R', 'ear_2L', 'ear_2R', 'tail_01', 'tail_02', ...LEG('fL'), ...LEG('fR'), ...LEG('bL'), ...LEG('bR')];
const BONES_DOG = ['thigh_bL', 'shin_bL', 'thigh_bR', 'shin_bR'];
const BONES_BISCUIT = ['tail_03', 'tail_04', 'tail_05'];
const BONES_BULLTERRIER = ['tongue_1', 'tongue_2', 'tongue_3', 'tongue_4'];

// The built-in cat's clips, exactly these names.
const CLIPS_CAT = [
  'Idle_1', 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_6', 'Idle_7',
  'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP',
  'Sit_start', 'Sit_loop_1', 'Sit_loop_2', 'Sit_loop_3', 'Sit_end',
  'Lie_side_start', 'Lie_side_loop_1', 'Lie_side_end', 'Lie_belly_start', 'Lie_belly_loop_1', 'Lie_belly_end',
  'Trans_Sit_LieSide', 'Trans_Sit_LieBelly', 'Trans_LieSide_Sit', 'Trans_LieBelly_Sit',
  'CrouchIdle_start', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'CrouchIdle_end',
  'EatDrink_start', 'Eating', 'Drinking', 'EatDrink_end',
  'Lick', 'Scratching', 'SharpenClaws_Horiz', 'SharpenClaws_Vert',
  'Attack_F', 'Attack_down', 'Attack_Crouch_IP', 'Hit_F', 'Caress_idle', 'Caress_sit', 'Caress_lie',
  'JumpStart_F_IP', 'JumpStart_place_IP', 'JumpAir_up', 'JumpAir_up_F', 'JumpAir_horiz', 'JumpAir_low_F', 'JumpAir_high_F',
  'JumpUp3_end_IP', 'JumpLand', 'JumpLand_F_IP', 'JumpLand_Place', 'JumpRun_IP',
];
const CLIPS_PACK_CAT = [...CLIPS_CAT, 'Lie_side_sleep_start', 'Lie_side_sleep', 'Lie_side_sleep_end', 'JumpAir_low'];
// The dog page's names, each with the names a dog model may carry in its place.
const CLIPS_DOG = [
  ['Idle_1'], ['Idle_2'], ['Idle_3'], ['Idle_4'], ['Idle_6'], ['Idle_7'], ['Idle_5', 'Idle_5_loop'],
  ['Walk_F_IP'], ['Walk_L_IP'], ['Walk_R_IP', 'Walk_R_RM'], ['Trot_F_IP'], ['Crouch_F_IP'], ['Run_F_IP'],
  ['Sit_start', 'Sitting_start'], ['Sit_loop_1', 'Sitting_loop_1'], ['Sit_loop_2', 'Sitting_loop_2'], ['Sit_end', 'Sitting_end'],
  ['Lie_side_start', 'Lie_start'], ['Lie_side_loop_1', 'Lie_loop_1'], ['Lie_side_end', 'Lie_end'],
  ['Crouch_Idle_start'], ['Crouch_Idle_loop_1'], ['Crouch_Idle_loop_2'], ['Crouch_Idle_end'],
  ['Eat_loop'], ['Drink_loop'], ['Digging_start'], ['Digging_loop'], ['Digging_end'], ['Attack_Bite'], ['Attack_J'],
  ['JumpStart_F_IP'], ['JumpStart_Place'], ['JumpAir_Up'], ['JumpAir_Up_F'], ['JumpAir_Horiz'], ['JumpAir_low_F'], ['JumpAir_high_F'],
  ['JumpUp_End_IP'], ['JumpLand'], ['JumpLand_F_IP'], ['JumpLand_Place'], ['Jump_Run_IP'],
  ['Lie_belly_start'], ['Lie_belly_loop_1'], ['Lie_belly_end'], ['Lie_Sleep_start'], ['Lie_Sleep_loop'], ['Lie_Sleep_end'],
  ['EatDrink_start'], ['EatDrink_end'], ['Bark'], ['Attack_F'], ['Hit_F'], ['Scratching'],
  ['Caress_idle'], ['Caress_sit', 'Sitting_loop_1'], ['Caress_lie', 'Lie_loop_1'],
];
const CLIPS_BULLTERRIER = ['Eat_tear', 'Attack_Bite_IP'];
// Clips the pages loop (page names, and the dog spellings they are played as).
const LOOPING = ['Idle_1', 'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'Crouch_Idle_loop_1', 'Crouch_Idle_loop_2', 'Sit_loop_1', 'Lie_side_loop_1', 'Lie_belly_loop_1', 'Eating', 'Drinking', 'Eat_loop', 'Drink_loop', 'Caress_idle', 'Caress_sit', 'Caress_lie', 'JumpAir_up', 'JumpAir_Up', 'JumpAir_low_F', 'JumpAir_high_F', 'Lie_Sleep_loop', 'Lie_side_sleep', 'Digging_loop'];
const GAITS = ['Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP'];
const EARS = { hang: ['dog-beagle', 'dog-dalmatian', 'dog-labrador'], fold: ['dog-boxer', 'dog-jrterrier', 'dog-pitbull', 'dog-pug', 'dog-rottweiler'], prick: ['dog-doberman', 'dog-bullterrier', 'dog-toyterrier', 'dog-frenchie'] };

const WALKERS = ['cat-biscuit', ...DOGS, ...PACK_CATS];
let out;
const models = new Map();
const pets = new Map();

function fileOf(id) {
  return id === 'cat-biscuit' ? join(out, 'web/3d/cat-biscuit/catsimple_fur.glb') : join(out, 'packs', id, 'body.glb');
}

before(async () => {
  out = await modelsOutput();
  for (const id of WALKERS) {
    models.set(id, await loadGlb(readFileSync(fileOf(id))));
    pets.set(id, JSON.parse(readFileSync(join(out, 'web/3d', id, 'pet.json'), 'utf8')));
  }
});

const boneNames = (m) => m.joints.map((b) => b.name);

test('every bone the pages use is there, named as the pages name it', () => {
  for (const [id, m] of models) {
    const names = new Set(boneNames(m));
    const want = [...BONES_ALL];
    if (id.startsWith('dog-')) want.push(...BONES_DOG);
    if (id === 'cat-biscuit') want.push(...BONES_BISCUIT);
    if (id === 'dog-bullterrier') want.push(...BONES_BULLTERRIER);
    for (const b of want) assert.ok(names.has(b), `${id}: bone ${b}`);
    for (const b of names) assert.match(b, /^[A-Za-z0-9_]+$/, `${id}: bone name ${b}`);
    // Docked tails end at tail_02; full tails go on to tail_05.
    assert.equal(names.has('tail_03'), !DOCKED.has(id), `${id}: tail length`);
    // The pack spellings the pages would rename are never used.
    for (const b of ['claws_fL', 'Spine_04', 'Ear_01L', 'Tail_01']) assert.ok(!names.has(b), `${id}: ${b}`);
    // The ears hang from the head, their tips from the ears; the mouth from the head.
    const parent = (n) => m.bones.get(n).parent.name;
    assert.equal(parent('ear_1L'), 'head');
    assert.equal(parent('ear_2L'), 'ear_1L');
    assert.equal(parent('mouth'), 'head');
    if (id.startsWith('dog-')) assert.deepEqual(['thigh_bL', 'leg_bL', 'shin_bL', 'foot_bL', 'claw_bL'].map(parent), ['hip_bL', 'thigh_bL', 'leg_bL', 'shin_bL', 'foot_bL']);
    else assert.deepEqual(['leg_bL', 'foot_bL', 'claw_bL'].map(parent), ['hip_bL', 'leg_bL', 'foot_bL']);
  }
});

test('clip sets: the built-in cat has exactly the cat names, pack cats and dogs what their pages need', () => {
  for (const [id, m] of models) {
    const names = new Set(m.clips.keys());
    if (id === 'cat-biscuit') {
      assert.deepEqual([...names].sort(), [...CLIPS_CAT].sort(), 'the built-in cat: exact names, no aliases');
    } else if (id.startsWith('cat-')) {
      for (const c of CLIPS_PACK_CAT) assert.ok(names.has(c), `${id}: clip ${c}`);
    } else {
      for (const alts of CLIPS_DOG) assert.ok(alts.some((c) => names.has(c)), `${id}: clip ${alts[0]}`);
      if (id === 'dog-bullterrier') for (const c of CLIPS_BULLTERRIER) assert.ok(names.has(c), `${id}: clip ${c}`);
    }
  }
});

test('clip timings the engines sample', () => {
  for (const [id, m] of models) {
    const dur = (n) => m.clips.get(n).duration;
    const cat = id.startsWith('cat-');
    if (id === 'cat-biscuit') assert.ok(dur('SharpenClaws_Vert') >= 4.0, 'the climbing stretch runs to 4.0 s');
    assert.ok(dur(cat ? 'SharpenClaws_Vert' : 'Scratching') >= 1.2, `${id}: brace pose at 1.2 s`);
    assert.ok(dur(cat ? 'JumpUp3_end_IP' : 'JumpUp_End_IP') >= 0.8, `${id}: pull-up to 0.8 s`);
    assert.ok(Math.abs(dur('Crouch_F_IP') - (id.startsWith('dog-') ? 1.375 : id === 'cat-panther' ? 1.3 : 1.208)) < 1e-3, `${id}: crouch cycle`);
    // The running jump: hind paws down until the lift, front paws back down at the touch.
    const J = cat ? { name: 'JumpRun_IP', lift: 0.333, touch: 1.258, end: 1.5 } : { name: 'Jump_Run_IP', lift: 0.417, touch: 1.325, end: 1.583 };
    assert.ok(Math.abs(dur(J.name) - J.end) < 1e-3, `${id}: ${J.name} length`);
    const ground = m.rest().bonePos('claw_bL').y;
    const hind = (t) => Math.min(m.pose(J.name, t).bonePos('claw_bL').y, m.bonePos('claw_bR').y);
    const front = (t) => Math.min(m.pose(J.name, t).bonePos('claw_fL').y, m.bonePos('claw_fR').y);
    assert.ok(hind(J.lift - 0.01) < ground + 0.01, `${id}: hind paws down before the lift`);
    assert.ok(hind(J.lift + 0.06) > ground + 0.01, `${id}: hind paws up after the lift`);
    assert.ok(front(J.touch - 0.15) > ground + 0.01, `${id}: front paws up before the touch`);
    assert.ok(front(J.touch) < ground + 0.006, `${id}: front paws down at the touch`);
  }
});

test('gaits run in place and their planted paws slide back at pet.json speed', () => {
  for (const [id, m] of models) {
    const pet = pets.get(id);
    assert.deepEqual(Object.keys(pet.speed), GAITS);
    for (const g of GAITS) {
      const meas = gaitMeasure(m, g);
      const want = pet.speed[g];
      assert.ok(want > 0, `${id} ${g}: speed`);
      assert.ok(Math.abs(meas.speed - want) / want < 0.02, `${id} ${g}: paws slide at ${meas.speed.toFixed(4)}, pet.json says ${want}`);
      // Each paw stands a real part of the cycle (a wobbling paw would keep leaving the
      // ground), and going straight, a planted paw does not slide across.
      for (const k of ['FL', 'FR', 'HL', 'HR']) assert.ok((meas.share[k] || 0) > 0.15, `${id} ${g}: paw ${k} stands ${(meas.share[k] || 0).toFixed(2)} of the cycle`);
      if (!/_[LR]_/.test(g)) assert.ok(meas.drift < 0.003, `${id} ${g}: planted paws slide across ${meas.drift.toFixed(4)}`);
      // In place: the pelvis ends where it began and strays little.
      const span = pelvisSpan(m, g);
      assert.ok(span < 0.02, `${id} ${g}: the pelvis stays in place (${span.toFixed(3)})`);
    }
  }
});

test('looping clips end on the pose they start with', () => {
  for (const [id, m] of models) {
    for (const name of LOOPING) {
      const clip = m.clips.get(name);
      if (!clip) continue;
      const a = m.pose(name, 0).joints.map((b) => new THREE.Vector3().setFromMatrixPosition(b.matrixWorld));
      const b = m.pose(name, clip.duration).joints.map((j) => new THREE.Vector3().setFromMatrixPosition(j.matrixWorld));
      const worst = Math.max(...a.map((p, i) => p.distanceTo(b[i])));
      assert.ok(worst < 2e-4, `${id} ${name}: loop closes (${worst})`);
    }
  }
});

test('standing in Idle_1 the paws are the lowest points; the model is 0.70 tall, centred, facing +Z', () => {
  for (const [id, m] of models) {
    const paws = new Set(m.joints.map((b, i) => (/^(foot|claw)_/.test(b.name) ? i : -1)).filter((i) => i >= 0));
    for (const t of [0, 1, 2, 3]) {
      const { paw, other } = lowPoints(m.pose('Idle_1', t), paws);
      assert.ok(paw < other - 0.003, `${id} Idle_1 at ${t}: paws ${paw.toFixed(4)}, lowest other ${other.toFixed(4)}`);
    }
    const pos = m.rest().skinned();
    const box = new THREE.Box3();
    for (let i = 0; i < pos.length; i += 3) box.expandByPoint(new THREE.Vector3(pos[i], pos[i + 1], pos[i + 2]));
    assert.ok(Math.abs(box.max.y - box.min.y - 0.7) < 0.005, `${id}: height`);
    assert.ok(Math.abs(box.min.y) < 1e-4 && Math.abs(box.min.x + box.max.x) < 1e-3 && Math.abs(box.min.z + box.max.z) < 1e-3, `${id}: box placed`);
    assert.ok(m.bonePos('head').z > m.bonePos('Spine_base').z, `${id}: faces +Z`);
    assert.ok(m.bonePos('hip_bL').x > m.bonePos('hip_bR').x, `${id}: left is +X`);
    // Eye triangles led wholly by the eye bones, both sides (the panther's head carries its
    // eyes: its own test below).
    if (id === 'cat-panther') continue;
    const { index, joints } = m.geo;
    const lead = (v) => m.joints[joints[v * 4]].name;
    let eyeL = 0;
    let eyeR = 0;
    for (let t = 0; t < index.length; t += 3) {
      const l = [index[t], index[t + 1], index[t + 2]].map(lead);
      if (l.every((n) => n === 'eyeL')) eyeL++;
      if (l.every((n) => n === 'eyeR')) eyeR++;
    }
    assert.ok(eyeL > 20 && eyeR > 20, `${id}: eye triangles ${eyeL}/${eyeR}`);
  }
});

test('pet.json: ears, jaw hold, crouch cycle and a measured wall-run block', () => {
  for (const [id, pet] of pets) {
    assert.equal(pet.pet, id);
    const kind = id.startsWith('cat-') ? 'cat' : Object.keys(EARS).find((k) => EARS[k].includes(id));
    assert.deepEqual(pet.ears, { kind }, `${id}: ears`);
    assert.equal('mouth' in pet, id === 'dog-bullterrier');
    assert.equal('plantHind' in pet, id === 'cat-donskoy');
    assert.equal(pet.wallrunLive, true);
    const w = pet.wallrun;
    assert.equal(w.family, id.startsWith('dog-') ? 'dog' : 'cat');
    for (const k of ['height', 'body', 'shoulder', 'hip', 'legFront', 'legHind', 'catchReach', 'pushReach', 'tallest', 'restTall', 'runUp'])
      assert.ok(Number.isFinite(w[k]) && w[k] > 0, `${id}: wallrun.${k}`);
    assert.ok(w.uprightPitch > 0 && w.uprightPitch < Math.PI, `${id}: uprightPitch`);
    assert.equal(w.run.clip, 'Run_F_IP');
    assert.equal(w.run.speed, pet.speed.Run_F_IP);
    for (const k of ['FL', 'FR', 'HL', 'HR']) {
      const [down, up] = w.run.footfalls[k];
      assert.ok(down >= 0 && down < 1 && up >= 0 && up < 1 && down !== up, `${id}: footfall ${k}`);
      assert.ok(Math.abs(w.run.ground[k] - w.run.ground.FL) < 0.01, `${id}: ground ${k}`);
    }
    assert.match(w.model, /^[0-9a-f]{64}$/);
    assert.match(w.tool, /^[0-9a-f]{64}$/);
  }
});

test("pet.json: a cat's flight measures, taken on its own file", () => {
  for (const [id, pet] of pets) {
    if (!id.startsWith('cat-')) {
      assert.equal('climb' in pet, false, `${id}: no flight measures`);
      continue;
    }
    const c = pet.climb;
    assert.deepEqual([c.px, c.bin, c.band], [100, 0.02, 10]);
    const m = models.get(id);
    // The rest box the page stands on the feet point, scaled to 100 points high.
    m.rest();
    const pos = m.skinned();
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = 1; i < pos.length; i += 3) [lo, hi] = [Math.min(lo, pos[i]), Math.max(hi, pos[i])];
    const k = 100 / (hi - lo);
    for (const [key, clip] of [['JumpAir_horiz', 'JumpAir_horiz'], ['JumpAir_up_F', 'JumpAir_up_F'], ['JumpAir_up', 'JumpAir_up'], ['JumpAir_low_F', 'JumpAir_low_F'], ['JumpDown', 'JumpAir_low_F']]) {
      const prof = c.hf[key];
      const dur = m.clips.get(clip).duration;
      assert.equal(prof.length, Math.ceil(dur / 0.02), `${id} ${key}: bins`);
      // Each bin holds the highest body bone of itself and its neighbours.
      for (const t of [0.01, dur / 2, dur - 0.011]) {
        m.pose(clip, t);
        const top = Math.max(...m.joints.filter((b) => !/tail/i.test(b.name)).map((b) => (m.bonePos(b.name).y - lo) * k));
        assert.ok(prof[Math.floor(t / 0.02)] >= top - 0.06, `${id} ${key} at ${t}: ${prof[Math.floor(t / 0.02)]} under ${top}`);
      }
    }
    for (const rows of [c.leapReach.rise, c.leapReach.fall, c.jumpReach.rise, c.jumpReach.fall]) {
      assert.ok(rows.length >= 5);
      for (const [band, behind, ahead] of rows) assert.ok(band % 10 === 0 && behind <= ahead, `${id}: row ${band}`);
    }
  }
});

test("pet.json: the hoop's body box, taken where the running jump's body passes a ring", () => {
  for (const [id, pet] of pets) {
    const clip = id.startsWith('cat-') ? 'JumpRun_IP' : 'Jump_Run_IP';
    const m = models.get(id);
    assert.ok(m.clips.has(clip), `${id}: ${clip}`);
    assert.equal(pet.hoop.clip, clip);
    const [mid, half] = pet.hoop.fit;
    assert.ok(half > 0.15 && mid - half >= -0.02 && mid + half <= 1.25, `${id}: [${mid}, ${half}]`);
    // The trunk's bones at the flight's middle are inside the box; a lower paw is not what bounds it.
    m.rest();
    const pos = m.skinned();
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = 1; i < pos.length; i += 3) [lo, hi] = [Math.min(lo, pos[i]), Math.max(hi, pos[i])];
    const lift = id.startsWith('cat-') ? 0.333 : 0.417;
    const touch = id.startsWith('cat-') ? 1.258 : 1.325;
    m.pose(clip, (lift + touch) / 2);
    for (const b of ['Spine_base', 'spine_03', 'spine_05', 'neck', 'head']) {
      const y = (m.bonePos(b).y - lo) / (hi - lo);
      assert.ok(y > mid - half && y < mid + half, `${id} ${b} at ${y.toFixed(3)} outside [${mid}, ${half}]`);
    }
    const paws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((b) => (m.bonePos(b).y - lo) / (hi - lo));
    assert.ok(Math.min(...paws) < mid - half + 0.02, `${id}: the box reaches down past every paw tip`);
  }
});

test('pack folders: designs.json, bodies, design pictures and an accessory for every pack pet', () => {
  assert.deepEqual(readdirSync(join(out, 'packs')).sort(), [...DOGS, ...PACK_CATS, 'horse-g10', 'lion-c2', 'bats-colony', 'bfly-electric', 'bfly-garden', 'bfly-rainforest', 'bfly-tails', 'birds-backyard', 'birds-bluebirds', 'birds-bright', 'birds-europe'].sort());
  for (const id of [...DOGS, ...PACK_CATS]) {
    const dir = join(out, 'packs', id);
    const entry = JSON.parse(readFileSync(join(dir, 'pack.json'), 'utf8'));
    const d = JSON.parse(readFileSync(join(dir, 'designs.json'), 'utf8'));
    assert.equal(d.pet, id);
    const ids = d.designs.map((x) => x.id);
    assert.deepEqual(entry.designs.map(([n]) => n), ids);
    assert.equal(entry.first, d.default);
    assert.ok(ids.includes(d.default));
    for (const x of d.designs) {
      assert.doesNotMatch(x.id, /^[0-9]+$/, 'a design id is never a bare number');
      assert.match(x.id, /^[a-z0-9][a-z0-9-]*$/);
      const info = webpInfo(readFileSync(join(dir, x.coat)));
      assert.ok(info && info.w === info.h && info.w >= 256, `${id}: ${x.coat}`);
    }
    assert.ok(d.accessories.length >= 1);
    for (const a of d.accessories) assert.ok(existsSync(join(dir, a.file)), `${id}: ${a.file}`);
    for (const f of entry.designs.flatMap(([, files]) => files)) assert.ok(existsSync(join(dir, f)), `${id}: ${f}`);
    assert.ok(existsSync(join(dir, d.model)));
  }
});

test('built-in pictures: the cat coats, every bar face and the stage menu coat faces', () => {
  const coats = { 'bold_tuxedo.webp': 2048, 'bold_bw_photo.webp': 2048, 'coat_live.webp': 2048, 'bold_solidwhite.webp': 4096, 'bold_solidblack.webp': 4096, 'normal.webp': 2048, 'normal_smooth.webp': 2048 };
  for (const [f, size] of Object.entries(coats)) {
    const info = webpInfo(readFileSync(join(out, 'web/3d/cat-biscuit/coats', f)));
    assert.deepEqual([info.w, info.h], [size, size], f);
  }
  const faces = [...ROSTER.map((id) => `bar-${id}.webp`), ...['bw', 'orange', 'white', 'black'].map((c) => `bar-cat-biscuit-${c}.webp`)];
  for (const f of faces) {
    const info = webpInfo(readFileSync(join(out, 'web', f)));
    assert.deepEqual(info, { w: 108, h: 108, alpha: true }, f);
  }
  for (const c of ['tuxedo', 'bw', 'orange', 'white', 'black']) {
    const info = webpInfo(readFileSync(join(out, 'web', `stage-coat-${c}.webp`)));
    assert.deepEqual(info, { w: 40, h: 40, alpha: true }, c);
  }
});
