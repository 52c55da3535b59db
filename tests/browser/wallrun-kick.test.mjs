// The wall run's jumps onto a top on the walker page in Chromium (software WebGL) with the
// generated dog, a fake stage host and a fake clock: a low top is jumped onto plainly and she
// stands on it; a low top too short for her landing is refused after the walk and not offered
// again until it changes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { STYLE_KICK } from '../../web/3d/lib/wallrun-kick.js';
import { runEntry } from '../../web/3d/lib/wallrun-land.js';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const HORSE = 'horse-g10';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const SHOTS = process.env.BW_SHOTS || null; // a folder for the contact sheets, when asked

let host;

before(async () => {
  host = await walkerHost([ID, HORSE], { seed: 3, name: 'wallrun-kick' });
});

after(async () => {
  if (host) await host.close();
});

async function startDog(x = 300, id = ID) {
  const dog = await openWalker(host, id, { x, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$/ });
  const advance = dog.advance;
  await dog.advance(2);
  const pet = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().pet);
  return {
    ...dog,
    pet,
    advance: (seconds, step = 250) => advance(seconds, step),
    state: () => dog.frame.evaluate(() => window.OrrinvaleWalker.state),
    // Records her feet point, pose and the move's phase after every frame.
    track: () =>
      dog.frame.evaluate(() => {
        const W = window.OrrinvaleWalker.W;
        window.wallTrack = [];
        const prev = W.climb.afterFrame;
        W.climb.afterFrame = (...a) => {
          const r = prev(...a);
          window.wallTrack.push({ t: W.clock, x: W.pos.x, y: W.pos.y, pose: W.pose, phase: W.climb.wallInfo().phase, pitch: W.climb.pitch, clip: W.clips.currentName() });
          return r;
        };
      }),
  };
}

const phases = (text) => text.filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l)).map((l) => l.slice('wall run: '.length));
const inOrder = (ph, want) => {
  let k = 0;
  for (const p of ph) if (p === want[k]) k++;
  return k === want.length;
};

// Steps the clock until the move is in `phase` (or `tries` steps of `dt`).
async function until(dog, phase, tries = 200, dt = 0.05) {
  for (let i = 0; i < tries; i++) {
    if ((await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().phase)) === phase) return true;
    await dog.advance(dt, 50);
  }
  return false;
}

test('a low top is jumped onto plainly and she stands on it', async () => {
  const dog = await startDog(300);
  const top = Math.round(SCREEN.floor + 1.5 * dog.pet.height);
  const win = { id: 5, x0: 700, x1: 1100, top, bottom: 20, app: '' };
  await dog.frame.evaluate((w) => window.catWindows([w]), win);
  await dog.track();
  if (SHOTS) await dog.page.setViewportSize({ width: SCREEN.w, height: SCREEN.h });
  await dog.frame.evaluate(() => window.catCommand('climb'));
  const shots = [];
  for (const p of ['coil', 'spring', 'flight', 'touch']) {
    assert.ok(await until(dog, p, 400, 0.02), `reached ${p}`);
    if (SHOTS) shots.push([p, await dog.page.screenshot()]);
  }
  await dog.advance(8);
  const ph = phases(await dog.lines());
  assert.ok(inOrder(ph, ['see', 'coil', 'spring', 'flight', 'touch', 'settle', 'done', 'release (end)']), ph.join('\n'));
  assert.ok(!ph.some((p) => p.startsWith('abort')), ph.join('\n'));
  const s = await dog.state();
  assert.deepEqual([s.support.kind, s.support.id, s.y, s.pose], ['win', 5, top, 'stand']);
  assert.ok(s.x > win.x0 && s.x < win.x1, `on the top at ${s.x}`);
  // The flight rises over the top's corner and comes down onto it past the corner.
  const track = await dog.frame.evaluate(() => window.wallTrack);
  const air = track.filter((p) => p.phase === 'flight');
  assert.ok(air.length > 3, 'frames in the air');
  const peak = Math.max(...air.map((p) => p.y));
  assert.ok(peak > top, `the feet rise over the top (${peak} > ${top})`);
  const over = air.filter((p) => p.x >= win.x0);
  assert.ok(over.every((p) => p.y >= top - 1), 'never inside the window past its side');
  for (const p of track.filter((q) => q.phase === 'touch' || q.phase === 'settle')) assert.equal(p.y, top);
  // The dog's landing is planted: her paws set down where she stands, the idle pose coming in.
  const touch = track.filter((p) => p.phase === 'touch');
  assert.ok(touch.length > 2 && touch.every((p) => p.clip === 'Idle_1'), touch.map((p) => p.clip).join(','));
  // She comes to a stop on the top: no further than the landing's slide past where she touched.
  const slid = Math.abs(touch[touch.length - 1].x - touch[0].x);
  assert.ok(slid < dog.pet.body, `slid ${slid}`);
  assert.deepEqual(dog.errors(), []);
  if (SHOTS) for (const [p, png] of shots) fs.writeFileSync(`${SHOTS}/hop-${p}.png`, png);
  await dog.page.close();
});

