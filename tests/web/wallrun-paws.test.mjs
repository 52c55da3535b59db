// The wall run's paw hook: its pure parts (footfall windows, a footfall wrapping past the cycle's
// end; the solid, the floor and the window's corner left the shorter way; a step's easing and
// lift; the let-go at full stretch; the lag spring of the tail and head), and the hook itself on a
// toy body with the climb engine's own reach: paws held on the wall line by the stride, let go
// at full stretch and kept by the wall, the head's dip put back each frame, the run-up's low with
// paws bent back onto the floor, and a jump's landing, step and peel.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadWallrunLib } from './lib/wallrun-lib.mjs';
import { toyRig } from './lib/toy-rig.mjs';

const lib = await loadWallrunLib();
const THREE = await lib.three();
const P = await lib.mod('wallrun-paws.js');
const { PAW_STYLE } = await lib.mod('wallrun-measure.js');
const { makeBody } = await lib.mod('climb-body.js');

test('a paw is down within its footfall; one wrapping past the cycle end is down across the wrap', () => {
  const rows = [
    // [share, footfall, down]
    [0, [0, 0.3], true],
    [0.299, [0, 0.3], true],
    [0.3, [0, 0.3], false],
    [0.5, [0.46, 0.76], true],
    [0.45, [0.46, 0.76], false],
    [0.9, [0.8, 0.1], true],
    [0.05, [0.8, 0.1], true],
    [0.1, [0.8, 0.1], false],
    [0.5, [0.8, 0.1], false],
    [1.05, [0.8, 0.1], true], // shares past one come round
    [-0.1, [0.8, 0.1], true],
    [0.5, null, false],
    [0.5, [NaN, 0.7], false],
  ];
  for (const [s, ff, want] of rows) assert.equal(P.footDown(s, ff), want, `${s} in ${JSON.stringify(ff)}`);
  assert.equal(P.cycleShare(0.7, 0.28), (0.7 / 0.28) % 1);
  assert.equal(P.cycleShare(-0.07, 0.28), 0.75);
  assert.equal(P.cycleShare(1, 0), 0);
});

test('the solid: under the floor lifts onto it; past the wall line under the top goes out the shorter way', () => {
  // A window whose left side is at x 500 (the pet faces +x, into it), its top at 300, floor 40.
  const solid = { floor: 40, tol: 2, wall: { x: 500, inward: 1, top: 300 } };
  const g = 1.5; // the claw's own height over what it stands on
  const rows = [
    // [point, out, on]
    [{ x: 100, y: 40 }, { x: 100, y: 40 }, null], // within tol of the floor + ground
    [{ x: 100, y: 39 }, { x: 100, y: 41.5 }, 'floor'],
    [{ x: 490, y: 200 }, { x: 490, y: 200 }, null], // in front of the wall
    [{ x: 498.5, y: 200 }, { x: 498.5, y: 200 }, null], // on the wall line (x - ground)
    [{ x: 503, y: 200 }, { x: 498.5, y: 200 }, 'wall'], // nearer back than up
    [{ x: 560, y: 299 }, { x: 560, y: 303.5 }, 'top'], // nearer up onto the top
    [{ x: 560, y: 302 }, { x: 560, y: 302 }, null], // on the top, within tol
    [{ x: 520, y: 30 }, { x: 498.5, y: 41.5 }, 'wall'], // under the floor and in the window
  ];
  for (const [p, want, on] of rows) {
    const o = P.outOfSolid(p, solid, g);
    assert.deepEqual({ x: o.x, y: o.y, on: o.on }, { ...want, on }, JSON.stringify(p));
    assert.equal(o.moved, want.x !== p.x || want.y !== p.y);
  }
  // Facing the other way: the right side of a window at x 900, the pet running at it from the
  // right; past the line is x < 900.
  const left = { floor: 40, tol: 2, wall: { x: 900, inward: -1, top: 300 } };
  assert.deepEqual(P.outOfSolid({ x: 896, y: 200 }, left, 0), { x: 900, y: 200, moved: true, on: 'wall' });
  assert.deepEqual(P.outOfSolid({ x: 850, y: 298 }, left, 0), { x: 850, y: 302, moved: true, on: 'top' });
  assert.equal(P.outOfSolid({ x: 903, y: 100 }, left, 0).moved, false);
  // The other way out of the corner: up for one put on the wall line, back for one put on top.
  assert.deepEqual(P.otherWay({ x: 503, y: 200 }, solid, g, 'wall'), { x: 503, y: 303.5 });
  assert.deepEqual(P.otherWay({ x: 560, y: 299 }, solid, g, 'top'), { x: 498.5, y: 299 });
  assert.equal(P.otherWay({ x: 100, y: 30 }, solid, g, 'floor'), null);
  // No window: the floor only.
  assert.equal(P.outOfSolid({ x: 520, y: 100 }, { floor: 40, tol: 2, wall: null }, 0).moved, false);
});

