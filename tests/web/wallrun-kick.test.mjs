// The kick off the screen's edge and the throw onto a low top, worked out from the pet's sizes:
// refused before she moves when the top is too short, too far or too high, and when taken the
// path lands where the stretch holds her slide and halt.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { STYLE_KICK, edgeInset, edgeWallX, hopThrow, jumpShape, kick, landingWindow, pathAt, sameEdge, slideNeed } from '../../web/3d/lib/wallrun-kick.js';
import { airPose, gatherRise, turnRoom } from '../../web/3d/lib/wallrun-kickoff.js';
import { FAMILY_CLIPS } from '../../web/3d/lib/wallrun-measure.js';

// A dog about 70 points tall, in points.
const SHAPE = Object.freeze({ family: 'dog', height: 70, body: 102, legHind: 60, tallest: 123, speed: 440, trot: 200, pelvisY: 45, pelvisX: 5, standY: 46, hindOff: -50, foreOff: 48, ground: 1.5, headReach: 60 });
const SCREEN = Object.freeze({ w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 });
const G = 2600;
const ceiling = (s) => s.h - s.menu;
const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;

test('a stretch too short for even the slowest kick is too narrow', () => {
  const { xIn, xEnd } = landingWindow(SHAPE, 0, 140);
  assert.ok(xEnd < xIn, 'no landing window at all');
  // A window that exists, but shorter than the slowest kick's slide and halt.
  for (const len of [120, 140, 160, 170]) assert.deepEqual(kick({ shape: SHAPE, top: 400, gap: 0, len, screen: SCREEN, G }), { ok: false, why: 'too-narrow' }, `len ${len}`);
});

// Long legs under a short body: the paws leave about where she lands, so the rise never binds
// and the speed out alone fits the kick to the stretch.
const LEGGY = Object.freeze({ ...SHAPE, body: 60, legHind: 90, hindOff: -20, foreOff: 20 });

test('the speed out starts at half the run speed and shrinks by 0.85 a step, never under 0.12 of it', () => {
  const seen = new Map();
  let prev = 0;
  for (let len = 40; len <= 400; len += 1) {
    const k = kick({ shape: LEGGY, top: 400, gap: -1.75, len, screen: SCREEN, G });
    if (!k.ok) {
      assert.equal(prev, 0, `a longer stretch never refuses where a shorter one fits (len ${len}: ${k.why})`);
      assert.equal(k.why, 'too-narrow', `len ${len}`);
      continue;
    }
    assert.ok(near(k.vx, STYLE_KICK.kickOut * LEGGY.speed * STYLE_KICK.kickShrink ** k.tries, 1e-9), `len ${len}`);
    assert.ok(k.vx >= STYLE_KICK.kickLeast * LEGGY.speed);
    assert.ok(k.vx >= prev, 'a longer stretch never gives a slower kick');
    prev = k.vx;
    seen.set(k.tries, len);
    // It lands inside the window and its slide and halt stay on the stretch.
    const touch = k.x0 + k.vx * k.tF;
    assert.ok(touch >= k.xIn - 1e-9 && touch + k.need <= k.xEnd + 1e-9, `len ${len}`);
    assert.ok(near(k.need, slideNeed(k.vx, k.vE, k.tL)));
    assert.ok(near(pathAt({ ...k, x0: k.x0, y0: k.y0 }, k.tF).y, k.low, 1e-6), 'comes down at the standing height');
    assert.ok(k.tF >= STYLE_KICK.kickAir * k.slow - 1e-12);
  }
  assert.equal(prev, STYLE_KICK.kickOut * LEGGY.speed, 'a long stretch takes the full speed out');
  // The slowest kick taken is the last step at or over the least speed.
  const last = Math.floor(Math.log(STYLE_KICK.kickLeast / STYLE_KICK.kickOut) / Math.log(STYLE_KICK.kickShrink));
  assert.equal(Math.max(...seen.keys()), last, [...seen.keys()].join(','));
  // Every step between the first and the slowest seen was taken by some length.
  const most = Math.max(...seen.keys());
  for (let t = 0; t <= most; t++) assert.ok(seen.has(t), `step ${t} skipped`);
});

