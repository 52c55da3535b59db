// The walker page in Chromium (software WebGL) with a generated dog's pack files served under
// "3d/<id>/": start-up and its notes, "ready", standing on a fake stage's floor at its drawn
// height, designs and accessories on command with what the page stores, a design body that does
// not fit the skeleton, and pack paths that leave the pet's folder.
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
const ID = 'dog-doberman';
const PAGE = `/3d/${ID}/index.html`;
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
// Engines this page takes when present; until they are built their absence is expected.
const OPTIONAL = /\/3d\/lib\/(apart|climb|move-rules|hoop|wallrun|chill-pause)\.js$/;

let tmp;
let server;
let browser;

// A copy of a glb with one node renamed: the same body with one bone spelled differently.
function renameNode(glb, from, to) {
  const jsonLength = glb.readUInt32LE(12);
  const json = JSON.parse(glb.subarray(20, 20 + jsonLength).toString('utf8'));
  const node = json.nodes.find((n) => n.name === from);
  assert.ok(node, `no node ${from}`);
  node.name = to;
  let text = Buffer.from(JSON.stringify(json), 'utf8');
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);
  const rest = glb.subarray(20 + jsonLength);
  const head = Buffer.alloc(20);
  head.writeUInt32LE(0x46546c67, 0);
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(20 + text.length + rest.length, 8);
  head.writeUInt32LE(text.length, 12);
  head.writeUInt32LE(0x4e4f534a, 16);
  return Buffer.concat([head, text, rest]);
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-walker-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', ID], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  const pack = path.join(tmp, 'models/packs', ID);
  const body = fs.readFileSync(path.join(pack, 'body.glb'));
  fs.writeFileSync(path.join(pack, 'same.glb'), body);
  fs.writeFileSync(path.join(pack, 'odd.glb'), renameNode(body, 'neck', 'neck_2'));
  const dj = JSON.parse(fs.readFileSync(path.join(pack, 'designs.json'), 'utf8'));
  const coat = dj.designs[1].coat;
  dj.designs.push(
    { id: 'same-body', name: 'Same Body', coat, model: 'same.glb' },
    { id: 'odd-body', name: 'Odd Body', coat, model: 'odd.glb' },
    { id: 'outside', name: 'Outside', coat: '../dog-other/designs/x.webp' },
    {
      id: 'glowing',
      name: 'Glowing',
      coat,
      textures: { glow: coat },
      material: { emissive: [1, 0.5, 0], emissiveIntensity: 2 },
      lights: {
        base: 1,
        ev: 0,
        lights: [{ color: '#ffffff', rel: 1, az: 20, el: 30 }, { color: '#ffffff', rel: 1, edge: [0.6, 1] }],
        toneMapping: 'aces',
        exposure: 1.2,
      },
    },
    { id: 'flat', name: 'Flat', coat, flat: true },
  );
  fs.writeFileSync(path.join(pack, 'designs.json'), JSON.stringify(dj));
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(tmp, 'models/web/3d')],
      [`/3d/${ID}/`, pack],
    ],
  });
  browser = await launchBrowser({ args: GL });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// A fake stage with the dog in its frame, storage prepared first; resolves once it posted ready.
async function openDog({ query = '', storage = {} } = {}) {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, storage);
  await page.evaluate(([id, src]) => fakeStage.addPet(id, { src }), [ID, PAGE + query]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, PAGE);
  const lines = () => page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v));
  const waitLine = (re) =>
    page.waitForFunction((src) => fakeStage.posts.some((p) => p.name === 'log' && new RegExp(src).test(p.v)), re.source, { timeout: 20000 });
  const real = () => errors.filter((e) => !OPTIONAL.test(e));
  return { page, frame, errors: real, lines, waitLine };
}

// The pet lives from its start; for a picture of its standing height it stands still.
async function standStill(dog) {
  await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.run(function* still() {
      yield* W.toStand();
      W.clips.play('Idle_1', 0);
      for (;;) yield;
    }, 'still');
  });
  await dog.frame.evaluate(() => new Promise((r) => setTimeout(r, 2500)));
}

