// The cat pages on the fake stage with generated packs: the shared cat page under a pack cat's
// folder brings the front paws down as a sit fades in and gives them back to the clip when it
// stands, the Donskoy sets its higher hind paw down in its crouch, and the panther's eyes take
// the iris mask, with a glint only where designs.json gives one. Pictures are kept in
// WALKER_SHOTS when set.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { frameAt, launchBrowser, openPage } from './lib/browser.mjs';
import { installFakeClock, seedRandom } from './lib/fake-clock.mjs';
import { startServer } from './lib/server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const IDS = ['cat-mau', 'cat-donskoy', 'cat-panther'];
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const OPTIONAL = /\/3d\/lib\/(apart|climb|move-rules|hoop|wallrun|chill-pause)\.js$/;
const FLOOR = 100;
const H = 400;

let tmp;
let shots;
let server;
let browser;

// A copy of the panther's folder whose designs.json is edited, served under its own name.
function pantherCopy(name, edit) {
  const to = path.join(tmp, 'copies', name);
  fs.cpSync(path.join(tmp, 'models/packs/cat-panther'), to, { recursive: true });
  fs.copyFileSync(path.join(tmp, 'models/web/3d/cat-panther/pet.json'), path.join(to, 'pet.json'));
  fs.copyFileSync(path.join(tmp, 'weblib/3d/cat-panther/index.html'), path.join(to, 'index.html'));
  const dj = JSON.parse(fs.readFileSync(path.join(to, 'designs.json'), 'utf8'));
  edit(dj);
  fs.writeFileSync(path.join(to, 'designs.json'), JSON.stringify(dj));
  return [`/3d/${name}/`, to];
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-walker-cats-'));
  shots = process.env.WALKER_SHOTS || tmp;
  fs.mkdirSync(shots, { recursive: true });
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', IDS.join(',')], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  server = await startServer({
    mounts: [
      pantherCopy('panther-plain', (dj) => delete dj.eyes.glint),
      pantherCopy('panther-nomask', (dj) => (dj.eyes.mask = 'eyes/none.png')),
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(tmp, 'models/web/3d')],
      ...IDS.map((id) => [`/3d/${id}/`, path.join(tmp, 'models/packs', id)]),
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

// Opens a pet's page on the fake stage, started on a 800 x 400 screen.
async function open(folder, query = 'x=400&size=l') {
  const src = `/3d/${folder}/index.html`;
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.setViewportSize({ width: 800, height: H });
  await page.evaluate(() => localStorage.clear());
  await page.evaluate(([id, s]) => fakeStage.addPet(id, { src: s }), [folder, `${src}?fakeclock=1&${query}`]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, src);
  await frame.evaluate((floor) => window.catScreen({ w: 800, h: 400, floor, menu: 25, left: 0, right: 800 }), FLOOR);
  await frame.evaluate(() => window.__clock.advance(500));
  const log = async () => (await frame.evaluate(() => window.OrrinvaleWalker.log)).map((l) => l.replace(/^\S+ /, ''));
  return { page, frame, errors, log };
}

// Holds the pet in a clip facing right (a task that plays it and stays), then runs the clock.
// fresh: every clip stopped first and this one started from its beginning at once, so two pages
// whose lives went their own ways (the life reads the real time) draw the same pose.
async function hold(pet, name, pose, seconds, fresh = false) {
  await pet.frame.evaluate(
    ([clip, p, anew]) => {
      const W = window.OrrinvaleWalker.W;
      W.face = 1;
      W.yaw = W.yawTo = W.LIFE_YAW;
      W.run(function* held() {
        if (anew) W.clips.reset();
        W.clips.play(clip, anew ? 0 : 0.3);
        W.setPose(p);
        for (;;) {
          W.pos.x = 400;
          yield;
        }
      }, 'shot');
    },
    [name, pose, fresh],
  );
  await advance(pet, seconds);
}

const advance = (pet, seconds) => pet.frame.evaluate((ms) => window.__clock.advance(ms), Math.round(seconds * 1000));

// Paw tips in the model's own space, and the sit's weight.
function paws(pet) {
  return pet.frame.evaluate(() => {
    const { THREE, model } = window.OrrinvaleWalker.three();
    const W = window.OrrinvaleWalker.W;
    const inv = new THREE.Matrix4().copy(model.matrixWorld).invert();
    const y = (n) => {
      let b = null;
      model.traverse((o) => {
        if (o.isBone && o.name === n && !b) b = o;
      });
      return b.getWorldPosition(new THREE.Vector3()).applyMatrix4(inv).y;
    };
    return { fL: y('claw_fL'), fR: y('claw_fR'), bL: y('claw_bL'), bR: y('claw_bR'), w: W.clips.weightOf('Sit_loop_1'), hip: y('hip_bL') };
  });
}

async function shot(pet, name, crop) {
  const file = path.join(shots, `walker-${name}.png`);
  await pet.page.screenshot({ path: file, clip: crop });
  return file;
}

test('a pack cat on the shared cat page: the front paws come down as the sit fades in, and return when it stands', async () => {
  const cat = await open('cat-mau');
  const frameSrc = await cat.frame.evaluate(() => document.querySelector('script[type=module]').getAttribute('src'));
  assert.equal(frameSrc, '../cat.js');
  await hold(cat, 'Idle_1', 'stand', 1);
  const standing = await paws(cat);
  await shot(cat, 'cat-stand', { x: 250, y: 130, width: 300, height: 190 });
  await hold(cat, 'Sit_loop_1', 'sit', 0.15);
  const mid = await paws(cat);
  await shot(cat, 'cat-sit-fading', { x: 250, y: 130, width: 300, height: 190 });
  await advance(cat, 1.5);
  const sat = await paws(cat);
  await shot(cat, 'cat-sit', { x: 250, y: 130, width: 300, height: 190 });
  const floor = (p) => Math.min(p.bL, p.bR);
  const gap = (p) => (p.fL + p.fR) / 2 - floor(p);
  assert.ok(mid.w > 0.2 && mid.w < 0.8, `mid-fade weight ${mid.w}`);
  assert.equal(sat.w, 1);
  // Sitting: the front paws on the hind paws' floor, not where the clip holds them.
  const leg = Math.abs(standing.hip - floor(standing));
  assert.ok(Math.abs(gap(sat)) < 0.01 * leg, `sat: front paws ${gap(sat).toFixed(4)} over the floor`);
  const clipGap = await cat.frame.evaluate(() => {
    // What the clip alone draws: the reach's bends put back (the next frame lays them again).
    window.OrrinvaleWalker.W.catReach.restore();
    const { THREE, model } = window.OrrinvaleWalker.three();
    const inv = new THREE.Matrix4().copy(model.matrixWorld).invert();
    const y = (n) => model.getObjectByName(n).getWorldPosition(new THREE.Vector3()).applyMatrix4(inv).y;
    return (y('claw_fL') + y('claw_fR')) / 2 - Math.min(y('claw_bL'), y('claw_bR'));
  });
  assert.ok(clipGap > 0.03 * leg, `the clip holds them ${clipGap.toFixed(4)} up`);
  // Standing again: the clip's own pose, as before the sit.
  await hold(cat, 'Idle_1', 'stand', 1.5);
  const again = await paws(cat);
  await shot(cat, 'cat-stand-again', { x: 250, y: 130, width: 300, height: 190 });
  assert.equal(again.w, 0);
  assert.ok(Math.abs(gap(again) - gap(standing)) < 0.005 * leg, `standing ${gap(standing).toFixed(4)}, again ${gap(again).toFixed(4)}`);
  assert.deepEqual(cat.errors.filter((e) => !OPTIONAL.test(e)), []);
  assert.ok(!(await cat.log()).some((l) => /^error/.test(l)), (await cat.log()).join('\n'));
  await cat.page.close();
});

test('to the hoop a pack cat is a cat: the crouch at the set and the cat\'s running jump through the ring', async () => {
  const cat = await open('cat-mau', 'x=500');
  const screen = { w: 1600, h: 800, floor: 40, menu: 25, left: 0, right: 1600 };
  await cat.frame.evaluate((s) => window.catScreen(s), screen);
  await cat.page.setViewportSize({ width: 1600, height: 800 });
  await advance(cat, 3);
  await cat.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.support = { kind: 'floor' };
    W.pos.x = 500;
    W.pos.y = W.scr.floor;
    W.face = 1;
    W.run(W.life(), 'life');
  });
  const r = { x: 900, y: 140, tilt: 0, r: 64, h: 204, foot: 40 }; // centre 100 pt over the floor, as the stage stands a ring
  const order = { id: 1, op: 'hoop', hoop: r, from: 'L', clip: false, level: 'learning', at: 0, shyRefuse: 0 };
  await cat.frame.evaluate((list) => list.forEach((m) => window.hoopOrder(m)), [{ op: 'layout', hoops: [r] }, order]);
  const hoopPosts = () => cat.page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'hoop').map((p) => p.v));
  // Up to 40 s: the walk back to the run-up mark, the set, the jump and the run-out.
  for (let i = 0; i < 160 && (await hoopPosts()).length < 2; i++) await advance(cat, 0.25);
  const reports = await hoopPosts();
  const text = await cat.log();
  const clips = text.filter((l) => /^clip \S+ +\[hoop\]/.test(l)).map((l) => l.split(/\s+/)[1]);
  assert.deepEqual(reports, [[1, 'ready'], [1, 'jumped']], text.filter((l) => /^hoop|^clip/.test(l)).join('\n'));
  // The set: a short crouch, then up; the take-off on the cats' running jump.
  const crouch = clips.indexOf('CrouchIdle_start');
  assert.ok(crouch >= 0 && clips.indexOf('JumpRun_IP') > crouch, clips.join(' '));
  assert.ok(!clips.includes('Jump_Run_IP'), clips.join(' '));
  await cat.page.close();
});

