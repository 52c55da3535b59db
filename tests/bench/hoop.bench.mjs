#!/usr/bin/env node
// The hoop's worst plans on a plain page accessor (1600 x 900 screen, a dog 50 points high with
// the running jump): a ring by a screen side (the floor opened step by step), a narrow window top
// (every way and tuck, the jump down, the steep grid), two uneven rings in one flight, a tilted
// ring, a spring from her exact spot. For each: arcs made, margin steps walked, and the time of
// one plan from a cold arc cache as a share of a 33 ms frame. Not part of the test run.
//
//   node tests/bench/hoop.bench.mjs [--rounds 20]
import { performance } from 'node:perf_hooks';
import { makeWays } from '../../web/3d/lib/hoop-ways.js';
import { planStats, resetPlanStats } from '../../web/3d/lib/hoop-plan.js';

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : dflt;
};
const rounds = Number(arg('rounds', 20));
const H = 50;

function fakeS(o = {}) {
  const clips = new Set(['Walk_F_IP', 'Trot_F_IP', 'Run_F_IP', 'Jump_Run_IP', 'Idle_1']);
  const speeds = { Walk_F_IP: 60, Trot_F_IP: 180, Run_F_IP: 380 };
  const wins = o.wins || [];
  return {
    CAT_PX: 50,
    G: 2600,
    petId: 'dog-pitbull',
    scr: { floor: 0, w: 1600, h: 900, left: 0, right: 1600 },
    pos: { x: o.x ?? 800, y: o.y ?? 0 },
    support: o.support || { kind: 'floor' },
    face: 1,
    clipName: (n) => (clips.has(n) ? n : null),
    clipAct: (n) => (clips.has(n) ? {} : null),
    speedOf: (n) => speeds[n] || 0,
    floorBounds: () => [47.5, 1552.5],
    winById: (id) => wins.find((w) => w.id === id) || null,
    topSegments: () => wins.map((w) => ({ id: w.id, a: w.x0, b: w.x1, top: w.top })),
    openEdge: o.noOpen ? undefined : () => {},
  };
}
const ring = (x, y, r = 40, foot = 0, tilt = 0) => ({ x, y, r, tilt, foot, h: y + r });
const narrow = { wins: [{ id: 7, x0: 1460, x1: 1600, top: 300, bottom: 0 }], x: 1470, y: 300, support: { kind: 'win', id: 7 }, noOpen: true };

const cases = [
  {
    name: 'a ring by a screen side',
    s: {},
    walls: [ring(70, 40)],
    plan: (W) => W.planChoice(ring(70, 40), -1, false, 'learning', H, false),
    steps: (W) => W.steps.planChoice(ring(70, 40), -1, false, 'learning', H, false),
  },
  {
    name: 'a narrow top (refused)',
    s: narrow,
    walls: [ring(1520, 380, 40, 300)],
    plan: (W) => W.planChoice(ring(1520, 380, 40, 300), 1, false, 'learning', H, false),
    steps: (W) => W.steps.planChoice(ring(1520, 380, 40, 300), 1, false, 'learning', H, false),
  },
  {
    name: 'two uneven rings',
    s: { x: 600 },
    walls: [ring(700, 40), ring(800, 60)],
    plan: (W) => W.closeGroup([ring(700, 40), ring(800, 60)], 0, 1, 'learning', 0, false, H),
    steps: (W) => W.steps.closeGroup([ring(700, 40), ring(800, 60)], 0, 1, 'learning', 0, false, H),
  },
  {
    name: 'a tilted ring (35 degrees)',
    s: {},
    walls: [ring(1000, 50, 40, 0, (35 * Math.PI) / 180)],
    plan: (W) => W.planChoice(ring(1000, 50, 40, 0, (35 * Math.PI) / 180), 1, false, 'learning', H, false),
    steps: (W) => W.steps.planChoice(ring(1000, 50, 40, 0, (35 * Math.PI) / 180), 1, false, 'learning', H, false),
  },
  {
    name: 'a spring from her spot',
    s: { x: 950 },
    walls: [ring(1000, 60)],
    plan: (W) => W.planFor(ring(1000, 60), 1, false, 'learning', [47.5, 1552.5], 0, H, undefined, { at: 950 }),
    steps: (W) => W.steps.planFor(ring(1000, 60), 1, false, 'learning', [47.5, 1552.5], 0, H, undefined, { at: 950 }),
  },
];

console.log(`hoop plans, ${rounds} rounds each, cold arc cache per plan`);
console.log('| plan | arcs | margin steps | time | share of a 33 ms frame | frames in 4 ms slices |');
console.log('|---|---|---|---|---|---|');
for (const c of cases) {
  let ms = 0;
  let worst = 0;
  let arcs = 0;
  let steps = 0;
  for (let i = 0; i < rounds; i++) {
    const W = makeWays({ S: fakeS(c.s), walls: () => c.walls, memo: new Map() });
    resetPlanStats();
    const t0 = performance.now();
    c.plan(W);
    const dt = performance.now() - t0;
    ms += dt;
    worst = Math.max(worst, dt);
    const st = planStats();
    arcs = st.arcs;
    steps = st.steps;
  }
  const avg = ms / rounds;
  // The same plan as the task makes it: paused for a frame whenever 4 ms are used up.
  const W = makeWays({ S: fakeS(c.s), walls: () => c.walls, memo: new Map() });
  const g = c.steps(W);
  let frames = 1;
  while (!g.next().done) frames++;
  console.log(`| ${c.name} | ${arcs} | ${steps} | ${avg.toFixed(1)} ms (slowest ${worst.toFixed(1)}) | ${((100 * avg) / 33).toFixed(0)} % | ${frames} |`);
}