test('a step eases by a smoothstep with a half-sine lift, up or off the wall, and ends on its target', () => {
  const base = { from: { x: 0, y: 0 }, to: { x: 10, y: 20 }, dur: 0.2, lift: 4 };
  const at = (el, extra = {}) => P.stepAt({ ...base, ...extra, el });
  assert.deepEqual(at(0), { x: 0, y: 0, done: false });
  const mid = at(0.1);
  assert.ok(Math.abs(mid.x - 5) < 1e-9 && Math.abs(mid.y - 14) < 1e-9, JSON.stringify(mid)); // 10 + 4
  const end = at(0.2);
  assert.ok(end.done && Math.abs(end.x - 10) < 1e-9 && Math.abs(end.y - 20) < 1e-9);
  assert.ok(at(0.5).done, 'past its time it stays at the end');
  // Eased: slow at both ends, quick in the middle.
  assert.ok(at(0.02).x < 0.1 * 10 && at(0.18).x > 0.9 * 10);
  // Off the wall: the lift goes out from it (away is -x here), not up.
  const off = at(0.1, { off: true, out: -1 });
  assert.ok(Math.abs(off.x - 1) < 1e-9 && Math.abs(off.y - 10) < 1e-9, JSON.stringify(off));
  assert.deepEqual(P.stepAt({ ...base, dur: 0, el: 0 }), { x: 10, y: 20, done: true });
});

test('a held paw lets go once its leg falls short by more than the reach; a let-go paw stays near the wall', () => {
  for (const [left, go] of [[0, false], [0.5, false], [0.51, true], [Infinity, true], [NaN, true]]) assert.equal(P.letsGo(left, 0.5), go, String(left));
  assert.equal(P.letsGo(0.4), false, 'the style reach by default');
  // The wall line at 498 with "away" -x: a paw 6 points off is drawn 2 off; one 1 off stays.
  assert.equal(P.nearWall(492, 498, -1, 2), 496);
  assert.equal(P.nearWall(497, 498, -1, 2), 497);
  assert.equal(P.nearWall(910, 900, 1, 2), 902);
  assert.equal(P.nearWall(899, 900, 1, 2), 899, 'on the other side of the line it is left to the solid');
});

test('the hop: a hind paw is down while held or near the floor, until it has pushed', () => {
  const rows = [
    [{ pushed: false, hold: null }, 45, true],
    [{ pushed: false, hold: null }, 46.5, false],
    [{ pushed: false, hold: { x: 0, y: 0 } }, 90, true],
    [{ pushed: true, hold: { x: 0, y: 0 } }, 40, false],
  ];
  for (const [paw, y, want] of rows) assert.equal(P.hopDown(paw, y, 40, 6), want, JSON.stringify([paw, y]));
});

