// The paws of the run up a window's side, drawn: the generated dog and a pack cat run up a window standing on
// the floor while every frame's claw positions (the bones' world points, which are stage points
// under the page's camera) are logged. No paw is drawn inside the window or under the floor by
// more than 2 points, at each stride's push on the wall a hind paw is on the wall line, and a paw
// that let go at full stretch stays within 2 points of the wall until the stride lifts it.
// With WALLRUN_SHOTS set, pictures of the plant, the wall, the catch and the landing are kept
// there for a person to look at.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const PETS = ['dog-doberman', 'cat-sphynx'];
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const WIN = { id: 7, x0: 700, x1: 1100, top: 560, bottom: 20, app: '' };
const SHOTS = process.env.WALLRUN_SHOTS || null;

let host;

before(async () => {
  host = await walkerHost(PETS, { seed: 3, name: 'wallrun-paws' });
});

after(async () => {
  if (host) await host.close();
});

// Logs, after every frame's paw hook, the phase, the run clip's share of its cycle, each claw's
// world point and each paw's state, and the claws' heights over the ground when planted.
function logFrames(run) {
  const W = window.OrrinvaleWalker.W;
  const paws = W.wallRun.paws;
  window.pawTrack = [];
  const after = W.climb.afterFrame;
  window.letGo = null;
  W.climb.afterFrame = (...a) => {
    // Once, a few frames up the wall, a held hind paw's hold is put a leg's length further up
    // the wall than the leg can reach: it must let go there and stay by the wall.
    const info = W.climb.wallInfo();
    if (info.phase === 'wall' && !window.letGo && info.pet && W.pos.y > W.scr.floor + info.pet.height) {
      const i = [2, 3].find((k) => paws.paws[k].hold);
      if (i !== undefined) {
        paws.paws[i].hold.y += 2 * info.pet.legHind;
        window.letGo = { i, t: W.clock };
      }
    }
    after(...a);
    W.holder.updateMatrixWorld(true);
    const act = W.clips.act(run.clip);
    window.pawTrack.push({
      t: W.clock,
      phase: W.climb.wallInfo().phase,
      share: act ? ((act.time / run.cycle) % 1 + 1) % 1 : null,
      claws: W.climb.clawsNow().map((v) => (v ? [v.x, v.y] : null)),
      paws: paws.paws.map((p) => ({ held: !!p.hold, wall: !!(p.hold && p.hold.wall), spent: p.spent })),
    });
  };
}

