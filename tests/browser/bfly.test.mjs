// The butterfly page in Chromium (software WebGL) with generated pack files served under
// "3d/<id>/": on the stage page with a fake `__shell` and Playwright's clock, a landed flock with
// its dust, the press box it posts, a press inside it picking one up and one a point outside
// reaching no frame, the held one without a box, the let-go; in a fake stage, a let-go with
// nothing held and a pack.json naming an id the page does not know.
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
const PACK = 'bfly-garden';
const TAILS = 'bfly-tails';
const PAGE = `/3d/${PACK}/index.html`;
const ODD = 'bfly-odd';
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const T0 = Date.UTC(2024, 5, 1, 12, 0, 0);
const W = 800;
const H = 600;
const S = 104;
const SCREEN = { w: W, h: H, floor: 40, menu: 25, left: 0, right: W };
// One window, its top 250 points from the page top.
const WINDOWS = [{ id: 1, x0: 150, x1: 650, top: H - 250, bottom: 100 }];
// Group plays and the menu the stage loads when present.
const OPTIONAL = /\/stage-(chill|together|wiggle|hoop|hoop-art|menu)\.(js|css)$/;

let tmp;
let server;
let browser;

function fakeShell() {
  if (window !== window.top || !location.pathname.endsWith('/stage.html')) return;
  const calls = [];
  Object.defineProperty(window, '__shellCalls', { value: calls });
  window.__shell = {
    invoke(name, args) {
      calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
      return Promise.resolve(null);
    },
  };
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-bfly-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', `${PACK},${TAILS}`], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  // A pack whose pack.json lists an id no page knows between two it does.
  const odd = path.join(tmp, ODD);
  fs.cpSync(path.join(tmp, 'models/packs', PACK), odd, { recursive: true });
  fs.copyFileSync(path.join(REPO, 'web/3d', PACK, 'index.html'), path.join(odd, 'index.html'));
  const list = [{ id: 'monarch', name: 'Monarch' }, { id: 'dodo', name: '<img src=x onerror=alert(1)>' }, { id: 'peacock', name: 'Peacock' }];
  fs.writeFileSync(path.join(odd, 'pack.json'), JSON.stringify({ pack: ODD, name: 'Odd', butterflies: list }));
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      [`/3d/${ODD}/`, odd],
      // The page's own files win over the pack folder's (whose pack.json is the pack tool's).
      [`/3d/${PACK}/`, path.join(REPO, 'web/3d', PACK)],
      [`/3d/${PACK}/`, path.join(tmp, 'models/packs', PACK)],
      [`/3d/${TAILS}/`, path.join(REPO, 'web/3d', TAILS)],
      [`/3d/${TAILS}/`, path.join(tmp, 'models/packs', TAILS)],
    ],
  });
  browser = await launchBrowser({ args: GL });
  await browser.context.addInitScript(fakeShell);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function waitFor(fn, what, ms = 90000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const sentTo = (page, name) =>
  page.evaluate((n) => window.__shellCalls.filter((c) => c.name === 'stage_post' && c.args.name === n).map((c) => c.args.v), name);
const flock = (frame) => frame.evaluate(() => window.OrrinvaleButterflies.state());

// The stage page with the butterflies cast, up and told the screen and the windows.
async function stageWithButterflies() {
  const { page, errors } = await openPage(browser.context, `${server.origin}/stage.html`);
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0 + 1000);
  await page.evaluate((id) => window.stageCast([id]), PACK);
  let frame = null;
  await waitFor(async () => {
    await page.clock.runFor(100);
    frame = frameAt(page, PAGE);
    const lines = await sentTo(page, 'log');
    return frame && lines.some((l) => l.startsWith(`${PACK}: butterflies: `));
  }, 'the flock up');
  await page.evaluate(([s, w]) => {
    window.stageScreen(s);
    window.stageWindows(w);
  }, [SCREEN, WINDOWS]);
  const real = () => errors.filter((e) => !OPTIONAL.test(e));
  return { page, frame, errors: real };
}

// Runs the page's clock until the flock rests (at most two minutes of page time).
async function untilLanded(s) {
  s.dustSeen = 0;
  for (let t = 0; t < 120000; t += 500) {
    const st = await flock(s.frame);
    s.dustSeen = Math.max(s.dustSeen, st.dust);
    if (st.flock === 'rest' && st.flies.every((f) => f.state === 'rest')) {
      console.log(`landed after ${t} ms of page time`);
      return st;
    }
    await s.page.clock.runFor(500);
  }
  throw new Error(`never landed: ${JSON.stringify(await flock(s.frame))}`);
}

// The box of what is drawn over the white page, from ImageMagick: [x, y, w, h] in pixels.
function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '6%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