test('the lag settles where the acceleration puts it, and its bends are capped', () => {
  const style = PAW_STYLE;
  const w2 = style.lagRate * style.lagRate;
  // A steady upward pull of 600 points/s^2: the offset settles at a / w^2, whatever the frames.
  for (const dt of [1 / 30, 1 / 20, 0.1]) {
    const lag = { o: 0, v: 0 };
    let peak = 0;
    for (let t = 0; t < 3; t += dt) {
      P.lagStep(lag, 600, dt, style);
      peak = Math.max(peak, lag.o);
    }
    assert.ok(Math.abs(lag.o - 600 / w2) < 0.01, `dt ${dt}: ${lag.o}`);
    assert.ok(peak > 600 / w2 * 1.2, 'a damping under one overshoots');
    assert.ok(Number.isFinite(lag.v) && Math.abs(lag.v) < 0.01);
  }
  // A frame longer than 0.1 s is cut: one 5 s frame steps no further than a 0.1 s one.
  const long = P.lagStep({ o: 0, v: 0 }, 600, 5, style);
  const short = P.lagStep({ o: 0, v: 0 }, 600, 0.1, style);
  assert.deepEqual(long, short);
  // Released, it comes back to rest.
  const lag = { o: 5, v: 0 };
  for (let i = 0; i < 90; i++) P.lagStep(lag, 0, 1 / 30, style);
  assert.ok(Math.abs(lag.o) < 0.01, String(lag.o));
  // The bends: the offset over the height, to the tail (whole) and half each to neck and head.
  const b = P.lagBends({ o: 10 }, 100, style);
  assert.ok(Math.abs(b.tail - 0.1 * style.lagTail) < 1e-12);
  assert.ok(Math.abs(b.neck - 0.05 * style.lagHead) < 1e-12 && b.neck === b.head);
  for (const o of [1000, -1000]) {
    const c = P.lagBends({ o }, 100, style);
    assert.equal(Math.abs(c.tail), style.lagTail);
    assert.equal(Math.abs(c.neck + c.head), style.lagHead);
  }
  assert.deepEqual(P.lagBends({ o: 10 }, 0, style), { tail: 0, neck: 0, head: 0 });
});

// ---- the hook on a toy body ----

const ENDS = ['fL', 'fR', 'bL', 'bR'];
const PET = { family: 'dog', hip: 30, height: 60, body: 80, legHind: 30 };
const RUN = { cycle: 1, footfalls: { FL: [0, 0.5], FR: [0.5, 1], HL: [0.25, 0.75], HR: [0.75, 0.25] }, ground: { FL: 0, FR: 0, HL: 0, HR: 0 } };

