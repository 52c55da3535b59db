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
import { installFakeClock, seedRandom } from './lib/fake-clock.mjs';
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
  await browser.context.addInitScript(installFakeClock, { match: 'fakeclock=1' });
  await browser.context.addInitScript(seedRandom, { match: 'fakeclock=1', seed: 7 });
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
  return {
    page,
    frame,
    errors: real,
    lines,
    waitLine,
    // Moves the page's fake clock on (pages opened with "fakeclock=1").
    async advance(seconds, ms = 100) {
      for (let t = 0; t < seconds * 1000 - 1e-6; t += ms) await frame.evaluate((m) => window.__clock.advance(m), ms);
    },
    state: () => frame.evaluate(() => window.OrrinvaleWalker.state),
  };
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
const SCREEN = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };

// Her page under the fake clock, started on SCREEN; storage prepared first.
async function startCat({ x = null, storage = {} } = {}) {
  const cat = await openCat({ query: `?fakeclock=1${x === null ? '' : `&x=${x}`}`, storage });
  await cat.frame.evaluate((s) => window.catScreen(s), SCREEN);
  await cat.advance(0.2);
  await cat.waitLine(/ started: screen /);
  return cat;
}

// Runs a still task: she walks to x, faces `face` and stands in Idle_1 until told otherwise.
async function placeAt(cat, x, face) {
  await cat.frame.evaluate(
    ([tx, f]) => {
      const W = window.OrrinvaleWalker.W;
      W.run(
        (function* still() {
          yield* W.toStand();
          yield* W.go(tx);
          yield* W.turnTo(f);
          yield* W.halt();
          W.clips.play('Idle_1', 0.2);
          W.placed = true;
          for (;;) yield;
        })(),
        'still',
      );
      W.placed = false;
    },
    [x, face],
  );
  for (let t = 0; t < 30 && !(await cat.frame.evaluate(() => window.OrrinvaleWalker.W.placed)); t += 0.5) await cat.advance(0.5);
  await cat.advance(0.5);
}

// Runs the page for up to `seconds` while a climb move is under way; with WALKER_SHOTS set, a
// picture every 50 ms from the take-off to the landing's end (the flight and the squash).
async function moveSheet(cat, name, seconds) {
  const files = [];
  for (let t = 0; t < seconds; t += 0.05) {
    await cat.advance(0.05, 50);
    const phase = await cat.frame.evaluate(() => window.OrrinvaleWalker.W.climb.phase);
    if (!process.env.WALKER_SHOTS || files.length >= 24 || (phase !== 'air' && phase !== 'after')) continue;
    const f = path.join(SHOTS(), `biscuit-${name}-${String(files.length).padStart(2, '0')}.png`);
    await cat.page.screenshot({ path: f, clip: { x: 50, y: 180, width: 700, height: 420 } });
    files.push(f);
  }
  return files;
}

// The log lines since `from` (an index into the log).
const since = async (cat, from) => (await cat.lines()).slice(from);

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
  await startOn(cat, SCREEN);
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
      engines: O.engines.installed,
      state: O.state,
      toneMapping: t.renderer.toneMapping,
      whiskers: lines ? { segments: lines.geometry.getAttribute('position').count / 2, order: lines.renderOrder, depthWrite: lines.material.depthWrite } : null,
      coat: { roughness: mats[0].roughness, sheen: mats[0].sheen, spec: mats[0].specularIntensity, normalScale: mats[0].normalScale.x },
      eyesShareMap: mats[0].map === mats[1].map && !!mats[0].map,
      stored: localStorage.getItem('coat'),
    };
  });
  assert.deepEqual(look.engines, ['climb', 'hoop', 'wall run'], 'no move rules');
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

