// The horse's and the lion's own pages on the fake stage with their generated packs: their
// height at the page's size, the words they turn down, the newest design pick with slow
// pictures, the lion's jaw open only in his roar and the roar played through the wall run's call.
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
const OPTIONAL = /\/(3d|noroar)\/lib\/(apart|climb|move-rules|hoop|wallrun|chill-pause)\.js$|roar\.m4a/;
const SCREEN = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-horse-lion-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', IDS.join(',')], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  // The lion's folder without its roar: a missing sound is silence.
  const noroar = path.join(tmp, 'noroar/lion-c2');
  fs.mkdirSync(noroar, { recursive: true });
  fs.copyFileSync(path.join(tmp, 'models/web/3d/lion-c2/pet.json'), path.join(noroar, 'pet.json'));
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/noroar/lion-c2/', noroar],
      ['/noroar/lion-c2/', path.join(tmp, 'weblib/3d/lion-c2')],
      ['/noroar/lion-c2/', path.join(tmp, 'models/packs/lion-c2')],
      ['/noroar/', path.join(REPO, 'web/3d')],
      ['/noroar/', path.join(tmp, 'weblib/3d')],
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

function drawnBox(png) {
  const out = execFileSync('convert', [png, '-fuzz', '8%', '-trim', '-format', '%X %Y %w %h', 'info:']).toString();
  return out.trim().split(/\s+/).map((v) => Number(v.replace('+', '')));
}

// Opens a pet's page on the fake stage and starts it; answers the page, its frame and its errors.
async function open(id, { src = `/3d/${id}/index.html`, before: setup = null } = {}) {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate(() => localStorage.clear());
  if (setup) await setup(page);
  await page.evaluate(([pet, s]) => fakeStage.addPet(pet, { src: s }), [id, src]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, src);
  await frame.evaluate((s) => window.catScreen(s), SCREEN);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'log' && / started: screen /.test(p.v)), null, { timeout: 20000 });
  return { page, frame, errors };
}

const logText = async (page) => (await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v))).map((l) => l.replace(/^\S+ /, ''));

for (const id of IDS) {
  test(`${id}: its own page renames the rig, plays its clip table and stands 100 pt tall`, async () => {
    const { page, frame, errors } = await open(id);
    const text = await logText(page);
    const family = id.split('-')[0];
    assert.ok(!text.some((l) => /^missing clip /.test(l)), text.join('\n'));
    assert.ok(!text.some((l) => /^clip: no Idle_1/.test(l)), text.join('\n'));
    const floor = text.find((l) => l.startsWith(`${family}: ${family === 'horse' ? 'hoof' : 'paw'} floor from the walks `));
    assert.match(floor || '', / -?\d+\.\d\d -?\d+\.\d\d -?\d+\.\d\d -?\d+\.\d\d$/, text.join('\n'));
    assert.ok(text.includes('started: screen 800x600 floor 40 menu 25 scale 142.86'), text.join('\n'));
    const s = await frame.evaluate(() => {
      const t = window.OrrinvaleWalker.three();
      const bones = [];
      t.model.traverse((o) => o.isBone && bones.push(o.name));
      const mouth = t.model.getObjectByName('mouth');
      return {
        bones,
        k: window.OrrinvaleBig.k,
        mouthParent: mouth ? mouth.parent.name : null,
        idle: t.clips.clipName('Idle_1'),
        bark: t.clips.clipName('Bark'),
        turnL: t.clips.clipName('Walk_L_IP'),
        scale: t.model.scale.x,
        tall: (() => {
          // Standing in its idle pose at the page's size: the height of every drawn vertex.
          t.clips.pose('Idle_1', 0);
          t.holder.updateMatrixWorld(true);
          const v = new t.THREE.Vector3();
          let lo = Infinity;
          let hi = -Infinity;
          t.model.traverse((o) => {
            if (!o.isSkinnedMesh) return;
            o.skeleton.update();
            const n = o.geometry.getAttribute('position').count;
            for (let i = 0; i < n; i++) {
              o.getVertexPosition(i, v).applyMatrix4(o.matrixWorld);
              lo = Math.min(lo, v.y);
              hi = Math.max(hi, v.y);
            }
          });
          return hi - lo;
        })(),
      };
    });
    for (const b of ['Spine_base', 'spine_04', 'head', 'neck', 'hip_fL', 'claw_fR', 'foot_bL', 'claw_bR', 'tail_01', 'tail_04']) assert.ok(s.bones.includes(b), `${id}: bone ${b}`);
    assert.equal(s.mouthParent, 'head');
    assert.deepEqual([s.idle, s.bark, s.turnL], family === 'horse' ? ['Idle1', 'Play1', 'Walk1'] : ['Idle', 'Roar', 'Run_L']);
    // The model is taller than the page's 0.70 units: k scales it down.
    assert.ok(s.k < 1, `k ${s.k}`);
    assert.ok(Math.abs(s.scale - 142.857 * s.k) < 0.01, `scale ${s.scale}`);
    await frame.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    const shot = path.join(process.env.WALKER_SHOTS || tmp, `walker-own-${id}.png`);
    await page.screenshot({ path: shot });
    const [x, y, w, h] = drawnBox(shot);
    assert.ok(Math.abs(y + h - (600 - SCREEN.floor)) <= 3, `bottom at ${y + h}`);
    // The life may have it lift or lower its head by now: the numbers below hold the height.
    assert.ok(h >= 60 && h <= 130, `height ${h}`);
    assert.ok(Math.abs(s.tall - 100) < 2, `standing ${s.tall} pt tall`);
    assert.ok(x < 320 && x + w > 320, `spans x 320: ${x}..${x + w}`);
    assert.deepEqual(errors.filter((e) => !OPTIONAL.test(e)), []);
    await page.close();
  });
}

