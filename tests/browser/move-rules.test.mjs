// The move rules and the Chill pause on the walker page in Chromium (software WebGL) with a
// generated dog, a fake stage host, a fake clock and a seeded random source: installed over the
// climb engine, a pet on a top with both sides covered stays up on its own and steps off the
// nearer end in a crouch when asked down, and a moving menu word holds its Chill seat life.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { frameAt, launchBrowser, openPage } from './lib/browser.mjs';
import { installFakeClock, seedRandom } from './lib/fake-clock.mjs';
import { startServer } from './lib/server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ID = 'dog-doberman';
const PAGE = `/3d/${ID}/index.html`;
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const OPTIONAL = /\/3d\/lib\/(apart|hoop|wallrun)\.js$/;
const SCREEN = { w: 1000, h: 700, floor: 40, menu: 25, left: 0, right: 1000 };

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-move-rules-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', ID], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(tmp, 'models/web/3d')],
      [`/3d/${ID}/`, path.join(tmp, 'models/packs', ID)],
    ],
  });
  browser = await launchBrowser({ args: GL });
  await browser.context.addInitScript(installFakeClock, { match: 'fakeclock=1' });
  await browser.context.addInitScript(seedRandom, { match: 'fakeclock=1', seed: 5 });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function startDog() {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate(() => localStorage.clear());
  await page.evaluate(([id, s]) => fakeStage.addPet(id, { src: s }), [ID, `${PAGE}?fakeclock=1&x=300`]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, PAGE);
  await frame.evaluate((s) => window.catScreen(s), SCREEN);
  return {
    page,
    frame,
    errors: () => errors.filter((e) => !OPTIONAL.test(e)),
    async advance(seconds) {
      for (let s = 0; s < seconds; s++) await frame.evaluate(() => window.__clock.advance(1000));
    },
    lines: async () => (await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v))).map((l) => l.replace(/^\S+ /, '')),
  };
}

// Window 7 with both ends of its top covered by windows in front; the dog put on its top at x,
// standing. Answers the stretch left open.
async function onCoveredTop(dog, x) {
  return dog.frame.evaluate((px) => {
    const W = window.OrrinvaleWalker.W;
    const C = W.C;
    const top = 300;
    const wins = [
      { id: 2, x0: 0, x1: 200, top: top + 2 * C, bottom: top - C, app: '' },
      { id: 3, x0: 200 + 5 * C, x1: 1000, top: top + 2 * C, bottom: top - C, app: '' },
      { id: 7, x0: 100, x1: 900, top, bottom: 100, app: '' },
    ];
    window.catWindows(wins);
    W.support = { kind: 'win', id: 7, x0: 100, top };
    W.pos.x = px;
    W.pos.y = top;
    W.run(W.life(), 'life');
    const seg = W.topSegments().find((s) => s.id === 7);
    return { a: seg.a, b: seg.b, C };
  }, x);
}

test('installed over the climb engine; on a covered top it stays up, and asked down steps off the nearer end in a crouch', async () => {
  const dog = await startDog();
  await dog.advance(1);
  let text = await dog.lines();
  assert.ok(text.includes('moves: installed'), text.join('\n'));
  const installed = await dog.frame.evaluate(() => window.OrrinvaleWalker.engines.installed);
  assert.deepEqual(installed.slice(0, 2), ['climb', 'move rules']);

  const seg = await onCoveredTop(dog, 0);
  const x = seg.a + 1.6 * seg.C; // nearer the left end
  await dog.frame.evaluate((px) => (window.OrrinvaleWalker.W.pos.x = px), x);
  await dog.advance(40);
  let s = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', 7, 300], 'its own life never took it down');
  text = await dog.lines();
  assert.ok(!text.some((l) => l.startsWith('moves: step off') || l.startsWith('drop:')), text.slice(-20).join('\n'));

  // The menu's "down": the way the page is handed for a word that is not its own thinking.
  const mark = text.length;
  await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.run(
      (function* down() {
        yield* W.climb.down(W.climb.gapFor(W.support.id));
      })(),
      'down',
    );
  });
  await dog.advance(8);
  s = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  text = (await dog.lines()).slice(mark);
  assert.equal(s.support.kind, 'floor');
  assert.equal(s.y, SCREEN.floor);
  assert.ok(s.x < seg.a, `stepped off the left end: x ${s.x}, stretch from ${seg.a}`);
  assert.ok(text.some((l) => l.startsWith('moves: step off {"win":7')), text.join('\n'));
  const clips = text.filter((l) => l.startsWith('clip '));
  assert.ok(!clips.some((l) => /^clip Jump/.test(l)), clips.join('\n'));
  assert.ok(clips.some((l) => /^clip Crouch/.test(l)), clips.join('\n'));
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('a moving word during Chill holds its seat life for the pause, then the seat life comes back', async () => {
  const dog = await startDog();
  await dog.advance(1);
  const seg = await onCoveredTop(dog, 0);
  const seatX = (seg.a + seg.b) / 2;
  await dog.frame.evaluate((x) => {
    const W = window.OrrinvaleWalker.W;
    W.pos.x = x;
    window.seatLife = [];
    const chillLife = W.chillLife;
    W.chillLife = function* counted() {
      window.seatLife.push(W.clock);
      yield* chillLife();
    };
    window.chillPlan({ on: true, win: 7, x, mode: 'win' });
  }, seatX);
  await dog.advance(10);
  assert.ok((await dog.frame.evaluate(() => window.seatLife.length)) > 0, 'the seat life ran');
  const at = await dog.frame.evaluate(() => {
    window.catCommand('feed');
    return window.OrrinvaleWalker.W.clock;
  });
  await dog.advance(89);
  let text = await dog.lines();
  assert.ok(text.includes('chill: paused for dog-doberman by menu word feed (90 s)'), text.slice(-20).join('\n'));
  assert.ok(!text.some((l) => l.startsWith('chill: pause ended')));
  let seat = await dog.frame.evaluate(() => window.seatLife);
  assert.deepEqual(
    seat.filter((t) => t > at + 2),
    [],
  );
  await dog.advance(20);
  text = await dog.lines();
  assert.ok(text.includes('chill: pause ended for dog-doberman (timeout)'), text.slice(-20).join('\n'));
  seat = await dog.frame.evaluate(() => window.seatLife);
  assert.ok(
    seat.some((t) => t >= at + 90),
    'the seat life runs again',
  );
  // The word was carried out meanwhile: the meal took her down off the seat window.
  assert.ok(text.some((l) => l.startsWith('feed: ')), text.filter((l) => l.startsWith('feed')).join('\n'));
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});
