// The bird pages in Chromium (software WebGL) with generated bird packs served under
// "3d/<id>/", in a fake stage, on Playwright's clock with a seeded random source: nothing
// before the first window list, the floor in front of a maximised window, two packs apart,
// windows dragged and moved, a spot closed during a landing, and never a body box.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { frameAt, launchBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PACKS = ['birds-backyard', 'birds-europe'];
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const SCREEN = { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800 };
const B = 56;
const MINGAP = 0.62;

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-birds-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', PACKS.join(',')], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  // The pack tool's manifest is no pack file: the page's own pack.json is the one served.
  for (const id of PACKS) fs.rmSync(path.join(tmp, 'models/packs', id, 'pack.json'));
  server = await startServer({
    mounts: [['/3d/', path.join(tmp, 'weblib/3d')], ...PACKS.map((id) => [`/3d/${id}/`, path.join(tmp, 'models/packs', id)])],
  });
  browser = await launchBrowser({ args: GL });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The fake stage with the given bird packs in frames, on Playwright's clock, each page's random
// source seeded; resolves once every page posted ready and logged its birds up.
async function openBirds(ids, seed = 1) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(`console: ${m.text()}`);
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && new URL(r.url()).pathname !== '/favicon.ico') errors.push(`${r.status()}: ${r.url()}`);
  });
  await page.clock.install({ time: 0 });
  await page.addInitScript((s) => {
    let a = s >>> 0;
    Math.random = () => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }, seed);
  await page.goto(`${server.origin}/test/host.html`);
  // Ten frames a second, as the stage's battery saver would hold them: software drawing keeps up.
  for (const id of ids) await page.evaluate((i) => fakeStage.setCap(i, 10), id);
  for (const id of ids) await page.evaluate((i) => fakeStage.addPet(i, { src: `/3d/${i}/index.html` }), id);
  for (let k = 0; ; k++) {
    const up = await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log' && / up/.test(p.v)).map((p) => p.id));
    if (ids.every((id) => up.includes(id))) break;
    if (k > 600) throw new Error('the bird pages did not come up');
    // Building the birds waits on files, not on timers: the clock stays at its start.
    await sleep(50);
  }
  const frames = Object.fromEntries(ids.map((id) => [id, frameAt(page, `/3d/${id}/index.html`)]));
  const each = (fn, arg) => Promise.all(ids.map((id) => frames[id].evaluate(fn, arg)));
  return {
    page,
    frames,
    errors,
    screen: (s) => each((v) => window.birdScreen(v), s),
    windows: (w) => each((v) => window.birdWindows(v), w),
    birds: (id) => frames[id].evaluate(() => window.OrrinvaleBirdsPage.birds()),
    spots: (id) => frames[id].evaluate(() => window.BIRDSPOTS),
    posts: () => page.evaluate(() => fakeStage.posts),
    // Page time on by ms, in steps a frame loop can follow.
    async run(ms, step = 500) {
      for (let t = 0; t < ms; t += step) await page.clock.runFor(Math.min(step, ms - t));
    },
  };
}

// A window in stage points from its page box (x, y from the top, w, h).
const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: SCREEN.h - y, bottom: SCREEN.h - y - h, app: '' });

async function checkPosts(s) {
  const posts = await s.posts();
  assert.equal(posts.filter((p) => p.name === 'rect').length, 0, 'birds never post a body box');
  for (const p of posts.filter((q) => q.name === 'log')) {
    assert.match(p.v, /^birds: /, p.v);
    assert.doesNotMatch(p.v, /page error|failed|unreadable/, p.v);
  }
  assert.deepEqual(s.errors, []);
}

// The box of what differs from the white page, from ImageMagick: [x, y, w, h] in pixels.
function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '8%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

