// The hoops on the stage page: added from the menu's action, drawn round the pet frames, moved by
// the hand and by their windows, and the director's orders carried to stub walker pages that
// answer them by script.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { callsOf, logs, petFrame, post, runFor, sentTo, stageHarness } from './lib/stage-page.mjs';

const harness = stageHarness();
before(async () => {
  await harness.start();
  // A steady random source: every self play draws four laps and no clip.
  await harness.browser.context.addInitScript(() => {
    Math.random = () => 0.99;
  });
});
after(() => harness.stop());

const SCREEN = { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800, seamL: 0, seamR: 0 };

async function stageWithHoop(ids) {
  const s = await harness.stageWith(ids);
  await s.page.evaluate((sc) => window.stageScreen(sc), SCREEN);
  await s.page.evaluate(() => window.stageWindows([]));
  return s;
}

const act = (page, id, action) => page.evaluate(([i, a]) => window.OrrinvaleHoopMenu.act(i, a), [id, action]);
const info = (page, id) => page.evaluate((i) => window.OrrinvaleHoopMenu.info(i), id);
const hoopCalls = async (frame) => (await callsOf(frame)).filter((c) => c[0] === 'hoopOrder').map((c) => c[1][0]);
const frontClass = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.hp-layer .hp-f')].map((g) => g.getAttribute('class')));

