// The bat colony's page in Chromium (software WebGL) with the generated pack served under
// "3d/bats-colony/", in a fake stage host, its time run by Playwright's clock: hanging under the
// menu bar with no window, coats on command and what the page stores, two quick picks whose
// pictures come back in either order, a coat that failed once and loads when asked again, no
// designs.json, the colony taking off when its window moves, and no body box ever posted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { frameAt, launchBrowser, openPage } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ID = 'bats-colony';
const PAGE = `/3d/${ID}/index.html`;
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const SCREEN = { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800, seamL: false, seamR: false };
const S = 96;

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-bats-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', ID], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  server = await startServer({
    mounts: [
      ['/3d/lib/', path.join(tmp, 'weblib/3d/lib')],
      [`/3d/${ID}/`, path.join(tmp, 'models/packs', ID)],
    ],
  });
  browser = await launchBrowser({ args: GL });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// Runs the page's clock on in steps until `check` (run in the bats' frame) answers truthy.
async function until(bats, check, arg, { step = 500, max = 240000 } = {}) {
  for (let t = 0; t <= max; t += step) {
    const v = await bats.frame.evaluate(check, arg);
    if (v) return v;
    await bats.page.clock.runFor(step);
  }
  throw new Error(`not within ${max / 1000} s of page time: ${check}\n${(await bats.lines()).join('\n')}`);
}