test('a kick that would rise more than 0.9 heights over where it leaves is refused', () => {
  const rises = [];
  for (const gap of [-1.75, 10, 20, 30, 40, 60, 120, 220]) {
    const k = kick({ shape: SHAPE, top: 400, gap, len: 400, screen: SCREEN, G });
    if (k.ok) assert.ok(k.rise <= STYLE_KICK.kickRise * SHAPE.height, `gap ${gap}`);
    else {
      assert.equal(k.why, 'no-free-side', `gap ${gap}`);
      assert.ok(k.rise > STYLE_KICK.kickRise * SHAPE.height);
    }
    rises.push(k.ok);
  }
  assert.equal(rises[0], true, 'a top flush with the edge is kicked onto');
  assert.equal(rises[rises.length - 1], false, 'a far top is refused');
});

test('the path\'s top plus the head\'s reach never passes the screen less the menu bar', () => {
  for (const top of [200, 400, 600]) {
    const k = kick({ shape: SHAPE, top, gap: -1.75, len: 300, screen: SCREEN, G });
    assert.ok(k.ok, `top ${top}`);
    const high = Math.max(k.yG, k.top) + SHAPE.headReach;
    assert.ok(high <= ceiling(SCREEN));
    // The same kick under a roof a point lower than it needs is cut off; a point higher, taken.
    const roof = (r) => ({ ...SCREEN, h: r + SCREEN.menu });
    assert.equal(kick({ shape: SHAPE, top, gap: -1.75, len: 300, screen: roof(high - 1), G }).why, 'cut-off');
    assert.equal(kick({ shape: SHAPE, top, gap: -1.75, len: 300, screen: roof(high + 1), G }).ok, true);
  }
});

test('the low-top throw clears the corner and lands where its slide and halt stay on the stretch', () => {
  const rows = [];
  for (const top of [80, 120, 150, 180]) {
    for (const x0 of [-160, -130, -60, -25]) {
      for (const len of [200, 260, 400]) {
        const r = hopThrow({ shape: SHAPE, top, x0, len, floor: SCREEN.floor, screen: SCREEN, G });
        rows.push(r);
        if (!r.ok) {
          assert.equal(r.why, 'too-narrow', `top ${top} x0 ${x0} len ${len}`);
          continue;
        }
        // Worked out again from the answer: over the corner the pelvis is a third of its standing
        // height over the top at least, and it comes down at the landing window's near end.
        const tc = r.x0 < 0 ? -r.x0 / r.vx : 0;
        const overCorner = pathAt({ x0: r.x0, y0: r.y0, vx: r.vx, vy: r.vy, Jg: r.Jg }, tc).y;
        assert.ok(overCorner >= top + STYLE_KICK.topClear * SHAPE.standY - 1e-9, `top ${top} x0 ${x0} len ${len}`);
        const end = pathAt({ x0: r.x0, y0: r.y0, vx: r.vx, vy: r.vy, Jg: r.Jg }, r.tF);
        assert.ok(near(end.x, r.xIn, 1e-6), 'comes down at the landing window\'s near end');
        // At the standing height, or where it left when that was higher (a top under the crouch).
        assert.ok(near(end.y, Math.max(r.low, r.y0), 1e-6), 'comes down onto the top');
        assert.ok(r.xIn + slideNeed(r.vx, r.vE, r.tL) <= r.xEnd + 1e-9);
        assert.ok(r.need <= len + 1e-9, 'the landing stays on the stretch');
        // The push is at least the legs' stroke and half the leaving speed over the push's time.
        const least = (STYLE_KICK.stretch - STYLE_KICK.fold) * SHAPE.legHind;
        assert.ok(r.stroke >= least - 1e-9 && r.stroke >= (Math.hypot(r.vx, r.vy) * STYLE_KICK.hopPush) / 2 - 1);
      }
    }
  }
  assert.ok(rows.some((r) => r.ok && r.tries > 0), 'some throw needed a higher fall');
  assert.ok(rows.some((r) => r.ok && r.tries === 0));
});

