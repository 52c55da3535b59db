// The run up a window's side on the walker page in Chromium (software WebGL) with the generated
// dog, a fake stage host and a fake clock: asked to climb, the dog runs at the window's free side,
// turns onto the wall, runs up, catches the top and stands on it, every phase logged in order;
// a window that closes while she is on the wall makes her let go and come down on the floor.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const WIN = { id: 7, x0: 700, x1: 1100, top: 400, bottom: 20, app: '' };

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 3, name: 'wallrun-run' });
});

after(async () => {
  if (host) await host.close();
});

async function startDog() {
  const dog = await openWalker(host, ID, { x: 300, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$/ });
  await dog.frame.evaluate((w) => window.catWindows([w]), WIN);
  const advance = dog.advance;
  return {
    ...dog,
    advance: (seconds, step = 250) => advance(seconds, step),
    state: () => dog.frame.evaluate(() => window.OrrinvaleWalker.state),
  };
}

// How far in past the wall's side her feet point is held: the sink and the hug.
const heldIn = (dog) =>
  dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    const info = W.climb.wallInfo();
    return W.wallRun.measures().sink + W.wallRun.style.wallHug[info.pet.family] * info.pet.hip;
  });

const phases = (text) => text.filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l)).map((l) => l.slice('wall run: '.length));

test('asked to climb, she runs up the window\'s side, catches the top and stands on it', async () => {
  const dog = await startDog();
  await dog.advance(2);
  await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.pos.x = 300;
    window.wallTrack = [];
    const after = W.climb.afterFrame;
    W.climb.afterFrame = (...a) => {
      after(...a);
      window.wallTrack.push({ x: W.pos.x, y: W.pos.y, pose: W.pose, phase: W.climb.wallInfo().phase });
    };
    window.catCommand('climb');
  });
  await dog.advance(25);
  const text = await dog.lines();
  const ph = phases(text);
  const want = ['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done', 'release (end)'];
  let k = 0;
  for (const p of ph) if (p === want[k]) k++;
  assert.equal(k, want.length, ph.join('\n'));
  const s = await dog.state();
  assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', 7, 400]);
  // She went up the wall on its line: her feet point held in past the side by the sink and the
  // hug (her paws are kept out of the window; the browser paw test checks them), no further.
  const track = await dog.frame.evaluate(() => window.wallTrack);
  const wall = track.filter((p) => p.phase === 'wall');
  assert.ok(wall.length > 3, 'frames on the wall');
  for (let i = 1; i < wall.length; i++) assert.ok(wall[i].y >= wall[i - 1].y, 'rising up the wall');
  const held = await heldIn(dog);
  assert.ok(held > 0, 'held in');
  assert.ok(wall.every((p) => Math.abs(p.x - (WIN.x0 + held)) <= 1), `on the wall line ${WIN.x0 + held}: ${wall.map((p) => p.x.toFixed(1)).join(' ')}`);
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('a window closed under her while she is on the wall: she lets go and lands on the floor', async () => {
  const dog = await startDog();
  await dog.advance(2);
  await dog.frame.evaluate(() => {
    window.OrrinvaleWalker.W.pos.x = 300;
    window.catCommand('climb');
  });
  let onWall = false;
  for (let i = 0; i < 120 && !onWall; i++) {
    await dog.advance(0.1, 100);
    onWall = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().phase === 'wall');
  }
  assert.ok(onWall, 'reached the wall');
  await dog.frame.evaluate(() => window.catWindows([]));
  await dog.advance(4);
  const ph = phases(await dog.lines());
  assert.ok(ph.includes('abort:window-closed'), ph.join('\n'));
  assert.ok(ph.indexOf('drop') > ph.indexOf('abort:window-closed'));
  const s = await dog.state();
  assert.equal(s.support.kind, 'floor');
  assert.equal(s.y, SCREEN.floor);
  assert.equal(s.pose, 'stand');
  await dog.page.close();
});

