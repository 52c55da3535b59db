// The lion's tail through a wall run: the springs over plain numbers, the held shapes, the limits,
// the chain kept off the floor and the wall, and the chain on a toy rig of bones.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadWallrunLib } from './lib/wallrun-lib.mjs';

const lib = await loadWallrunLib();
const { makeTailSprings, makeHeld, limitAngles, fitChain, turnOnto, makeLionTail, wrap } = await lib.mod('wallrun-tail.js');
const { TAIL_STYLE } = await lib.mod('wallrun-style.js');
const THREE = await lib.three();

const DEG = Math.PI / 180;
const DOWN = [-Math.PI / 2, -Math.PI / 2, -Math.PI / 2, -Math.PI / 2]; // a tail hanging straight down

// Runs the springs over a root path x(t) (y 0) at a frame rate, answering the offsets after `secs`.
function run(fps, secs, x, style = TAIL_STYLE) {
  const s = makeTailSprings(style);
  const frames = Math.round(secs * fps);
  for (let f = 0; f <= frames; f++) s.advance(1 / fps, x(f / fps), 0, DOWN);
  return { s, off: Array.from(s.off) };
}

test('the springs swing back from a jolt and settle on the held line once the root stops', () => {
  // A quick shove to the right over 0.2 s, then the root stands still.
  const x = (t) => (t < 0.2 ? 300 * t * t : t < 0.4 ? 12 + 120 * (t - 0.2) - 300 * (t - 0.2) ** 2 : 24);
  const mid = run(120, 0.2, x);
  // Pushed to the right, a hanging tail trails to the left: every bone turned clockwise.
  for (const o of mid.off) assert.ok(o < -0.01, `a trailing bone turns back, got ${o}`);
  const end = run(120, 4, x);
  for (const o of end.off) assert.ok(Math.abs(o) < 2e-3, `settled, got ${o}`);
  for (const v of end.s.vel) assert.ok(Math.abs(v) < 2e-2, `at rest, got ${v}`);
});

test('the tip is slower than the root: right after a jolt the root has swung further', () => {
  const x = (t) => (t < 0.1 ? 2000 * t * t : 20 + 400 * (t - 0.1));
  const { off } = run(240, 0.12, x);
  assert.ok(Math.abs(off[0]) > Math.abs(off[3]), `root ${off[0]}, tip ${off[3]}`);
});

test('a steady acceleration is its slowly changing part: the tail comes back to its line', () => {
  const x = (t) => 400 * t * t; // 800 points/s^2, never ending
  const early = run(60, 0.1, x).off[0];
  const late = run(60, 3, x).off[0];
  assert.ok(Math.abs(early) > 0.02, `swung at first, ${early}`);
  assert.ok(Math.abs(late) < 2e-3, `back on its line, ${late}`);
});

test('a bone never goes more than 1.1 rad off its held line, however hard it is thrown', () => {
  const wild = { ...TAIL_STYLE, throw: 40, cap: 100 };
  const s = makeTailSprings(wild);
  let most = 0;
  for (let f = 0; f < 240; f++) {
    const t = f / 120;
    s.advance(1 / 120, 200 * Math.sin(2 * Math.PI * 3 * t), 0, DOWN);
    for (const o of s.off) most = Math.max(most, Math.abs(o));
  }
  assert.ok(most <= TAIL_STYLE.most + 1e-12, `at most 1.1, got ${most}`);
  assert.ok(most > TAIL_STYLE.most - 1e-9, 'the cap was reached');
  // The acceleration cap: a huge jolt under the usual style swings no further than 1.5 G would.
  const capped = run(240, 0.3, (t) => 1e5 * t * t).off;
  const free = run(240, 0.3, (t) => 1e5 * t * t, { ...TAIL_STYLE, cap: 1e9 }).off;
  assert.ok(Math.abs(capped[0]) < 0.7, `1.5 G thrown 0.35 tips at most ~0.55 rad, got ${capped[0]}`);
  assert.ok(Math.abs(free[0]) > Math.abs(capped[0]) + 0.1, 'the uncapped jolt swings further');
});

