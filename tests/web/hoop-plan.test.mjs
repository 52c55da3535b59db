// The hoop jump planner: arcs through a ring, the room for a running jump, the clip timing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  BREEDS,
  JUMP,
  STYLES,
  WHY,
  airClipTime,
  body,
  breedOf,
  flightPitch,
  landSec,
  opening,
  planArc,
  planRun,
  planStats,
  pushAt,
  ringCut,
  ringPitchCap,
  stillTake,
  surfaceSpan,
  fitArc,
  unevenRings,
} from '../../web/3d/lib/hoop-plan.js';

const H = 60; // default box: mid 27, half 18, len 72
const BASE = Object.freeze({ dir: 1, gy: 0, H, G: 2600, vRun: 400, breed: BREEDS.pitbull });
const ring = (y, r = 40, x = 500, tilt = 0) => ({ x, y, r, tilt });
const near = (a, b, eps, msg) => assert.ok(Math.abs(a - b) <= eps, `${msg}: ${a} vs ${b}`);

test('rings the pet cannot take are refused with their reason', () => {
  const cases = [
    // opening not above 0.8 of the half-height (18 plain, 12.96 tucked to 0.72)
    { hoop: ring(40, 14.4), why: WHY.small },
    { hoop: ring(40, 14.5), not: WHY.small },
    { hoop: ring(40, 10.3), tuck: 0.72, why: WHY.small },
    { hoop: ring(40, 10.5), tuck: 0.72, not: WHY.small },
    // the body centre would have to pass more than (opening - half) under the surface
    { hoop: ring(-30), why: WHY.low },
    // crossing height c = y - mid; more than 1.6 H (96) up is too high
    { hoop: ring(96 + 27 + 0.5), why: WHY.high },
    { hoop: ring(96 + 27 - 0.5), not: WHY.high },
    // a group flown pitched
    { hoop: { ...ring(40), rings: [ring(40, 40, 480), ring(40, 40, 520)] }, pitched: true, why: WHY.steepGroup },
  ];
  for (const c of cases) {
    const arc = planArc({ ...BASE, hoop: c.hoop, tuck: c.tuck, pitched: c.pitched });
    if (c.why) assert.equal(arc.why, c.why, JSON.stringify(c));
    else assert.notEqual(arc.why, c.not, JSON.stringify(c));
  }
});

test('a planned arc carries the body through the opening and lands where it says', () => {
  for (const [y, r, landGy] of [
    [40, 40, 0],
    [70, 40, 0],
    [110, 45, 0],
    [60, 40, -150],
  ]) {
    const hoop = ring(y, r);
    const arc = planArc({ ...BASE, hoop, landGy });
    assert.ok(arc.ok, `${y}: ${arc.why}`);
    const b = body(H);
    // At the crossing the body's centre is in the ring plane, its box inside the opening.
    const p = arc.at(arc.th);
    near(p.x, hoop.x, 1e-6, 'crossing x');
    assert.ok(Math.abs(p.y + b.mid - hoop.y) + b.half <= opening(hoop), `body inside at ${y}`);
    near(arc.at(0).y, 0, 1e-9, 'take-off on the surface');
    near(arc.at(arc.T).y, landGy, 1e-6, 'landing height');
    near(arc.x1 - arc.x0, arc.vx * arc.T, 1e-6, 'flight length');
    near(arc.yAt(arc.xg), 0, 1e-6, 'back at the surface at xg');
    assert.ok(arc.margin >= 0.04 * H - 1e-9, 'clears by 0.04 H');
    // The margin, walked step by step over the flight back to the take-off height.
    let m = Infinity;
    for (let i = 0; i <= 400; i++) {
      const q = arc.at((arc.Tg * i) / 400);
      if (Math.abs(q.x - hoop.x) <= b.len / 2) m = Math.min(m, opening(hoop) - (Math.abs(q.y + b.mid - hoop.y) + b.half));
    }
    near(arc.margin, m, 1e-6, 'margin');
    assert.ok(arc.x1 - hoop.x >= 0.5 * b.len, 'comes down clear of the ring');
  }
});

