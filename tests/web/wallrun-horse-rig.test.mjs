// The horse's drop to the floor on a toy rig through the climb engine's body: a horse of bones
// facing +z in its own space (the holder turns it to face +x on the screen) falls along a path
// with its clip tipping it nose down; the body module keeps its shoulders over 0.9 of their
// standing height, its lower foreleg touches first, and the landing starts by the first hoof down.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadWallrunLib } from './lib/wallrun-lib.mjs';

const lib = await loadWallrunLib();
const THREE = await lib.three();
const { makeHorseBody } = await lib.mod('wallrun-horse.js');
const { makeBody } = await lib.mod('climb-body.js');
const { rigOf } = await lib.mod('wallrun-paws.js');
const { PAW_STYLE } = await lib.mod('wallrun-style.js');

// name, parent, point (model space: +z ahead, +y up).
const BONES = [
  ['Spine_base', null, [0, 100, 0]],
  ['hip_fL', 'Spine_base', [-8, 104, 70]],
  ['leg_fL', 'hip_fL', [-8, 62, 72]],
  ['foot_fL', 'leg_fL', [-8, 26, 70]],
  ['claw_fL', 'foot_fL', [-8, 2, 73]],
  ['hip_fR', 'Spine_base', [8, 104, 70]],
  ['leg_fR', 'hip_fR', [8, 64, 72]],
  ['foot_fR', 'leg_fR', [8, 30, 70]],
  ['claw_fR', 'foot_fR', [8, 7, 73]],
  ['hip_bL', 'Spine_base', [-8, 100, -6]],
  ['leg_bL', 'hip_bL', [-8, 56, 6]],
  ['foot_bL', 'leg_bL', [-8, 26, -6]],
  ['claw_bL', 'foot_bL', [-8, 2, -4]],
  ['hip_bR', 'Spine_base', [8, 100, -6]],
  ['leg_bR', 'hip_bR', [8, 56, 6]],
  ['foot_bR', 'leg_bR', [8, 26, -6]],
  ['claw_bR', 'foot_bR', [8, 2, -4]],
  ['neck', 'Spine_base', [0, 118, 82]],
  ['head', 'neck', [0, 140, 104]],
];