// The root's acceleration is read from whole frames; the answers agree within 0.02 rad on a swing
// of about half a radian.
test('30 and 144 frames a second draw the same tail: the springs step at a fixed rate', () => {
  const x = (t) => 120 * Math.sin(2 * Math.PI * 1.3 * t) + 60 * t;
  for (const secs of [0.5, 1, 2]) {
    const a = run(30, secs, x).off;
    const b = run(144, secs, x).off;
    for (let i = 0; i < 4; i++) assert.ok(Math.abs(a[i] - b[i]) < 0.02, `${secs}s bone ${i}: ${a[i]} vs ${b[i]}`);
    assert.ok(Math.max(...a.map(Math.abs)) > 0.2, 'it does swing');
  }
});

test('a long frame is cut to 0.1 s of steps; a zero frame steps nothing', () => {
  const s = makeTailSprings();
  assert.equal(s.advance(0.5, 0, 0, DOWN), 24);
  assert.equal(s.advance(0, 0, 0, DOWN), 0);
  // Leftover time carries: three frames of 1/144 s make the steps of 3/144 s (5, not 3 or 6).
  const t = makeTailSprings();
  let n = 0;
  for (let i = 0; i < 3; i++) n += t.advance(1 / 144, 0, 0, DOWN);
  assert.equal(n, 5);
});

test('the held shape comes in over 0.25 s, moves on to the next shape, and gives the clip back', () => {
  const h = makeHeld();
  const clip = Float64Array.from([0.1, 0.1, 0.1, 0.1]);
  const wall = TAIL_STYLE.shapes.wall.deg.map((d) => d * DEG);
  const crouch = TAIL_STYLE.shapes.crouch.deg.map((d) => d * DEG);
  const close = (a, b, why) => a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) < 1e-9, `${why}: bone ${i} ${v} vs ${b[i]}`));
  const steps = (phase, secs) => {
    for (let t = 0; t < secs - 1e-9; t += 0.01) h.update(0.01, phase, clip);
    return Array.from(h.out);
  };
  close(steps('runup', 0.2), clip, 'no shape in the run-up');
  assert.equal(h.seen, false);
  const half = steps('wall', 0.12);
  assert.ok(half.every((v, i) => v > Math.min(clip[i], wall[i]) - 1e-9 && v < Math.max(clip[i], wall[i]) + 1e-9), 'between');
  assert.ok(half.some((v, i) => Math.abs(v - wall[i]) > 0.01), 'not there yet');
  close(steps('wall', 0.14), wall, 'the wall shape after 0.25 s');
  assert.equal(h.throw, 0.12);
  assert.equal(h.seen, true);
  close(steps('coil', 0.26), crouch, 'the crouch after another 0.25 s');
  close(steps('done', 0.26), clip, 'the clip back');
  assert.equal(h.throw, 1);
});

test('the limits: at most 15 degrees over the back, 25 past the shape (30 before one was held)', () => {
  const held = [0.2, 0.2];
  const rows = [
    [[-1, 0.3], true, [-15 * DEG, 0.3]],
    [[1, 0.3], true, [0.2 + 25 * DEG, 0.3]],
    [[1, 0.3], false, [0.2 + 30 * DEG, 0.3]],
  ];
  for (const [a, seen, want] of rows) {
    const got = limitAngles(Float64Array.from(a), held, seen);
    want.forEach((w, i) => assert.ok(Math.abs(got[i] - w) < 1e-12, `${a} seen ${seen}: ${got[i]} vs ${w}`));
  }
});

