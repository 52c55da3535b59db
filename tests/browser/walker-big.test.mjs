// The horse's and the lion's pages with their generated pack files served under "3d/<id>/": the
// page takes their bodies with the extra meshes, posts "ready" and stands the pet on the fake
// stage's floor.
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
const IDS = ['horse-g10', 'lion-c2'];
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
// Engines this page takes when present; until they are built their absence is expected.
const OPTIONAL = /\/3d\/lib\/(apart|climb|move-rules|hoop|wallrun|chill-pause)\.js$/;

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-walker-big-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', IDS.join(',')], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(tmp, 'models/web/3d')],
      ...IDS.map((id) => [`/3d/${id}/`, path.join(tmp, 'models/packs', id)]),
    ],
  });
  browser = await launchBrowser({ args: GL });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// The box of what differs from the white page, from ImageMagick: [x, y, w, h] in pixels.
function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '8%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

for (const id of IDS) {
  test(`${id}: its page loads it, posts ready and stands it on the floor`, async () => {
    const src = `/3d/${id}/index.html`;
    const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
    await page.evaluate(() => localStorage.clear());
    await page.evaluate(([pet, s]) => fakeStage.addPet(pet, { src: s }), [id, src]);
    await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
    const frame = frameAt(page, src);
    const screen = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };
    await frame.evaluate((s) => window.catScreen(s), screen);
    await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'log' && / started: screen /.test(p.v)), null, { timeout: 20000 });
    const text = (await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v))).map((l) => l.replace(/^\S+ /, ''));
    const posts = await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'ready').map((p) => p.v));
    assert.deepEqual(posts, [1]);
    // Its own idle plays under the page's idle name.
    assert.ok(text.some((l) => /^clip Idle_1 /.test(l)), text.join('\n'));
    assert.ok(text.some((l) => /^ground fix -?\d+\.\d\d$/.test(l)), text.join('\n'));
    const design = JSON.parse(fs.readFileSync(path.join(tmp, 'models/packs', id, 'designs.json'), 'utf8')).default;
    assert.ok(text.some((l) => l.startsWith(`design: ${design} (`) && / coat 512 /.test(l)), text.join('\n'));
    assert.ok(text.includes('started: screen 800x600 floor 40 menu 25 scale 142.86'), text.join('\n'));
    const state = await frame.evaluate(() => window.OrrinvaleWalker.state);
    assert.equal(state.y, 40);
    // The body and its see-through meshes are drawn: the lowest pixel on the floor, about
    // 100 pt tall.
    const meshes = await frame.evaluate(() => {
      const names = [];
      window.OrrinvaleWalker.three().model.traverse((o) => {
        if (o.isSkinnedMesh) names.push(o.name);
      });
      return names;
    });
    assert.deepEqual(meshes, id === 'lion-c2' ? ['body', 'Hair', 'Tail', 'Eye'] : ['body', 'Hair', 'Eye']);
    await frame.evaluate(() => new Promise((r) => setTimeout(r, 200)));
    const shot = path.join(process.env.WALKER_SHOTS || tmp, `walker-${id}.png`);
    await page.screenshot({ path: shot });
    const [x, y, w, h] = drawnBox(shot);
    assert.ok(Math.abs(y + h - (600 - 40)) <= 3, `bottom at ${y + h}`);
    assert.ok(h >= 80 && h <= 115, `height ${h}`);
    assert.ok(x < 320 && x + w > 320, `spans x 320: ${x}..${x + w}`);
    assert.deepEqual(errors.filter((e) => !OPTIONAL.test(e)), []);
    await page.close();
  });
}