test('horse: "sit" is not a horse move, it looks about and rests standing', async () => {
  const { page, frame } = await open('horse-g10');
  // A locked or airborne pet keeps the word for later the page's usual way: ask it free.
  await frame.waitForFunction(() => {
    const W = window.OrrinvaleWalker.W;
    return !W.locked && !W.inAir() && !W.quiet;
  });
  await frame.evaluate(() => window.catCommand('sit'));
  const done = await page
    .waitForFunction(() => fakeStage.posts.some((p) => p.name === 'log' && / sit: answered with a look, standing$/.test(p.v)), null, { timeout: 15000 })
    .then(() => true, () => false);
  const text = await logText(page);
  assert.ok(done, text.join('\n'));
  const from = text.indexOf('command: sit: not a horse move');
  const to = text.indexOf('sit: answered with a look, standing');
  assert.ok(from >= 0 && to > from, text.join('\n'));
  const answer = text.slice(from, to).filter((l) => l.startsWith('clip '));
  assert.ok(answer.some((l) => l.startsWith('clip Idle_3 ')), text.join('\n'));
  assert.ok(!answer.some((l) => /^clip (Sit_start|Sit_loop|Lie_)/.test(l)), text.join('\n'));
  await page.close();
});

test('horse: two quick design picks with slow hair pictures wear the second', async () => {
  const dj = JSON.parse(fs.readFileSync(path.join(tmp, 'models/packs/horse-g10/designs.json'), 'utf8'));
  const [, second, third] = dj.designs.map((d) => d.id);
  const third0 = third || dj.designs[0].id;
  const { page, frame } = await open('horse-g10', {
    before: (p) =>
      p.route(/-hair\.webp$/, async (route) => {
        await new Promise((r) => setTimeout(r, 600));
        await route.continue();
      }),
  });
  await frame.evaluate(([a, b]) => {
    window.OrrinvaleWalker.setDesign(a);
    window.OrrinvaleWalker.setDesign(b);
  }, [second, third0]);
  await page.waitForFunction((want) => fakeStage.posts.some((p) => p.name === 'log' && p.v.includes(`design: ${want} (`)), third0, { timeout: 15000 });
  await frame.evaluate(() => new Promise((r) => setTimeout(r, 800)));
  const text = await logText(page);
  assert.ok(text.includes(`design: ${second} dropped, a newer pick came first`), text.join('\n'));
  const hair = await frame.evaluate(() => {
    const h = window.OrrinvaleBig.coat.parts.hair.lit.map;
    return h && h.image ? h.image.currentSrc || h.image.src || '' : '';
  });
  // The picture is a bitmap in the page; its file is kept with the design's pictures.
  const files = await frame.evaluate(() => window.OrrinvaleBig.coat.pictures);
  assert.deepEqual(files.filter((f) => f.endsWith('-hair.webp')), [`designs/${third0}-hair.webp`], hair);
  assert.equal(await frame.evaluate(() => window.OrrinvaleWalker.state.design), third0);
  await page.close();
});

