// The climb engine on the walker page in Chromium (software WebGL), with the generated dog and
// cat, a fake stage host and a fake clock: its width measure, the claw reach and the leg memory,
// the guard on a pet whose turn is a running clip, and the lean and squash about the paws.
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
const DOG = 'dog-doberman';
const CAT = 'cat-sphynx';
const RUNNER = 'dog-runturn'; // the dog again, with its turns played by its running clip
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const OPTIONAL = /\/3d\/lib\/(move-rules|hoop|wallrun|chill-pause)\.js$/;
const SCREEN = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };
const SHOTS = process.env.BW_SHOTS_DIR || null;

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-climb-'));
  const models = path.join(tmp, 'models');
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', models, '--only', `${DOG},${CAT}`], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  const run = path.join(tmp, 'runturn');
  fs.mkdirSync(run);
  const pj = JSON.parse(fs.readFileSync(path.join(models, 'web/3d', DOG, 'pet.json'), 'utf8'));
  pj.turn = { ...(pj.turn || {}), clips: { L: 'Run_F_IP', R: 'Run_F_IP' } };
  fs.writeFileSync(path.join(run, 'pet.json'), JSON.stringify(pj));
  fs.copyFileSync(path.join(tmp, 'weblib/3d', DOG, 'index.html'), path.join(run, 'index.html'));
  server = await startServer({
    mounts: [
      [`/3d/${RUNNER}/`, run],
      [`/3d/${RUNNER}/`, path.join(models, 'packs', DOG)],
      [`/3d/${RUNNER}/`, path.join(models, 'web/3d', DOG)],
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(models, 'web/3d')],
      [`/3d/${DOG}/`, path.join(models, 'packs', DOG)],
      [`/3d/${CAT}/`, path.join(models, 'packs', CAT)],
    ],
  });
  browser = await launchBrowser({ args: GL });
  await browser.context.addInitScript(installFakeClock, { match: 'fakeclock=1' });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function startPet(id, { x = 400 } = {}) {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate(() => localStorage.clear());
  const src = `/3d/${id}/index.html?fakeclock=1&x=${x}`;
  await page.evaluate(([i, s]) => fakeStage.addPet(i, { src: s }), [id, src]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, `/3d/${id}/index.html`);
  await frame.evaluate((s) => window.catScreen(s), SCREEN);
  const pet = {
    page,
    frame,
    errors: () => errors.filter((e) => !OPTIONAL.test(e)),
    async advance(seconds) {
      for (let s = 0; s < seconds; s++) await frame.evaluate(() => window.__clock.advance(1000));
    },
    // Frames one at a time: each call moves the clock one frame on.
    async frames(n) {
      for (let i = 0; i < n; i++) await frame.evaluate(() => window.__clock.advance(1000 / 30));
    },
    lines: async () => (await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v))).map((l) => l.replace(/^\S+ /, '')),
  };
  await pet.advance(1);
  return pet;
}

// Holds the pet still in the page: a task that only waits, so no clip starts but the test's.
const HOLD = () => {
  const W = window.OrrinvaleWalker.W;
  W.run(function* hold() {
    for (;;) yield;
  }, 'test');
};

for (const id of [DOG, CAT]) {
  test(`${id}: setup measures a body width close to the drawn body's`, async () => {
    const pet = await startPet(id);
    const lines = await pet.lines();
    const line = lines.find((l) => l.startsWith('climb setup: CAT_W '));
    assert.ok(line, lines.join('\n'));
    const width = Number(/^climb setup: CAT_W ([\d.]+) /.exec(line)[1]);
    // The body's own width facing right, standing: its mesh but the tail, from the holder's space.
    const drawn = await pet.frame.evaluate(() => {
      const { THREE, holder, body, clips } = window.OrrinvaleWalker.three();
      const climb = window.OrrinvaleWalker.W.climb;
      clips.mixer.stopAllAction();
      const idle = clips.act('Idle_1');
      idle.reset();
      idle.play();
      idle.setEffectiveWeight(1);
      idle.paused = true;
      clips.mixer.update(0);
      holder.updateMatrixWorld(true);
      body.skeleton.update();
      const bones = body.skeleton.bones;
      const si = body.geometry.getAttribute('skinIndex');
      const sw = body.geometry.getAttribute('skinWeight');
      const v = new THREE.Vector3();
      let lo = Infinity;
      let hi = -Infinity;
      const n = body.geometry.getAttribute('position').count;
      for (let i = 0; i < n; i++) {
        let top = 0;
        for (let k = 1; k < 4; k++) if (sw.getComponent(i, k) > sw.getComponent(i, top)) top = k;
        if (/tail/i.test(bones[si.getComponent(i, top)].name)) continue;
        body.getVertexPosition(i, v);
        v.applyMatrix4(body.matrixWorld);
        holder.worldToLocal(v);
        const x = climb.proj(v, 1, 0).x;
        lo = Math.min(lo, x);
        hi = Math.max(hi, x);
      }
      return { span: hi - lo, catW: climb.CAT_W, keys: Object.keys(climb.keyPoses) };
    });
    assert.ok(Math.abs(drawn.catW - width) <= 0.05, `logged ${width}, measured ${drawn.catW}`);
    assert.deepEqual(drawn.keys, ['idle', 'cling', 'pullEnd', 'brace', 'pull08']);
    assert.ok(Math.abs(width - drawn.span) < 0.25 * drawn.span, `CAT_W ${width}, the body ${drawn.span.toFixed(1)} wide`);
    assert.deepEqual(pet.errors(), []);
    await pet.page.close();
  });
}

