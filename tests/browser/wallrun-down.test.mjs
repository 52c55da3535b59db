// The way down off a window's top on the walker page in Chromium (software WebGL) with the
// generated dog, a fake stage host and a fake clock: told "down" on a top with a free side, the
// dog goes over the edge, runs down the side, springs off it, lands on the floor and runs out
// into a stop inside the floor's bounds; a window closed under it makes it let go in a crouch.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const WIN = { id: 7, x0: 400, x1: 700, top: 420, bottom: 20, app: '' };
const SHOTS = process.env.BW_SHOTS || null; // a folder to leave the phase pictures in, when set

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 3, name: 'wallrun-down' });
});

after(async () => {
  if (host) await host.close();
});

// The move's phases logged since she was told "down".
const phases = (text) => {
  const from = text.lastIndexOf('command: down');
  return text.slice(from + 1).filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l)).map((l) => l.slice('wall run: '.length));
};

// The dog standing on the window's top at x, every frame's place and phase recorded.
async function dogOnTop(x, win = WIN) {
  const dog = await openWalker(host, ID, { x: 300, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$/ });
  await dog.frame.evaluate((w) => window.catWindows([w]), win);
  await dog.advance(2, 250);
  await dog.frame.evaluate(
    ([w, px]) => {
      const W = window.OrrinvaleWalker.W;
      W.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
      W.pos.x = px;
      W.pos.y = w.top;
      W.ledgeSince = W.clock;
      window.downTrack = [];
      window.downClips = [];
      const after = W.climb.afterFrame;
      W.climb.afterFrame = (...a) => {
        after(...a);
        const info = W.climb.wallInfo();
        window.downTrack.push({ x: W.pos.x, y: W.pos.y, pose: W.pose, phase: info.phase, body: info.body, leap: info.leap, cur: W.clips.currentName() });
      };
    },
    [win, x],
  );
  await dog.advance(0.5, 100);
  return dog;
}

// A picture of the phase, the window outlined, for a person to look at (only with BW_SHOTS).
async function shot(dog, name, win = WIN) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  await dog.page.setViewportSize({ width: SCREEN.w, height: SCREEN.h });
  await dog.page.evaluate(
    ([w, scr]) => {
      let box = document.getElementById('win-outline');
      if (!box) {
        box = document.createElement('div');
        box.id = 'win-outline';
        document.body.appendChild(box);
      }
      const floor = document.getElementById('floor-line') || document.body.appendChild(Object.assign(document.createElement('div'), { id: 'floor-line' }));
      floor.style.cssText = `position:absolute;left:0;width:${scr.w}px;top:${scr.h - scr.floor}px;border-top:1px solid #48f;pointer-events:none`;
      box.style.cssText = `position:absolute;left:${w.x0}px;top:${scr.h - w.top}px;width:${w.x1 - w.x0}px;height:${w.top - w.bottom}px;border:1px solid #888;pointer-events:none`;
    },
    [win, SCREEN],
  );
  await dog.page.screenshot({ path: `${SHOTS}/${name}.png` });
}

// Steps the clock until the move is in `phase` (or the time runs out).
async function until(dog, phase, seconds = 20) {
  for (let i = 0; i < seconds * 20; i++) {
    if ((await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().phase)) === phase) return true;
    await dog.advance(0.05, 50);
  }
  return false;
}

// The last frame of the track with the leap worked out, and the dog's run speed.
const leapOf = (track) => [...track].reverse().find((p) => p.leap).leap;
const runSpeed = (dog) => dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().pet.speed);