// The fake stage with the colony in its frame (storage prepared, routes set first); resolves
// once the colony is up.
async function openBats({ storage = {}, routes = [] } = {}) {
  const page = await browser.context.newPage();
  await page.clock.install({ time: new Date('2026-01-05T10:00:00Z') });
  for (const [pattern, handler] of routes) await page.route(pattern, handler);
  const errors = [];
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  await page.goto(`${server.origin}/test/host.html`);
  await page.evaluate((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, storage);
  await page.evaluate(([id, src]) => fakeStage.addPet(id, { src }), [ID, PAGE]);
  const posts = () => page.evaluate(() => fakeStage.posts.map((p) => ({ name: p.name, v: p.v, own: p.fromItsFrame })));
  const lines = async () => (await posts()).filter((p) => p.name === 'log').map((p) => p.v);
  const bats = { page, errors, posts, lines, frame: null };
  for (let i = 0; i < 300 && !(await posts()).some((p) => p.name === 'ready'); i++) {
    await page.clock.runFor(100);
    await new Promise((r) => setTimeout(r, 50));
  }
  bats.frame = frameAt(page, PAGE);
  assert.ok((await posts()).some((p) => p.name === 'ready'), (await lines()).join('\n'));
  bats.state = () => bats.frame.evaluate(() => window.OrrinvaleBatsPage.state());
  bats.stored = () => page.evaluate(() => ({ ...localStorage }));
  return bats;
}

async function feed(bats, screen, windows) {
  await bats.frame.evaluate(([s, w]) => {
    window.batScreen(s);
    window.batWindows(w);
  }, [screen, windows]);
}

// Every post a bat page makes: "ready" once, log lines; never a body box, grab or menu.
async function checkPosts(bats) {
  const posts = await bats.posts();
  assert.deepEqual(posts.filter((p) => p.name === 'ready'), [{ name: 'ready', v: 1, own: true }]);
  assert.deepEqual([...new Set(posts.map((p) => p.name))].filter((n) => n !== 'ready' && n !== 'log'), []);
  for (const p of posts.filter((x) => x.name === 'log')) assert.match(p.v, /^bats: /);
}

// The box of what differs from the white page, from ImageMagick: [x, y, w, h] in pixels.
function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '8%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

test('with no window the colony hangs side by side under the menu bar', async () => {
  const bats = await openBats();
  const lines = await bats.lines();
  assert.ok(lines.includes('bats: 6 up, coat black'), lines.join('\n'));
  assert.deepEqual(JSON.parse((await bats.stored())['looks:bats-colony']), {
    d: [['painted', 'Painted Bat'], ['black', 'Black'], ['brown', 'Brown'], ['golden', 'Golden'], ['ghost', 'Ghost'], ['silver', 'Silver']],
  });
  // Nothing flies in before the windows come.
  await bats.frame.evaluate((s) => window.batScreen(s), SCREEN);
  await bats.page.clock.runFor(5000);
  assert.equal((await bats.state()).colony, 'away');
  await feed(bats, SCREEN, []);
  // In the air first: drawn on the page, flapping as a flock.
  await until(bats, () => window.OrrinvaleBatsPage.state().bats.filter((b) => b.state === 'fly' && b.x > 100 && b.x < 700).length >= 4, undefined, { step: 100 });
  const flying = path.join(process.env.BATS_SHOTS || tmp, 'bats-flying.png');
  await bats.page.screenshot({ path: flying });
  const [, fy, , fh] = drawnBox(flying);
  assert.ok(fh > 20 && fy + fh > 25 + 0.9 * S, `bats drawn in flight (${flying})`);
  await until(bats, () => window.OrrinvaleBatsPage.state().colony === 'rest');
  const st = await bats.state();
  assert.equal(st.bats.filter((b) => b.state === 'hang').length, 6);
  for (const b of st.bats) assert.equal(b.spot.y, 25);
  assert.ok(st.hang > 0.1 && st.hang < 0.45, `measured drop ${st.hang}`);
  await bats.page.clock.runFor(1000);
  const shot = path.join(process.env.BATS_SHOTS || tmp, 'bats-menu-bar.png');
  await bats.page.screenshot({ path: shot });
  const [x, y, w, h] = drawnBox(shot);
  assert.ok(y >= 25 - 4 && y <= 25 + 12, `the feet at the menu bar: top ${y} (${shot})`);
  assert.ok(y + h <= 25 + 0.8 * S, `hanging below it, bottom ${y + h}`);
  assert.ok(w >= 5 * 0.62 * S * 0.8 && w <= 6 * 0.62 * S + S, `a row of six: ${x}..${x + w}`);
  await checkPosts(bats);
  assert.deepEqual(bats.errors, []);
  await bats.page.close();
});

test('"design 3" wears the third design and saves it; other words change nothing', async () => {
  const bats = await openBats({ storage: { 'design:bats-colony': 'ghost' } });
  assert.equal((await bats.state()).worn, 'ghost', 'the saved coat');
  assert.equal((await bats.state()).wearing, '/3d/bats-colony/coats/ghost.webp');
  for (const word of ['design 0', 'design 03', 'design 100', 'design 7', 'coat 3', 'design 3 ']) {
    await bats.frame.evaluate((w) => window.batCommand(w), word);
  }
  await bats.page.clock.runFor(1000);
  assert.equal((await bats.state()).worn, 'ghost');
  assert.equal((await bats.stored())['design:bats-colony'], 'ghost');
  await bats.frame.evaluate(() => window.batCommand('design 3'));
  await until(bats, () => window.OrrinvaleBatsPage.state().worn === 'brown', undefined, { step: 100, max: 20000 });
  assert.equal((await bats.stored())['design:bats-colony'], 'brown');
  assert.equal((await bats.state()).wearing, '/3d/bats-colony/coats/brown.webp');
  // "design 1" is the painted design: the model's own picture again.
  await bats.frame.evaluate(() => window.batCommand('design 1'));
  await until(bats, () => window.OrrinvaleBatsPage.state().wearing === 'own', undefined, { step: 100, max: 20000 });
  assert.equal((await bats.stored())['design:bats-colony'], 'painted');
  await checkPosts(bats);
  await bats.page.close();
});

test('two quick picks: the later ends up worn, whichever picture comes back first', async () => {
  const held = new Map();
  const hold = (name) => [`**/coats/${name}.webp`, (route) => held.set(name, route)];
  const bats = await openBats({ routes: [hold('golden'), hold('ghost')] });
  const release = async (name) => {
    for (let i = 0; i < 100 && !held.has(name); i++) await new Promise((r) => setTimeout(r, 20));
    await held.get(name).continue();
    held.delete(name);
  };
  const worn = async () => {
    await bats.page.clock.runFor(300);
    return (await bats.state()).worn;
  };
  // Golden (4) then ghost (5): ghost's picture first, golden's after; ghost stays.
  await bats.frame.evaluate(() => window.batCommand('design 4'));
  await bats.frame.evaluate(() => window.batCommand('design 5'));
  await release('ghost');
  await until(bats, () => window.OrrinvaleBatsPage.state().worn === 'ghost', undefined, { step: 100, max: 20000 });
  await release('golden');
  for (let i = 0; i < 5; i++) assert.equal(await worn(), 'ghost');
  assert.equal((await bats.stored())['design:bats-colony'], 'ghost');
  assert.equal((await bats.state()).wearing, '/3d/bats-colony/coats/ghost.webp');
  await bats.page.close();

  // Ghost then golden, each picture back in the order asked: golden.
  const again = await openBats({ routes: [hold('golden'), hold('ghost')] });
  await again.frame.evaluate(() => window.batCommand('design 5'));
  await again.frame.evaluate(() => window.batCommand('design 4'));
  await release('ghost');
  await release('golden');
  await until(again, () => window.OrrinvaleBatsPage.state().worn === 'golden', undefined, { step: 100, max: 20000 });
  await again.page.clock.runFor(1000);
  assert.equal((await again.state()).worn, 'golden');
  assert.equal((await again.state()).wearing, '/3d/bats-colony/coats/golden.webp');
  await again.page.close();
});

test('a coat that would not load is not worn, and loads when picked again once it is there', async () => {
  let missing = true;
  const bats = await openBats({
    storage: { 'design:bats-colony': 'silver' },
    routes: [['**/coats/silver.webp', (route) => (missing ? route.fulfill({ status: 404, body: '' }) : route.continue())]],
  });
  const waitLine = async (text, count = 1) => {
    for (let i = 0; i < 100; i++) {
      if ((await bats.lines()).filter((l) => l === text).length >= count) return;
      await bats.page.clock.runFor(100);
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.fail(`no line ${text}: ${(await bats.lines()).join('\n')}`);
  };
  // The saved coat's picture is missing at start: the first design without a picture instead.
  await waitLine('bats: coats/silver.webp would not load');
  await waitLine('bats: 6 up, coat painted');
  assert.equal((await bats.state()).worn, 'painted');
  // Picked while still missing: not worn, nothing saved.
  await bats.frame.evaluate(() => window.batCommand('design 2'));
  await until(bats, () => window.OrrinvaleBatsPage.state().worn === 'black', undefined, { step: 100, max: 20000 });
  await bats.frame.evaluate(() => window.batCommand('design 6'));
  await waitLine('bats: coats/silver.webp would not load', 2);
  await bats.page.clock.runFor(500);
  assert.equal((await bats.state()).worn, 'black', 'the coat worn stays');
  assert.equal((await bats.stored())['design:bats-colony'], 'black');
  // The pick comes again once the file is stored (the app replays it): now it loads.
  missing = false;
  await bats.frame.evaluate(() => window.batCommand('design 6'));
  await until(bats, () => window.OrrinvaleBatsPage.state().worn === 'silver', undefined, { step: 100, max: 20000 });
  assert.equal((await bats.stored())['design:bats-colony'], 'silver');
  await bats.page.close();
});

test('no designs.json: the model\'s own picture, and the looks list only "painted"', async () => {
  const bats = await openBats({
    storage: { 'design:bats-colony': 'brown' },
    routes: [['**/bats-colony/designs.json', (route) => route.fulfill({ status: 404, body: '' })]],
  });
  const lines = await bats.lines();
  assert.ok(lines.includes('bats: designs.json unreadable'), lines.join('\n'));
  assert.ok(lines.includes('bats: 6 up, coat painted'), lines.join('\n'));
  assert.equal((await bats.state()).wearing, 'own');
  assert.deepEqual(JSON.parse((await bats.stored())['looks:bats-colony']), { d: [['painted', 'Painted Bat']] });
  // "design 2" names nothing now.
  await bats.frame.evaluate(() => window.batCommand('design 2'));
  await bats.page.clock.runFor(1000);
  assert.equal((await bats.state()).worn, 'painted');
  await checkPosts(bats);
  await bats.page.close();
});

test('their window moved, the colony takes off', async () => {
  const bats = await openBats();
  // One window across the screen's top: its bottom edge is the only place to hang.
  const win = { id: 7, x0: 0, x1: 800, top: 600 - 25, bottom: 300, app: '' };
  await feed(bats, SCREEN, [win]);
  await until(bats, () => window.OrrinvaleBatsPage.state().colony === 'rest');
  let st = await bats.state();
  assert.ok(st.bats.every((b) => b.state === 'hang' && b.spot.y === 300), JSON.stringify(st.bats));
  const shot = path.join(process.env.BATS_SHOTS || tmp, 'bats-window.png');
  await bats.page.screenshot({ path: shot });
  await bats.frame.evaluate((w) => window.batWindows([w]), { ...win, bottom: 340 });
  await bats.page.clock.runFor(1500);
  st = await bats.state();
  assert.notEqual(st.colony, 'rest');
  assert.ok(st.bats.every((b) => b.state === 'drop' || b.state === 'fly'), JSON.stringify(st.bats.map((b) => b.state)));
  await checkPosts(bats);
  assert.deepEqual(bats.errors, []);
  await bats.page.close();
});