test('a clip order crosses low: belly 0.15 half-heights under the rim, or feet on the surface', () => {
  const b = body(H);
  const high = planArc({ ...BASE, hoop: ring(90), graze: true });
  assert.ok(high.ok);
  const belly = high.c + b.mid - b.half;
  near(belly, 90 - 40 - 0.15 * b.half, 1e-6, 'belly under the lower rim');
  const low = planArc({ ...BASE, hoop: ring(45), graze: true });
  assert.ok(low.ok);
  near(low.c, 0, 1e-9, 'feet on the surface for a low ring');
});

test('a flourish flies 1.25 times higher when the margin allows', () => {
  const plain = planArc({ ...BASE, hoop: ring(40, 60) });
  const flourish = planArc({ ...BASE, hoop: ring(40, 60), flourish: true });
  assert.ok(plain.ok && flourish.ok);
  near(flourish.apex, plain.apex * 1.25, 1e-9, 'apex');
});

test('the opening of a tilted ring is r cos(tilt), either way', () => {
  const deg = (d) => (d * Math.PI) / 180;
  near(opening({ r: 64, tilt: deg(35) }), 64 * Math.cos(deg(35)), 1e-12, '+35');
  near(opening({ r: 64, tilt: deg(-35) }), 64 * Math.cos(deg(35)), 1e-12, '-35');
  assert.ok(opening({ r: 64, tilt: deg(35) }) > 0);
  near(opening({ r: 64 }), 64, 0, 'no tilt');
});

test('the running clip plays at its own speed at the ends and reaches touch at the landing', () => {
  for (const J of [JUMP.cat, JUMP.dog]) {
    const A = J.touch - J.lift;
    const T = 0.5; // shorter than 1.9 A: the eased timing
    near(airClipTime(J, 0, T), J.lift, 1e-12, 'at 0');
    near(airClipTime(J, T, T), J.touch, 1e-12, 'at T');
    near(airClipTime(J, 2 * T, T), J.touch, 1e-12, 'past T clamps');
    const e = 1e-4;
    near((airClipTime(J, e, T) - J.lift) / e, 1, 1e-3, 'own speed at take-off');
    const long = 2 * A; // at least 1.9 A: even
    near(airClipTime(J, long / 4, long), J.lift + A / 4, 1e-12, 'even run');
    assert.equal(airClipTime(J, 0.2, 0), J.touch);
  }
  near(landSec(JUMP.dog, STYLES.big), (1.583 - 1.325) * 1.4, 1e-12, 'landing played slower for big dogs');
});

test('the paw push is read between its samples and is 0 outside them', () => {
  const J = JUMP.cat;
  const rows = [
    [-0.01, 0],
    [0, 0],
    [4 * J.dt, 0.22],
    [2.5 * J.dt, (0.155 + 0.193) / 2],
    [J.push.length * J.dt, 0],
    [5, 0],
  ];
  for (const [s, want] of rows) near(pushAt(J, s), want, 1e-12, `s ${s}`);
  near(stillTake(100), 65 * 0.18, 1e-12, 'still take-off');
});

test('breeds by pet id', () => {
  const rows = [
    ['cat-biscuit', BREEDS.cat],
    ['cat-panther', BREEDS.cat],
    ['dog-pug', BREEDS.pug],
    ['dog-labrador', BREEDS.labrador],
    ['dog-cat', BREEDS.pitbull],
    ['dog-wolfhound', BREEDS.pitbull],
    ['dog-constructor', BREEDS.pitbull],
    ['horse-g10', BREEDS.pitbull],
    ['lion-c2', BREEDS.pitbull],
    [undefined, BREEDS.pitbull],
  ];
  for (const [id, want] of rows) assert.equal(breedOf(id), want, String(id));
  const biscuit = body(100, 'cat-biscuit');
  near(biscuit.mid, 54.3, 1e-9, 'mid');
  near(biscuit.half, 37.3, 1e-9, 'half');
  assert.deepEqual(body(100, 'cat-donskoy'), { mid: 45, half: 30, len: 120 });
  assert.deepEqual(body(100, 'toString'), { mid: 45, half: 30, len: 120 });
});