// A toy body whose legs point along `down` ([1, 0]: at a wall on its right; [0, -1]: at the
// floor) from hips 20 points fore and aft of the pelvis at the origin: each leg bent a little,
// its claw 25 points out and about 30 long straightened. A neck and head lead the body.
// `facing`: the body laid along the model's +z and turned to face +x on the screen, as a page
// draws a pet (its side axis then points out of the screen); else laid in the screen's plane.
function toy(down, { floor = -1000, run = RUN, facing = false, wins = [] } = {}) {
  const [dx, dy] = down;
  const [ax, ay] = [-dy, dx]; // along the body, head first
  const at = facing
    ? (a, d, side = 0) => [side, dy * d, a]
    : (a, d, side = 0) => [ax * a + dx * d, ay * a + dy * d, side];
  const bones = [['Spine_base', null, 0, 0, 0], ['neck', 'Spine_base', ...at(30, 0)], ['head', 'neck', ...at(40, 0)]];
  for (let k = 1; k <= 3; k++) bones.push([`Tail_0${k}`, k === 1 ? 'Spine_base' : `Tail_0${k - 1}`, ...at(-20 - 10 * k, 0)]);
  ENDS.forEach((e, i) => {
    const a = i < 2 ? 20 : -20;
    const side = i % 2 ? 3 : -3;
    const bend = [[0, 0], [5, 9], [-3, 17], [0, 25]];
    bones.push([`hip_${e}`, 'Spine_base', ...at(a + bend[0][0], bend[0][1], side)]);
    bones.push([`leg_${e}`, `hip_${e}`, ...at(a + bend[1][0], bend[1][1], side)]);
    bones.push([`foot_${e}`, `leg_${e}`, ...at(a + bend[2][0], bend[2][1], side)]);
    bones.push([`claw_${e}`, `foot_${e}`, ...at(a + bend[3][0], bend[3][1], side)]);
  });
  const r = toyRig(THREE, bones, [['Spine_base', 0, 0, 0]]);
  const holder = new THREE.Group();
  if (facing) holder.rotation.y = Math.PI / 2;
  holder.add(r.model);
  const act = { time: 0, getClip: () => ({ duration: run.cycle }) };
  const S = {
    model: r.model,
    holder,
    act: () => null,
    mixer: null,
    CAT_PX: 100,
    TILT: 0,
    LIFE_YAW: 0,
    levelZ: () => 0,
    scr: { floor, left: 0, right: 2000, w: 2000, h: 1200 },
    dt: 1 / 30,
    clock: 0,
    U: 1,
    G: 2600,
    pos: { x: 0, y: 0 },
    clipAct: (n) => (n === 'Run' ? act : null),
  };
  const body = makeBody(S);
  const { keyPoses } = body.setup();
  const climb = { pawReach: body.pawReach, body, keyPoses };
  const move = { m: null };
  const calls = [];
  const extra = Object.fromEntries(['air', 'body', 'paws', 'end', 'release'].map((k) => [k, (ctx) => calls.push([k, ctx.phase, ctx.paws.length, typeof ctx.reach])]));
  const paws = P.makePaws({ S, climb, move: () => move.m, owns: () => true, pet: () => PET, block: { run }, clips: { run: 'Run' }, px: () => 1, extras: [extra], wins: () => wins });
  const v = new THREE.Vector3();
  const place = { x: 0, y: 0 };
  return {
    ...r,
    S,
    holder,
    paws,
    move,
    calls,
    at: place, // where the page puts the holder each frame
    // One frame: the clip (still) at `share` of its cycle, the reach's memory as the engine keeps it.
    frame(share = 0, dt = 1 / 30) {
      holder.position.set(place.x, place.y, 0);
      act.time = share * run.cycle;
      S.dt = dt;
      S.clock += dt;
      holder.updateMatrixWorld(true);
      body.restoreLegs();
      paws.hook();
      body.rememberLegs();
      holder.updateMatrixWorld(true);
    },
    claw: (i) => r.bones.get(`claw_${ENDS[i]}`).getWorldPosition(v).clone(),
    pelvisY: () => r.bones.get('Spine_base').getWorldPosition(v).y,
  };
}

const close = (a, b, e) => Math.abs(a - b) <= e;

test('up the wall the stride holds paws on the wall line, lets one go at full stretch and keeps it by the wall', () => {
  // The wall at x 28 (the claws are drawn at 25 by the clip, 30 at full stretch).
  const t = toy([1, 0]);
  t.move.m = { phase: 'wall', d: 1, plan: { wallX: 28, topY: 1000 } };
  t.frame(0.1); // FL down, HR down across the wrap; FR and HL in the air
  const y0 = [0, 1, 2, 3].map((i) => t.claw(i).y);
  for (const i of [0, 3]) {
    assert.ok(t.paws.paws[i].hold && t.paws.paws[i].hold.wall, `paw ${i} held on the wall`);
    assert.ok(close(t.claw(i).x, 28, PAW_STYLE.reach), `paw ${i} on the wall line: ${t.claw(i).x}`);
  }
  for (const i of [1, 2]) {
    assert.equal(t.paws.paws[i].hold, null);
    assert.ok(close(t.claw(i).x, 25, 1e-6), `free paw ${i} where its clip draws it`);
  }
  // The body climbs 6 points: held paws stay put, free ones go with it.
  t.at.y += 6;
  t.frame(0.15);
  for (const i of [0, 3]) assert.ok(close(t.claw(i).y, y0[i], PAW_STYLE.reach) && close(t.claw(i).x, 28, PAW_STYLE.reach), `paw ${i} stays on its hold`);
  for (const i of [1, 2]) assert.ok(close(t.claw(i).y, y0[i] + 6, 1e-6));
  // Each paw's measures as drawn: slid from its hold, out from the wall line.
  for (const i of [0, 3]) assert.ok(t.paws.paws[i].slide <= PAW_STYLE.reach && Math.abs(t.paws.paws[i].gap) <= PAW_STYLE.reach);
  for (const i of [1, 2]) assert.ok(t.paws.paws[i].slide === 0 && close(t.paws.paws[i].gap, 3, 1e-6));
  // 14 more: the fore paw's hold is out of its leg's reach. It lets go there, is not dragged,
  // and is drawn within `lift` of the wall (its clip alone would leave it 3 off).
  t.at.y += 14;
  t.frame(0.2);
  const p = t.paws.paws[0];
  assert.equal(p.hold, null);
  assert.equal(p.spent, true);
  const c = t.claw(0);
  assert.ok(c.x >= 28 - PAW_STYLE.lift - 0.15 && c.x <= 28 + 0.15, `let go ${28 - c.x} off the wall`);
  // Still within its footfall it is not put down again; lifted by the stride, it comes down anew.
  t.frame(0.3);
  assert.equal(t.paws.paws[0].hold, null);
  assert.equal(t.paws.paws[0].spent, true);
  t.frame(0.6);
  assert.equal(t.paws.paws[0].spent, false);
  assert.equal(t.paws.paws[0].hold, null);
  t.frame(0.05);
  assert.ok(t.paws.paws[0].hold && close(t.claw(0).x, 28, PAW_STYLE.reach), 'down again on the wall line');
  // The wall moves under her: the holds ride along.
  const hx = t.paws.paws[0].hold.x;
  t.paws.shift(1.5);
  assert.equal(t.paws.paws[0].hold.x, hx + 1.5);
  assert.deepEqual(t.calls.map((k) => k[0]).slice(0, 3), ['body', 'paws', 'end'], 'no air extra off the jump phases');
  assert.deepEqual(t.calls[0].slice(1), ['wall', 4, 'function']);
});

