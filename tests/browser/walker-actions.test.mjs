// The walker's actions in Chromium (software WebGL) with a generated dog, a fake stage host, a
// fake clock and a seeded random source: the press that lifts her, the hold, the drop onto a
// window top and the shake; the click; the commands that need a running pet.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const OPTIONAL = /\/3d\/lib\/(apart|climb|move-rules|hoop|wallrun|chill-pause)\.js$/;
const SCREEN = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };
const SHOTS = process.env.BW_SHOTS_DIR || '';

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 5, name: 'walker-actions' });
});

after(async () => {
  if (host) await host.close();
});

async function startDog({ x = null, screen = SCREEN } = {}) {
  const base = await openWalker(host, ID, { x, screen, optional: OPTIONAL });
  const { page, frame } = base;
  return {
    ...base,
    // Moves the page's clock on in steps of `ms`.
    async advance(seconds, ms = 1000) {
      for (let t = 0; t < seconds * 1000 - 1e-6; t += ms) await frame.evaluate((m) => window.__clock.advance(m), ms);
    },
    state: () => frame.evaluate(() => window.OrrinvaleWalker.state),
    posts: (name) => page.evaluate((n) => fakeStage.posts.filter((p) => p.name === n).map((p) => p.v), name),
    // A stage point as a page point (the page fills the 800 x 600 window, y down).
    at: (x, y) => [x, screen.h - y],
    // A picture round the pet (and 160 pt to either side) for a person to look at.
    async shot(name) {
      if (!SHOTS) return;
      const r = (await frame.evaluate(() => window.OrrinvaleWalker.state)).rect;
      const x = Math.max(0, Math.floor(r.x0 - 160));
      const top = Math.max(0, Math.floor(screen.h - r.y1 - 60));
      const clip = { x, y: top, width: Math.min(800 - x, Math.ceil(r.x1 - r.x0 + 320)), height: Math.min(600 - top, Math.ceil(r.y1 - r.y0 + 120)) };
      await page.screenshot({ path: path.join(SHOTS, `${name}.png`), clip });
    },
  };
}