test('a low top too short to land on is refused after the walk and not offered again until it changes', async () => {
  const dog = await startDog(300);
  const top = Math.round(SCREEN.floor + 1.5 * dog.pet.height);
  // Longer than her body (the planner takes it) but shorter than her slide and stop.
  const short = { id: 6, x0: 700, x1: Math.round(700 + dog.pet.body * 1.2), top, bottom: 20, app: '' };
  await dog.frame.evaluate((w) => window.catWindows([w]), short);
  const offered = () => dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.pickGap());
  // Each side in turn: offered as a low top, walked to, refused on the floor before the gather.
  const sides = [];
  for (let i = 0; i < 2; i++) {
    const g = await offered();
    assert.ok(g && g.plan && g.plan.hop, `offered as a low top (${i})`);
    sides.push(g.plan.side);
    await dog.frame.evaluate((way) => {
      const W = window.OrrinvaleWalker.W;
      W.run(W.climb.up(way), 'climb');
    }, g);
    await dog.advance(8);
    const s = await dog.state();
    assert.deepEqual([s.support.kind, s.y], ['floor', SCREEN.floor]);
  }
  assert.deepEqual(sides.sort(), ['L', 'R'], 'the side refused is not offered again; the other side is');
  const ph = phases(await dog.lines());
  assert.equal(ph.filter((p) => p === 'abort:too-narrow').length, 2, ph.join('\n'));
  assert.ok(!ph.includes('coil'), 'refused on the floor before the gather');
  const none = await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    return { g: W.climb.pickGap(), hopeless: W.climb.hopeless };
  });
  assert.deepEqual(none, { g: null, hopeless: true }, 'neither side offered while the window stays as it is');
  // Moved, it is a new top: offered again.
  await dog.frame.evaluate((w) => window.catWindows([{ ...w, x0: w.x0 + 40, x1: w.x1 + 40 }]), short);
  const moved = await offered();
  assert.ok(moved && moved.plan && moved.plan.hop, 'offered again once moved');
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('a window flush with the screen\'s left edge is reached by the kick off the edge; she lands facing into the screen', async () => {
  const dog = await startDog(700);
  // Its left side is the screen's edge; a window floating in front covers the strip by its right
  // side, so no side of its own is free.
  const target = { id: 7, x0: 0, x1: 420, top: 400, bottom: 20, app: '' };
  const front = { id: 8, x0: 440, x1: 900, top: 560, bottom: 200, app: '' };
  await dog.frame.evaluate((ws) => window.catWindows(ws), [front, target]);
  const plan = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.pickGap());
  assert.ok(plan && plan.plan && plan.plan.kind === 'edge' && plan.plan.side === 'L', JSON.stringify(plan));
  if (SHOTS) await dog.page.setViewportSize({ width: SCREEN.w, height: SCREEN.h });
  await dog.track();
  // The drawn paws', legs' and tail's reach past the edge, each frame of the move up it.
  await dog.frame.evaluate(async () => {
    const W = window.OrrinvaleWalker.W;
    const { findDrawn, makeExtent } = await import('/3d/lib/wallrun-edge.js');
    const { FAMILY_CLIPS } = await import('/3d/lib/wallrun-measure.js');
    const { start, airUp } = FAMILY_CLIPS.dog;
    let root = 'tail_01';
    W.model.traverse((o) => {
      if (o.isBone && /^tail_01$/i.test(o.name)) root = o.name;
    });
    const drawn = findDrawn(W.model, undefined, root);
    window.tailDrawn = drawn.tail.length;
    const extent = makeExtent();
    const edge = { x: W.scr.left, out: -1 };
    window.pastEdge = [];
    const prev = W.climb.afterFrame;
    W.climb.afterFrame = (...a) => {
      const r = prev(...a);
      const phase = W.climb.wallInfo().phase;
      if (['plant', 'wall', 'coil', 'spring', 'flight'].includes(phase)) {
        W.model.updateMatrixWorld(true);
        const paws = Math.max(...drawn.paws.map((l) => (l.length ? extent(l, edge) : -Infinity)));
        const legs = Math.max(...drawn.legs.map((l) => (l.length ? extent(l, edge) : -Infinity)));
        const tail = drawn.tail.length ? extent(drawn.tail, edge) : -Infinity;
        // The clips' weights: the start clip's crouch and the pose of the air coming in.
        const clip = { t: W.clock, start: W.clips.weightOf(start), air: W.clips.weightOf(airUp), crouch: W.clips.act(start).time };
        window.pastEdge.push({ phase, paws, legs, tail, ...clip });
      }
      return r;
    };
  });
  await dog.frame.evaluate(() => window.catCommand('climb'));
  const shots = [];
  for (const p of ['wall', 'coil', 'spring', 'flight', 'touch']) {
    assert.ok(await until(dog, p, 600, 0.02), `reached ${p}`);
    if (SHOTS) shots.push([p, await dog.page.screenshot()]);
  }
  await dog.advance(3);
  const ph = phases(await dog.lines());
  const want = ['see', 'runup', 'plant', 'wall', 'coil', 'spring', 'flight', 'touch', 'settle', 'done', 'release (end)'];
  assert.ok(inOrder(ph, want), ph.join('\n'));
  assert.ok(!ph.some((p) => p.startsWith('abort')), ph.join('\n'));
  const s = await dog.state();
  assert.deepEqual([s.support.kind, s.support.id, s.y, s.pose], ['win', 7, 400, 'stand']);
  assert.ok(s.x > target.x0 && s.x < target.x1, `on the top at ${s.x}`);
  const face = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.face);
  assert.equal(face, 1, 'facing into the screen');
  const past = await dog.frame.evaluate(() => window.pastEdge);
  assert.ok(await dog.frame.evaluate(() => window.tailDrawn > 0), 'her tail is among what is measured');
  assert.ok(past.length > 10, 'frames measured up the edge');
  const worst = (k) => Math.max(...past.map((p) => p[k]));
  const slack = 4; // the slack a jump allows a held paw past the edge, points
  assert.ok(worst('paws') <= slack, `paws ${worst('paws')}`);
  assert.ok(worst('legs') <= slack, `legs ${worst('legs')}`);
  assert.ok(worst('tail') <= slack, `tail ${worst('tail')}`);
  // The gather: her start clip held at its crouch; once the front lets go the pose of the air
  // comes in, rising over the rest of the gather, and is all there by the spring.
  const coil = past.filter((p) => p.phase === 'coil');
  const spring = past.filter((p) => p.phase === 'spring');
  assert.ok(coil.length > 3 && spring.length > 0, `${coil.length} gather frames`);
  const lets = coil.find((p) => p.air > 0);
  assert.ok(lets, 'the pose of the air comes in during the gather');
  assert.ok(coil[0].air === 0 && lets.t - coil[0].t >= STYLE_KICK.kickTurn * STYLE_KICK.coil - 1e-6, 'no pose of the air before the front lets go');
  assert.ok(coil.filter((p) => p.start > 0).every((p) => p.crouch === coil[0].crouch), 'the crouch held while it shows');
  const rising = [...coil, ...spring].map((p) => p.air);
  assert.ok(rising.every((w, i) => i === 0 || w >= rising[i - 1] - 1e-9), `the pose of the air only comes in: ${rising}`);
  assert.ok(coil.some((p) => p.air > 0 && p.air < 1), `it comes in over the gather, not at once: ${rising}`);
  assert.ok(spring[0].air > 0.9 && spring[0].start < 0.1, `all in by the spring: air ${spring[0].air}, start ${spring[0].start}`);
  assert.deepEqual(dog.errors(), []);
  if (SHOTS) for (const [p, png] of shots) fs.writeFileSync(`${SHOTS}/kick-${p}.png`, png);
  await dog.page.close();
});