test('in the catch a paw the clip puts inside the window goes out the shorter way', () => {
  // The side at x 20 and the top at 30: the fore paws (y 20) are 5 past the line and 12 under
  // the top plus 2: back to the line; the hind paws (y -20) the same.
  const t = toy([1, 0]);
  t.move.m = { phase: 'catch', d: 1, plan: { wallX: 20, topY: 30 } };
  t.frame(0.1);
  for (let i = 0; i < 4; i++) {
    assert.equal(t.paws.paws[i].hold, null, 'no paw held in the catch');
    assert.ok(close(t.claw(i).x, 20, 0.2), `paw ${i} at ${t.claw(i).x}`);
  }
  // A move may name the corner itself (a landing on another window than its wall's).
  t.move.m = { phase: 'catch', d: 1, plan: { wallX: 900, topY: 1000 }, wall: { x: 21, inward: 1, top: 30 } };
  t.frame(0.1);
  for (let i = 0; i < 4; i++) assert.ok(close(t.claw(i).x, 21, 0.2), `paw ${i} at ${t.claw(i).x}`);
  // Kicked off the screen's edge far to the left, in the air the corner is the window's side
  // facing the edge, not the edge.
  const k = toy([1, 0], { wins: [{ id: 4, x0: 20, x1: 200, top: 30, bottom: 0 }] });
  k.move.m = { phase: 'flight', d: -1, inward: 1, kicked: true, plan: { wallX: -500, topY: 30, winId: 4 } };
  k.frame(0.1);
  for (let i = 0; i < 4; i++) assert.ok(close(k.claw(i).x, 20, 0.2) && k.claw(i).y < 30, `paw ${i} at ${k.claw(i).x}, ${k.claw(i).y}`);
  // A leg that cannot get out the shorter way is tried the other: the side at x -20 (45 back)
  // and the top at 58 (40 up, out of the leg's reach): the fore paws go back to the side.
  t.move.m = { phase: 'catch', d: 1, plan: { wallX: -20, topY: 58 } };
  t.frame(0.1);
  for (const i of [0, 1]) assert.ok(close(t.claw(i).x, -20, PAW_STYLE.reach) && close(t.claw(i).y, 20, PAW_STYLE.reach), `paw ${i} at ${t.claw(i).x}, ${t.claw(i).y}`);
  // A top just over the fore paws (4 to go up, 5 to go back): they go up onto it instead.
  t.move.m = { phase: 'catch', d: 1, plan: { wallX: 20, topY: 22 } };
  t.frame(0.1);
  for (const i of [0, 1]) assert.ok(t.claw(i).y >= 22 + 2 - 0.2 && t.claw(i).x > 20, `paw ${i} on the top: ${t.claw(i).x}, ${t.claw(i).y}`);
});

