// A seeded soak of two bird flocks sharing one screen for a few simulated minutes while windows
// open, move, change size and close: nothing throws, every bird is always either standing on
// a perch that still holds, landing on screen, flying a path or heading off.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, seededRandom } from './lib/page.mjs';

const { page } = loadPage(['3d/birds-flock.js']);
const F = page.OrrinvaleBirds;
const W = 1280;
const H = 800;
const B = 56;
const CLIPS = { Idle_01_Short: 2, Idle_03_Long: 4, Eating_01: 2.4, Singing: 3, Cleaning_L: 3 };

function soak(seed, seconds, line = false) {
  const rand = seededRandom(seed);
  const world = seededRandom(seed + 1000);
  const flocks = [0, 1].map((k) =>
    F.createFlock({ ids: ['a', 'b', 'c', 'd', 'e'], W, H, B, rand: seededRandom(seed * 10 + k), clips: CLIPS, touch: [0, 0.02], line: line && k === 1 }),
  );
  const screen = { w: W, h: H, floor: 40, menu: 25 };
  let windows = [];
  let nextId = 1;
  const send = () => {
    for (const f of flocks) f.windows(windows.map((w) => ({ ...w })));
  };
  for (const f of flocks) f.screen(screen);
  send();
  const dt = 1 / 30;
  let changeAt = 3;
  const seen = { perch: 0, land: 0, up: 0, away: 0 };
  for (let t = 0; t < seconds; t += dt) {
    if (t >= changeAt) {
      changeAt = t + 0.5 + world() * 6;
      const r = world();
      if (r < 0.3 || windows.length === 0) {
        const w = 150 + world() * 700;
        const h = 120 + world() * 500;
        const x = -100 + world() * (W - 100);
        const top = 100 + world() * (H - 60);
        windows.unshift({ id: nextId++, x0: x, x1: x + w, top, bottom: top - h, app: '' });
      } else if (r < 0.55) {
        windows.splice(Math.floor(world() * windows.length), 1);
      } else if (r < 0.8) {
        const w = windows[Math.floor(world() * windows.length)];
        const dx = (world() - 0.5) * 8 * B;
        const dy = (world() - 0.5) * 4 * B;
        Object.assign(w, { x0: w.x0 + dx, x1: w.x1 + dx, top: w.top + dy, bottom: w.bottom + dy });
      } else {
        const w = windows[Math.floor(world() * windows.length)];
        if (world() < 0.5) w.x1 = Math.max(w.x0 + 50, w.x1 + (world() - 0.5) * 300);
        else w.x0 = Math.min(w.x1 - 50, w.x0 + (world() - 0.5) * 300);
      }
      if (windows.length > 7) windows.pop();
      send();
    }
    for (const [k, f] of flocks.entries()) f.step(t, dt, flocks[1 - k].spots());
    for (const f of flocks) {
      for (const b of f.birds) {
        seen[b.state] += 1;
        const where = `seed ${seed} t ${t.toFixed(2)} ${b.id}: ${b.state}/${b.mode} at ${b.p.map(Math.round)}`;
        assert.ok(Number.isFinite(b.p[0]) && Number.isFinite(b.p[1]), where);
        if (b.state === 'perch') {
          assert.ok(f.where(b.target), `${where}: stands on a perch that holds`);
          assert.ok(b.p[0] >= 0 && b.p[0] <= W && b.p[1] >= 0 && b.p[1] <= H, `${where}: on screen`);
        } else if (b.state === 'land') {
          assert.ok(b.p[0] >= -2 * B && b.p[0] <= W + 2 * B && b.p[1] >= 0 && b.p[1] <= H, `${where}: lands on screen`);
        } else if (b.state === 'up') {
          assert.ok(b.off || (b.group && b.group.path.points.length > 1), `${where}: flies a path or heads off`);
          assert.ok(b.air <= 14 + dt || !b.off, `${where}: a bird heading off is gone within 14 s`);
        }
      }
    }
  }
  return seen;
}

test('two flocks through four simulated minutes of windows opening, moving and closing', () => {
  for (const [seed, line] of [[1, false], [2, false], [3, false], [4, true]]) {
    const seen = soak(seed, 240, line);
    assert.ok(seen.perch > 0 && seen.land > 0 && seen.up > 0, `seed ${seed}: ${JSON.stringify(seen)}`);
  }
});