test('a low top under a low roof: cut off on the first try, too narrow on a later one', () => {
  const top = 80;
  const low = top + SHAPE.pelvisY;
  const drop0 = STYLE_KICK.kickDrop * SHAPE.height;
  const roof = (r) => ({ ...SCREEN, h: r + SCREEN.menu });
  // Even the first fall passes the roof.
  const first = hopThrow({ shape: SHAPE, top, x0: -130, len: 400, floor: SCREEN.floor, screen: roof(low + drop0 + SHAPE.headReach - 1), G });
  assert.deepEqual(first, { ok: false, why: 'cut-off' });
  // A tight top needs several tries of a higher fall; under this roof they stop at the third.
  const free = hopThrow({ shape: SHAPE, top, x0: -130, len: 250, floor: SCREEN.floor, screen: SCREEN, G });
  assert.ok(free.ok && free.tries > 3, `tries ${free.tries}`);
  const third = drop0 / STYLE_KICK.kickShrink ** 2;
  const tight = hopThrow({ shape: SHAPE, top, x0: -130, len: 250, floor: SCREEN.floor, screen: roof(low + third + SHAPE.headReach - 0.5), G });
  assert.deepEqual(tight, { ok: false, why: 'too-narrow' });
  // A top too short for any throw.
  assert.deepEqual(hopThrow({ shape: SHAPE, top, x0: -130, len: 150, floor: SCREEN.floor, screen: SCREEN, G }), { ok: false, why: 'too-narrow' });
});

test('the edge wall stands a share of the height in from the edge; a pet\'s own share wins', () => {
  const table = [
    ['dog', undefined, 0.025],
    ['horse', undefined, 0.012],
    ['lion', undefined, 0.03],
    ['cat', 0.05, 0.05],
    ['horse', 0, 0],
    ['dog', -1, 0.025],
    ['dog', Number.NaN, 0.025],
    ['dog', '0.2', 0.025],
  ];
  for (const [family, mine, share] of table) {
    assert.ok(near(edgeInset(family, 100, mine), share * 100), `${family} ${mine}`);
    assert.ok(near(edgeWallX('L', SCREEN, family, 100, mine), share * 100));
    assert.ok(near(edgeWallX('R', SCREEN, family, 100, mine), 1400 - share * 100));
  }
});

test('the jump\'s shape falls back on the planner\'s sizes where a measure is missing', () => {
  const pet = { family: 'cat', height: 50, body: 80, hip: 30, legHind: 40, tallest: 90, speed: 400 };
  const bare = jumpShape(pet, null);
  assert.deepEqual([bare.pelvisY, bare.standY, bare.hindOff, bare.foreOff, bare.headReach, bare.trot], [30, 30, -40, 40, 45, 200]);
  const full = jumpShape(pet, { runPelvis: { 1: { x: 3, y: 28 } }, stand: { y: 31, hind: -35, fore: 33 }, headReach: 52 }, { trot: 150, ground: 1 });
  assert.deepEqual([full.pelvisY, full.pelvisX, full.standY, full.hindOff, full.foreOff, full.headReach, full.trot, full.ground], [28, 3, 31, -35, 33, 52, 150, 1]);
});