test('the run-up: the head dips and is put back each frame unless the clip rewrote it; the gather sinks the body, paws bent onto the floor', () => {
  // Legs down, the claws 25 under the pelvis standing on the floor.
  const t = toy([0, -1], { floor: -25 });
  const neck = t.bones.get('neck');
  const q0 = neck.quaternion.clone();
  t.move.m = { phase: 'runup', d: 1, plan: { wallX: 500, topY: 300 }, runup: { share: 1, low: 0 } };
  t.frame();
  const dip = (8 * Math.PI) / 180; // the dog's build-up
  assert.ok(close(neck.quaternion.angleTo(q0), dip, 1e-6), 'dipped by the build-up angle');
  const q1 = neck.quaternion.clone();
  t.frame();
  assert.ok(close(neck.quaternion.angleTo(q1), 0, 1e-6), 'put back before it is dipped again');
  const q3 = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), 0.5);
  neck.quaternion.copy(q3); // the clip wrote the bone
  t.frame();
  assert.ok(close(neck.quaternion.angleTo(q3), dip, 1e-6), 'the clip\'s own rotation kept');
  // The gather: the body 6 points lower, the paws that would sink bent back onto the floor.
  t.move.m.runup.low = 6;
  t.frame();
  assert.ok(close(t.pelvisY(), -6, 1e-9));
  for (let i = 0; i < 4; i++) assert.ok(t.claw(i).y >= -25 - 0.2, `paw ${i} at ${t.claw(i).y}`);
  // Halted: the low eases out over the fade.
  t.move.m.runup.halted = true;
  t.frame(0, 0.09);
  assert.ok(t.pelvisY() < -0.5 && t.pelvisY() > -5.5, String(t.pelvisY()));
  t.frame(0, 0.1);
  assert.ok(close(t.pelvisY(), 0, 1e-9));
  // Landed: the dip of the last run-up frame put back, nothing bent any more.
  t.move.m = { ...t.move.m, phase: 'land' };
  t.frame();
  assert.ok(close(neck.quaternion.angleTo(q3), 0, 1e-6), 'put back');
  t.frame();
  assert.ok(close(neck.quaternion.angleTo(q3), 0, 1e-6));
});