test('the reach puts a claw on a reachable point and says how far an unreachable one stays', async () => {
  const pet = await startPet(DOG);
  await pet.frame.evaluate(HOLD);
  await pet.frames(2);
  const r = await pet.frame.evaluate(() => {
    const { THREE } = window.OrrinvaleWalker.three();
    const climb = window.OrrinvaleWalker.W.climb;
    const claw = () => climb.clawsNow()[0].clone();
    const start = claw();
    const near = start.clone().add(new THREE.Vector3(6, 8, 3));
    const leftNear = climb.pawReach(0, near);
    const gotNear = claw().distanceTo(near);
    const far = start.clone().add(new THREE.Vector3(0, 400, 0));
    const leftFar = climb.pawReach(0, far);
    const gotFar = claw().distanceTo(far);
    return { leftNear, gotNear, leftFar, gotFar, hind: climb.pawReach(3, climb.clawsNow()[3].clone().add(new THREE.Vector3(-4, 5, 0))) };
  });
  assert.ok(r.leftNear <= 0.15, `left ${r.leftNear}`);
  assert.ok(r.gotNear <= 0.15, `the claw ${r.gotNear} off`);
  assert.ok(r.hind <= 0.15, `the hind claw left ${r.hind}`);
  assert.ok(r.leftFar > 200, `left ${r.leftFar} of 400`);
  assert.ok(Math.abs(r.leftFar - r.gotFar) < 1e-6, 'what it says is left is what is left');
  await pet.page.close();
});

test('a reached bone whose clip holds still does not drift over 200 frames', async () => {
  const pet = await startPet(DOG);
  await pet.frame.evaluate(HOLD);
  await pet.frame.evaluate(() => {
    const { THREE, model, clips, holder } = window.OrrinvaleWalker.three();
    const W = window.OrrinvaleWalker.W;
    const climb = W.climb;
    // A clip whose every bone track is constant: the mixer writes them once and never again.
    const tracks = [];
    model.traverse((o) => {
      if (o.isBone) tracks.push(new THREE.QuaternionKeyframeTrack(`${o.name}.quaternion`, [0, 1], [...o.quaternion.toArray(), ...o.quaternion.toArray()]));
    });
    clips.mixer.stopAllAction();
    clips.mixer.clipAction(new THREE.AnimationClip('still', 1, tracks)).play();
    W.pose = 'air'; // no paw pins
    const leg = model.getObjectByName('leg_fL');
    // Two targets in turn, fixed relative to the pet wherever the ground module sets the holder.
    const base = climb.clawsNow()[0].clone();
    const targets = [new THREE.Vector3(5, 6, 2), new THREE.Vector3(-4, 9, -3)].map((d) => holder.worldToLocal(base.clone().add(d)));
    const seen = [];
    let n = 0;
    climb.pawHook = () => {
      const i = n++ % 2;
      const before = leg.quaternion.toArray();
      climb.pawReach(0, holder.localToWorld(targets[i].clone()));
      seen.push([i, ...before, ...leg.quaternion.toArray()]);
    };
    window.__drift = { seen, leg };
  });
  await pet.frames(200);
  const seen = await pet.frame.evaluate(() => {
    window.OrrinvaleWalker.W.climb.pawHook = null;
    return window.__drift.seen;
  });
  await pet.frames(2);
  const after = await pet.frame.evaluate(() => window.__drift.leg.quaternion.toArray());
  assert.ok(seen.length >= 195, `${seen.length} frames`);
  const diff = (a, b) => Math.max(...a.map((v, k) => Math.abs(v - b[k])));
  const firstOf = (i) => seen.find((s) => s[0] === i);
  let wander = 0;
  let reached = 0;
  for (const s of seen) {
    wander = Math.max(wander, diff(s.slice(1, 5), seen[0].slice(1, 5)));
    reached = Math.max(reached, diff(s.slice(5), firstOf(s[0]).slice(5)));
  }
  assert.ok(diff(seen[0].slice(1, 5), seen[1].slice(5)) > 1e-3, 'the reach does turn the leg');
  assert.ok(wander < 1e-9, `every frame starts from the clip's pose: it wandered by ${wander}`);
  assert.ok(reached < 1e-9, `the same target, the same leg: ${reached} apart`);
  assert.ok(diff(after, seen[0].slice(1, 5)) < 1e-9, 'the leg is back on its own pose once the reach stops');
  await pet.page.close();
});

