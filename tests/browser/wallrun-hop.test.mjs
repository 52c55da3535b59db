// The hop that ends the generated dog's run-up onto a window's side, drawn in Chromium: off a long
// floor she gallops and hops; off a short one she trots, stands, crouches and hops from the stand.
// Either way the pelvis flies the hop's cubic (its handles from the family's hop style), rising
// all the way to (Rx, Ry), the body's own point goes with it, the catch carries the body from
// the wall line to the catch clip's place without a jump, and no paw is drawn inside the window or
// under the floor by more than 2 points.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const WIN = { id: 7, x0: 700, x1: 1100, top: 560, bottom: 20, app: '' };

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 3, name: 'wallrun-hop' });
});

after(async () => {
  if (host) await host.close();
});

// The cubic from (0, 0) to (Rx, Ry) with handles (lead Rx, lead Rx tan(angle)) and (Rx, Ry (1 - bend)).
function cubic(h, Rx, Ry, u) {
  const p1 = [h.lead * Rx, h.lead * Rx * Math.tan((h.angle * Math.PI) / 180)];
  const p2 = [Rx, Ry * (1 - h.bend)];
  const w = [3 * (1 - u) ** 2 * u, 3 * (1 - u) * u * u, u ** 3];
  return [w[0] * p1[0] + w[1] * p2[0] + w[2] * Rx, w[0] * p1[1] + w[1] * p2[1] + w[2] * Ry];
}

// Logs every frame after the paw hook: the phase, the feet point, the hop's pelvis point and the
// claws.
function logFrames() {
  const W = window.OrrinvaleWalker.W;
  window.hopTrack = [];
  const after = W.climb.afterFrame;
  W.climb.afterFrame = (...a) => {
    after(...a);
    W.holder.updateMatrixWorld(true);
    const info = W.climb.wallInfo();
    window.hopTrack.push({
      t: W.clock,
      phase: info.phase,
      feet: [W.pos.x, W.pos.y],
      hop: info.hop,
      claws: W.climb.clawsNow().map((c) => (c ? [c.x, c.y] : null)),
    });
  };
}

const ROWS = [
  { name: 'off a long floor she gallops and hops', stand: false },
  { name: 'off a short floor she trots, crouches and hops from the stand', stand: true },
];