test('the least turn onto a line, and the chain kept off the floor and out of the wall', () => {
  // A point 10 right of the pivot turned onto y = -5: 30 degrees down, not 150.
  assert.ok(Math.abs(turnOnto(0, 0, 10, 0, 'y', -5) + Math.PI / 6) < 1e-12);
  assert.ok(Number.isNaN(turnOnto(0, 0, 10, 0, 'y', -20)), 'out of reach');
  assert.ok(Math.abs(turnOnto(0, 0, 0, 10, 'x', 5) + Math.PI / 6) < 1e-12);
  const len = Float64Array.from([10, 10, 10, 17]);
  const jx = new Float64Array(5);
  const jy = new Float64Array(5);
  // Hanging straight down from 25 over the floor at 0: the last two joints would go under it.
  const ang = Float64Array.from(DOWN);
  fitChain(0, 25, len, ang, jx, jy, 0, NaN, 0);
  for (let i = 0; i < 5; i++) assert.ok(jy[i] >= -1e-9, `joint ${i} at ${jy[i]}`);
  assert.ok(Math.abs(jy[3]) < 1e-9, 'the third bone ends on the floor');
  // The wall's side at x = 5 with the window to the right (d = 1): nothing passes it.
  const side = Float64Array.from([0, 0, 0, 0]); // pointing right, into the wall
  fitChain(0, 50, len, side, jx, jy, -Infinity, 5, 1);
  for (let i = 0; i < 5; i++) assert.ok(jx[i] <= 5 + 1e-9, `joint ${i} at ${jx[i]}`);
  // Over the window's top the side is no wall: a tail lying across it is left as it is.
  const over = Float64Array.from([0, 0, 0, 0]);
  fitChain(0, 50, len, over, jx, jy, -Infinity, 5, 1, 40);
  assert.ok(over.every((a) => a === 0) && jx[4] > 40, 'above the top');
});

// ---- on a toy rig ----

// A body facing +x (belly down): pelvis at the origin, the neck 50 ahead, and a tail of four bones
// 20 long running straight back.
function toyLion() {
  const model = new THREE.Group();
  const bone = (name, parent, x) => {
    const b = new THREE.Bone();
    b.name = name;
    b.position.set(x, 0, 0);
    parent.add(b);
    return b;
  };
  const pelvis = bone('Spine_base', model, 0);
  bone('neck', pelvis, 50);
  let p = bone('tail_01', pelvis, -10);
  for (const n of ['tail_02', 'tail_03', 'tail_04']) p = bone(n, p, -20);
  model.updateMatrixWorld(true);
  return model;
}

const lineOf = (tail, i) => {
  const q = tail.bones[i].getWorldQuaternion(new THREE.Quaternion());
  const v = new THREE.Vector3(-1, 0, 0).applyQuaternion(q);
  return Math.atan2(v.y, v.x);
};

test('on the rig: the wall shape is drawn after the move comes on, and the clip is put back', () => {
  const model = toyLion();
  const tail = makeLionTail(model);
  assert.ok(tail.whole);
  const clipQ = tail.bones.map((b) => b.quaternion.clone());
  const info = { moving: true, phase: 'wall', floor: -1000, height: 100, G: 2600 };
  for (let t = 0; t < 0.8; t += 1 / 60) {
    tail.restore();
    tail.step(1 / 60, info);
  }
  // Pointing back (pi), bent toward the belly (down: turning counter-clockwise) by the shape.
  TAIL_STYLE.shapes.wall.deg.forEach((d, i) => {
    const got = wrap(lineOf(tail, i) - Math.PI);
    assert.ok(Math.abs(got - d * DEG) < 1e-6, `bone ${i}: ${got / DEG} degrees, want ${d}`);
  });
  // The next frame's restore gives the clip's rotations back (the clip did not write them).
  tail.restore();
  tail.bones.forEach((b, i) => assert.ok(b.quaternion.angleTo(clipQ[i]) < 1e-6, `bone ${i} back`));
  // A bone the clip rewrote is left as the clip wrote it.
  tail.step(1 / 60, info);
  const written = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 0, 1), 0.3);
  tail.bones[2].quaternion.copy(written);
  tail.restore();
  assert.ok(tail.bones[2].quaternion.equals(written), 'the clip wrote it: kept');
});

