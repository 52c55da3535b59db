// Up the screen's edge: the drawn extent read from skinned vertices (strays and hairs left out),
// paws reached back in, a held hind leg turned in about its hip-to-ankle line and put back after.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadWallrunLib } from './lib/wallrun-lib.mjs';
import { along, toyRig } from './lib/toy-rig.mjs';

const lib = await loadWallrunLib();
const THREE = await lib.three();
const { findDrawn, makeExtent, makeEdgeKeeper } = await lib.mod('wallrun-edge.js');
const { PAW_STYLE } = await lib.mod('wallrun-style.js');
const { makeBody } = await lib.mod('climb-body.js');

// A body seen side on: the pelvis at (40, 110); a hind leg whose knee bows out to x -5 (hip and
// ankle at x 10); a foreleg straight down at x 70; whiskers on the fore paw reaching far out.
const BONES = [
  ['Spine_base', null, 40, 110, 0],
  ['hip_bL', 'Spine_base', 10, 100, 0],
  ['leg_bL', 'hip_bL', -5, 60, 0],
  ['foot_bL', 'leg_bL', 10, 20, 0],
  ['claw_bL', 'foot_bL', 10, 10, 6],
  ['hip_fL', 'Spine_base', 70, 100, 0],
  ['leg_fL', 'hip_fL', 70, 60, 0],
  ['foot_fL', 'leg_fL', 70, 20, 0],
  ['claw_fL', 'foot_fL', 70, 10, 4],
  ['whisker_1', 'foot_fL', 70, 20, 0],
];
const HIND = [
  ...along('hip_bL', [10, 100, 0], [-5, 60, 0], 30),
  ...along('leg_bL', [-5, 60, 0], [10, 20, 0], 30),
  ...along('foot_bL', [10, 20, 0], [10, 10, 6], 5),
];
const FORE = [
  ...along('hip_fL', [70, 100, 0], [70, 60, 0], 12),
  ...along('leg_fL', [70, 60, 0], [70, 20, 0], 12),
  ...along('foot_fL', [66, 20, 0], [74, 20, 0], 4),
  ...along('claw_fL', [66, 10, 4], [74, 10, 4], 4),
];
const WHISKERS = along('whisker_1', [70, 20, 0], [300, 20, 0], 4);

function rig(extra = []) {
  const r = toyRig(THREE, BONES, [...HIND, ...FORE, ...WHISKERS, ...extra]);
  const holder = new THREE.Group();
  holder.add(r.model);
  const S = { model: r.model, holder, act: () => null, mixer: null, CAT_PX: 100, TILT: 0, LIFE_YAW: 0, levelZ: () => 0 };
  const body = makeBody(S);
  body.setup();
  return { ...r, body };
}

// The toy's parts have a few dozen vertices, too few to leave 24 out of.
const STYLE = { ...PAW_STYLE, stray: 0 };
const world = (b) => b.getWorldPosition(new THREE.Vector3());

test('the vertex lists: whole paws, every sixth vertex of a leg, no hairs', () => {
  const { model } = rig();
  const d = findDrawn(model);
  const count = (lists) => lists.reduce((n, l) => n + l.idx.length, 0);
  assert.equal(count(d.paws[0]), 10, 'the fore foot and claw, every vertex');
  assert.equal(count(d.paws[2]), 6, 'the hind foot');
  assert.equal(count(d.legs[0]), Math.ceil((13 + 13 + 5 + 5) / 6));
  assert.equal(count(d.legs[2]), Math.ceil((31 + 31 + 6) / 6));
  assert.equal(count(d.paws[1]) + count(d.legs[3]) + count(d.tail), 0, 'no such parts');
  // The whisker hangs under the fore foot but is no part of it.
  const mesh = d.paws[0][0].mesh;
  const v = new THREE.Vector3();
  for (const i of [...d.paws[0][0].idx, ...d.legs[0][0].idx]) assert.ok(mesh.getVertexPosition(i, v).x < 100, 'no whisker vertex');
});

