// The horse's and the lion's own body work in a wall run's jumps, over plain numbers: the soft,
// braked prop of the shoulders with its secant turn, the steered body line, the forelegs' and
// hind legs' order to the floor, the head's stretch, the lion's fold and the tuck over an edge.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadWallrunLib } from './lib/wallrun-lib.mjs';

const lib = await loadWallrunLib();
const H = await lib.mod('wallrun-horse.js');
const { PAW_STYLE } = await lib.mod('wallrun-style.js');

test('the soft floor: the value itself far above it, never under it, ln 2 widths over it at it', () => {
  const rows = [
    [100, 50, 2, 100],
    [50, 50, 2, 50 + 2 * Math.LN2],
    [-1e6, 50, 2, 50],
    [40, 50, 0, 50], // no softness: a plain floor
  ];
  for (const [y, floor, w, want] of rows) assert.ok(Math.abs(H.softFloor(y, floor, w) - want) < 1e-9, `${y} over ${floor}`);
  for (let y = 0; y < 100; y += 3.7) assert.ok(H.softFloor(y, 50, 5) >= 50 && H.softFloor(y, 50, 5) >= y);
});

test('the secant turn: close in three steps, each within 0.8 rad, the closest kept and set last', () => {
  let set = null;
  const f = (a) => {
    set = a;
    return 60 * Math.sin(a + 0.2);
  };
  const r = H.secantTurn(f, 0, 40, 0.05);
  assert.ok(Math.abs(r.miss) < 0.5, `missed by ${r.miss}`);
  assert.equal(set, r.angle, 'the pose left at the kept angle');
  // A want out of reach: the steps stop at 0.8 each, and the best tried is kept.
  const tries = [];
  const g = (a) => {
    tries.push(a);
    return a;
  };
  const far = H.secantTurn(g, 0, 10, 0.05);
  for (let i = 2; i < tries.length - 1; i++) assert.ok(Math.abs(tries[i] - tries[i - 1]) <= 0.8 + 1e-12, `step ${i}`);
  assert.ok(Math.abs(far.angle - (0.05 + 3 * 0.8)) < 1e-9, `kept ${far.angle}`);
});

// A toy horse coming down a falling path: the pelvis on a table of heights, the shoulders 60
// ahead of it, their line tipping nose down with the clip by up to 0.5 rad at the touch; the
// prop turns the body nose up about the pelvis.
test('the prop: over a falling path the shoulders never go under 0.9 of their standing height', () => {
  const pelvisStand = 100;
  const len = 60;
  const lineStand = 0.15; // the standing line, nose up
  const shoulderStand = pelvisStand + len * Math.sin(lineStand);
  // Falling from 260 to a landing crouch at 62 (0.62 of standing) and back, at 60 frames a second.
  const path = [];
  for (let i = 0; i <= 90; i++) {
    const t = i / 60;
    const y = t < 0.6 ? 260 - 0.5 * 2200 * t * t + 200 * t : 62 + 38 * (1 - Math.exp(-(t - 0.6) * 6)) * 1;
    const clip = 0.5 * Math.min(1, t / 0.6) * (t < 0.6 ? 1 : Math.exp(-(t - 0.6) * 3)); // nose down
    path.push({ y: Math.max(62, y), clip });
  }
  const prop = H.makeProp();
  const floor = 0.9 * shoulderStand;
  const width = PAW_STYLE.propSoft * shoulderStand;
  const brake = 14 * 130; // heights per second squared, a pet 130 tall
  let under = false;
  let lowest = Infinity;
  let extra = 0;
  for (const row of path) {
    const Y = (a) => row.y + len * Math.sin(lineStand - row.clip + a);
    if (Y(0) < floor) under = true;
    const held = prop.step(1 / 60, Y(0), floor, width, brake);
    extra = Y(0) < held - 0.01 ? H.secantTurn(Y, 0, held, PAW_STYLE.propStep).angle : 0;
    lowest = Math.min(lowest, Y(extra));
    assert.ok(extra >= 0, 'only ever nose up');
  }
  assert.ok(under, 'unpropped the shoulders would sink under the floor');
  assert.ok(lowest >= floor - 0.05, `lowest ${lowest}, floor ${floor}`);
});