async function startOn(dog, screen) {
  await dog.frame.evaluate((s) => window.catScreen(s), screen);
  await dog.waitLine(/ started: screen /);
}

// The box of what differs from the white page, from ImageMagick: [x, y, w, h] in pixels.
function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '8%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

test('starts, notes its start, posts ready once and stands on the floor at its height', async () => {
  const dog = await openDog();
  const screen = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };
  await startOn(dog, screen);
  const lines = await dog.lines();
  for (const l of lines) assert.match(l, /^\d+\.\d\d /);
  const text = lines.map((l) => l.replace(/^\S+ /, ''));
  assert.ok(text.some((l) => /^ground fix -?\d+\.\d\d$/.test(l)), text.join('\n'));
  assert.ok(
    text.includes('design: black-tan (Black and Tan) coat 512 normal none aniso ' + text.find((l) => l.includes(' aniso ')).match(/aniso (\d+)/)[1] + ' dpr 1 lights black-tan acc collar'),
    text.join('\n'),
  );
  assert.ok(text.includes('started: screen 800x600 floor 40 menu 25 scale 142.86'), text.join('\n'));
  const posts = await dog.page.evaluate(() => fakeStage.posts.map((p) => [p.name, p.v, p.fromItsFrame]));
  assert.deepEqual(posts.filter((p) => p[0] === 'ready'), [['ready', 1, true]]);
  const state = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.equal(state.x, 320, '0.4 of the width');
  assert.equal(state.y, 40);

  // A frame drawn after the start: the pet's lowest pixel sits on the floor, 100 pt tall.
  await standStill(dog);
  const shot = path.join(process.env.WALKER_SHOTS || tmp, 'walker-floor.png');
  await dog.page.screenshot({ path: shot });
  const [x, y, w, h] = drawnBox(shot);
  assert.ok(Math.abs(y + h - (600 - 40)) <= 3, `bottom at ${y + h}`);
  assert.ok(h >= 85 && h <= 115, `height ${h}`);
  assert.ok(x < 320 && x + w > 320, `spans x 320: ${x}..${x + w}`);
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('"?size=s&x=5000" draws it 75 pt tall at the floor\'s right bound', async () => {
  const dog = await openDog({ query: '?size=s&x=5000' });
  await startOn(dog, { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800 });
  const state = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.equal(state.catPx, 75);
  assert.equal(state.x, 800 - 0.95 * 75);
  await standStill(dog);
  const shot = path.join(tmp, 'walker-small.png');
  await dog.page.screenshot({ path: shot });
  const [, y, , h] = drawnBox(shot);
  assert.ok(Math.abs(y + h - 600) <= 3, `bottom at ${y + h}`);
  assert.ok(h >= 62 && h <= 88, `height ${h}`);
  await dog.page.close();
});

test('wears a design and an accessory on command and stores them', async () => {
  const dog = await openDog();
  await startOn(dog, { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800 });
  const stored = () => dog.page.evaluate(() => ({ ...localStorage }));
  let s = await stored();
  assert.deepEqual(JSON.parse(s['looks:dog-doberman']), {
    d: [
      ['black-tan', 'Black and Tan'],
      ['red-tan', 'Red'],
      ['blue-tan', 'Blue'],
      ['same-body', 'Same Body'],
      ['odd-body', 'Odd Body'],
      ['outside', 'Outside'],
      ['glowing', 'Glowing'],
      ['flat', 'Flat'],
    ],
    a: [['collar', 'Collar']],
  });
  assert.equal(s['acc:dog-doberman'], undefined);

  // The collar's parts: shown when each and its parents are, and the colours they wear.
  const collar = () =>
    dog.frame.evaluate(() => {
      const { model } = window.OrrinvaleWalker.three();
      const parts = [];
      model.traverse((o) => {
        if (o.isMesh && o.name.startsWith('collar')) parts.push(o);
      });
      const shown = (o) => !o || (o.visible && shown(o.parent));
      return {
        parts: parts.length,
        visible: parts.every(shown),
        hex: [...new Set(parts.map((p) => p.material.color.getHexString()))].join(),
      };
    });
  assert.deepEqual(await collar(), { parts: 2, visible: true, hex: 'a3201c' });

  await dog.frame.evaluate(() => window.catCommand('design 2'));
  await dog.waitLine(/ design: red-tan \(Red\) lights red-tan$/);
  s = await stored();
  assert.equal(s['design:dog-doberman'], 'red-tan');
  assert.equal((await collar()).hex, '2a4f8a', 'the collar takes the design\'s tint');

  await dog.frame.evaluate(() => window.catCommand('acc 1 off'));
  await dog.waitLine(/ acc: collar off$/);
  assert.equal((await stored())['acc:dog-doberman'], '[]');
  assert.equal((await collar()).visible, false);
  await dog.frame.evaluate(() => window.catCommand('acc 1 on'));
  await dog.waitLine(/ acc: collar on$/);
  assert.equal((await stored())['acc:dog-doberman'], '["collar"]');
  assert.equal((await collar()).visible, true);

  await dog.frame.evaluate(() => window.OrrinvaleWalker.setAcc('hat', 'on'));
  await dog.waitLine(/ acc: no accessory hat$/);
  await dog.frame.evaluate(() => window.OrrinvaleWalker.setDesign('nope'));
  await dog.waitLine(/ design: no design nope$/);
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('a design body that fits is worn; one that does not fit the skeleton is refused', async () => {
  const dog = await openDog();
  await startOn(dog, { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800 });
  await dog.frame.evaluate(() => window.OrrinvaleWalker.setDesign('same-body'));
  await dog.waitLine(/ design: same-body \(Same Body\) lights same-body$/);
  assert.ok((await dog.lines()).some((l) => l.endsWith(' design: body same.glb')));

  const ok = await dog.frame.evaluate(() => window.OrrinvaleWalker.setDesign('odd-body'));
  assert.equal(ok, false);
  await dog.waitLine(/ design: odd-body's body odd\.glb would not load or does not fit this skeleton, same-body kept$/);
  const state = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.equal(state.design, 'same-body');
  assert.equal(state.body, 'same.glb');
  assert.equal(await dog.page.evaluate(() => localStorage.getItem('design:dog-doberman')), 'same-body');
  await dog.page.close();
});

test('a stored design no longer listed gives the default, noted and stored; paths outside the folder are refused', async () => {
  const dog = await openDog({ storage: { 'design:dog-doberman': 'gone', 'acc:dog-doberman': '["zz"]' } });
  await startOn(dog, { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800 });
  const text = (await dog.lines()).map((l) => l.replace(/^\S+ /, ''));
  const note = text.find((l) => l.startsWith('design: black-tan '));
  assert.match(note, / acc none; design: saved design gone is not in the list, Black and Tan$/);
  assert.equal(await dog.page.evaluate(() => localStorage.getItem('design:dog-doberman')), 'black-tan');

  const requests = server.requests.length;
  const ok = await dog.frame.evaluate(() => window.OrrinvaleWalker.setDesign('outside'));
  assert.equal(ok, false);
  await dog.waitLine(/ design: refused file "\.\.\/dog-other\/designs\/x\.webp": not a plain name in the pet's folder$/);
  assert.ok(!server.requests.slice(requests).some((r) => r.includes('dog-other')));
  assert.equal((await dog.frame.evaluate(() => window.OrrinvaleWalker.state)).design, 'black-tan');
  await dog.page.close();
});

test('pet lights: rigs replace the shared lights, the same key twice does nothing, film curves', async () => {
  const dog = await openDog();
  const r = await dog.frame.evaluate(async () => {
    const THREE = await import('/3d/lib/three.module.js');
    const { makePetLights, filmCurve } = await import('/3d/petlights.js');
    const scene = new THREE.Scene();
    const hemi = new THREE.HemisphereLight();
    const sun = new THREE.DirectionalLight();
    scene.add(hemi, sun);
    const pl = makePetLights(scene, [hemi, sun]);
    const count = () => ({
      dir: scene.children.filter((o) => o.isDirectionalLight && o !== sun).length,
      hemi: scene.children.filter((o) => o.isHemisphereLight && o !== hemi).length,
      shared: hemi.visible && sun.visible,
      id: pl.id,
    });
    const out = {};
    pl.set(null, 'plain');
    out.plain = count();
    const rig = {
      base: 2,
      ev: 1,
      lights: [
        { color: '#ffffff', rel: 0.5, az: 30, el: 20 },
        { color: '#ff0000', rel: 1, az: -60, el: 10, back: true },
        { color: '#00ff00', rel: 1, edge: [0.5, 1] },
      ],
      bounce: { sky: '#ffffff', ground: '#000000', rel: 0.25 },
    };
    pl.set(rig, 'rigged');
    out.rigged = count();
    const key = scene.children.find((o) => o.isDirectionalLight && o !== sun);
    out.gain = key.intensity;
    const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, -10, 10);
    camera.position.z = 5;
    pl.update(camera, new THREE.Vector3(10, 0, 0));
    out.keyAt = key.position.toArray().map((v) => Math.round(v));
    pl.set(rig, 'rigged');
    out.again = scene.children.find((o) => o.isDirectionalLight && o !== sun) === key;
    pl.set({ ...rig, lights: rig.lights.slice(0, 1), bounce: null }, 'other');
    out.other = count();
    out.replaced = !scene.children.includes(key);
    pl.set(undefined, 'plain2');
    out.back = count();
    const renderer = { toneMapping: -1, toneMappingExposure: -1 };
    const curve = (d) => {
      filmCurve(renderer, d);
      return [renderer.toneMapping === THREE.ACESFilmicToneMapping ? 'aces' : renderer.toneMapping === THREE.NoToneMapping ? 'none' : '?', renderer.toneMappingExposure];
    };
    out.curves = [
      curve({ material: { toneMapping: 'ACES' } }),
      curve({ lights: { toneMapping: 'filmic', exposure: 2 }, material: { toneMapping: 'aces' } }),
      curve({ material: { toneMapping: 'aces', exposure: 0.5 } }),
      curve({}),
    ];
    // A body without a head bone: no face box.
    const geo = new THREE.BoxGeometry();
    geo.setAttribute('skinIndex', new THREE.Uint16BufferAttribute(new Array(geo.attributes.position.count * 4).fill(0), 4));
    geo.setAttribute('skinWeight', new THREE.Float32BufferAttribute(new Array(geo.attributes.position.count * 4).fill(0.25), 4));
    const bone = new THREE.Bone();
    bone.name = 'root';
    const skin = new THREE.SkinnedMesh(geo, new THREE.MeshStandardMaterial());
    skin.add(bone);
    skin.bind(new THREE.Skeleton([bone]));
    out.noHead = pl.head(skin);
    const { body } = window.OrrinvaleWalker.three();
    out.dogHead = pl.head(body);
    return out;
  });
  assert.deepEqual(r.plain, { dir: 0, hemi: 0, shared: true, id: 'plain' });
  assert.deepEqual(r.rigged, { dir: 2, hemi: 1, shared: false, id: 'rigged' });
  assert.equal(r.gain, 0.5 * 2 * 2);
  // The key light 30 degrees right of the camera and 20 up, 500 from the target.
  const rad = Math.PI / 180;
  assert.deepEqual(r.keyAt, [10 + 500 * Math.cos(20 * rad) * Math.sin(30 * rad), 500 * Math.sin(20 * rad), 500 * Math.cos(20 * rad) * Math.cos(30 * rad)].map((v) => Math.round(v)));
  assert.equal(r.again, true);
  assert.deepEqual(r.other, { dir: 1, hemi: 0, shared: false, id: 'other' });
  assert.equal(r.replaced, true);
  assert.deepEqual(r.back, { dir: 0, hemi: 0, shared: true, id: 'plain2' });
  assert.deepEqual(r.curves, [['aces', 1], ['none', 2], ['aces', 0.5], ['none', 1]]);
  assert.equal(r.noHead, false);
  assert.equal(r.dogHead, true);
  await dog.page.close();
});

test('a glow design with its own rig, then one without: nothing stays lit; a flat design is unlit', async () => {
  const dog = await openDog();
  await startOn(dog, { w: 800, h: 600, floor: 0, menu: 25, left: 0, right: 800 });
  const looks = () =>
    dog.frame.evaluate(() => {
      const { body, renderer, scene, THREE } = window.OrrinvaleWalker.three();
      const [coat, eyes] = body.material;
      const shared = scene.children.filter((o) => o.isHemisphereLight || o.isDirectionalLight).filter((o) => o.visible).length;
      return {
        kinds: [coat.type, eyes.type],
        glowMap: !!coat.emissiveMap && !!eyes.emissiveMap,
        emissive: coat.emissive ? coat.emissive.toArray().map((v) => Math.round(v * 100) / 100) : null,
        intensity: coat.emissiveIntensity,
        aces: renderer.toneMapping === THREE.ACESFilmicToneMapping,
        exposure: renderer.toneMappingExposure,
        lightsOn: shared,
        rig: window.OrrinvaleWalker.state.lights,
      };
    });
  await dog.frame.evaluate(() => window.OrrinvaleWalker.setDesign('glowing'));
  await dog.waitLine(/ design: glowing \(Glowing\) lights glowing$/);
  assert.deepEqual(await looks(), {
    kinds: ['MeshPhysicalMaterial', 'MeshPhysicalMaterial'],
    glowMap: true,
    emissive: [1, 0.5, 0],
    intensity: 2,
    aces: true,
    exposure: 1.2,
    lightsOn: 1, // the rig's one key light; the shared two are off
    rig: 'glowing',
  });
  await dog.frame.evaluate(() => new Promise((r) => setTimeout(r, 200)));
  await dog.frame.evaluate(() => window.OrrinvaleWalker.setDesign('blue-tan'));
  await dog.waitLine(/ design: blue-tan \(Blue\) lights blue-tan$/);
  assert.deepEqual(await looks(), {
    kinds: ['MeshPhysicalMaterial', 'MeshPhysicalMaterial'],
    glowMap: false,
    emissive: [0, 0, 0],
    intensity: 1,
    aces: false,
    exposure: 1,
    lightsOn: 2,
    rig: 'blue-tan',
  });
  await dog.frame.evaluate(() => window.OrrinvaleWalker.setDesign('flat'));
  await dog.waitLine(/ design: flat \(Flat\) lights flat$/);
  const flat = await looks();
  assert.deepEqual(flat.kinds, ['MeshBasicMaterial', 'MeshBasicMaterial']);
  await dog.frame.evaluate(() => new Promise((r) => setTimeout(r, 200)));
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('overlapping design picks: the newest wins; with no screen the pet starts 2.5 s after ready', async () => {
  const dog = await openDog();
  const results = await dog.frame.evaluate(() =>
    Promise.all([window.OrrinvaleWalker.setDesign('red-tan'), window.OrrinvaleWalker.setDesign('blue-tan')]),
  );
  assert.deepEqual(results, [false, true]);
  const text = (await dog.lines()).map((l) => l.replace(/^\S+ /, ''));
  assert.ok(text.includes('design: red-tan dropped, a newer pick came first'), text.join('\n'));
  assert.ok(!text.some((l) => l.startsWith('design: red-tan (')));
  assert.equal((await dog.frame.evaluate(() => window.OrrinvaleWalker.state)).design, 'blue-tan');
  assert.equal(await dog.page.evaluate(() => localStorage.getItem('design:dog-doberman')), 'blue-tan');

  // No catScreen came: the page starts on its own screen, the frame's size.
  await dog.waitLine(/ started: screen 800x600 floor 0 menu 25 scale /);
  const [readyAt, startedAt] = await dog.page.evaluate(() => {
    const i = fakeStage.posts.findIndex((p) => p.name === 'ready');
    const line = fakeStage.posts.find((p) => p.name === 'log' && / started: /.test(p.v)).v;
    const before = fakeStage.posts.slice(0, i).filter((p) => p.name === 'log').map((p) => Number(p.v.split(' ')[0]));
    return [before.length ? Math.max(...before) : 0, Number(line.split(' ')[0])];
  });
  assert.ok(startedAt - readyAt >= 2.4, `started at ${startedAt}, ready near ${readyAt}`);
  await dog.page.close();
});