test('the extent leaves out the outermost vertices a side, reads the bones as they stand', () => {
  // Three stray claw vertices far out: with 3 strays allowed the claw's own edge counts, a fourth counts.
  const far = [['claw_fL', 150, 10, 0], ['claw_fL', 140, 10, 0], ['claw_fL', 130, 10, 0]];
  const rows = [
    [far, 3, 74 - 60],
    [[...far, ['claw_fL', 120, 10, 0]], 3, 120 - 60],
    [far, 24, -Infinity], // too few vertices to leave any
  ];
  for (const [extra, stray, want] of rows) {
    const { model } = rig(extra);
    const d = findDrawn(model);
    const got = makeExtent(stray)(d.paws[0], { x: 60, out: 1 });
    assert.equal(got, want, `${extra.length} far out, ${stray} strays`);
  }
  // Past the left edge at 0 the knee reaches 5; moved by its bone, so does the extent.
  const { model, bones } = rig();
  const d = findDrawn(model);
  const ext = makeExtent(0);
  assert.ok(Math.abs(ext(d.legs[2], { x: 0, out: -1 }) - 5) < 1e-4);
  bones.get('hip_bL').position.x += 3;
  model.updateMatrixWorld(true);
  assert.ok(Math.abs(ext(d.legs[2], { x: 0, out: -1 }) - 2) < 1e-4);
});

test('paws past the edge are reached back in: a free one by the whole excess, a held one to within holdGap', () => {
  const edge = { x: 66, out: 1 }; // the fore paw's toes reach 74: 8 past
  const rows = [
    ['free', [false, false, false, false], false, 0],
    ['held', [true, false, false, false], false, PAW_STYLE.holdGap],
    ['in a jump', [true, false, false, false], true, PAW_STYLE.cutHold],
  ];
  for (const [why, held, jump, allow] of rows) {
    const { model, body } = rig();
    const keeper = makeEdgeKeeper(model, { style: STYLE, reach: (i, t, chain) => body.pawReach(i, t, null, chain) });
    const kind = jump ? 'leg' : 'paw';
    assert.ok(keeper.excess(kind, 0, edge) > 7, `${why}: starts past`);
    const left = keeper.keepPaws(edge, { held, jump });
    const now = keeper.excess(kind, 0, edge);
    assert.ok(now <= allow + 0.3, `${why}: ${now} past, allowed ${allow}`);
    assert.ok(now >= allow - 0.6, `${why}: reached in no further than needed (${now})`);
    assert.ok(left[0] <= 0.3);
  }
});

test('a held hind leg bowed past the edge is turned in by the least angle, the claw put back', () => {
  const edge = { x: 0, out: -1 };
  const { model, bones, body } = rig();
  const keeper = makeEdgeKeeper(model, { style: STYLE, reach: (i, t, chain) => body.pawReach(i, t, null, chain) });
  const hip = bones.get('hip_bL');
  const before = hip.quaternion.clone();
  const claw0 = world(bones.get('claw_bL'));
  assert.ok(keeper.excess('leg', 2, edge) > PAW_STYLE.legSlack);
  // Not held: left as it is.
  keeper.turnLegs(edge, { held: [false, false, false, false] });
  assert.ok(hip.quaternion.equals(before));
  const left = keeper.turnLegs(edge, { held: [false, false, true, false] });
  assert.equal(left[2], 0);
  assert.ok(keeper.excess('leg', 2, edge) <= PAW_STYLE.legSlack);
  // The knee sits 15 off the hip-to-ankle line: cos(a) <= 13/15 needs 0.52 rad, so 0.6 in steps.
  assert.ok(Math.abs(hip.quaternion.angleTo(before) - 0.6) < 1e-6, `turned ${hip.quaternion.angleTo(before)}`);
  assert.ok(world(bones.get('claw_bL')).distanceTo(claw0) < 0.2, 'the claw back on its spot');
  assert.ok(world(bones.get('foot_bL')).distanceTo(new THREE.Vector3(10, 20, 0)) < 1e-6, 'the ankle stayed');
  // The climb engine puts the turned hip back at the next frame.
  body.rememberLegs();
  body.restoreLegs();
  assert.ok(hip.quaternion.angleTo(before) < 1e-6);
});