test('a jump: the landing starts at the first paw on the floor; holds peel off after the take-off; a step lifts and ends held', () => {
  const t = toy([0, -1], { floor: -45 }); // the paws 20 over the floor
  t.move.m = { phase: 'coil', d: 1, plan: { wallX: 500, topY: 300 } };
  // A paw held by the move in the gather (a step of no time), then the spring: still held.
  t.frame();
  const c0 = t.claw(2);
  t.paws.step(2, { x: c0.x - 4, y: c0.y }, 0);
  t.frame();
  t.move.m.phase = 'spring';
  t.at.y += 3;
  t.frame();
  assert.ok(t.paws.paws[2].hold, 'held through the spring');
  assert.ok(close(t.claw(2).x, c0.x - 4, PAW_STYLE.reach) && close(t.claw(2).y, c0.y, PAW_STYLE.reach));
  // In the air the hold ends and the paw eases over `peel` into the clip's pose.
  t.move.m.phase = 'flight';
  t.frame(0, 0.05);
  assert.equal(t.paws.paws[2].hold, null);
  const mid = t.claw(2);
  assert.ok(mid.x < c0.x - 0.5 && mid.x > c0.x - 4 + 0.5, `half peeled: ${mid.x}`);
  t.frame(0, 0.06);
  t.frame(0, 0.01);
  assert.ok(close(t.claw(2).x, c0.x, 1e-6), 'in the pose of the air');
  assert.equal(t.move.m.landing, undefined);
  // Down to the floor: the landing starts and the paws on it are held there.
  t.at.y -= 23; // the claws 25 + 23 - 3 = 45 under the origin: on the floor
  t.frame();
  assert.equal(t.move.m.landing, true);
  const held = [0, 1, 2, 3].filter((i) => t.paws.paws[i].hold);
  assert.equal(held.length, 4);
  const on = [0, 1, 2, 3].map((i) => t.claw(i));
  t.move.m.phase = 'touch';
  t.at.y += 4; // the body rises out of the landing: the paws stay down
  t.frame();
  for (let i = 0; i < 4; i++) assert.ok(close(t.claw(i).y, on[i].y, PAW_STYLE.reach), `paw ${i} stays on the floor`);
  // A step of 0.2 s lifting 5 points: half way it is up, at the end it is held where it went.
  const from = t.claw(0);
  const to = { x: from.x + 8, y: from.y };
  t.paws.step(0, to, 0.2, 5);
  t.frame(0, 0.1);
  assert.ok(close(t.claw(0).y, from.y + 5, 0.3) && close(t.claw(0).x, from.x + 4, 0.3), `mid-step ${t.claw(0).x}, ${t.claw(0).y}`);
  t.frame(0, 0.1);
  t.frame(0, 0.1);
  assert.ok(t.paws.paws[0].hold && close(t.claw(0).x, to.x, PAW_STYLE.reach) && close(t.claw(0).y, to.y, PAW_STYLE.reach));
  const order = t.calls.filter((k) => k[1] === 'flight').map((k) => k[0]).slice(0, 4);
  assert.deepEqual(order, ['air', 'body', 'paws', 'end']);
  t.paws.release(t.move.m);
  assert.equal(t.calls[t.calls.length - 1][0], 'release');
  assert.ok(t.paws.paws.every((p) => !p.hold && !p.step && !p.spent));
});

test('through a jump the tail and head lag behind the body, capped, and come back to the clip at rest', () => {
  const t = toy([0, -1], { facing: true });
  const tail = [1, 2, 3].map((k) => t.bones.get(`Tail_0${k}`));
  const q0 = tail.map((b) => b.quaternion.clone());
  const head = t.bones.get('head');
  const h0 = head.quaternion.clone();
  const tip0 = t.bones.get('Tail_03').getWorldPosition(new THREE.Vector3()).y;
  const head0 = head.getWorldPosition(new THREE.Vector3()).y;
  t.move.m = { phase: 'spring', d: 1, plan: { wallX: 500, topY: 300 } };
  // Thrown up hard: the tail bends down behind, the head nods, neither past its cap.
  let time = 0;
  for (let i = 0; i < 6; i++) {
    time += 1 / 30;
    t.at.y = 0.5 * 20000 * time * time;
    t.frame(0);
  }
  const bent = tail.reduce((sum, b, k) => sum + b.quaternion.angleTo(q0[k]), 0);
  assert.ok(bent > 0.05, `tail bent ${bent}`);
  assert.ok(bent <= PAW_STYLE.lagTail + 1e-6, `capped: ${bent}`);
  const tip = t.bones.get('Tail_03').getWorldPosition(new THREE.Vector3()).y - t.at.y;
  assert.ok(tip < tip0 - 1, `the tail lags below: ${tip} against ${tip0}`);
  const nose = t.bones.get('head').getWorldPosition(new THREE.Vector3());
  assert.ok(nose.x > 30, 'facing +x');
  assert.ok(nose.y - t.at.y < head0 - 0.05, 'the neck nods the head down');
  const nod = head.quaternion.angleTo(h0);
  assert.ok(nod > 0.01 && nod <= PAW_STYLE.lagHead / 2 + 1e-6, `head ${nod}`);
  // Held still in the air for two seconds: back to the clip's pose.
  t.move.m.phase = 'flight';
  for (let i = 0; i < 60; i++) t.frame(0);
  const left = tail.reduce((sum, b, k) => sum + b.quaternion.angleTo(q0[k]), 0);
  assert.ok(left < 1e-3, `settled: ${left}`);
  assert.ok(head.quaternion.angleTo(h0) < 1e-3);
});