test('Add hoop: drawn, its click box joins the rects, every ready page and a late one hear the layout', async () => {
  const { page, frames, unexpected } = await stageWithHoop(['dog-pug', 'dog-beagle']);
  await post(frames['dog-pug'], 'rect', [100, 180, 0, 60]);
  assert.deepEqual(await info(page, 'dog-pug'), { add: true, jump: false, course: false, round: false, away: false });
  await callsOf(frames['dog-pug']);
  await callsOf(frames['dog-beagle']);
  await act(page, 'dog-pug', 'add');
  assert.ok((await logs(page)).includes('stage: hoop h1 placed'));
  const layout = { op: 'layout', hoops: [{ x: 400, y: 100, tilt: 0, r: 64, h: 0, foot: 0 }] };
  assert.deepEqual(await hoopCalls(frames['dog-pug']), [layout]);
  assert.deepEqual(await hoopCalls(frames['dog-beagle']), [layout]);
  // The pet's box, then the hoop's.
  const rects = await sentTo(page, 'rects');
  assert.deepEqual(rects.at(-1), [
    [100, 180, 0, 60],
    [376, 448, -2, 170],
  ]);
  // Two layers round the frames: the back one under every frame, the front one over them.
  const z = await page.evaluate(() =>
    [...document.getElementById('stage').children]
      .filter((e) => e.tagName.toLowerCase() !== 'div')
      .map((e) => [e.tagName.toLowerCase(), Number(e.style.zIndex)]),
  );
  const frameZ = z.filter(([t]) => t === 'iframe').map(([, n]) => n);
  const [back, front] = z.filter(([t]) => t === 'svg').map(([, n]) => n);
  assert.ok(frameZ.length === 2 && frameZ.every((n) => n > back && n < front), JSON.stringify(z));
  // On 800 pt there is room for one hoop only.
  assert.equal((await info(page, 'dog-pug')).add, false);

  // A page that comes up later hears the layout in its catch-up.
  await page.evaluate(() => window.stageCast(['dog-pug', 'dog-beagle', 'dog-boxer']));
  await runFor(page, 500);
  const boxer = await petFrame(page, 'dog-boxer');
  await post(boxer, 'ready', 1);
  assert.deepEqual(await hoopCalls(boxer), [layout]);

  await act(page, 'dog-pug', 'away');
  assert.deepEqual(await frontClass(page), []);
  assert.deepEqual((await sentTo(page, 'rects')).at(-1), [[100, 180, 0, 60]]);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('a self play: the stub answers orders, laps follow landings and a streak lights the hoop', async () => {
  const { page, frames, unexpected } = await stageWithHoop(['dog-pug']);
  const pug = frames['dog-pug'];
  await post(pug, 'rect', [100, 180, 0, 60]);
  await act(page, 'dog-pug', 'add');
  await callsOf(pug);
  let jumps = 0;
  for (let step = 0; step < 80 && jumps < 3; step++) {
    await runFor(page, 250);
    for (const o of await hoopCalls(pug)) {
      if (o.op !== 'hoop') continue;
      await post(pug, 'hoop', [o.id, 'ready']);
      await post(pug, 'hoop', [o.id, 'jumped']);
      jumps += 1;
    }
  }
  assert.equal(jumps, 3);
  const lines = await logs(page);
  assert.ok(lines.includes('stage: dog-pug goes to play with the hoop by itself'), lines.join('\n'));
  assert.ok(lines.some((l) => /^stage: hoop order 1 to dog-pug \(shy(, clip)?, L\)$/.test(l)));
  assert.ok(lines.some((l) => /^stage: dog-pug (turns for lap 2 of \d|stands a moment and plays again)/.test(l)));
  assert.ok(lines.includes('stage: dog-pug is now learning at the hoop'));
  assert.deepEqual(await frontClass(page), ['hp-f hp-fire']);
  // The profile is stored for every screen to share.
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('orrinvale.hoop.3d')));
  assert.equal(stored.pets['dog-pug'].jumps, 3);
  assert.equal(stored.pets['dog-pug'].streak, 3);
  // A pet picked up stops the play: its order is taken back.
  await post(pug, 'grab', true);
  await runFor(page, 250);
  const back = (await hoopCalls(pug)).filter((o) => o.op === 'end');
  assert.equal(back.length, 1);
  assert.ok((await logs(page)).includes('stage: hoop stopped (grab)'));
  assert.deepEqual(await frontClass(page), ['hp-f'], 'the broken streak takes its glow off');
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('why nobody plays by itself is logged once per change', async () => {
  const { page, frames, unexpected } = await stageWithHoop(['dog-pug']);
  const pug = frames['dog-pug'];
  await post(pug, 'rect', [100, 180, 400, 460]);
  await act(page, 'dog-pug', 'add');
  await runFor(page, 5000);
  const waits = () => logs(page).then((l) => l.filter((x) => x.startsWith('stage: hoop self-play waits')));
  assert.deepEqual(await waits(), ["stage: hoop self-play waits (dog-pug not on a hoop's level (feet 400))"]);
  // The same reason at another height is no new line; a new reason is.
  await post(pug, 'rect', [100, 180, 300, 360]);
  await runFor(page, 3000);
  assert.equal((await waits()).length, 1);
  await post(pug, 'grab', true);
  await runFor(page, 3000);
  assert.deepEqual((await waits()).slice(1), ['stage: hoop self-play waits (held)']);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('the hand: a press on the foot drags the hoop onto a window, which then carries it', async () => {
  const { page, unexpected } = await stageWithHoop(['dog-pug']);
  await page.evaluate(() => window.stageWindows([{ id: 5, x0: 200, x1: 700, top: 300, bottom: 100, app: 'Files' }]));
  await act(page, 'dog-pug', 'add');
  // The foot stands on the floor, the screen's bottom edge.
  await page.mouse.move(400, 597);
  await page.mouse.down();
  assert.deepEqual((await sentTo(page, 'grab')).at(-1), true, 'a hoop in the hand is a grab');
  await page.mouse.move(430, 320, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual((await sentTo(page, 'grab')).at(-1), false);
  const dropped = (await logs(page)).find((l) => l.startsWith('stage: hoop h1 dropped'));
  assert.equal(dropped, 'stage: hoop h1 dropped at 430,300 on 5 (let go at 430,277)');
  await page.evaluate(() => window.stageWindows([{ id: 5, x0: 300, x1: 800, top: 350, bottom: 100, app: 'Files' }]));
  await runFor(page, 250);
  const rects = await sentTo(page, 'rects');
  // The hoop's box moved 100 pt right and 50 up with its window.
  assert.deepEqual(rects.at(-1), [[506, 578, 348, 520]]);
  // The window closes: the hoop drops to the floor.
  await page.evaluate(() => window.stageWindows([]));
  await runFor(page, 250);
  assert.ok((await logs(page)).includes('stage: hoop h1 dropped to the floor (its window is gone)'));
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('clicks: the ring\'s opening passes to the pet behind; rim and knob take the hand, a right press does not', async () => {
  const { page, frames, unexpected } = await stageWithHoop(['dog-pug']);
  const pug = frames['dog-pug'];
  await post(pug, 'rect', [300, 500, 0, 300]);
  await act(page, 'dog-pug', 'add');
  // The app's pointer over the pet routes clicks to its frame.
  await page.evaluate(() => window.stagePointer(400, 100, 0));
  const dragging = () => page.evaluate(() => document.querySelectorAll('.hp-layer').length);
  assert.equal(await dragging(), 2);
  // The ring's centre is 100 pt above the floor: y 500 on screen.
  await page.mouse.click(400, 500);
  assert.deepEqual(await pug.evaluate(() => window.stub.presses.splice(0)), [[400, 500]]);
  // The near half of the rim (right of the centre by RX) and the knob take the press.
  for (const [x, y, part] of [
    [420, 500, 'ring'],
    [400 + 20 + 2 + 16, 500, 'knob'],
  ]) {
    await page.mouse.move(x, y);
    await page.mouse.down();
    assert.deepEqual((await sentTo(page, 'grab')).at(-1), true, part);
    await page.mouse.up();
    assert.ok((await logs(page)).some((l) => l.startsWith(`stage: hoop h1 ${part === 'knob' ? 'tilted' : 'dropped'} at 400,0`)), part);
  }
  assert.deepEqual(await pug.evaluate(() => window.stub.presses.splice(0)), []);
  await page.mouse.click(420, 500, { button: 'right' });
  assert.deepEqual((await sentTo(page, 'grab')).at(-1), false, 'a right press takes no hoop');
  // It opens the hoop's own menu instead, with the hoop's click box.
  assert.equal(await page.evaluate(() => window.OrrinvaleMenu.live.id), 'hoop:h1');
  assert.deepEqual((await sentTo(page, 'menubox')).length > 0, true);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

// Pixels of a PNG screenshot, through the browser's own decoder.
async function pixelsOf(page, file) {
  const b64 = fs.readFileSync(file).toString('base64');
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    return { w: img.width, h: img.height, data: [...ctx.getImageData(0, 0, img.width, img.height).data] };
  }, b64);
}

// How many pixels within a box are near a colour.
function countNear(px, [x0, y0, x1, y1], [r, g, b], tol = 40) {
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = (y * px.w + x) * 4;
      if (Math.abs(px.data[i] - r) + Math.abs(px.data[i + 1] - g) + Math.abs(px.data[i + 2] - b) <= tol) n += 1;
    }
  }
  return n;
}

test('drawn for a person: the four looks, the three glows, a tilt of 35, the count-down and a banner', async () => {
  const shots = process.env.HOOP_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'bw-hoop-'));
  // Every look unlocked, stored before the page starts.
  const first = await harness.openStage();
  await first.page.evaluate(() =>
    localStorage.setItem('orrinvale.hoop.3d', JSON.stringify({ v: 1, pets: {}, jumpsAll: 100, bestAll: 0, gold: true })),
  );
  await first.page.close();
  const { page, frames, unexpected } = await stageWithHoop(['dog-pug']);
  const pug = frames['dog-pug'];
  await post(pug, 'rect', [100, 180, 0, 60]);
  await act(page, 'dog-pug', 'add');
  await runFor(page, 1000); // past the settle wobble
  const RING = { classic: [184, 32, 26], twig: [107, 68, 35], neon: [18, 214, 240], gold: [224, 164, 0] };
  const ringBox = [370, 420, 440, 580];
  for (const look of ['classic', 'twig', 'neon', 'gold']) {
    await act(page, 'hoop:h1', `look:${look}`);
    const file = path.join(shots, `hoop-${look}.png`);
    await page.screenshot({ path: file, clip: { x: 320, y: 380, width: 160, height: 220 } });
    const px = await pixelsOf(page, path.join(shots, `hoop-${look}.png`));
    const n = countNear(px, [ringBox[0] - 320, ringBox[1] - 380, ringBox[2] - 320, ringBox[3] - 380], RING[look], 60);
    assert.ok(n > 150, `${look}: ${n} ring pixels`);
  }
  await act(page, 'hoop:h1', 'look:classic');

  // Jumps asked for one by one keep the streak: fire at 3, sparkle at 6, gold at 10.
  await callsOf(pug);
  const seen = [];
  for (let k = 1; k <= 10; k++) {
    await act(page, 'dog-pug', 'jump');
    const order = (await hoopCalls(pug)).find((o) => o.op === 'hoop');
    await post(pug, 'hoop', [order.id, 'jumped']);
    if ([3, 6, 10].includes(k)) {
      seen.push(await frontClass(page));
      await page.screenshot({ path: path.join(shots, `hoop-streak-${k}.png`), clip: { x: 320, y: 380, width: 160, height: 220 } });
    }
  }
  assert.deepEqual(seen, [['hp-f hp-fire'], ['hp-f hp-sparkle'], ['hp-f hp-gold-glow']]);

  // The knob dragged 105 pt right tilts the ring 35 degrees; the knob turns 14.
  await page.mouse.move(438, 500);
  await page.mouse.down();
  await page.mouse.move(543, 500, { steps: 5 });
  await page.mouse.up();
  await runFor(page, 1000);
  const turns = await page.evaluate(() =>
    [...document.querySelectorAll('.hp-f > g')].slice(0, 2).map((g) => g.getAttribute('transform')),
  );
  assert.deepEqual(turns, ['translate(400.0 500.0) rotate(35.0)', 'translate(422.0 500.0) rotate(14.0)']);
  const stand = await page.evaluate(() => {
    const l = document.querySelector('.hp-b > line');
    return ['x1', 'y1', 'x2', 'y2'].map((k) => Number(l.getAttribute(k)));
  });
  // The stand meets the ring's lowest point.
  const a = (35 * Math.PI) / 180;
  assert.deepEqual(stand, [Number((400 - 64 * Math.sin(a)).toFixed(1)), Number((500 + 64 * Math.cos(a)).toFixed(1)), 400, 600]);
  await page.screenshot({ path: path.join(shots, 'hoop-tilt-35.png'), clip: { x: 300, y: 380, width: 200, height: 220 } });
  await page.close();

  // A wide screen for a course: the count-down, then a banner when it stops.
  const wide = await harness.stageWith(['dog-pug']);
  await wide.page.setViewportSize({ width: 1440, height: 600 });
  await wide.page.evaluate((sc) => window.stageScreen(sc), Object.assign({}, SCREEN, { w: 1440, right: 1440 }));
  await wide.page.evaluate(() => window.stageWindows([]));
  await post(wide.frames['dog-pug'], 'rect', [100, 180, 0, 60]);
  await act(wide.page, 'dog-pug', 'add');
  await act(wide.page, 'dog-pug', 'add');
  await act(wide.page, 'dog-pug', 'course');
  await runFor(wide.page, 150);
  assert.equal(await wide.page.evaluate(() => document.querySelector('.hp-count').textContent), '3');
  await wide.page.screenshot({ path: path.join(shots, 'hoop-count.png') });
  await post(wide.frames['dog-pug'], 'grab', true);
  await runFor(wide.page, 300);
  assert.deepEqual(
    await wide.page.evaluate(() => [document.querySelector('.hp-banner').textContent, document.querySelector('.hp-banner').className]),
    ['Course stopped', 'hp-banner on'],
  );
  assert.ok((await logs(wide.page)).includes('stage: course dog-pug stopped (grab)'));
  await wide.page.screenshot({ path: path.join(shots, 'hoop-banner.png') });
  assert.deepEqual(unexpected(), []);
  assert.deepEqual(wide.unexpected(), []);
  await wide.page.close();
});