// Starts her climb from x 300 and steps the clock until the move is in `phase`.
async function climbTo(dog, phase) {
  await dog.advance(2);
  await dog.frame.evaluate(() => {
    window.OrrinvaleWalker.W.pos.x = 300;
    window.catCommand('climb');
  });
  for (let i = 0; i < 150; i++) {
    await dog.advance(0.1, 100);
    if ((await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().phase)) === phase) return true;
  }
  return false;
}

test('a window nudged a little is ridden; moved more, she lets go and lands on the floor', async () => {
  const dog = await startDog();
  assert.ok(await climbTo(dog, 'wall'));
  // 0.1 body lengths: ridden.
  const body = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().pet.body);
  const nudge = Math.floor(0.1 * body);
  await dog.frame.evaluate(([w, dx]) => window.catWindows([{ ...w, x0: w.x0 + dx, x1: w.x1 + dx }]), [WIN, nudge]);
  await dog.advance(0.2, 100);
  let ph = phases(await dog.lines());
  assert.ok(!ph.some((p) => p.startsWith('abort')), ph.join('\n'));
  const x = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.pos.x);
  const held = await heldIn(dog);
  assert.ok(Math.abs(x - (WIN.x0 + nudge + held)) <= 1, `rides along at ${x}`);
  // Another 0.1 body lengths: past the ride.
  await dog.frame.evaluate(([w, dx]) => window.catWindows([{ ...w, x0: w.x0 + dx, x1: w.x1 + dx }]), [WIN, 2 * nudge + 2]);
  await dog.advance(4);
  ph = phases(await dog.lines());
  assert.ok(ph.includes('abort:wall-moved'), ph.join('\n'));
  const s = await dog.state();
  assert.deepEqual([s.support.kind, s.y, s.pose], ['floor', SCREEN.floor, 'stand']);
  await dog.page.close();
});

test('a top that settles by a point is the same top; one moved further before the plant is planned again', async () => {
  const dog = await startDog();
  assert.ok(await climbTo(dog, 'runup'));
  await dog.frame.evaluate((w) => window.catWindows([{ ...w, top: w.top - 1 }]), WIN);
  await dog.advance(0.3, 100);
  assert.ok(!phases(await dog.lines()).some((p) => p.startsWith('abort')));
  await dog.frame.evaluate((w) => window.catWindows([{ ...w, top: w.top + 20 }]), WIN);
  await dog.advance(20);
  const ph = phases(await dog.lines());
  assert.ok(ph.some((p) => p.startsWith('abort:top-moved:')), ph.join('\n'));
  assert.ok(ph.includes('replan'), ph.join('\n'));
  const s = await dog.state();
  assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', 7, WIN.top + 20]);
  await dog.page.close();
});

test('her task replaced mid-wall: she lets go at the next frame', async () => {
  const dog = await startDog();
  assert.ok(await climbTo(dog, 'wall'));
  await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.run(W.life(), 'life');
  });
  await dog.advance(0.1, 100);
  const ph = phases(await dog.lines());
  assert.ok(ph.includes('release (replaced)'), ph.join('\n'));
  await dog.advance(4);
  const s = await dog.state();
  assert.equal(s.support.kind, 'floor');
  assert.equal(s.y, SCREEN.floor);
  await dog.page.close();
});

test('with no window to run up and none busy, pickGap answers nothing and she is hopeless at once', async () => {
  const dog = await startDog();
  await dog.advance(1);
  const r = await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    window.catWindows([{ id: 9, x0: 500, x1: 560, top: 70, bottom: 20, app: '' }]); // too low and too narrow
    const g = W.climb.pickGap();
    return { g, hopeless: W.climb.hopeless };
  });
  assert.deepEqual(r, { g: null, hopeless: true });
  const text = await dog.lines();
  assert.ok(text.some((l) => /^wall run: refuse \(/.test(l)), text.slice(-10).join('\n'));
  await dog.page.close();
});