test('no bird before the first window list; a maximised window: the birds stand on the floor in front', async () => {
  const s = await openBirds(['birds-backyard']);
  const posts = await s.posts();
  assert.deepEqual(posts.filter((p) => p.name === 'ready').map((p) => [p.v, p.fromItsFrame]), [[1, true]]);
  assert.ok(posts.some((p) => p.v === 'birds: 5 of 5 up'), JSON.stringify(posts));
  await s.screen(SCREEN);
  await s.run(20000);
  assert.ok((await s.birds('birds-backyard')).every((b) => b.state === 'away'), 'all away without a window list');
  assert.deepEqual(await s.spots('birds-backyard'), []);

  await s.windows([win(1, 0, 0, 800, 600)]);
  // Every bird that stands stands on the floor line; a moment with birds down and none in the
  // air makes the picture.
  const seen = new Set();
  let shot = null;
  for (let k = 0; k < 60; k++) {
    await s.run(2000);
    const birds = await s.birds('birds-backyard');
    const down = birds.filter((b) => b.state === 'perch');
    for (const b of down) {
      seen.add(b.id);
      assert.equal(b.win, 'floor');
      assert.ok(Math.abs(b.spot[1] - 600) < 0.5, `on the floor line: ${b.spot}`);
      // At most a hop's height above it.
      assert.ok(b.p[1] <= 600 + 0.5 && b.p[1] >= 600 - 0.2 * B, `by its spot: ${b.p}`);
    }
    if (!shot && down.length >= 2 && birds.every((b) => b.state === 'perch' || b.state === 'away')) {
      shot = path.join(process.env.BIRD_SHOTS || tmp, 'birds-floor.png');
      await s.page.screenshot({ path: shot });
    }
  }
  assert.ok(seen.size >= 4, `birds that came down: ${[...seen]}`);
  assert.ok(shot, 'a moment with birds standing and none flying');
  const [, y, , h] = drawnBox(shot);
  assert.ok(Math.abs(y + h - 600) <= 4, `drawn down to the floor line: ${y}+${h}`);
  assert.ok(h < 2 * B, `only standing birds drawn: ${h}`);
  await checkPosts(s);
  await s.page.close();
});

test('two bird packs keep their birds MINGAP apart', async () => {
  const s = await openBirds(PACKS, 3);
  await s.screen(SCREEN);
  await s.windows([win(1, 150, 250, 500, 250)]);
  let most = 0;
  for (let k = 0; k < 12; k++) {
    await s.run(10000);
    const [a, b] = await Promise.all(PACKS.map((id) => s.spots(id)));
    for (const p of a)
      for (const q of b) assert.ok(Math.abs(p[0] - q[0]) >= MINGAP * B - 1e-6 || Math.abs(p[1] - q[1]) >= B, `${p} and ${q}`);
    const all = (await Promise.all(PACKS.map((id) => s.birds(id)))).flat();
    most = Math.max(most, all.filter((x) => x.state === 'perch').length);
  }
  assert.ok(most >= 4, `birds standing at once: ${most}`);
  await checkPosts(s);
  await s.page.close();
});

test('a window dragged by its right side keeps its birds; moved 3 B they take off', async () => {
  const s = await openBirds(['birds-europe'], 5);
  await s.screen(SCREEN);
  // One window, and most of the floor covered by windows too small to perch on: the birds go up.
  const ledge = win(7, 100, 250, 600, 300);
  await s.windows([ledge]);
  let on = [];
  for (let k = 0; k < 30 && on.length < 2; k++) {
    await s.run(4000);
    on = (await s.birds('birds-europe')).filter((b) => b.state === 'perch' && b.win === 7);
  }
  assert.ok(on.length >= 1, 'birds perched on the window');
  const ids = new Set(on.map((b) => b.id));
  const perchedOn = async () => (await s.birds('birds-europe')).filter((b) => ids.has(b.id));

  await s.windows([{ ...ledge, x1: ledge.x1 + 100 }]);
  await s.run(100, 100);
  for (const [a, b] of (await perchedOn()).map((b, i) => [b, on[i]])) {
    assert.equal(a.state, 'perch', JSON.stringify([a, b, on]));
    assert.ok(Math.abs(a.p[0] - b.p[0]) < 0.5, `kept its place: ${a.p} ${b.p}`);
  }
  await s.windows([{ ...ledge, x0: ledge.x0 + 3 * B, x1: ledge.x1 + 100 + 3 * B }]);
  await s.run(200, 100);
  for (const b of await perchedOn()) assert.notEqual(b.state, 'perch', `${b.id} took off`);
  await s.run(20000);
  await checkPosts(s);
  await s.page.close();
});

test('a spot closed during a landing sends the bird elsewhere', async () => {
  const s = await openBirds(['birds-backyard'], 11);
  await s.screen(SCREEN);
  const ledge = win(4, 100, 200, 600, 300);
  await s.windows([ledge]);
  let lander = null;
  for (let k = 0; k < 3000 && !lander; k++) {
    await s.page.clock.runFor(100);
    lander = (await s.birds('birds-backyard')).find((b) => b.state === 'land' && b.win === 4);
  }
  assert.ok(lander, 'a bird landing on the window');
  await s.windows([]);
  await s.run(100, 100);
  const now = (await s.birds('birds-backyard')).find((b) => b.id === lander.id);
  assert.notEqual(now.state, 'land');
  assert.notEqual(now.state, 'perch');
  assert.ok(now.win === 'floor' || now.off, `elsewhere: ${JSON.stringify(now)}`);
  await s.run(15000);
  for (const b of await s.birds('birds-backyard')) {
    if (b.state === 'perch') assert.ok(Math.abs(b.spot[1] - 600) < 0.5 && b.p[1] >= 600 - 0.2 * B, `nobody stands in the air: ${JSON.stringify(b)}`);
  }
  await checkPosts(s);
  await s.page.close();
});