const middle = (r) => [(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2];

test('press, drag and let go: held from the pointer, dropped on a window top, shaken off', async () => {
  const dog = await startDog({ x: 200 });
  await dog.frame.evaluate(() => window.catWindows([{ id: 7, x0: 300, x1: 700, top: 300, bottom: 100, app: 'editor' }]));
  await dog.advance(2);
  let s = await dog.state();
  const [gx, gy] = middle(s.rect);
  await dog.page.mouse.move(...dog.at(gx, gy));
  await dog.page.mouse.down();
  // Up and over the window, in small steps with frames between.
  for (let i = 1; i <= 20; i++) {
    await dog.page.mouse.move(...dog.at(gx + i * 15, gy + i * 20));
    await dog.advance(0.05, 50);
  }
  await dog.advance(1, 50);
  s = await dog.state();
  const lines = await dog.lines();
  assert.ok(lines.some((l) => l.startsWith('pick up: moved; task ')), lines.join('\n'));
  assert.ok(lines.includes('pick up: lifted under the front legs'));
  assert.equal(s.pose, 'air');
  await dog.shot('walker-held');
  // The window drawn behind the pet's frame, for the picture of the landing.
  await dog.page.evaluate(() => {
    const d = document.createElement('div');
    d.style.cssText = 'position:absolute;left:300px;top:300px;width:400px;height:200px;background:#9ab;border-top:3px solid #456';
    document.body.insertBefore(d, document.body.firstChild);
  });
  await dog.page.mouse.up();
  for (let i = 0; i < 40 && !(await dog.lines()).some((l) => l.startsWith('pick up: landed')); i++) await dog.advance(0.1, 50);
  await dog.advance(0.1, 50);
  await dog.shot('walker-landing');
  await dog.advance(4, 100);
  const text = await dog.lines();
  assert.deepEqual(await dog.posts('grab'), [true, false]);
  assert.ok(text.includes('pick up: let go'));
  assert.ok(text.some((l) => /^pick up: landed on window 7 \(editor\) at \d+,300, fell \d+ pt$/.test(l)), text.join('\n'));
  assert.ok(text.includes('pick up: shook off'));
  s = await dog.state();
  assert.equal(s.support.kind, 'win');
  assert.equal(s.y, 300);
  assert.deepEqual(dog.errors(), []);
  assert.ok(!text.some((l) => l.startsWith('error')), text.filter((l) => l.startsWith('error')).join('\n'));
  await dog.page.close();
});

test('held still it lifts, dragged the chest hangs at the pointer, a quick press is a click, a right press nothing', async () => {
  const dog = await startDog({ x: 300 });
  await dog.advance(2);
  let s = await dog.state();
  const [gx, gy] = middle(s.rect);
  // A quick press: a click.
  await dog.page.mouse.move(...dog.at(gx, gy));
  await dog.page.mouse.down();
  await dog.advance(0.2, 50);
  await dog.page.mouse.up();
  await dog.advance(0.1, 50);
  let text = await dog.lines();
  assert.ok(text.some((l) => /^click on the cat, pose \w+$/.test(l)), text.join('\n'));
  const lifted = (lines) => lines.some((l) => l === 'pick up: lifted under the front legs');
  assert.ok(!lifted(text));
  await dog.advance(3);
  // A right press: the page never hears it as a press.
  await dog.page.mouse.down({ button: 'right' });
  await dog.advance(1, 50);
  await dog.page.mouse.up({ button: 'right' });
  text = await dog.lines();
  assert.ok(!lifted(text));
  assert.notEqual((await dog.state()).pose, 'air');
  // Held still: lifted after 0.35 s; then dragged, the chest hangs where the pointer is.
  s = await dog.state();
  const [hx, hy] = middle(s.rect);
  await dog.page.mouse.move(...dog.at(hx, hy));
  await dog.page.mouse.down();
  await dog.advance(0.3, 50);
  assert.ok(!(await dog.lines()).some((l) => l.startsWith('pick up: held still')));
  await dog.advance(0.1, 50);
  assert.ok((await dog.lines()).some((l) => l.startsWith('pick up: held still; task ')));
  const rectsBefore = (await dog.posts('rect')).length;
  for (let i = 1; i <= 30; i++) {
    await dog.page.mouse.move(...dog.at(hx - i * 4, hy + i * 5));
    await dog.advance(1 / 30, 1000 / 30);
  }
  await dog.advance(0.5, 50);
  const where = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.carryParts.chestNow());
  const px = hx - 120;
  const py = hy + 150;
  assert.ok(Math.hypot(where.x - px, where.y - py) < 4, `chest at ${where.x},${where.y}, pointer ${px},${py}`);
  assert.ok((await dog.posts('rect')).length - rectsBefore >= 9, 'the body box goes on while held');
  // The app saw no button held: let go.
  await dog.frame.evaluate(() => window.catLetGo());
  await dog.advance(3, 100);
  text = await dog.lines();
  assert.ok(text.includes('pick up: the host saw no button held, let go'));
  assert.ok(text.some((l) => /^pick up: landed on the floor at \d+,40, fell \d+ pt$/.test(l)), text.join('\n'));
  assert.ok(text.includes('pick up: shook off'));
  assert.deepEqual(await dog.posts('grab'), [true, false, true, false]);
  assert.deepEqual(dog.errors(), []);
  await dog.page.mouse.up();
  await dog.page.close();
});

