// The climb engine in node: its modules copied next to npm's three.js (the page gets three from
// "./three.module.js" beside them), and a fake accessor `S` with a frame clock, a window list, a
// log, posts, and task steps that record what they were asked.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const LIB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../web/3d/lib');

let loaded = null;
export async function loadClimb() {
  if (loaded) return loaded;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-climb-'));
  for (const f of fs.readdirSync(LIB)) if (/^climb.*\.js$/.test(f) || f === 'package.json') fs.copyFileSync(path.join(LIB, f), path.join(dir, f));
  fs.symlinkSync(fileURLToPath(import.meta.resolve('three')), path.join(dir, 'three.module.js'));
  loaded = await import(pathToFileURL(path.join(dir, 'climb.js')).href);
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return loaded;
}

// A fake accessor. `acts`: clip names that have an action (recorded as {paused}).
export function fakeS({ C = 100, wins = [], acts = ['SharpenClaws_Vert', 'JumpUp3_end_IP'], random = () => 0 } = {}) {
  const lines = [];
  const posts = [];
  const played = [];
  const actions = new Map(acts.map((n) => [n, { paused: true }]));
  const S = {
    CAT_PX: C,
    G: 2600,
    LIFE_YAW: 1.2,
    TILT: 0.14,
    U: 140,
    levelZ: () => 0,
    random,
    log: (t) => lines.push(t),
    post: (n, v) => posts.push([n, v]),
    act: (n) => actions.get(n) || null,
    play: (n, fade) => {
      played.push([n, fade]);
      return 1;
    },
    *once(n, fade) {
      played.push([n, fade]);
      yield;
    },
    *wait(s) {
      const end = S.clock + s;
      while (S.clock < end) yield;
    },
    *toStand() {},
    *halt() {},
    *turnTo(f) {
      S.face = f;
      yield;
    },
    // Walks at 200 points a second to x, or only to `S.walkStop` when a test sets it (a pet in the way).
    *walkTo(x) {
      const goal = typeof S.walkStop === 'number' ? S.walkStop : x;
      while (Math.abs(S.pos.x - goal) > 1) {
        S.pos.x += Math.sign(goal - S.pos.x) * Math.min(Math.abs(goal - S.pos.x), 200 * (S.dt || 1 / 30));
        yield;
      }
      return true;
    },
    *drop(D) {
      S.dropped = D;
      S.pose = 'air';
      S.support = { kind: 'floor' };
      const y0 = S.pos.y;
      const T = Math.sqrt((2 * Math.max(0, y0 - S.scr.floor)) / S.G);
      let t = 0;
      while (t < T) {
        yield;
        t = Math.min(T, t + S.dt);
        S.pos.y = y0 - (S.G * t * t) / 2;
      }
      S.pos.y = S.scr.floor;
      S.pose = 'stand';
    },
    scr: { w: 1440, h: 900, floor: 0, menu: 25, left: 0, right: 1440 },
    pos: { x: 300, y: 0 },
    face: 1,
    pose: 'stand',
    support: { kind: 'floor' },
    locked: false,
    clock: 0,
    dt: 0,
    task: { label: 'life' },
    ledgeSince: 0,
    wins: () => wins,
    winById: (id) => wins.find((w) => w.id === id) || null,
    topSegments: () => wins.map((w) => ({ id: w.id, a: w.x0, b: w.x1, top: w.top })),
    floorBounds: () => [95, 1345],
    rawBounds: () => [95, 1345],
    apart: null,
    dropped: null,
  };
  // Steps a generator one frame at a time (dt seconds each), running `each` after every frame,
  // until it ends or `max` frames pass; answers its return value.
  const run = (gen, { dt = 1 / 30, max = 3000, each = null } = {}) => {
    for (let i = 0; i < max; i++) {
      S.dt = dt;
      S.clock += dt;
      const r = gen.next();
      if (each) each();
      if (r.done) return r.value;
    }
    throw new Error('the task did not end');
  };
  return { S, lines, posts, played, actions, run };
}