test('coats from the menu words: each coat worn, stored and drawn; a stored unknown coat starts Tuxedo', async () => {
  const cat = await startCat({ x: 400, storage: { coat: 'calico' } });
  let text = await cat.lines();
  assert.ok(text.includes('coat: saved coat calico is not in the list, Tuxedo'), text.join('\n'));
  assert.equal(await cat.page.evaluate(() => localStorage.getItem('coat')), 'tuxedo');
  await placeAt(cat, 400, 1);
  const worn = () =>
    cat.frame.evaluate(() => {
      const m = window.OrrinvaleWalker.three().body.material;
      return { coat: m[0].map.userData.file, eyes: m[1].map.userData.file, normal: m[0].normalMap && m[0].normalMap.userData.file };
    });
  const colours = [];
  const rows = [
    ['bw_photo', 'coats/bold_bw_photo.webp', 'coats/normal.webp', 'coat: coats/bold_bw_photo.webp'],
    ['live', 'coats/coat_live.webp', 'coats/normal.webp', 'coat: coats/coat_live.webp'],
    ['solidwhite', 'coats/bold_solidwhite.webp', 'coats/normal_smooth.webp', 'coat: coats/bold_solidwhite.webp surface coats/normal_smooth.webp'],
    ['solidblack', 'coats/bold_solidblack.webp', 'coats/normal_smooth.webp', 'coat: coats/bold_solidblack.webp'],
    ['tuxedo', 'coats/bold_tuxedo.webp', 'coats/normal.webp', 'coat: coats/bold_tuxedo.webp surface coats/normal.webp'],
  ];
  for (const [key, file, normal, line] of rows) {
    await cat.frame.evaluate((k) => window.catCommand(`coat ${k}`), key);
    await cat.waitLine(new RegExp(`coat: ${file.replace('.', '\\.')}`));
    await cat.advance(0.3);
    text = await cat.lines();
    assert.ok(text.includes(line), `${line}\n${text.slice(-5).join('\n')}`);
    assert.deepEqual(await worn(), { coat: file, eyes: file, normal });
    assert.equal(await cat.page.evaluate(() => localStorage.getItem('coat')), key);
    const shot = path.join(SHOTS(), `biscuit-coat-${key}.png`);
    await cat.page.screenshot({ path: shot });
    colours.push(execFileSync('convert', [shot, '-fuzz', '8%', '-trim', '-scale', '1x1!', '-format', '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]', 'info:']).toString());
  }
  // Each coat draws her differently: the white coat light, the black one dark.
  assert.equal(new Set(colours).size, 5, colours.join(' '));
  const lum = (c) => c.split(',').map(Number).reduce((a, b) => a + b, 0);
  assert.ok(lum(colours[2]) > lum(colours[3]) + 150, colours.join(' '));

  // The coat she wears: noted, and answered with a look and a short sit when she is idle.
  await cat.frame.evaluate(() => window.OrrinvaleWalker.W.run(window.OrrinvaleWalker.W.life(), 'life'));
  const mark = (await cat.lines()).length;
  await cat.frame.evaluate(() => window.catCommand('coat tuxedo'));
  await cat.advance(8);
  const after = await since(cat, mark);
  assert.ok(after.includes('coat: already tuxedo'), after.join('\n'));
  assert.ok(after.includes('coat: answered with a look and a short sit'), after.join('\n'));
  await cat.frame.evaluate(() => window.catCommand('coat calico'));
  await cat.advance(0.2);
  assert.ok((await cat.lines()).includes('coat: no skin calico'));
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});

test('with half a cat of room ahead she swats instead of lunging; with room she stalks and strikes', async () => {
  const cat = await startCat({ x: 300 });
  const [, hi] = await cat.frame.evaluate(() => window.OrrinvaleWalker.W.moveBounds());
  await placeAt(cat, hi - 50, 1);
  let s = await cat.state();
  assert.ok(Math.abs(s.x - (hi - 50)) < 8, `at ${s.x}, asked ${hi - 50}`);
  await cat.frame.evaluate(([x, y]) => window.catMouse(x, y), [hi + 60, SCREEN.floor + 15]);
  let mark = (await cat.lines()).length;
  await cat.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.run(W.pounce('a test'), 'pounce');
  });
  await cat.advance(6);
  let after = await since(cat, mark);
  assert.ok(after.some((l) => /^pounce: a test; pointer at \d+,55$/.test(l)), after.join('\n'));
  assert.ok(after.includes('pounce: no room to lunge, a swat instead'), after.join('\n'));
  assert.ok(after.some((l) => l.startsWith('clip Attack_F ')), after.join('\n'));
  assert.ok(!after.some((l) => l.startsWith('clip Attack_Crouch_IP ')), 'no lunge');

  // Room ahead: she crouches, stalks in the crouch walk, wiggles and strikes from the crouch.
  await placeAt(cat, 150, 1);
  await cat.frame.evaluate(([x, y]) => window.catMouse(x, y), [560, SCREEN.floor + 15]);
  mark = (await cat.lines()).length;
  const x0 = (await cat.state()).x;
  await cat.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.run(W.pounce('a test'), 'pounce');
  });
  await cat.advance(16);
  after = await since(cat, mark);
  const order = ['clip CrouchIdle_start ', 'clip Crouch_F_IP ', 'clip CrouchIdle_loop_2 ', 'clip Attack_Crouch_IP '].map((p) => after.findIndex((l) => l.startsWith(p)));
  assert.ok(order.every((i, k) => i >= 0 && (k === 0 || i > order[k - 1])), `${order}\n${after.join('\n')}`);
  assert.ok(after.includes('pounce: landed a strike from the crouch'), after.join('\n'));
  s = await cat.state();
  assert.ok(s.x > x0 + 150, `stalked from ${x0} to ${s.x}`);
  assert.ok(560 - s.x < 0.75 * 100 + 60, `ends near the pointer: ${s.x}`);
  const strike = after.indexOf('pounce: landed a strike from the crouch');
  assert.ok(after.slice(strike).some((l) => l.startsWith('clip Idle_3 ')), 'a look after the strike');
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});