for (const ID of PETS) test(`${ID}: up the wall the drawn paws stay out of the window and the floor, and the hind paws push off its line`, async () => {
  const dog = await openWalker(host, ID, { x: 300, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$/ });
  await dog.frame.evaluate((w) => window.catWindows([w]), WIN);
  if (SHOTS) {
    // The window drawn behind the pet's frame, for the pictures only.
    await dog.page.setViewportSize({ width: SCREEN.w, height: SCREEN.h });
    await dog.page.evaluate(([w, h]) => {
      const d = document.createElement('div');
      d.style.cssText = `position:absolute;left:${w.x0}px;top:${h - w.top}px;width:${w.x1 - w.x0}px;height:${w.top - w.bottom}px;background:#cfd8e3`;
      const f = document.createElement('div');
      f.style.cssText = `position:absolute;left:0;top:${h - 40}px;width:100%;height:1px;background:#888`;
      document.body.prepend(d, f);
    }, [WIN, SCREEN.h]);
  }
  await dog.advance(2);
  const info = await dog.frame.evaluate(async () => {
    const W = window.OrrinvaleWalker.W;
    const b = (await (await fetch('pet.json')).json()).wallrun;
    return { pet: W.climb.wallInfo().pet, run: b.run, ground: ['FL', 'FR', 'HL', 'HR'].map((k) => b.run.ground[k] * W.U), footfalls: b.run.footfalls };
  });
  await dog.frame.evaluate(logFrames, info.run);
  await dog.frame.evaluate(() => {
    window.OrrinvaleWalker.W.pos.x = 300;
    window.catCommand('climb');
  });
  const shots = new Set();
  for (let i = 0; i < 600; i++) {
    await dog.advance(0.05, 50);
    const ph = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().phase);
    if (SHOTS && ['plant', 'wall', 'catch', 'settle'].includes(ph) && !shots.has(ph)) {
      shots.add(ph);
      if (ph === 'wall') await dog.advance(0.15, 50);
      await dog.page.screenshot({ path: path.join(SHOTS, `wallrun-${ID}-${ph}.png`), clip: { x: 450, y: SCREEN.h - 700, width: 600, height: 700 } });
    }
    if (ph === 'none' && i > 5) break;
  }
  const track = await dog.frame.evaluate(() => window.pawTrack);
  const ph = [...new Set(track.map((f) => f.phase))];
  for (const p of ['runup', 'plant', 'wall', 'catch', 'push', 'land']) assert.ok(ph.includes(p), `${p} in ${ph.join(' ')}`);
  const s = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.support);
  assert.deepEqual([s.kind, s.id], ['win', 7]);

  // The drawn paw: a round of its planted height about the claw.
  const bad = [];
  for (const f of track) {
    f.claws.forEach((c, i) => {
      if (!c) return;
      const g = info.ground[i];
      const under = SCREEN.floor - (c[1] - g);
      const inX = c[0] + g - WIN.x0; // the window's left side faces her
      const inY = WIN.top - (c[1] - g);
      if (under > 2) bad.push(`${f.phase} t ${f.t.toFixed(2)} paw ${i} under the floor by ${under.toFixed(1)}`);
      if (inX > 2 && inY > 2) bad.push(`${f.phase} t ${f.t.toFixed(2)} paw ${i} inside the window by ${Math.min(inX, inY).toFixed(1)}`);
    });
  }
  assert.deepEqual(bad.slice(0, 10), []);

  // Each stride's push on the wall: where both hind footfalls overlap, a hind paw on the wall
  // line. A held paw is reached to within 0.15 point of its hold and let go past 0.5, and the
  // hold is on the line: 1 point covers both.
  const ff = info.footfalls;
  const lo = Math.max(ff.HL[0], ff.HR[0]);
  const hi = Math.min(ff.HL[1], ff.HR[1]);
  assert.ok(lo < hi, 'the hind footfalls overlap');
  const pushes = track.filter((f) => f.phase === 'wall' && f.share >= lo && f.share < hi);
  assert.ok(pushes.length >= 3, `${pushes.length} push frames on the wall`);
  const off = (f, i) => Math.abs(f.claws[i][0] + info.ground[i] - WIN.x0);
  for (const f of pushes) assert.ok(Math.min(off(f, 2), off(f, 3)) <= 1, `push at ${f.t.toFixed(2)}: hind paws ${off(f, 2).toFixed(2)}, ${off(f, 3).toFixed(2)} off the line`);

  // The paw whose hold was put out of reach let go at once (never dragged up the wall) and was
  // drawn no more than 2 points off the wall until the stride lifted it; so was any other.
  const letGo = await dog.frame.evaluate(() => window.letGo);
  assert.ok(letGo, 'a hold was put out of reach on the wall');
  const at = track.findIndex((f) => f.t >= letGo.t);
  assert.ok(at >= 0 && track[at].paws[letGo.i].spent && !track[at].paws[letGo.i].held, 'let go in the same frame');
  assert.ok(track[at].claws[letGo.i][1] < track[at - 1].claws[letGo.i][1] + info.pet.legHind, 'not dragged to its hold');
  let spent = 0;
  for (const f of track.filter((g) => g.phase === 'wall')) {
    f.paws.forEach((p, i) => {
      if (!p.spent) return;
      spent++;
      const o = WIN.x0 - (f.claws[i][0] + info.ground[i]);
      assert.ok(o <= 2 + 0.15, `paw ${i} let go at ${f.t.toFixed(2)} is ${o.toFixed(2)} off the wall`);
    });
  }
  assert.ok(spent >= 1);
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});