test('the prop is braked: it comes down no faster than its brake lets it stop at the floor', () => {
  const prop = H.makeProp();
  const brake = 1000;
  prop.step(1 / 60, 300, 100, 1, brake);
  let last = prop.y;
  for (let i = 0; i < 120; i++) {
    const y = prop.step(1 / 60, 0, 100, 1, brake); // the pose drops away at once
    const speed = (last - y) * 60;
    assert.ok(speed <= Math.sqrt(2 * brake * (last - 100)) + 1e-9, `frame ${i}: ${speed}`);
    assert.ok(y >= 100);
    last = y;
  }
  assert.ok(last < 101, 'it does come down onto the floor');
  // Rising is followed at once.
  assert.equal(prop.step(1 / 60, 500, 100, 1, brake), 500);
});

test('the body line: to aim at the touch by the fall, then to aimEnd, never over aimUp nose up, 2 rad/s at most', () => {
  const line = (o) => H.aimLine({ family: 'horse', from: -0.3, fallShare: 0, landing: false, since: 0, levelT: 0.18, ...o });
  const rows = [
    [{ fallShare: 0 }, -0.1], // the take-off's -0.3 is too far nose up
    [{ fallShare: 0.5 }, 0.025],
    [{ fallShare: 1 }, 0.35],
    [{ landing: true, since: 0 }, 0.35],
    [{ landing: true, since: 0.18 }, 0.13],
    [{ landing: true, since: 1 }, 0.13],
  ];
  for (const [o, want] of rows) assert.ok(Math.abs(line(o) - want) < 1e-9, `${JSON.stringify(o)}: ${line(o)}`);
  assert.equal(H.aimLine({ family: 'dog', from: 0.2, fallShare: 1 }), 0, 'no aim of its own: level');
  assert.ok(Math.abs(H.aimStep(0, 1, 0.1) - 0.2) < 1e-12);
  assert.ok(Math.abs(H.aimStep(0, -0.05, 0.1) + 0.05) < 1e-12);
});

// The forelegs over a fall: each hoof follows its reach's target by its weight, and stands once it
// is within hoofOn of the floor.
test('the forelegs: the lower one leads and is down first, the other held up until then', () => {
  const style = PAW_STYLE;
  const height = 130;
  const fore = H.makeForelegs(style, 'horse');
  const hoof = [30, 22]; // the right one is lower: it leads
  let tStand = 0.5;
  let firstDown = null;
  const downAt = [null, null];
  let otherUpBeforeLead = Infinity;
  for (let i = 0; i < 80; i++) {
    const dt = 1 / 120;
    const planted = hoof.map((y) => y <= style.hoofOn);
    fore.step({ dt, tStand, hoofY: hoof.slice(), shoulderX: [100, 104], f: 1, height, planted, lifted: [false, false] });
    tStand = Math.max(0, tStand - dt);
    for (let k = 0; k < 2; k++) {
      const leg = fore.out[k];
      if (leg.planted && downAt[k] === null) downAt[k] = i;
      if (leg.planted && firstDown === null) firstDown = k;
      if (!leg.on) continue;
      // The hoof moves toward its target over a few frames, falling 200 points/s at most.
      const want = leg.up;
      hoof[k] = Math.max(want, hoof[k] - 200 * dt * Math.max(leg.w, 0.2));
      if (k === 0 && downAt[1] === null) otherUpBeforeLead = Math.min(otherUpBeforeLead, hoof[0]);
    }
  }
  assert.equal(fore.lead, 1, 'the lower foreleg leads');
  assert.equal(firstDown, 1, 'the lead touches first');
  assert.ok(downAt[0] !== null && downAt[0] > downAt[1], `the other after: ${downAt}`);
  assert.ok(otherUpBeforeLead >= style.foreUp * height - 1e-9, `held up at ${otherUpBeforeLead}`);
  assert.ok(fore.down && fore.both);
  // Where they reach: the lead foreAhead of its shoulder, the other foreStep further.
  assert.ok(Math.abs(fore.out[1].x - (104 + style.foreAhead * height)) < 1e-9);
  assert.ok(Math.abs(fore.out[0].x - (100 + (style.foreAhead + style.foreStep) * height)) < 1e-9);
});

