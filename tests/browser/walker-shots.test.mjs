// Pictures of the generated dog for a person to look at (kept in WALKER_SHOTS when set): standing
// and walking facing left and right with its paws on the floor line, sitting and lying cut at
// the line, and a strip of walk frames. Each picture is also measured: nothing is drawn under the
// line, and a standing or walking dog touches it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { frameAt, launchBrowser, openPage } from './lib/browser.mjs';
import { installFakeClock } from './lib/fake-clock.mjs';
import { startServer } from './lib/server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ID = 'dog-doberman';
const PAGE = `/3d/${ID}/index.html`;
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const FLOOR = 100;
const H = 400;
const LINE = H - FLOOR; // the floor line in page pixels, y down

let tmp;
let shots;
let server;
let browser;
let dog;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-walker-shots-'));
  shots = process.env.WALKER_SHOTS || tmp;
  fs.mkdirSync(shots, { recursive: true });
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
  const { page } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.setViewportSize({ width: 800, height: H });
  await page.evaluate(() => localStorage.clear());
  await page.evaluate(([id, s]) => fakeStage.addPet(id, { src: s }), [ID, `${PAGE}?fakeclock=1&x=400`]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, PAGE);
  await frame.evaluate((floor) => window.catScreen({ w: 800, h: 400, floor, menu: 25, left: 0, right: 800 }), FLOOR);
  dog = { page, frame };
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// Holds the dog in a pose: a task that plays the clips and stays, facing f.
async function hold(f, clips, seconds) {
  await dog.frame.evaluate(
    ([face, names]) => {
      const W = window.OrrinvaleWalker.W;
      W.face = face;
      W.yaw = W.yawTo = face * W.LIFE_YAW;
      W.pos.x = 400;
      W.run(function* held() {
        for (const n of names.slice(0, -1)) yield* W.once(n);
        W.clips.play(names[names.length - 1]);
        W.footHold = /^Walk/.test(names[names.length - 1]);
        W.setPose(/^Sit/.test(names[names.length - 1]) ? 'sit' : /^Lie/.test(names[names.length - 1]) ? 'lie' : 'stand');
        for (;;) {
          W.pos.x = 400; // walking on the spot, for the picture
          yield;
        }
      }, 'shot');
    },
    [f, clips],
  );
  await dog.frame.evaluate((ms) => window.__clock.advance(ms), Math.round(seconds * 1000));
}

// The box of what differs from the white page: [x, y, w, h] in pixels.
function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '8%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

async function shot(name) {
  const file = path.join(shots, `walker-${name}.png`);
  await dog.page.screenshot({ path: file });
  return { file, box: drawnBox(file) };
}

test('standing and walking, facing left and right: the paws on the line', async () => {
  for (const [f, side] of [[1, 'right'], [-1, 'left']]) {
    await hold(f, ['Idle_1'], 1.5);
    let { box } = await shot(`stand-${side}`);
    assert.ok(Math.abs(box[1] + box[3] - LINE) <= 2, `standing ${side}: bottom at ${box[1] + box[3]}, line ${LINE}`);
    await hold(f, ['Walk_F_IP'], 1.2);
    ({ box } = await shot(`walk-${side}`));
    assert.ok(Math.abs(box[1] + box[3] - LINE) <= 2, `walking ${side}: bottom at ${box[1] + box[3]}`);
  }
});

test('sitting and lying are cut at the line', async () => {
  for (const [name, clips] of [['sit', ['Sit_start', 'Sit_loop_1']], ['lie', ['Lie_side_start', 'Lie_side_loop_1']]]) {
    await hold(1, clips, 3);
    const { box } = await shot(name);
    assert.ok(box[1] + box[3] <= LINE + 1, `${name}: drawn down to ${box[1] + box[3]}, line ${LINE}`);
    assert.ok(box[1] + box[3] >= LINE - 3, `${name}: resting on the line, bottom at ${box[1] + box[3]}`);
  }
});

test('a strip of walk frames', async () => {
  await hold(1, ['Walk_F_IP'], 0.6);
  const files = [];
  for (let i = 0; i < 8; i++) {
    await dog.frame.evaluate(() => window.__clock.advance(1000 / 30 * 4));
    const { file, box } = await shot(`walk-strip-${i}`);
    assert.ok(Math.abs(box[1] + box[3] - LINE) <= 2, `frame ${i}: bottom at ${box[1] + box[3]}`);
    files.push(file);
  }
  const strip = path.join(shots, 'walker-walk-strip.png');
  execFileSync('convert', [...files.map((f) => ['(', f, '-crop', '240x160+280+150', '+repage', ')']).flat(), '+append', strip]);
  for (const f of files) fs.rmSync(f);
  assert.ok(fs.statSync(strip).size > 0);
});