test("lion: his jaw opens only in his roar; the roar plays once at 0.6 through the wall run's call", async () => {
  const { page, frame } = await open('lion-c2');
  const jaw = await frame.evaluate(() => {
    const t = window.OrrinvaleWalker.three();
    const bone = t.model.getObjectByName('bone001');
    const out = {};
    t.clips.pose('Walk_F_IP', 0);
    const shut = bone.quaternion.clone();
    for (const name of ['Idle_1', 'Walk_F_IP', 'Trot_F_IP', 'Run_F_IP', 'Walk_L_IP', 'Landing_Over', 'Bark']) {
      const dur = t.clips.byName.get(t.clips.clipName(name)).duration;
      let most = 0;
      for (let i = 0; i <= 20; i++) {
        t.clips.pose(name, (i / 20) * dur);
        most = Math.max(most, bone.quaternion.angleTo(shut));
      }
      out[name] = most;
    }
    t.clips.reset();
    t.clips.play('Idle_1', 0);
    return out;
  });
  for (const [name, a] of Object.entries(jaw)) {
    if (name === 'Bark') assert.ok(a > 0.3, `roar opens the jaw: ${a}`);
    else assert.ok(a < 1e-3, `${name}: jaw ${a}`);
  }
  // The wall run's call at the top, through its accessor: one sound at 0.6, played from a blob
  // of the roar file's bytes (the web view's media player reads no app-scheme address).
  const spy = await frame.evaluate(async () => {
    const plays = [];
    window.Audio = class {
      constructor() {
        this.src = null;
        this.volume = 1;
      }
      addEventListener() {}
      play() {
        plays.push({ src: this.src, volume: this.volume });
        return Promise.resolve();
      }
    };
    const S = window.OrrinvaleWalker.engines.MOVE_S;
    S.cry('Bark');
    S.cry('Idle_1');
    for (let i = 0; i < 100 && !plays.length; i++) await new Promise((r) => setTimeout(r, 50));
    const size = async (url) => (await (await fetch(url)).arrayBuffer()).byteLength;
    return Promise.all(plays.map(async (p) => ({ blob: /^blob:/.test(p.src), bytes: p.src ? await size(p.src) : 0, volume: p.volume })));
  });
  const fileBytes = fs.statSync(path.join(tmp, 'models/web/3d/lion-c2/roar.m4a')).size;
  assert.deepEqual(spy, [{ blob: true, bytes: fileBytes, volume: 0.6 }]);
  // A hoop order is refused at once; one with another id is ignored.
  await frame.evaluate(() => {
    const hoop = { x: 300, y: 500, tilt: 0, r: 40, h: 0 };
    window.hoopOrder({ id: 0, op: 'hoop', hoop });
    window.hoopOrder({ id: 4, op: 'hoop', hoop });
  });
  const hoopPosts = await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'hoop').map((p) => p.v));
  assert.deepEqual(hoopPosts, [[4, 'refused']]);
  assert.ok((await logText(page)).includes('hoop: refused, the lion stays out of the hoop'));
  await page.close();
});

test('lion: a missing roar file is silence', async () => {
  const { page, frame, errors } = await open('lion-c2', { src: '/noroar/lion-c2/index.html' });
  const played = await frame.evaluate(() => window.OrrinvaleWalker.engines.MOVE_S.cry('Bark'));
  assert.equal(played, true);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'log' && /roar: no sound/.test(p.v)), null, { timeout: 10000 });
  assert.deepEqual(errors.filter((e) => !OPTIONAL.test(e)), []);
  await page.close();
});

test("lion: a still mane is unchanged, a moving one trails, capped and clear of the legs", async () => {
  const { page, frame } = await open('lion-c2');
  const text = await logText(page);
  assert.ok(text.some((l) => /^mane: \d+ cards sway$/.test(l)), text.join('\n'));
  // The page's own frames stop here (its timer goes nowhere); the test steps the sway itself
  // on the pose the pet holds.
  await frame.evaluate(() => {
    const keep = window.setTimeout;
    window.setTimeout = () => 0;
    return new Promise((r) => keep(r, 300));
  });
  const r = await frame.evaluate(() => {
    const { THREE, holder, model, body } = window.OrrinvaleWalker.three();
    const mane = window.OrrinvaleBig.mane;
    mane.reset();
    const hair = mane.groups[0].mesh;
    const pos = hair.geometry.getAttribute('position');
    const base = mane.groups[0].base;
    // No breeze: with the body still, nothing moves.
    for (const g of mane.groups) g.kind = { ...g.kind, breeze: 0 };
    let t = 100;
    for (let i = 0; i < 30; i++) mane.step((t += 1 / 30), holder);
    let still = 0;
    for (let i = 0; i < base.length; i++) still = Math.max(still, Math.abs(pos.array[i] - base[i]));
    // The body runs sideways: the mane trails, never past its cap.
    let most = 0;
    for (let i = 0; i < 20; i++) {
      holder.position.x += 9;
      mane.step((t += 1 / 30), holder);
      most = Math.max(most, mane.most());
    }
    let moved = 0;
    for (let i = 0; i < base.length; i++) moved = Math.max(moved, Math.abs(pos.array[i] - base[i]));
    // No mane vertex comes into the front legs or the jaw: none nearer to their vertices than
    // it stood without the sway (or 1 pt).
    model.updateMatrixWorld(true);
    body.skeleton.update();
    hair.skeleton.update();
    const legs = mane.legVertices().map((i) => body.getVertexPosition(i, new THREE.Vector3()).applyMatrix4(body.matrixWorld));
    const near = (p) => Math.min(...legs.map((q) => q.distanceTo(p)));
    const v = new THREE.Vector3();
    const swayed = [];
    for (let i = 0; i < pos.count; i += 7) swayed.push(near(hair.getVertexPosition(i, v).applyMatrix4(hair.matrixWorld)));
    pos.array.set(base);
    let entered = 0;
    for (let i = 0, k = 0; i < pos.count; i += 7, k++) {
      const rest = near(hair.getVertexPosition(i, v).applyMatrix4(hair.matrixWorld));
      if (swayed[k] < Math.min(rest, 1) - 1e-3) entered++;
    }
    return { still, most, moved, entered };
  });
  assert.equal(r.still, 0, 'a still mane is unchanged');
  assert.ok(r.moved > 0, `a moving mane trails: ${r.moved}`);
  assert.ok(r.most > 0.5 && r.most <= 0.08 * 100 + 1e-6, `trail ${r.most} within the caps`);
  assert.equal(r.entered, 0, 'no mane vertex enters the legs');
  await page.close();
});