test('the Donskoy sets its higher hind paw down in its crouch', async () => {
  const cat = await open('cat-donskoy');
  await hold(cat, 'CrouchIdle_loop_1', 'stand', 1.5);
  const p = await paws(cat);
  await shot(cat, 'donskoy-crouch', { x: 250, y: 130, width: 300, height: 190 });
  const leg = Math.abs(p.hip - Math.min(p.bL, p.bR));
  assert.ok(Math.abs(p.bL - p.bR) < 0.01 * leg, `hind paws ${p.bL.toFixed(4)} / ${p.bR.toFixed(4)}`);
  const drawn = await cat.frame.evaluate(() => {
    window.OrrinvaleWalker.W.catReach.restore();
    const { THREE, model } = window.OrrinvaleWalker.three();
    const inv = new THREE.Matrix4().copy(model.matrixWorld).invert();
    const y = (n) => model.getObjectByName(n).getWorldPosition(new THREE.Vector3()).applyMatrix4(inv).y;
    return y('claw_bL') - y('claw_bR');
  });
  assert.ok(drawn > 0.04 * leg, `the clip holds the left hind paw ${drawn.toFixed(4)} up`);
  assert.deepEqual(cat.errors.filter((e) => !OPTIONAL.test(e)), []);
  await cat.page.close();
});