test('the forelegs start foreReach before the pelvis would stand, and a planted hoof lifts with the run', () => {
  const fore = H.makeForelegs(PAW_STYLE, 'horse');
  const base = { dt: 0.01, hoofY: [10, 10], shoulderX: [0, 0], f: -1, height: 100, planted: [false, false], lifted: [false, false] };
  fore.step({ ...base, tStand: 0.21 });
  assert.equal(fore.t, -1, 'not yet');
  fore.step({ ...base, tStand: 0.2 });
  assert.equal(fore.t, 0);
  assert.equal(fore.lead, 0, 'level hooves: the left leads');
  assert.ok(fore.out[0].x < 0, 'facing left, ahead is to the left');
  fore.step({ ...base, tStand: 0.19, planted: [true, false] });
  assert.ok(fore.out[0].planted);
  fore.step({ ...base, tStand: 0.18, planted: [true, false], lifted: [true, false] });
  assert.ok(!fore.out[0].planted, 'lifted by the run');
  fore.step({ ...base, tStand: 0.17, planted: [true, false] });
  assert.ok(!fore.out[0].planted && !fore.out[0].on, 'the clip\'s leg from then on');
  assert.equal(H.makeForelegs(PAW_STYLE, 'dog').step({ ...base, tStand: 0 }).t, -1, 'no reach but the horse');
});

test('the hind legs: gathered while the forelegs reach, the lower swung hindLag after both forelegs are down, the other hindPair later', () => {
  const s = PAW_STYLE;
  const hind = H.makeHindlegs(s, 'horse');
  const dt = 0.005;
  const started = [null, null];
  const down = [null, null];
  hind.step({ dt, reaching: true, foreDown: false, lower: 1 });
  assert.deepEqual(hind.out.map((o) => o.mode), ['gather', 'gather']);
  for (let i = 0; i * dt < 0.3; i++) {
    hind.step({ dt, reaching: true, foreDown: true, lower: 1 });
    hind.out.forEach((o, k) => {
      if (o.mode === 'swing' && started[k] === null) started[k] = hind.since;
      if (o.mode === 'down' && down[k] === null) down[k] = hind.since;
    });
  }
  assert.ok(Math.abs(started[1] - s.hindLag) <= dt + 1e-9, `the lower at ${started[1]}`);
  assert.ok(Math.abs(started[0] - (s.hindLag + s.hindPair)) <= dt + 1e-9, `the other at ${started[0]}`);
  assert.ok(Math.abs(down[1] - started[1] - s.hindReach.horse) <= dt + 1e-9, 'swung over hindReach');
});

test('the head stretches down with the reach and back; the lion folds most at mid-flight', () => {
  const rows = [
    [0, 0],
    [0.2, 0.3],
    [0.1, 0.15],
    [0.4, 0],
    [-1, 0],
  ];
  for (const [t, want] of rows) assert.ok(Math.abs(H.headDownAt(t, 'horse') - want) < 1e-9, `head at ${t}`);
  assert.equal(H.headDownAt(0.2, 'lion'), 0);
  const mid = H.airTuckAt(0.5, 'lion');
  assert.ok(Math.abs(mid.hip - 0.8) < 1e-12 && Math.abs(mid.leg + 1) < 1e-12 && Math.abs(mid.fore - Math.PI / 6) < 1e-12);
  for (const share of [0, 1]) assert.ok(Math.abs(H.airTuckAt(share, 'lion').k) < 1e-12, `none at ${share}`);
  assert.equal(H.airTuckAt(0.5, 'horse'), null);
});

test('over the edge a hind hoof is held until its leg is straight, then gathered in under the hip', () => {
  const s = PAW_STYLE;
  const wall = { x: 500, top: 300, inward: -1 }; // the window to the left of x 500; facing out right
  const rows = [
    // The hip over the top: the hoof stays on the top.
    ['on the top', { x: 440, y: 360 }, true],
    // The hip past the edge: the hoof goes onto the side.
    ['on the side', { x: 540, y: 330 }, false],
  ];
  for (const [why, hip, onTop] of rows) {
    const tuck = H.makeOverTuck(s);
    const o = { dt: 0.02, hip, leg: 60, f: 1, wall, ground: 1, lift: 10, from: { x: 470, y: 302 } };
    assert.equal(tuck.step(0, { ...o, straight: false }).mode, 'hold', why);
    let h = tuck.step(0, { ...o, straight: true });
    assert.equal(h.mode, 'step', why);
    for (let t = 0; t < 0.2; t += 0.02) h = tuck.step(0, o);
    assert.equal(h.mode, 'tucked', why);
    if (onTop) {
      assert.ok(Math.abs(h.x - (hip.x + s.tuckFwd * 60)) < 1e-9, why);
      assert.equal(h.y, 303, `${why}: on the top`);
    } else {
      assert.equal(h.x, 501, `${why}: against the side`);
      assert.ok(Math.abs(h.y - (hip.y - s.tuckLeg * 60)) < 1e-9, why);
    }
  }
});