test('a leap clip that turns the body aside or carries the pelvis sideways is drawn straight, at its standing depth', () => {
  const t = toy([0, -1], { facing: true });
  const pelvis = t.bones.get('Spine_base');
  const neck = t.bones.get('neck');
  const side = new THREE.Vector3(); // the body's side axis on the screen
  const straight = () => {
    t.holder.updateMatrixWorld(true);
    const a = pelvis.getWorldPosition(new THREE.Vector3());
    const u = neck.getWorldPosition(new THREE.Vector3()).sub(a);
    side.set(1, 0, 0).applyQuaternion(t.holder.getWorldQuaternion(new THREE.Quaternion()));
    // Sideways from where the page puts her feet point (what the screen shows of it is its x).
    return { aside: u.dot(side), depth: a.sub(new THREE.Vector3(t.at.x, t.at.y, 0)).dot(side) };
  };
  t.move.m = { phase: 'flight', d: 1, plan: { wallX: 500, topY: 300 } };
  // The clip turns the pelvis 0.4 rad about the up axis and carries it 6 points sideways.
  const q0 = pelvis.quaternion.clone();
  const p0 = pelvis.position.clone();
  pelvis.quaternion.setFromAxisAngle(new THREE.Vector3(0, 1, 0), 0.4);
  pelvis.position.x += 6;
  t.holder.updateMatrixWorld(true);
  assert.ok(Math.abs(straight().aside) > 5, 'turned aside by the clip');
  t.frame(0);
  const s = straight();
  assert.ok(Math.abs(s.aside) < 1e-3, `straight: ${s.aside}`);
  assert.ok(Math.abs(s.depth) < 1e-3, `at its standing depth: ${s.depth}`);
  // A clip rearing up and turned aside: straightened, still rearing.
  pelvis.quaternion.setFromEuler(new THREE.Euler(-1.1, 0.5, 0, 'YXZ'));
  t.frame(0);
  const r = straight();
  assert.ok(Math.abs(r.aside) < 1e-3, `straight: ${r.aside}`);
  const u = neck.getWorldPosition(new THREE.Vector3()).sub(pelvis.getWorldPosition(new THREE.Vector3())).normalize();
  assert.ok(u.y > Math.sin(1.1) - 0.05, `still rearing: ${u.y}`);
  // Not in the stride phases: the clip's own.
  pelvis.quaternion.copy(q0);
  pelvis.position.copy(p0);
  pelvis.quaternion.setFromAxisAngle(new THREE.Vector3(0, 1, 0), 0.4);
  t.move.m.phase = 'wall';
  t.frame(0);
  assert.ok(Math.abs(straight().aside) > 5);
});

test('the hop off the run-up: hind paws near the floor hold it until each has pushed once', () => {
  const t = toy([0, -1], { floor: -25 }); // standing: the claws on the floor
  t.move.m = { phase: 'plant', d: 1, plan: { wallX: 500, topY: 300 }, hopping: true };
  t.frame(0.6); // no hind footfall: in the hop it is the floor that counts
  const on = [2, 3].map((i) => t.claw(i));
  assert.deepEqual(t.paws.paws.map((p) => !!p.hold), [false, false, true, true]);
  // The body rises and moves on 4 points: the hind paws push from where they stood.
  t.at.y += 4;
  t.at.x += 4;
  t.frame(0.6);
  [2, 3].forEach((i, k) => assert.ok(close(t.claw(i).x, on[k].x, PAW_STYLE.reach) && close(t.claw(i).y, on[k].y, PAW_STYLE.reach), `paw ${i} pushing`));
  // Out of the legs' reach: each lets go at full stretch; its push is over.
  t.at.y += 20;
  t.frame(0.6);
  assert.deepEqual(t.paws.paws.map((p) => [!!p.hold, p.pushed]), [[false, false], [false, false], [false, true], [false, true]]);
  // Back near the floor in the same hop: pushed once, not held again.
  t.at.y -= 22;
  t.frame(0.6);
  assert.ok(t.paws.paws.every((p) => !p.hold));
});