test('"water" on a window top: down, the bowl, three bouts, cleared; the renderer holds no more than before', async () => {
  const dog = await startDog({ x: 200 });
  await dog.frame.evaluate(() => window.catWindows([{ id: 7, x0: 300, x1: 700, top: 300, bottom: 100, app: 'editor' }]));
  await dog.advance(2);
  const memory = () => dog.frame.evaluate(() => ({ ...window.OrrinvaleWalker.three().renderer.info.memory }));
  const before = await memory();
  let s = await dog.state();
  const [gx, gy] = middle(s.rect);
  await dog.page.mouse.move(...dog.at(gx, gy));
  await dog.page.mouse.down();
  for (let i = 1; i <= 20; i++) {
    await dog.page.mouse.move(...dog.at(gx + i * 15, gy + i * 20));
    await dog.advance(0.05, 50);
  }
  await dog.page.mouse.up();
  await dog.advance(3, 100);
  s = await dog.state();
  assert.equal(s.support.kind, 'win');
  await dog.frame.evaluate(() => window.catCommand('water'));
  let shot = false;
  for (let t = 0; t < 60; t++) {
    await dog.advance(1, 100);
    const bits = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.bowlParts.bits);
    if (!shot && bits.some((b) => b.kind === 'ripple')) {
      await dog.shot('walker-water-ripple');
      shot = true;
    }
    if ((await dog.lines()).includes('feed: done, bowl cleared')) break;
  }
  const text = await dog.lines();
  const from = text.indexOf('command: water');
  const meal = text.slice(from);
  const order = ['feed: water bowl', 'feed: down, ', 'bowl: spot ', 'bowl: shown, water', 'feed: stands ', 'feed: at the bowl, mouth offset ', 'feed: ate ', 'feed: done, bowl cleared'];
  let at = 0;
  for (const o of order) {
    const i = meal.findIndex((l, k) => k >= at && l.startsWith(o));
    assert.ok(i >= 0, `${o} after line ${at}:\n${meal.join('\n')}`);
    at = i;
  }
  assert.equal(meal.filter((l) => l.startsWith('clip EatDrink_start')).length, 3);
  assert.ok(/^feed: ate \d+\.\d s in 3 bouts$/.test(meal.find((l) => l.startsWith('feed: ate '))));
  s = await dog.state();
  assert.equal(s.support.kind, 'floor');
  await dog.advance(1);
  assert.deepEqual(await memory(), before);
  assert.deepEqual(dog.errors(), []);
  assert.ok(!text.some((l) => l.startsWith('error')), text.filter((l) => l.startsWith('error')).join('\n'));
  await dog.page.close();
});

test('a meal of food: crumbs; "toy" with the pointer on her refused; a pick-up fades the bowl', async () => {
  const dog = await startDog({ x: 300 });
  await dog.advance(2);
  await dog.frame.evaluate(() => window.catCommand('feed'));
  let bits = [];
  // Shown once a crumb has fallen beside the bowl, or when half the food is gone.
  for (let t = 0; t < 100; t++) {
    await dog.advance(0.25, 50);
    bits = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.bowlParts.bits);
    const fill = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.bowlParts.state.fill);
    if (bits.some((b) => b.kind === 'crumb' && b.resting && !b.inBowl) || (fill < 0.5 && bits.length)) break;
  }
  assert.ok(bits.some((b) => b.kind === 'crumb'), JSON.stringify(bits));
  await dog.shot('walker-meal');
  let text = await dog.lines();
  assert.ok(text.includes('bowl: shown, food'));
  assert.equal((await dog.state()).task, 'feed');
  // The pointer on her: no toy.
  const s = await dog.state();
  const [mx, my] = middle(s.rect);
  await dog.frame.evaluate(([x, y]) => window.catMouse(x, y), [mx, my]);
  await dog.advance(0.1, 50);
  await dog.frame.evaluate(() => window.catCommand('toy'));
  assert.ok((await dog.lines()).includes('toy refused: pointer on her'));
  // Lifted mid-meal: the bowl fades.
  await dog.page.mouse.move(...dog.at(mx, my));
  await dog.page.mouse.down();
  await dog.advance(0.5, 50);
  await dog.advance(1, 100);
  text = await dog.lines();
  assert.ok(text.some((l) => l.startsWith('pick up: held still; task feed ')), text.slice(-20).join('\n'));
  assert.ok(text.includes('feed: interrupted, the bowl faded'));
  assert.equal(await dog.frame.evaluate(() => window.OrrinvaleWalker.W.bowlParts.state.shown), false);
  await dog.page.mouse.up();
  await dog.advance(3, 100);
  assert.ok((await dog.lines()).includes('pick up: shook off'));
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('"quiet out left" then "quiet in left": gone, then back', async () => {
  const dog = await startDog({ x: 200 });
  await dog.advance(1);
  await dog.frame.evaluate(() => window.catCommand('quiet out left'));
  for (let t = 0; t < 15 && !(await dog.posts('quiet')).length; t++) await dog.advance(1, 100);
  assert.deepEqual(await dog.posts('quiet'), [['gone', 'left']]);
  await dog.frame.evaluate(() => window.catCommand('quiet in left'));
  for (let t = 0; t < 15 && (await dog.posts('quiet')).length < 2; t++) await dog.advance(1, 100);
  assert.deepEqual(await dog.posts('quiet'), [
    ['gone', 'left'],
    ['back', 'left'],
  ]);
  await dog.page.close();
});

