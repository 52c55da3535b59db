// The wall run's paw hook, its pure parts: footfall windows (a footfall wrapping past the cycle's
// end), the solid (the floor and the window's corner, left the shorter way), a step's easing and
// lift, the let-go at full stretch, and the lag spring of the tail and head.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const LIB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web/3d/lib');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-wallrun-paws-'));
for (const f of fs.readdirSync(LIB)) if (/^(climb|wallrun).*\.js$/.test(f) || f === 'package.json') fs.copyFileSync(path.join(LIB, f), path.join(dir, f));
fs.symlinkSync(fileURLToPath(import.meta.resolve('three')), path.join(dir, 'three.module.js'));
const P = await import(pathToFileURL(path.join(dir, 'wallrun-paws.js')).href);
const { PAW_STYLE } = await import(pathToFileURL(path.join(dir, 'wallrun-measure.js')).href);
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));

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