// The stage with a landed flock, made once and shared by the tests that need one.
let landed = null;
async function landedStage() {
  if (landed) return landed;
  const s = await stageWithButterflies();
  s.lines = await sentTo(s.page, 'log');
  s.rectsBefore = await sentTo(s.page, 'rects');
  s.st = await untilLanded(s);
  landed = s;
  return s;
}

test('the flock comes up, lands on the window top or the floor with its dust (screenshot)', async () => {
  const s = await landedStage();
  assert.ok(s.lines.includes(`${PACK}: butterflies: 5 of 5 up`), s.lines.join('\n'));
  assert.equal((await sentTo(s.page, 'ready')).length, 1);
  const st = s.st;
  const top = 250;
  const floorLine = H - 40;
  for (const f of st.flies) {
    assert.ok(f.shown && !f.riding, JSON.stringify(f));
    // Perched just above an edge: the window top or the floor.
    const above = [top, floorLine - 2].map((y) => y - f.y);
    assert.ok(above.some((d) => d > 0 && d < 0.2 * S), `${f.id} at ${f.x},${f.y}`);
  }
  // Drawn where they sit (the page is white behind the transparent stage): a screenshot.
  await s.page.clock.runFor(300);
  const shot = path.join(process.env.BFLY_SHOTS || tmp, 'bfly-landed.png');
  await s.page.screenshot({ path: shot });
  const [x, y, w, h] = drawnBox(shot);
  const xs = st.flies.map((f) => f.x);
  const ys = st.flies.map((f) => f.y);
  assert.ok(x <= Math.min(...xs) && x + w >= Math.max(...xs), `drawn ${x}..${x + w} round ${xs}`);
  assert.ok(y <= Math.min(...ys) && y + h >= Math.max(...ys) - 2, `drawn ${y}..${y + h} round ${ys}`);
  assert.ok(h < 3 * S + (Math.max(...ys) - Math.min(...ys)), `nothing far from them: ${h}`);
  // Dust: the flock shed specks on its way in (at most 5000 live at once).
  assert.ok(s.dustSeen > 50 && s.dustSeen <= 5000, `dust ${s.dustSeen}`);
  assert.deepEqual(s.errors(), []);
});

// Moves the stage's pointer (and the mouse) in small steps, slowly enough (100 points a
// second) not to scare the flock off: a quick pass near a resting flock makes it take off.
async function glide(page, from, to) {
  const n = Math.max(1, Math.ceil(Math.hypot(to[0] - from[0], to[1] - from[1]) / 5));
  for (let i = 1; i <= n; i++) {
    const x = from[0] + ((to[0] - from[0]) * i) / n;
    const y = from[1] + ((to[1] - from[1]) * i) / n;
    await page.evaluate(([a, b]) => window.stagePointer(a, b, 0), [x, y]);
    await page.mouse.move(x, H - y);
    await page.clock.runFor(50);
  }
  return to;
}

// The box the page posted last, and the butterfly it belongs to: the resting one, not riding,
// nearest the pointer, as the page saw them on its latest frame (the clock stands still between
// two looks, so the two agree even while one walks).
async function boxNow(page, frame, ptr) {
  const st = await flock(frame);
  const box = (await sentTo(page, 'rects')).at(-1)[0];
  const resting = st.flies.filter((b) => b.state === 'rest' && !b.riding && b.shown);
  const f = resting.reduce((p, q) => (Math.hypot(q.x - ptr[0], q.y - (H - ptr[1])) < Math.hypot(p.x - ptr[0], p.y - (H - ptr[1])) ? q : p));
  return { box, f };
}