test('told "down" on a top, she goes over the edge and down the side, lands and runs out on the floor', async () => {
  const dog = await dogOnTop(650);
  await dog.frame.evaluate(() => window.catCommand('down'));
  for (const [p, after] of [['over', 0.3], ['descend', 0.15], ['coil', 0.2], ['flight', 0.1], ['runout', 0.15]]) {
    assert.ok(await until(dog, p), `reached ${p}`);
    await dog.advance(after, 50);
    await shot(dog, `down-${p}`);
  }
  await dog.advance(6, 100);
  const ph = phases(await dog.lines());
  assert.deepEqual(ph.slice(ph.indexOf('see'), ph.indexOf('release (end)') + 1), ['see', 'edge', 'over', 'descend', 'coil', 'spring', 'flight', 'touch', 'runout', 'done', 'release (end)']);
  const s = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.deepEqual([s.support.kind, s.y], ['floor', SCREEN.floor]);
  assert.notEqual(s.pose, 'air');
  const track = await dog.frame.evaluate(() => window.downTrack);
  const [lo, hi] = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.floorBounds());
  // By the nearer (right) side: head first over its edge, down its outside, out to the right.
  const over = track.filter((p) => p.phase === 'over' && p.body);
  assert.ok(over.some((p) => p.body.x > WIN.x1) && over[0].body.x < WIN.x1, 'over the right edge');
  const onSide = track.filter((p) => p.phase === 'descend');
  assert.ok(onSide.length > 3, 'frames down the side');
  for (let i = 1; i < onSide.length; i++) assert.ok(onSide[i].body.y <= onSide[i - 1].body.y, 'going down');
  assert.ok(onSide.every((p) => p.body.x > WIN.x1 && p.body.x < WIN.x1 + 100), 'down the outside of the side');
  // Room enough: the spring out at its full speed, never rising, and the run-out inside the bounds.
  const leap = leapOf(track);
  assert.deepEqual([leap.cut, Math.round(leap.vx)], [0, Math.round(0.8 * (await runSpeed(dog)))]);
  const air = track.filter((p) => p.phase === 'spring' || p.phase === 'flight');
  for (let i = 1; i < air.length; i++) assert.ok(air[i].body.y <= air[i - 1].body.y + 1e-6, 'never rising');
  const out = track.filter((p) => p.phase === 'runout' || p.phase === 'done');
  assert.ok(out.length > 0);
  for (const p of out) assert.ok(p.x >= lo - 0.5 && p.x <= hi + 0.5, `run-out at ${p.x} in [${lo}, ${hi}]`);
  assert.ok(out[out.length - 1].x > WIN.x1 + 150, 'ran out away from the window');
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('near a screen side the speed out is cut so she lands with room for the run-out', async () => {
  // The right side 500 points from the screen's side: room for a run up it, not for a full spring.
  const win = { ...WIN, x0: 400, x1: 900 };
  const dog = await dogOnTop(850, win);
  await dog.frame.evaluate(() => window.catCommand('down'));
  await dog.advance(12, 100);
  const ph = phases(await dog.lines());
  assert.ok(ph.includes('runout') && ph.includes('done'), ph.join('\n'));
  const [lo, hi] = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.floorBounds());
  const track = await dog.frame.evaluate(() => window.downTrack);
  const leap = leapOf(track);
  assert.ok(leap.cut > 0 && leap.vx < 0.8 * (await runSpeed(dog)), JSON.stringify(leap));
  // The flight itself (not held in by anything) comes down with half a stride to spare.
  const flight = track.filter((p) => p.phase === 'flight');
  const stride = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().pet.stride);
  assert.ok(flight.every((p) => p.body.x <= hi - stride / 2), `flight to ${flight[flight.length - 1].body.x}, bound ${hi}`);
  for (const p of track.filter((q) => ['touch', 'runout', 'done'].includes(q.phase))) assert.ok(p.x >= lo - 0.5 && p.x <= hi + 0.5, `${p.phase} at ${p.x}: ${JSON.stringify(track.filter((q) => q.phase !== 'none').map((q) => [q.phase, Math.round(q.x), q.cur]))}`);
  await dog.page.close();
});

test('off a low top she leaps off the edge, level, and runs out on the floor', async () => {
  // One and a half heights up: a top the page would have jumped onto plainly.
  const low = { ...WIN, top: SCREEN.floor + 150, bottom: 20 };
  const dog = await dogOnTop(650, low);
  await dog.frame.evaluate(() => window.catCommand('down'));
  await dog.advance(8, 100);
  const ph = phases(await dog.lines());
  assert.deepEqual(ph.slice(ph.indexOf('see'), ph.indexOf('release (end)') + 1), ['see', 'edge', 'coil', 'spring', 'flight', 'touch', 'runout', 'done', 'release (end)']);
  const track = await dog.frame.evaluate(() => window.downTrack);
  const leap = leapOf(track);
  assert.equal(leap.vy, 0, 'level off the top');
  assert.ok(leap.vx > 0);
  // Out over the right edge and onto the floor beyond it.
  const flight = track.filter((p) => p.phase === 'flight');
  assert.ok(flight.length > 0 && flight.every((p) => p.body.x > low.x1), 'over the floor past the side');
  const s = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.deepEqual([s.support.kind, s.y], ['floor', SCREEN.floor]);
  await dog.page.close();
});

test('a window closed under her on the way down: she lets go in a crouch, never a jump clip', async () => {
  const dog = await dogOnTop(650);
  await dog.frame.evaluate(() => window.catCommand('down'));
  assert.ok(await until(dog, 'descend'));
  await dog.frame.evaluate(() => window.catWindows([]));
  await dog.advance(4, 100);
  const ph = phases(await dog.lines());
  assert.ok(ph.includes('abort:window-closed'), ph.join('\n'));
  assert.ok(ph.indexOf('drop') > ph.indexOf('abort:window-closed'));
  const track = await dog.frame.evaluate(() => window.downTrack);
  const from = track.findIndex((p) => p.phase === 'drop');
  assert.ok(from > 0);
  const clips = new Set(track.slice(from).map((p) => p.cur));
  assert.ok(![...clips].some((c) => /^Jump/.test(c || '')), [...clips].join(', '));
  const s = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.deepEqual([s.support.kind, s.y], ['floor', SCREEN.floor]);
  assert.notEqual(s.pose, 'air');
  await dog.page.close();
});