// How many pixels of two pictures differ (ImageMagick's compare answers on stderr, status 1
// when they differ).
function compare(a, b) {
  const r = spawnSync('compare', ['-metric', 'AE', '-fuzz', '3%', a, b, 'null:']);
  if (r.status !== 0 && r.status !== 1) throw new Error(`compare: ${r.stderr}`);
  return Number(String(r.stderr).trim().split(/\s+/)[0]);
}

const mean = (f) => Number(execFileSync('convert', [f, '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:']).toString());
const enlarged = (f) => {
  const to = f.replace(/\.png$/, '-x6.png');
  execFileSync('convert', [f, '-filter', 'point', '-resize', '600%', to]);
  return to;
};

// Turns the pet to face the viewer and holds it there in a clip.
async function faceViewer(pet, clip, seconds) {
  await pet.frame.evaluate((name) => {
    const W = window.OrrinvaleWalker.W;
    W.run(function* facing() {
      W.clips.reset();
      W.clips.play(name, 0);
      W.setPose('stand');
      for (;;) {
        W.turning = true;
        W.yaw = W.yawTo = 0;
        W.pos.x = 400;
        yield;
      }
    }, 'shot');
  }, clip);
  await advance(pet, seconds);
}

test('the panther: the mask picks its eyes, the glint shows only with eyes.glint, a missing mask leaves the eye bones\' test', async () => {
  const logs = {};
  for (const folder of ['cat-panther', 'panther-plain', 'panther-nomask']) {
    const cat = await open(folder);
    const src = await cat.frame.evaluate(() => document.querySelector('script[type=module]').getAttribute('src'));
    assert.equal(src, '../panther.js');
    await faceViewer(cat, 'Idle_1', 1.5);
    const box = await cat.frame.evaluate(() => window.OrrinvaleWalker.W.rect);
    const crop = { x: Math.round((box.x0 + box.x1) / 2) - 35, y: Math.round(H - box.y1) - 5, width: 70, height: 50 };
    const glinting = await cat.frame.evaluate(() => {
      const g = window.OrrinvaleWalker.three().body.material[1].userData.glint;
      return g ? g.glintStrength.value : null;
    });
    if (folder === 'cat-panther') {
      // The same frame drawn again without the glint's light: only the eyes change.
      assert.equal(glinting, 1.5);
      const lit = await shot(cat, 'panther-glint', crop);
      await cat.frame.evaluate(() => {
        const { renderer, scene, camera, body } = window.OrrinvaleWalker.three();
        body.material[1].userData.glint.glintStrength.value = 0;
        renderer.render(scene, camera);
      });
      const dull = await shot(cat, 'panther-no-glint', crop);
      enlarged(lit);
      enlarged(dull);
      const differ = compare(lit, dull);
      assert.ok(differ > 0 && differ < 60, `${differ} pixels differ`);
      assert.ok(mean(lit) > mean(dull), 'the glint brightens');
    } else if (folder === 'panther-plain') assert.equal(glinting, null);
    logs[folder] = await cat.log();
    assert.deepEqual(cat.errors.filter((e) => !OPTIONAL.test(e) && !/eyes\/none\.png/.test(e)), []);
    await cat.page.close();
  }
  const eyeLine = (l) => l.find((x) => x.startsWith('eyes: mask ')) || '';
  assert.match(eyeLine(logs['cat-panther']), /^eyes: mask eyes\/mask\.png 512x512, \d+ eye triangles$/, eyeLine(logs['cat-panther']));
  assert.ok(Number(eyeLine(logs['cat-panther']).match(/(\d+) eye triangles/)[1]) >= 40, eyeLine(logs['cat-panther']));
  assert.ok(logs['cat-panther'].includes('eyes: glint 0.35 strength 1.5'));
  assert.ok(!logs['panther-plain'].some((l) => l.startsWith('eyes: glint')));
  assert.ok(logs['panther-nomask'].includes("eyes: could not load eyes/none.png, the eyes are the eye bones'"));
});