test('pitch: nose up rising, down falling; level in the ring, free well past it', () => {
  const st = STYLES.cat;
  near(flightPitch(st, 0, 1), -st.up, 1e-12, 'take-off');
  near(flightPitch(st, 1, 1), st.down, 1e-12, 'landing');
  near(flightPitch(st, 0.5, 1), 0, 1e-12, 'apex');
  near(flightPitch(st, 0.3, 0), st.down, 1e-12, 'no flight time counts as landed');
  const bl = 72;
  const cap = Math.asin(1 / 36);
  near(ringPitchCap(500, 500, bl), cap, 1e-12, 'at the ring');
  near(ringPitchCap(500 - 0.6 * bl, 500, bl, 1), cap, 1e-12, '0.6 before');
  near(ringPitchCap(500 + 0.85 * bl, 500, bl, 1), cap, 1e-12, 'tail still in it');
  near(ringPitchCap(500 + 1.2 * bl, 500, bl, 1), Math.PI / 2, 1e-12, 'free after');
  near(ringPitchCap(500 - 0.9 * bl, 500, bl, 1), Math.PI / 2, 1e-12, 'free before');
});

test('the ring plane cuts the body box where it stands', () => {
  const b = body(H); // mid 27, half 18, len 72
  assert.deepEqual({ ...ringCut(0, 10, 0, b) }, { lo: 10 + 27 - 18, hi: 10 + 27 + 18 });
  assert.deepEqual({ ...ringCut(35, 0, 0, b) }, { lo: 9, hi: 45 });
  assert.equal(ringCut(37, 0, 0, b), null);
  assert.equal(ringCut(-37, 0, 0, b), null);
  // Nose straight up: the body lies along the plane when its centre line is in it.
  const up = ringCut(27, 0, Math.PI / 2, b);
  near(up.lo, -36, 1e-9, 'upright lo');
  near(up.hi, 36, 1e-9, 'upright hi');
});

test('a steep spring follows its own angle and still clears the rim', () => {
  const arc = planArc({ ...BASE, vRun: 150, hoop: ring(90), pitched: true, early: 1.5 });
  assert.ok(arc.ok, arc.why);
  assert.ok(arc.pitched);
  assert.ok(arc.qAt(0) > 0 && arc.qAt(arc.T) < 0, 'nose follows the arc');
  assert.ok(arc.margin >= 0);
  assert.equal(planArc({ ...BASE, hoop: ring(90) }).qAt(0), 0);
});

test('rings at different heights are uneven past 3 pt', () => {
  assert.equal(unevenRings([ring(40), ring(43)]), false);
  assert.equal(unevenRings([ring(40), ring(43.5)]), true);
  assert.equal(unevenRings([ring(40)]), false);
});

test('a group passes every ring in one flight, and needs take-off room before the first', () => {
  const rings = [ring(40, 40, 460), ring(40, 40, 540)];
  const group = { x: 500, y: 40, r: 40, tilt: 0, rings };
  const arc = planArc({ ...BASE, hoop: group });
  assert.ok(arc.ok, arc.why);
  const b = body(H);
  assert.ok(arc.x0 <= 460 - 0.5 * b.len, 'take-off half a body before the first ring');
  assert.ok(arc.x1 - 540 >= 0.5 * b.len, 'lands clear of the last ring');
  for (const r of rings) {
    const t = (r.x - arc.x0) / arc.vx;
    const p = arc.at(t);
    assert.ok(Math.abs(p.y + b.mid - r.y) + b.half <= opening(r), `inside the ring at ${r.x}`);
  }
});

