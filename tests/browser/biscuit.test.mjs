// Biscuit's own page in Chromium (software WebGL) on the fake stage, her files generated as the
// program embeds them: her start and coats, the lines her whiskers are drawn as, the house light,
// and her pounce (the swat with little room, the menu's pounce up to a window or refused).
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
const ID = 'cat-biscuit';
const PAGE = `/3d/${ID}/index.html`;
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
// Engines her page takes when present; until they are built their absence is expected.
const OPTIONAL = /\/3d\/lib\/(apart|climb|move-rules|hoop|wallrun|chill-pause)\.js$/;

let tmp;
let server;
let browser;
const served = [];

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-biscuit-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', ID], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(tmp, 'models/web/3d')],
    ],
  });
  browser = await launchBrowser({ args: GL });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function openCat({ query = '', storage = {} } = {}) {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, storage);
  await page.evaluate(([id, src]) => fakeStage.addPet(id, { src }), [ID, PAGE + query]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, PAGE);
  const lines = () => page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v.replace(/^\S+ /, '')));
  const waitLine = (re, timeout = 20000) =>
    page.waitForFunction((src) => fakeStage.posts.some((p) => p.name === 'log' && new RegExp(src).test(p.v)), re.source, { timeout });
  const real = () => errors.filter((e) => !OPTIONAL.test(e));
  return { page, frame, errors: real, lines, waitLine };
}

async function startOn(cat, screen) {
  await cat.frame.evaluate((s) => window.catScreen(s), screen);
  await cat.waitLine(/ started: screen /);
}

// The box of what differs from the white page, from ImageMagick: [x, y, w, h] in pixels.
function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '8%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

const SHOTS = () => process.env.WALKER_SHOTS || tmp;

// Holds her standing still in Idle_1 facing the viewer's right, for pictures.
async function standStill(cat) {
  await cat.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.run(function* still() {
      yield* W.toStand();
      W.clips.play('Idle_1', 0);
      for (;;) yield;
    }, 'still');
  });
  await cat.frame.evaluate(() => new Promise((r) => setTimeout(r, 1500)));
}

test('starts in Tuxedo under the house light, her own speeds, whiskers as lines, on the floor', async () => {
  const cat = await openCat();
  await startOn(cat, { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 });
  const text = await cat.lines();
  const first = text.find((l) => l.startsWith('coat: '));
  assert.match(first, /^coat: tuxedo \(Tuxedo\) coats\/bold_tuxedo\.webp 2048x2048 surface coats\/normal\.webp 2048x2048 aniso \d+ dpr 1 lights house$/);
  assert.ok(text.indexOf(first) < text.findIndex((l) => l.startsWith('started: ')));
  const look = await cat.frame.evaluate(() => {
    const O = window.OrrinvaleWalker;
    const t = O.three();
    const lines = t.scene.getObjectByName('whiskers');
    const mats = t.body.material;
    return {
      state: O.state,
      toneMapping: t.renderer.toneMapping,
      whiskers: lines ? { segments: lines.geometry.getAttribute('position').count / 2, order: lines.renderOrder, depthWrite: lines.material.depthWrite } : null,
      coat: { roughness: mats[0].roughness, sheen: mats[0].sheen, spec: mats[0].specularIntensity, normalScale: mats[0].normalScale.x },
      eyesShareMap: mats[0].map === mats[1].map && !!mats[0].map,
      stored: localStorage.getItem('coat'),
    };
  });
  assert.equal(look.state.pet, 'cat-biscuit');
  assert.equal(look.state.catPx, 100);
  assert.equal(look.state.lights, 'house');
  assert.deepEqual(look.state.speed, { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 });
  assert.equal(look.toneMapping, 0, 'no film curve');
  assert.ok(look.whiskers && look.whiskers.segments >= 6, JSON.stringify(look.whiskers));
  assert.equal(look.whiskers.order, 40);
  assert.equal(look.whiskers.depthWrite, false);
  assert.deepEqual(look.coat, { roughness: 0.6, sheen: 0.4, spec: 0.5, normalScale: 0.8 });
  assert.ok(look.eyesShareMap);
  assert.equal(look.stored, null, 'a first start stores nothing');

  await standStill(cat);
  const shot = path.join(SHOTS(), 'biscuit-floor.png');
  await cat.page.screenshot({ path: shot });
  const [, y, , h] = drawnBox(shot);
  assert.ok(Math.abs(y + h - (600 - 40)) <= 3, `bottom at ${y + h}`);
  assert.ok(h >= 85 && h <= 115, `height ${h}`);
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});