test('the press box: none without a pointer; a press inside picks one up, a point outside reaches no frame', async () => {
  const s = await landedStage();
  const { page, frame } = s;
  // No pointer yet: the app was only ever told of no boxes.
  for (const r of [...s.rectsBefore, ...(await sentTo(page, 'rects'))]) assert.deepEqual(r, []);
  const first = s.st.flies[2];
  // The stage's pointer a little off a butterfly (stage points, origin bottom-left), then
  // slowly to just inside the top edge of its box.
  let at = [first.x + 10, H - first.y + 5];
  await page.evaluate(([x, y]) => window.stagePointer(x, y, 0), at);
  await page.clock.runFor(200);
  const h = (S * 0.7) / Math.SQRT2;
  at = await glide(page, at, [Math.round(first.x), Math.floor(H - first.y + h) - 3]);
  const { box, f } = await boxNow(page, frame, at);
  assert.deepEqual(box, [Math.ceil(f.x - h), Math.floor(f.x + h), Math.ceil(H - f.y - h), Math.floor(H - f.y + h)]);
  // The stage told the app nothing is held when it started; only later grabs count here.
  const grabs = async () => (await sentTo(page, 'grab')).slice(1);
  assert.deepEqual(await sentTo(page, 'grab'), [false]);
  await frame.evaluate(() => {
    window.presses = 0;
    window.addEventListener('pointerdown', () => window.presses++, true);
  });
  // From here on the clock stands still until the pick-up, so the box cannot move.
  const mid = Math.round(f.x);
  const pressAt = async ([x, y]) => {
    await page.evaluate(([a, b]) => window.stagePointer(a, b, 0), [x, y]);
    await page.mouse.move(x, H - y);
    await page.mouse.down();
  };
  // A point right above the box: the stage routes no frame there, and the press goes through.
  await pressAt([mid, box[3] + 1]);
  await page.mouse.up();
  assert.equal(await frame.evaluate(() => window.presses), 0);
  assert.deepEqual(await grabs(), []);
  // The box's top edge, inside: it picks up the butterfly the box was drawn for.
  await pressAt([mid, box[3]]);
  assert.equal(await frame.evaluate(() => window.presses), 1);
  assert.deepEqual(await grabs(), [true]);
  let st = await flock(frame);
  const heldOne = st.flies.find((b) => b.held);
  assert.equal(heldOne.id, f.id);
  assert.equal(heldOne.riding, true);
  // Held on the pointer it has no box: any box now is another resting butterfly's.
  await page.mouse.move(mid + 30, H - box[3] - 20, { steps: 3 });
  await page.clock.runFor(300);
  st = await flock(frame);
  const held = st.flies.find((b) => b.held);
  if (st.rect) {
    const [a0, a1, b0, b1] = st.rect;
    assert.ok(!(held.x >= a0 && held.x <= a1 && H - held.y >= b0 && H - held.y <= b1), `a box on the held one: ${st.rect}`);
  }
  // Letting go: it flies off, and the stage is told nothing is held.
  await page.mouse.up();
  await page.clock.runFor(100);
  assert.deepEqual(await grabs(), [true, false]);
  st = await flock(frame);
  assert.ok(st.flies.every((b) => !b.held && !b.riding));
  assert.equal(st.flies.find((b) => b.id === f.id).state, 'fly');
  assert.deepEqual(s.errors(), []);
});

// The butterfly page alone in the fake stage (fixtures/host.html), which records every post.
async function inFakeStage(id) {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate((p) => fakeStage.addPet(p, { src: `/3d/${p}/index.html` }), id);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 90000 });
  const frame = frameAt(page, `/3d/${id}/index.html`);
  const posts = () => page.evaluate(() => fakeStage.posts.map((p) => [p.name, p.v]));
  return { page, frame, posts, errors: () => errors.filter((e) => !OPTIONAL.test(e)) };
}

test('a pack.json id the page does not know: the others fly, and the log counts it; its name is never markup', async () => {
  const s = await inFakeStage(ODD);
  const posts = await s.posts();
  const lines = posts.filter(([n]) => n === 'log').map(([, v]) => v);
  assert.ok(lines.includes('butterflies: 2 of 3 up, 1 not known here'), lines.join('\n'));
  const st = await flock(s.frame);
  assert.deepEqual(st.flies.map((f) => f.id), ['monarch', 'peacock']);
  // The clock is the browser's fake one (the stage tests installed it): move it on.
  await s.page.clock.runFor(2500);
  assert.ok((await flock(s.frame)).flies.every((f) => f.shown), 'both came in');
  assert.equal(await s.frame.evaluate(() => document.querySelectorAll('img').length), 0);
  assert.deepEqual(s.errors(), []);
  await s.page.close();
});

test('bflyRelease with nothing held still posts "grab" false', async () => {
  const s = await inFakeStage(PACK);
  await s.frame.evaluate(() => window.bflyRelease());
  const grabs = (await s.posts()).filter(([n]) => n === 'grab');
  assert.deepEqual(grabs, [['grab', false]]);
  // And a pick-up far from every butterfly picks nothing.
  assert.equal(await s.frame.evaluate(() => window.bflyGrab(-500, -500)), false);
  assert.deepEqual(s.errors(), []);
  await s.page.close();
});

test('the glasswing\'s grey panels are drawn see-through; no other species has any', async () => {
  const s = await inFakeStage(TAILS);
  const lines = (await s.posts()).filter(([n]) => n === 'log').map(([, v]) => v);
  assert.ok(lines.includes('butterflies: 5 of 5 up'), lines.join('\n'));
  const st = await flock(s.frame);
  for (const f of st.flies) {
    if (f.id === 'glasswing') assert.ok(f.clear > 2000, `glasswing: ${f.clear} see-through texels`);
    else assert.equal(f.clear, 0, f.id);
  }
  assert.deepEqual(s.errors(), []);
  await s.page.close();
});

after(async () => {
  if (landed) await landed.page.close();
});