test("the menu's pounce: up to the window top the pointer rests on, then the pounce there; from there a pointer below gets the short answer", async () => {
  const cat = await startCat({ x: 150 });
  await cat.frame.evaluate(() => window.catWindows([{ id: 7, x0: 420, x1: 780, top: 200, bottom: 60, app: 'editor' }]));
  await placeAt(cat, 150, 1);
  await cat.frame.evaluate(([x, y]) => window.catMouse(x, y), [600, 210]);
  let mark = (await cat.lines()).length;
  await cat.frame.evaluate(() => window.catCommand('pounce'));
  const sheet = await moveSheet(cat, 'up', 8);
  await cat.advance(10);
  let after = await since(cat, mark);
  let s = await cat.state();
  assert.equal(s.support.kind, 'win', after.join('\n'));
  assert.equal(s.support.id, 7);
  assert.ok(after.some((l) => /^pounce: asked from the menu; pointer at 600,210$/.test(l)), after.join('\n'));
  assert.ok(!after.some((l) => l.startsWith('pounce: the pointer is not on a level')), after.join('\n'));
  if (sheet.length) execFileSync('montage', [...sheet, '-tile', '4x', '-geometry', '+2+2', path.join(SHOTS(), 'biscuit-leap-sheet.png')]);

  // On the window, a pointer down on the floor: the short answer, never a strike.
  await cat.frame.evaluate(([x, y]) => window.catMouse(x, y), [600, SCREEN.floor]);
  mark = (await cat.lines()).length;
  await cat.frame.evaluate(() => window.catCommand('pounce'));
  await cat.advance(12);
  after = await since(cat, mark);
  assert.ok(after.includes('pounce: the pointer is not on a level she can reach'), after.join('\n'));
  assert.ok(after.includes('pounce: answered with a look and a short sit'), after.join('\n'));
  assert.ok(!after.some((l) => /^clip Attack/.test(l)), after.join('\n'));
  s = await cat.state();
  assert.equal(s.support.kind, 'win');

  // Down by her own jump (the wall run takes no way down).
  mark = (await cat.lines()).length;
  await cat.frame.evaluate(() => window.catCommand('down'));
  const down = await moveSheet(cat, 'down', 8);
  await cat.advance(4);
  after = await since(cat, mark);
  s = await cat.state();
  assert.equal(s.support.kind, 'floor', after.join('\n'));
  if (down.length) execFileSync('montage', [...down, '-tile', '4x', '-geometry', '+2+2', path.join(SHOTS(), 'biscuit-down-sheet.png')]);
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});

test('she never sleeps: the sleep words are taken and nothing else, and a minute away brings no nap', async () => {
  const cat = await startCat({ x: 400 });
  const mark = (await cat.lines()).length;
  for (const w of ['sleep 20', 'clip Lie_side_sleep', 'sit 10']) await cat.frame.evaluate((x) => window.catCommand(x), w);
  await cat.advance(1);
  let after = await since(cat, mark);
  assert.ok(after.includes("clip: no sleeping (the owner's rule)"), after.join('\n'));
  await cat.frame.evaluate(() => window.catIdle(300));
  let asleep = false;
  for (let i = 0; i < 30; i++) {
    await cat.advance(2, 500);
    asleep = asleep || (await cat.frame.evaluate(() => window.OrrinvaleWalker.W.sleeping));
  }
  after = await since(cat, mark);
  assert.ok(after.some((l) => l.startsWith('away: ')), after.join('\n'));
  assert.equal(asleep, false);
  const slept = after.filter((l) => /nap|Sleep|asleep|cmd sleep|cmd sit|Bark/.test(l));
  assert.deepEqual(slept, []);
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});

test('low detail: a stored "sd" starts her on the model\'s own picture; "hd on" removes it and reloads her page', async () => {
  const mark = server.requests.length;
  const cat = await startCat({ x: 400, storage: { sd: '1' } });
  assert.deepEqual(server.requests.slice(mark).filter((p) => p.includes('/coats/')), [], 'no coat or surface map loaded');
  let text = await cat.lines();
  const first = text.find((l) => l.startsWith('coat: '));
  assert.match(first, /^coat: tuxedo \(Tuxedo\) the model's own \d+x\d+ surface none aniso 1 dpr 1 sd lights house$/);
  await cat.frame.evaluate(() => window.catCommand('hd on'));
  text = await cat.lines();
  assert.ok(text.includes('hd on: reloading'), text.slice(-5).join('\n'));
  assert.equal(await cat.page.evaluate(() => localStorage.getItem('sd')), null);
  // The reload comes 50 ms later: a second "ready" from her frame.
  await cat.frame.evaluate(() => window.__clock.advance(60)).catch(() => {});
  await cat.page.waitForFunction(() => fakeStage.posts.filter((p) => p.name === 'ready').length === 2, null, { timeout: 30000 });
  await cat.page.close();
});