test('the run-up shortens by quarter body lengths to 1.5, then there is no room', () => {
  const bl = 72;
  const o = { bl, vRun: 400, oneWay: true };
  const hoop = ring(40, 40, 300);
  const seen = [];
  let lastOk = null;
  let refusal = null;
  for (let w = 900; w >= 300; w -= 4) {
    const plan = planRun({ ...BASE, hoop }, [300 - w / 2, 300 + w / 2], o);
    if (plan.ok) {
      if (seen.at(-1) !== plan.runLen / bl) seen.push(plan.runLen / bl);
      lastOk = { w, plan };
      assert.ok(plan.xr >= 300 - w / 2 - 1e-9 && plan.xe <= 300 + w / 2 + 1e-9, 'inside the span');
    } else {
      refusal = { w, plan };
      break;
    }
  }
  assert.deepEqual(seen, [3, 2.75, 2.5, 2.25, 2, 1.75, 1.5]);
  assert.ok(refusal, 'a short enough span refuses');
  assert.equal(refusal.plan.why, WHY.noRoom);
  // The need is the least full run (a cut-short run-out may still fit a little less).
  assert.ok(refusal.plan.need > refusal.w && refusal.plan.need < lastOk.w + bl, `need ${refusal.plan.need}`);
  for (const k of ['takeoff', 'flight', 'landing', 'runout']) assert.ok(refusal.plan.parts[k] > 0, k);
});

test('a jump down past a window end lands on the floor, or lands on the window and runs off', () => {
  const bl = 72;
  const win = [100, 400];
  const floor = [0, 1200];
  // A ring just past the window's right end, over the floor 150 pt down.
  const down = planRun({ ...BASE, hoop: ring(40, 40, 420), landGy: -150 }, win, {
    bl,
    vRun: 400,
    oneWay: true,
    landSpan: floor,
    dropAt: 400,
  });
  assert.ok(down.ok, down.why);
  assert.equal(down.drop, 400);
  assert.ok(down.xr >= win[0] && down.xs <= win[1], 'run-up on the window');
  assert.ok(down.xe <= floor[1]);
  near(down.at(down.T).y, -150, 1e-6, 'lands on the floor');
  // A ring well inside the window: she lands on it and the run-out takes her off the end.
  const off = planRun({ ...BASE, hoop: ring(40, 40, 300), landGy: -150 }, [40, 400], {
    bl,
    vRun: 400,
    oneWay: true,
    landSpan: floor,
    dropAt: 400,
    runBL: 1.5,
  });
  assert.ok(off.ok, off.why);
  assert.equal(off.offEnd, 400);
  assert.equal(off.offGy, -150);
  assert.equal(off.T, off.Tg);
  assert.ok(off.xe - 400 >= 0.5 * bl);
});

test('spans: windows cut to the screen, the floor as given, a gone window none', () => {
  assert.deepEqual(surfaceSpan({ win: { x0: -50, x1: 300 }, screen: { left: 0, right: 1000 } }, 10), [10, 290]);
  assert.deepEqual(surfaceSpan({ floor: [5, 995] }, 10), [5, 995]);
  assert.equal(surfaceSpan({ win: null, screen: { left: 0, right: 1000 } }, 10), null);
  const ok = fitArc({ ...BASE, hoop: ring(40) }, [0, 1000], 200);
  assert.ok(ok.ok);
  near(ok.xr, ok.x0 - 200, 1e-9, 'run-up mark');
  assert.equal(fitArc({ ...BASE, hoop: ring(40) }, [480, 1000], 200).why, WHY.noTakeoff);
});

test('a repeated plan computes no new arc; the cache empties past 5000', () => {
  const memo = new Map();
  const args = { ...BASE, hoop: ring(40, 40, 300) };
  const o = { bl: 72, vRun: 400, memo };
  planRun(args, [0, 1000], o);
  const before = planStats().arcs;
  const size = memo.size;
  assert.ok(size > 0);
  const again = planRun(args, [0, 800], o);
  assert.ok(again.ok);
  assert.equal(planStats().arcs, before, 'no new arcs');
  assert.equal(memo.size, size);
  for (let i = memo.size; i < 5000; i++) memo.set(`filler ${i}`, { ok: false, why: 'x' });
  planRun({ ...args, hoop: ring(50, 40, 300) }, [0, 1000], o);
  assert.ok(memo.size < 10, `emptied: ${memo.size}`);
});