test('on the rig: off the move the tail goes back to the clip over 0.35 s', () => {
  const model = toyLion();
  const tail = makeLionTail(model);
  const clip = tail.bones.map((b, i) => lineOf(tail, i));
  for (let t = 0; t < 1; t += 0.01) {
    tail.restore();
    tail.step(0.01, { moving: true, phase: 'coil', floor: -1000, height: 100 });
  }
  assert.ok(Math.abs(wrap(lineOf(tail, 0) - clip[0])) > 0.3, 'the crouch shape is held');
  let steps = 0;
  while (tail.weight > 0 && steps < 100) {
    tail.restore();
    tail.step(0.01, { moving: false, phase: 'done' });
    steps++;
  }
  assert.ok(steps >= 34 && steps <= 36, `gone in 0.35 s, took ${steps} frames`);
  tail.restore();
  tail.step(0.01, { moving: false, phase: 'done' });
  clip.forEach((a, i) => assert.ok(Math.abs(wrap(lineOf(tail, i) - a)) < 1e-9, `bone ${i} is the clip's`));
});

test('on the rig: the tail carried over the floor on the wall and bent inside a screen edge', () => {
  const model = toyLion();
  model.position.set(200, 30, 0);
  model.updateMatrixWorld(true);
  const tail = makeLionTail(model);
  // The stand shape would take the tuft under a floor at 0; on the wall it is carried 10 over it.
  for (let t = 0; t < 0.8; t += 1 / 60) {
    tail.restore();
    tail.step(1 / 60, { moving: true, phase: 'land', floor: 0, height: 100 });
  }
  const joints = () => tail.bones.map((b) => b.getWorldPosition(new THREE.Vector3()));
  for (const p of joints()) assert.ok(p.y >= -1e-6, `over the floor: ${p.y}`);
  // A screen edge at x = 160 (past it: smaller x) cuts across the tail; its joints are brought
  // in, and the drawn points (here the joints themselves) measured past it come to nothing.
  const edgeX = 160;
  const extent = () => Math.max(...joints().map((p) => edgeX - p.x));
  assert.ok(extent() > 5, 'the tail starts past the edge');
  const left = tail.keepInside({ x: edgeX, out: -1, extent, step: 0.12, iter: 24 });
  assert.ok(left <= 1e-6, `left past: ${left}`);
  assert.ok(extent() <= 1e-6, `drawn past: ${extent()}`);
});

test('another family\'s tail chain: no springs, but bent inside a screen edge all the same', () => {
  const model = new THREE.Group();
  const pelvis = new THREE.Bone();
  pelvis.name = 'Spine_base';
  model.add(pelvis);
  let p = pelvis;
  for (const [n, x] of [['Tail_01', -10], ['Tail_02', -25], ['Tail_03', -25]]) {
    const b = new THREE.Bone();
    b.name = n;
    b.position.set(x, 0, 0);
    p.add(b);
    p = b;
  }
  model.position.set(100, 50, 0);
  model.updateMatrixWorld(true);
  const tail = makeLionTail(model, { bones: ['Tail_01', 'Tail_02', 'Tail_03'], tuft: 1 });
  assert.equal(tail.step(1 / 60, { moving: true, phase: 'wall' }), false, 'no springs');
  const pts = () => tail.bones.map((b) => b.getWorldPosition(new THREE.Vector3()));
  const edgeX = 60; // the tip at 40 and its tuft's end at 15 are past
  const extent = () => Math.max(...pts().map((q) => edgeX - q.x));
  tail.keepInside({ x: edgeX, out: -1, extent, step: 0.12, iter: 24 });
  assert.ok(extent() <= 1e-6, `past by ${extent()}`);
  tail.restore();
  assert.ok(Math.abs(pts()[2].x - 40) < 1e-6, 'put back at the next frame');
});

test('on the rig: a frame with no time or a broken one draws the clip and breaks nothing', () => {
  const model = toyLion();
  const tail = makeLionTail(model);
  for (const dt of [0, NaN, undefined, -1]) {
    tail.restore();
    tail.step(dt, { moving: true, phase: 'wall', floor: -1000, height: 100 });
    assert.equal(tail.weight, 0, `dt ${dt}`);
  }
  tail.restore();
  tail.step(0.1, { moving: true, phase: 'wall', floor: -1000, height: 100 });
  assert.ok(Math.abs(tail.weight - 0.1 / TAIL_STYLE.on) < 1e-12);
  for (const b of tail.bones) assert.ok(Number.isFinite(b.quaternion.x + b.quaternion.w));
});