test('after 20 meals the renderer holds as many geometries and textures as before', async () => {
  const dog = await startDog({ x: 400 });
  await dog.advance(2);
  const memory = () => dog.frame.evaluate(() => ({ ...window.OrrinvaleWalker.three().renderer.info.memory }));
  const before = await memory();
  let most = 0;
  for (let i = 0; i < 20; i++) {
    // A meal in short: the bowl under her mouth, a while of eating or drinking, then she is
    // called away and the bowl fades.
    await dog.frame.evaluate((kind) => {
      const { W } = window.OrrinvaleWalker;
      const bowl = W.bowlParts;
      W.run(
        (function* meal() {
          bowl.show(kind, W.pos.x + W.face * 0.492 * W.U * Math.sin(W.LIFE_YAW));
          yield* W.wait(0.4);
          W.clips.play(kind === 'food' ? 'Eating' : 'Drinking', 0.2);
          for (;;) yield;
        })(),
        'feed',
      );
    }, i % 2 ? 'water' : 'food');
    await dog.advance(3, 250);
    const bits = await dog.frame.evaluate(() => window.OrrinvaleWalker.W.bowlParts.bits.length);
    most = Math.max(most, bits);
    await dog.frame.evaluate(() => window.OrrinvaleWalker.W.run(window.OrrinvaleWalker.W.life(), 'life'));
    await dog.advance(1, 250);
    assert.equal(await dog.frame.evaluate(() => window.OrrinvaleWalker.W.bowlParts.state.shown), false, `meal ${i}`);
  }
  assert.ok(most > 0, 'bits fell');
  assert.deepEqual(await memory(), before);
  const text = await dog.lines();
  assert.equal(text.filter((l) => l === 'feed: interrupted, the bowl faded').length, 20);
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('frames are held to the stage\'s cap, a frame that always throws logs once in 5 s, "rect" goes on asleep', async () => {
  const dog = await startDog({ x: 300 });
  await dog.advance(1);
  const asks = await dog.page.evaluate(() => fakeStage.capAsks.slice());
  assert.ok(asks.includes(ID), `the page's frame timer asks the cap: ${JSON.stringify(asks.slice(0, 5))}`);
  // Held to 10 frames a second by the stage.
  await dog.page.evaluate((id) => fakeStage.setCap(id, 10), ID);
  let f0 = (await dog.frame.evaluate(() => window.OrrinvaleWalker.frames.frames));
  await dog.advance(2, 100);
  let f1 = await dog.frame.evaluate(() => window.OrrinvaleWalker.frames.frames);
  assert.ok(f1 - f0 >= 17 && f1 - f0 <= 23, `${f1 - f0} frames in 2 s at a cap of 10`);
  await dog.page.evaluate((id) => fakeStage.setCap(id, 0), ID);
  // Asleep: the body box still goes out ten times a second.
  await dog.frame.evaluate(() => window.catCommand('sleep 60'));
  await dog.advance(6, 100);
  assert.ok((await dog.lines()).some((l) => l === 'nap: asleep for 60 s'));
  const before = (await dog.posts('rect')).length;
  await dog.advance(2, 100);
  const n = (await dog.posts('rect')).length - before;
  assert.ok(n >= 19 && n <= 21, `${n} rects in 2 s asleep`);
  // Every frame throws: the loop runs on, one line per 5 s.
  await dog.frame.evaluate(() => {
    window.OrrinvaleWalker.W.stepTask = () => {
      throw new Error('a test fault');
    };
  });
  f0 = await dog.frame.evaluate(() => window.OrrinvaleWalker.frames.frames);
  await dog.advance(12, 250);
  f1 = await dog.frame.evaluate(() => window.OrrinvaleWalker.frames.frames);
  assert.ok(f1 - f0 >= 300, `${f1 - f0} frames while throwing`);
  const errs = (await dog.lines()).filter((l) => l.startsWith('error in a frame ('));
  assert.equal(errs.length, 3, errs.join('\n'));
  assert.match(errs[0], /^error in a frame \(1 so far\): a test fault /);
  await dog.page.close();
});