test('the horse lands from a low jump onto its gait, not a planted crouch', async () => {
  const horse = await startDog(200, HORSE);
  const top = Math.round(SCREEN.floor + 1.5 * horse.pet.height);
  const win = { id: 5, x0: 600, x1: 1300, top, bottom: 20, app: '' };
  await horse.frame.evaluate((w) => window.catWindows([w]), win);
  await horse.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    window.touchClips = [];
    window.touchRun = [];
    const prev = W.climb.afterFrame;
    W.climb.afterFrame = (...a) => {
      const r = prev(...a);
      if (W.climb.wallInfo().phase === 'touch') {
        const run = W.clips.act('Run_F_IP');
        window.touchClips.push(W.clips.currentName());
        window.touchRun.push({ t: W.clock, time: run.time, pace: run.timeScale });
      }
      return r;
    };
    window.catCommand('climb');
  });
  await horse.advance(24);
  const ph = phases(await horse.lines());
  assert.ok(inOrder(ph, ['see', 'coil', 'spring', 'flight', 'touch', 'settle', 'done']), ph.join('\n'));
  const clips = await horse.frame.evaluate(() => window.touchClips);
  assert.ok(clips.length > 2, 'frames of the landing');
  const gait = await horse.frame.evaluate(() => [window.OrrinvaleWalker.W.clips.clipName('Trot_F_IP'), window.OrrinvaleWalker.W.clips.clipName('Run_F_IP')]);
  assert.ok(clips.every((c) => gait.includes(c) || c === 'Trot_F_IP' || c === 'Run_F_IP'), clips.join(','));
  // Fast off the jump, it lands into the run, which takes over from its leading front paw's
  // touch-down: on the first frame of the landing the run stands one frame past it.
  const run = (await horse.frame.evaluate(async () => (await (await fetch('pet.json')).json()).wallrun.run));
  const entry = runEntry(run);
  const [first, second] = await horse.frame.evaluate(() => window.touchRun);
  assert.ok(clips[0] === 'Run_F_IP' && entry > 0, `${clips[0]} from ${entry}`);
  const frame = (second.t - first.t) * first.pace;
  assert.ok(first.time >= entry - 1e-6 && first.time <= entry + 1.5 * frame, `the run at ${first.time}, its front paw down at ${entry}`);
  const s = await horse.state();
  assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', 5, top]);
  assert.deepEqual(horse.errors(), []);
  await horse.page.close();
});

test('a window closed under her in the air: she lets go and comes down on the floor', async () => {
  const dog = await startDog(300);
  const top = Math.round(SCREEN.floor + 1.5 * dog.pet.height);
  await dog.frame.evaluate((w) => window.catWindows([w]), { id: 5, x0: 700, x1: 1100, top, bottom: 20, app: '' });
  await dog.frame.evaluate(() => window.catCommand('climb'));
  assert.ok(await until(dog, 'flight', 400, 0.02), 'in the air');
  await dog.frame.evaluate(() => window.catWindows([]));
  await dog.advance(2);
  const ph = phases(await dog.lines());
  assert.ok(inOrder(ph, ['flight', 'abort:window-closed', 'drop', 'done']), ph.join('\n'));
  assert.ok(!ph.includes('touch'), 'never landed on the top');
  const s = await dog.state();
  assert.deepEqual([s.support.kind, s.y], ['floor', SCREEN.floor]);
  assert.notEqual(s.pose, 'air');
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});