function toyHorse() {
  const model = new THREE.Group();
  const bones = new Map();
  const at = new Map();
  for (const [name, parent, p] of BONES) {
    const b = new THREE.Bone();
    b.name = name;
    const q = parent ? at.get(parent) : [0, 0, 0];
    b.position.set(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    (parent ? bones.get(parent) : model).add(b);
    bones.set(name, b);
    at.set(name, p);
  }
  const holder = new THREE.Group();
  holder.add(model);
  const S = { model, holder, act: () => null, mixer: null, CAT_PX: 100, TILT: 0, LIFE_YAW: Math.PI / 2, levelZ: () => 0, G: 2600, scr: { floor: 0 }, pos: { x: 0, y: 0 } };
  const body = makeBody(S);
  body.setup();
  holder.rotation.set(0, Math.PI / 2, 0); // facing +x on the screen
  const rest = [...bones.values()].map((b) => [b, b.quaternion.clone()]);
  const climb = { body, pawReach: body.pawReach, samplePose: body.samplePose, proj: body.proj };
  return { S, climb, bones, rest };
}

test('the horse comes down propped: shoulders over 0.9 of standing, the lower foreleg first, the landing started by a hoof', () => {
  const { S, climb, bones, rest } = toyHorse();
  const pet = { height: 150, hip: 100, legHind: 100, family: 'horse' };
  const horse = makeHorseBody({ S, climb, pet: () => pet, family: 'horse', ground: () => 2 });
  const rig = rigOf(S.model);
  const stand = horse.setup(rig);
  assert.ok(stand.ok);
  assert.ok(Math.abs(stand.shoulder - 104) < 1e-6 && Math.abs(stand.pelvis - 100) < 1e-6, JSON.stringify(stand));
  const groups = climb.body.groups;
  const v = new THREE.Vector3();
  const world = (n) => bones.get(n).getWorldPosition(new THREE.Vector3());
  // The paw hook's ctx, cut down to what the body module uses.
  const bend = (b, a) => {
    if (!b || !a) return;
    const pq = b.parent.getWorldQuaternion(new THREE.Quaternion());
    const axis = new THREE.Vector3(1, 0, 0).applyQuaternion(groups.pitch.getWorldQuaternion(new THREE.Quaternion()));
    const q = new THREE.Quaternion().setFromAxisAngle(axis, a);
    b.quaternion.premultiply(pq).premultiply(q).premultiply(pq.invert()).normalize();
    b.updateWorldMatrix(false, true);
  };
  // A move down says nothing of it: it began on a window's top (the floor takes her in the flight).
  const m = { phase: 'flight', f: 1, plan: { kind: 'side' } };
  S.support = { kind: 'win', id: 1 };
  const ctx = {
    S,
    climb,
    m,
    family: 'horse',
    pet,
    d: -1,
    floor: 0,
    rig,
    paws: [],
    claw: (i) => rig.claws[i].getWorldPosition(new THREE.Vector3()),
    bend,
    reach: (i, p) => climb.pawReach(i, { x: p.x, y: p.y, z: rig.claws[i].getWorldPosition(v).z }, rig.claws[i], rig.legs[i]),
  };
  const dt = 1 / 60;
  const Hs = stand.shoulder;
  let lowest = Infinity;
  let natLowest = Infinity;
  const planted = [null, null];
  let landingAt = null;
  let frame = 0;
  // Falling from a pelvis at 280 (level speed 150 points/s), then a landing dip to 70 and back.
  let y = 280;
  let vy = 0;
  let touchT = 0;
  for (let t = 0; t < 1.6; t += dt, frame++) {
    if (m.phase === 'flight') {
      vy -= 2600 * dt;
      y += vy * dt;
      if (y <= 100) m.phase = 'touch';
    } else {
      touchT += dt;
      y = 100 - 30 * Math.sin(Math.PI * Math.min(1, touchT / 0.5));
    }
    const x = 150 * t;
    // The clip's pose, tipping nose down through the fall, the climb engine's legs put back.
    climb.body.restoreLegs();
    for (const [b, q] of rest) b.quaternion.copy(q);
    groups.pitch.rotation.x = m.phase === 'flight' ? 0.5 * Math.min(1, t / 0.4) : 0.5 * (1 - Math.min(1, touchT / 0.6));
    // The pelvis put on its path.
    S.holder.position.set(0, 0, 0);
    S.holder.updateMatrixWorld(true);
    const p = world('Spine_base');
    S.holder.position.set(x - p.x, y - p.y, 0);
    S.holder.updateMatrixWorld(true);
    ctx.pelvis = { x, y };
    ctx.phase = m.phase;
    ctx.dt = dt;
    ctx.clock = t;
    const shoulders = () => (world('hip_fL').y + world('hip_fR').y) / 2;
    natLowest = Math.min(natLowest, shoulders());
    horse.air(ctx);
    horse.body(ctx);
    S.support = { kind: 'floor' };
    horse.paws(ctx);
    climb.body.rememberLegs();
    S.holder.updateMatrixWorld(true);
    const pel = world('Spine_base');
    assert.ok(Math.abs(pel.x - x) < 0.5 && Math.abs(pel.y - y) < 0.5, `frame ${frame}: the pelvis kept on its path`);
    const sh = shoulders();
    lowest = Math.min(lowest, sh);
    for (let k = 0; k < 2; k++) if (planted[k] === null && ctx.claw(k).y <= 2 + PAW_STYLE.hoofOn + 0.2) planted[k] = frame;
    if (m.landing && landingAt === null) landingAt = frame;
  }
  assert.ok(natLowest < 0.9 * Hs, `unpropped the shoulders would sink to ${natLowest}`);
  assert.ok(lowest >= 0.9 * Hs - 0.5, `shoulders at ${lowest}, 0.9 of standing is ${0.9 * Hs}`);
  assert.equal(horse.fore.lead, 0, 'the lower foreleg leads');
  assert.ok(planted[0] !== null && planted[1] !== null, `both forelegs down: ${planted}`);
  assert.ok(planted[0] < planted[1], `the lead first: ${planted}`);
  // The forehand held up starts the landing in the flight, a hoof down at the latest.
  assert.ok(landingAt !== null && landingAt <= planted[0] + 1, `the landing starts by the first hoof: ${landingAt} vs ${planted[0]}`);
});

test('a jump that began on the floor (onto a top) is left to its clip: no prop, no reach for the floor', () => {
  const { S, climb, bones } = toyHorse();
  const pet = { height: 150, hip: 100, legHind: 100, family: 'horse' };
  const horse = makeHorseBody({ S, climb, pet: () => pet, family: 'horse', ground: () => 2 });
  const rig = rigOf(S.model);
  horse.setup(rig);
  S.support = { kind: 'floor' };
  const m = { phase: 'flight', f: 1, plan: { kind: 'side', hop: true } };
  climb.body.groups.pitch.rotation.x = 0.5;
  S.holder.updateMatrixWorld(true);
  const claw0 = bones.get('claw_fL').getWorldPosition(new THREE.Vector3());
  const ctx = { S, climb, m, family: 'horse', pet, d: -1, floor: 0, rig, paws: [], claw: (i) => rig.claws[i].getWorldPosition(new THREE.Vector3()), bend: () => {}, reach: () => 0 };
  for (let i = 0; i < 30; i++) {
    Object.assign(ctx, { dt: 1 / 60, clock: i / 60, phase: m.phase, pelvis: { x: 0, y: 120 - i * 3 } });
    horse.body(ctx);
    horse.paws(ctx);
  }
  assert.equal(climb.body.groups.pitch.rotation.x, 0.5, 'the lean is the move\'s own');
  assert.equal(horse.fore.t, -1, 'no foreleg reach');
  assert.ok(!m.landing);
  assert.ok(bones.get('claw_fL').getWorldPosition(new THREE.Vector3()).distanceTo(claw0) < 1e-9);
});