test('a pet.json turning on "Run_F_IP" turns with no refusal', async () => {
  const pet = await startPet(RUNNER, { x: 200 });
  await pet.frame.evaluate(() => {
    window.OrrinvaleWalker.W.run(function* turns() {
      const W = window.OrrinvaleWalker.W;
      yield* W.turnTo(1);
      yield* W.turnTo(-1);
      yield* W.turnTo(1);
      for (;;) yield;
    }, 'test');
  });
  await pet.advance(8);
  const lines = await pet.lines();
  const turns = lines.filter((l) => l.startsWith('turned to face '));
  assert.ok(turns.length >= 2, lines.join('\n'));
  assert.ok(lines.some((l) => /^clip Walk_[LR]_IP /.test(l)), 'the turn clip played');
  assert.deepEqual(lines.filter((l) => l.startsWith('guard: refused')), []);
  const res = await pet.frame.evaluate(() => window.OrrinvaleWalker.three().clips.resolve('Walk_L_IP'));
  assert.equal(res, 'Run_F_IP');
  await pet.page.close();
});

test('the lean and the squash pivot about the paws', async () => {
  const pet = await startPet(DOG, { x: 400 });
  await pet.frame.evaluate(HOLD);
  // A pose held still: the clip alone, paused at one time.
  const pose = (clip, t, y = 40) =>
    pet.frame.evaluate(([c, at, h]) => {
      const { THREE, clips } = window.OrrinvaleWalker.three();
      const W = window.OrrinvaleWalker.W;
      W.pose = 'air'; // no paw pins, and the feet stay where they are put
      W.pos.y = h;
      clips.mixer.stopAllAction();
      const act = clips.act(c);
      act.reset();
      act.setLoop(THREE.LoopOnce, 1);
      act.play();
      act.setEffectiveWeight(1);
      act.time = at;
      act.paused = true;
    }, [clip, t, y]);
  // The claws' mean and the chest in the holder's space (where the pet stands is not the point;
  // the chest, since the look at the user turns the neck and the head on its own).
  const measure = () =>
    pet.frame.evaluate(() => {
      const { model, holder } = window.OrrinvaleWalker.three();
      const climb = window.OrrinvaleWalker.W.climb;
      const local = (v) => holder.worldToLocal(v);
      const claws = climb.clawsNow().map(local);
      const chest = local(model.getObjectByName('spine_05').getWorldPosition(claws[0].clone()));
      const mean = claws.reduce((m, c) => m.add(c), claws[0].clone().set(0, 0, 0)).multiplyScalar(0.25);
      return { paws: mean.toArray(), chest: chest.toArray() };
    });
  const set = async (pitch, sqz, shot) => {
    await pet.frame.evaluate(([p, q]) => {
      const climb = window.OrrinvaleWalker.W.climb;
      climb.pitch = p;
      climb.sqz = q;
    }, [pitch, sqz]);
    await pet.frames(3);
    if (SHOTS && shot) await pet.page.screenshot({ path: path.join(SHOTS, shot), clip: { x: 250, y: 150, width: 300, height: 450 } });
    return measure();
  };
  const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

  // The lean, standing: about the feet point, so the paws hardly move and the chest swings.
  await pose('Idle_1', 0);
  const stand = await set(0, 1, 'climb-stand.png');
  const leaned = await set(0.45, 1, 'climb-lean.png');
  const chestLean = dist(leaned.chest, stand.chest);
  const pawsLean = dist(leaned.paws, stand.paws);
  assert.ok(chestLean > 20, `the lean moves the chest ${chestLean}`);
  assert.ok(pawsLean < 0.3 * chestLean, `the paws move ${pawsLean} under the lean, the chest ${chestLean}`);

  // The squash, clinging: about the paws' own plane, which stays where it is.
  await pose('JumpUp3_end_IP', 0.05, 300); // hung from a ledge up the screen
  const cling = await set(0, 1, 'climb-cling.png');
  const squashed = await set(0, 0.6, 'climb-squash.png');
  const chestSquash = dist(squashed.chest, cling.chest);
  assert.ok(chestSquash > 5, `the squash moves the chest ${chestSquash}`);
  assert.ok(dist(squashed.paws, cling.paws) < 0.5, `the paws moved ${dist(squashed.paws, cling.paws)}`);
  const again = await set(0, 1);
  assert.ok(dist(again.chest, cling.chest) < 0.01, `back as it was: ${dist(again.chest, cling.chest)}`);
  assert.deepEqual(pet.errors(), []);
  await pet.page.close();
});