for (const row of ROWS) test(`the dog's hop onto the wall: ${row.name}`, async () => {
  const dog = await openWalker(host, ID, { x: 300, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$/ });
  await dog.frame.evaluate((w) => window.catWindows([w]), WIN);
  await dog.advance(2);
  const info = await dog.frame.evaluate(async () => {
    const W = window.OrrinvaleWalker.W;
    const b = (await (await fetch('pet.json')).json()).wallrun;
    return { pet: W.climb.wallInfo().pet, hop: W.wallRun.style.hop.dog, ground: ['FL', 'FR', 'HL', 'HR'].map((k) => b.run.ground[k] * W.U) };
  });
  const { pet, hop } = info;
  await dog.frame.evaluate(logFrames);
  await dog.frame.evaluate((stand) => {
    const W = window.OrrinvaleWalker.W;
    W.pos.x = 300;
    if (!stand) {
      window.catCommand('climb');
      return;
    }
    // The same side's plan with its mark moved in: 1.2 bodies of floor before the corner.
    const p = W.wallRun.planFor(7);
    const pet = W.climb.wallInfo().pet;
    p.mark = p.wallX - (Math.max(pet.hip, 0.6 * pet.body) + 1.2 * pet.body);
    W.run(W.wallRun.up(p), 'climb');
  }, row.stand);
  for (let i = 0; i < 600; i++) {
    await dog.advance(0.05, 50);
    const ph = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().phase);
    if (ph === 'none' && i > 5) break;
  }
  const text = await dog.lines();
  const said = text.filter((l) => l.startsWith('wall run: hop '));
  assert.equal(said.length, 1, 'one hop logged');
  const logged = JSON.parse(said[0].slice('wall run: hop '.length));
  assert.equal(logged.stand, row.stand);
  if (!row.stand) assert.ok(logged.low > 0, 'the last stride gathered');
  else assert.ok(Math.abs(logged.low - hop.low * hop.stand.deep * pet.hip) < 0.5, `crouched ${logged.low} deep`);
  const s = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.support);
  assert.deepEqual([s.kind, s.id], ['win', 7], 'she stands on the window');

  const track = await dog.frame.evaluate(() => window.hopTrack);
  // The hop's frames: the turn's last frame is already logged as the wall's.
  const last = track.findIndex((f) => f.hop && f.hop.u === 1);
  assert.ok(last > 0, 'the hop reached its end');
  const plant = track.slice(0, last + 1).filter((f) => f.hop && ['plant', 'wall'].includes(f.phase));
  assert.ok(plant.length >= 3, `${plant.length} frames in the hop`);
  const { x0, y0, Rx, Ry, d } = plant[0].hop;
  assert.equal(d, 1);
  // Rx: to the wall line where the wall phase holds the feet point; Ry: the family's rise.
  const firstWall = track.find((f) => f.phase === 'wall');
  assert.ok(Math.abs(firstWall.feet[0] - (x0 + Rx)) <= 1, `the hop ends on the wall line (${firstWall.feet[0]} vs ${x0 + Rx})`);
  assert.ok(Math.abs(Ry - Math.max(4, Math.min(hop.rise * pet.height, WIN.top - pet.catchReach - SCREEN.floor))) < 1e-6, `Ry ${Ry}`);
  const curve = Array.from({ length: 401 }, (_, k) => cubic(hop, Rx, Ry, k / 400));
  let lastY = -Infinity;
  for (const f of plant) {
    const [x, y] = [f.hop.x - x0, f.hop.y - y0];
    const off = Math.min(...curve.map(([cx, cy]) => Math.hypot(cx - x, cy - y)));
    assert.ok(off <= 1, `t ${f.t.toFixed(2)}: ${off.toFixed(2)} off the cubic`);
    assert.ok(y >= lastY - 1e-9, `t ${f.t.toFixed(2)}: the pelvis went down`);
    lastY = y;
    // The body's own point goes with it: a hip under the path, raised by no more than the
    // gather's low still left (in the turn's last frame, what the hop left of its step has
    // already gone up the wall).
    if (f.phase !== 'plant') continue;
    const fx = f.feet[0] - x0;
    const k = curve.findIndex(([cx]) => cx >= fx);
    const cy = k <= 0 ? curve[Math.max(0, k)][1] : curve[k - 1][1] + ((curve[k][1] - curve[k - 1][1]) * (fx - curve[k - 1][0])) / Math.max(1e-9, curve[k][0] - curve[k - 1][0]);
    const e = f.feet[1] - (y0 - pet.hip + cy);
    assert.ok(e >= -1 && e <= logged.low + 1, `t ${f.t.toFixed(2)}: the feet point ${e.toFixed(1)} off the path`);
  }
  const end = plant[plant.length - 1].hop;
  assert.ok(Math.hypot(end.x - (x0 + Rx), end.y - (y0 + Ry)) <= 1, `the hop ends at (Rx, Ry): ${end.x - x0}, ${end.y - y0} vs ${Rx}, ${Ry}`);

  // The catch carries the body from the wall line to the catch clip's own place: over the
  // carry's first stretch no frame moves the feet point by more than a fifth of the whole way.
  const c = track.findIndex((f) => f.phase === 'catch');
  const carry = track.filter((f, i) => i >= c - 1 && f.t <= track[c].t + 0.36);
  const span = Math.abs(carry[carry.length - 1].feet[0] - carry[0].feet[0]);
  const most = Math.max(...carry.slice(1).map((f, i) => Math.abs(f.feet[0] - carry[i].feet[0])));
  assert.ok(most <= Math.max(1, 0.2 * span), `a step of ${most.toFixed(2)} of ${span.toFixed(2)} across the catch's start`);

  const bad = [];
  for (const f of track) {
    f.claws.forEach((c, i) => {
      if (!c) return;
      const g = info.ground[i];
      const under = SCREEN.floor - (c[1] - g);
      const inX = c[0] + g - WIN.x0;
      const inY = WIN.top - (c[1] - g);
      if (under > 2) bad.push(`${f.phase} t ${f.t.toFixed(2)} paw ${i} under the floor by ${under.toFixed(1)}`);
      if (inX > 2 && inY > 2) bad.push(`${f.phase} t ${f.t.toFixed(2)} paw ${i} inside the window by ${Math.min(inX, inY).toFixed(1)}`);
    });
  }
  assert.deepEqual(bad.slice(0, 10), []);
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});
