#!/usr/bin/env node
// The lion's mane and tuft sway: the time of one step (one drawn frame) on the generated lion at
// size m, standing (Idle, the breeze only) and running sideways at 30 frames a second (Run, the
// holder moving 4 points a frame), and the same at 10 frames a second (a slow software
// renderer: longer steps, more spring substeps). Node's time only: the upload of the changed
// vertices to the GPU is not in it. Not part of the test run.
//
//   node tests/bench/mane.bench.mjs [--frames 300]
import { performance } from 'node:perf_hooks';

import { makeMane, MANE, TUFT } from '../../web/3d/walker-mane.mjs';
import { CAT_PX, lionRig } from '../web/lib/lion-rig.mjs';

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : dflt;
};
const frames = Number(arg('frames', 300));

const rig = await lionRig();
const meshes = [
  { mesh: rig.hair, kind: MANE },
  { mesh: rig.tail, kind: TUFT, use: (t) => t >= rig.tuftFrom },
];
const made = performance.now();
const mane = makeMane(rig.THREE, { model: rig.model, body: rig.body, meshes, catPx: CAT_PX, log: () => {} });
const setup = performance.now() - made;

// Per step: the wall time (its median and 95th percentile: the machine may be shared) and the
// process's CPU time (its mean: time the process waited for a core is not in it).
function run(clip, fps, speed) {
  rig.play(clip);
  mane.reset();
  rig.holder.position.set(0, 0, 0);
  let t = 10;
  const wall = [];
  let cpu = 0;
  for (let i = 0; i < frames + 30; i++) {
    rig.mixer.update(1 / fps);
    rig.holder.position.x += speed;
    t += 1 / fps;
    const c = process.cpuUsage();
    const a = performance.now();
    mane.step(t, rig.holder);
    const b = performance.now();
    const d = process.cpuUsage(c);
    if (i < 30) continue;
    wall.push(b - a);
    cpu += (d.user + d.system) / 1000;
  }
  wall.sort((p, q) => p - q);
  return { median: wall[wall.length >> 1], p95: wall[Math.floor(0.95 * (wall.length - 1))], cpu: cpu / frames };
}

console.log(`cards ${mane.cards} (mane ${mane.groups[0].cards.length}, tuft ${mane.groups[1].cards.length}); set-up ${setup.toFixed(0)} ms`);
console.log('| case | wall, median | wall, 95th percentile | CPU, mean |');
console.log('|---|---|---|---|');
for (const [name, clip, fps, speed] of [
  ['standing, 30 fps', 'Idle', 30, 0],
  ['running, 30 fps', 'Run', 30, 4],
  ['running, 10 fps', 'Run', 10, 12],
]) {
  const r = run(clip, fps, speed);
  console.log(`| ${name} | ${r.median.toFixed(2)} ms | ${r.p95.toFixed(2)} ms | ${r.cpu.toFixed(2)} ms |`);
}