test('the edge stays the same only while the window, the screen and the landing stretch do', () => {
  const pet = { height: 70, body: 102 };
  const win = { id: 4, x0: 0, x1: 400, top: 400, bottom: 20 };
  const m = { plan: { winId: 4, side: 'L', fromX: 0 }, win0: { ...win }, screen0: { ...SCREEN } };
  const rows = [
    ['unchanged', [win], SCREEN, null],
    ['closed', [], SCREEN, 'window-closed'],
    ['top settled by a point', [{ ...win, top: 401 }], SCREEN, 'window-moved'],
    ['far side moved', [{ ...win, x1: 399 }], SCREEN, 'window-moved'],
    ['floor raised', [win], { ...SCREEN, floor: 41 }, 'screen-changed'],
    ['the screen\'s edge moved', [win], { ...SCREEN, left: 5 }, 'screen-changed'],
    // A window in front whose bottom is within a pet height over the top cuts the stretch.
    ['covered where she lands', [{ id: 9, x0: 150, x1: 300, top: 600, bottom: 420 }, win], SCREEN, 'covered'],
    ['covered past the landing', [{ id: 9, x0: 260, x1: 300, top: 600, bottom: 420 }, win], SCREEN, null],
    ['a window high above', [{ id: 9, x0: 150, x1: 300, top: 700, bottom: 600 }, win], SCREEN, null],
  ];
  for (const [name, wins, screen, want] of rows) assert.equal(sameEdge(m, wins, screen, pet, 250), want, name);
  // At the right edge the landing stretch runs leftward from the stretch's end.
  const right = { ...win, x0: 1000, x1: 1400 };
  const mr = { plan: { winId: 4, side: 'R', fromX: 1400 }, win0: { ...right }, screen0: { ...SCREEN } };
  assert.equal(sameEdge(mr, [{ id: 9, x0: 1200, x1: 1250, top: 600, bottom: 420 }, right], SCREEN, pet, 250), 'covered');
  assert.equal(sameEdge(mr, [{ id: 9, x0: 1050, x1: 1100, top: 600, bottom: 420 }, right], SCREEN, pet, 250), null);
});

test('the turn onto the edge is held back most at its middle and not at all at its ends', () => {
  assert.equal(turnRoom('dog', 70, 0), 0);
  assert.ok(Math.abs(turnRoom('dog', 70, Math.PI / 2)) < 1e-12);
  assert.ok(near(turnRoom('dog', 70, Math.PI / 4), STYLE_KICK.edgeRoom.dog * 70));
  assert.ok(near(turnRoom('cat', 70, Math.PI / 8), 0.1 * 70 * Math.sin(Math.PI / 4) ** 1.25));
  assert.equal(turnRoom('horse', 70, Math.PI / 4), 0, 'a family with no room given swings in place');
  // The gather's rise leaves at the wall's speed at most and stops at its height.
  for (const [speed, rise] of [[100, 20], [400, 20], [50, 40]]) {
    assert.equal(gatherRise(0, speed, STYLE_KICK.coil, rise), 0);
    assert.equal(gatherRise(1, speed, STYLE_KICK.coil, rise), 1);
    const n = Math.max(2, (speed * STYLE_KICK.coil) / rise);
    const slope = (gatherRise(1e-6, speed, STYLE_KICK.coil, rise) * rise) / (1e-6 * STYLE_KICK.coil);
    assert.ok(near(slope, (n * rise) / STYLE_KICK.coil, 1e-3 * slope), `${speed} ${rise}`);
    assert.ok(slope >= speed * (1 - 1e-3), 'never slower than the wall at the start');
  }
});

test('the gather turns into the flight\'s first pose: the rising clip, or a leap clip of its own at its take-off', () => {
  const leap = { off: 0.31, down: 0.9 };
  const rows = [
    ['cat', null, { name: FAMILY_CLIPS.cat.airUp, time: 0 }],
    ['dog', null, { name: FAMILY_CLIPS.dog.airUp, time: 0 }],
    ['horse', leap, { name: FAMILY_CLIPS.horse.air, time: 0.31 }],
    // The lion's leap clip is its start clip: the spring itself carries it to the take-off.
    ['lion', leap, null],
  ];
  for (const [family, lp, want] of rows) assert.deepEqual(airPose(FAMILY_CLIPS[family], { leap: lp }), want, family);
  // No rising clip: the top-of-jump one; none at all: nothing comes in.
  assert.deepEqual(airPose({ ...FAMILY_CLIPS.dog, airUp: null }, {}), { name: FAMILY_CLIPS.dog.airTop, time: 0 });
  assert.equal(airPose({ ...FAMILY_CLIPS.dog, airUp: null, airTop: null }, null), null);
});
