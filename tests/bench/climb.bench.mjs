#!/usr/bin/env node
// The climb engine's way-finding on a crowded desktop: 30 windows and 15 other pets on a 1440 x
// 900 screen (a fixed seeded layout each round), the pet 100 points high. For each list (the
// leaps from the floor, the leaps between tops, the springs from in front) it prints the arc
// evaluations and the wall time per call of the whole search, and how many of the calls the
// engine's 4 ms budget would have cut. Not part of the test run.
//
//   node tests/bench/climb.bench.mjs [--rounds 40]
import { performance } from 'node:perf_hooks';
import { place, pet, win, world } from '../web/lib/climb-world.mjs';
import { leapTargets, leapUpTargets } from '../../web/3d/lib/climb-leap-plan.js';
import { frontTargets } from '../../web/3d/lib/climb-front-plan.js';
import { BUDGET_MS } from '../../web/3d/lib/climb-plan.js';

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : dflt;
};
const rounds = Number(arg('rounds', 40));

// A small seeded random source (the same layouts every run).
function seeded(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function layout(seed) {
  const r = seeded(seed);
  const wins = [];
  for (let i = 0; i < 30; i++) {
    const w = 150 + r() * 350;
    const x0 = -50 + r() * (1440 - w + 100);
    const top = 120 + r() * 740;
    const bottom = r() < 0.6 ? -50 : top - 200 - r() * 500;
    wins.push(win(i + 1, Math.round(x0), Math.round(x0 + w), Math.round(top), Math.round(bottom)));
  }
  const base = place({ wins });
  const peers = [];
  for (let i = 0; i < 15; i++) {
    const s = base.segs[Math.floor(r() * base.segs.length)];
    const onTop = r() < 0.6 && s && s.b - s.a > 100;
    const x = onTop ? s.a + 50 + r() * (s.b - s.a - 100) : 120 + r() * 1200;
    peers.push(pet(`p${i}`, Math.round(x), onTop ? s.top : 0));
  }
  // Her own top: the lowest wide stretch, to leap from.
  const mine = base.segs.filter((s) => s.b - s.a > 200).sort((a, b) => a.top - b.top)[0] || base.segs[0];
  return { wins, peers, mine };
}

// [name, her place in a layout, the search]
const cases = [
  ['leapUpTargets', (L) => place({ wins: L.wins, x: 700 }), (w, p) => leapUpTargets(w, p, null)],
  ['leapTargets', (L) => place({ wins: L.wins, on: L.mine.id, x: (L.mine.a + L.mine.b) / 2 }), (w, p) => leapTargets(w, p, null)],
  ['frontTargets (floor)', (L) => place({ wins: L.wins, x: 700 }), (w, p) => frontTargets(w, p)],
  ['frontTargets (top)', (L) => place({ wins: L.wins, on: L.mine.id, x: (L.mine.a + L.mine.b) / 2 }), (w, p) => frontTargets(w, p)],
];

console.log(`climb way-finding, 30 windows, 15 pets, ${rounds} layouts (node ${process.version})`);
for (const [name, at, fn] of cases) {
  let arcs = 0;
  let ms = 0;
  let most = 0;
  let over = 0;
  let found = 0;
  for (let i = 0; i < rounds; i++) {
    const L = layout(1000 + i);
    const p = at(L);
    const w = world({ wins: L.wins, peers: L.peers });
    // One call to warm up the code paths, then the measured one.
    if (i === 0) fn(world({ wins: L.wins, peers: L.peers }), p);
    const t0 = performance.now();
    const got = fn(w, p);
    const dt = performance.now() - t0;
    arcs += w.stats.arcs;
    ms += dt;
    most = Math.max(most, dt);
    if (dt > BUDGET_MS) over++;
    found += got.length;
  }
  const per = (v) => (v / rounds).toFixed(v / rounds < 10 ? 2 : 0);
  console.log(`${name.padEnd(22)} arcs/call ${per(arcs).padStart(7)}  ms/call ${per(ms).padStart(7)}  slowest ${most.toFixed(1).padStart(6)} ms  over ${BUDGET_MS} ms ${over}/${rounds}  ways/call ${per(found)}`);
}
