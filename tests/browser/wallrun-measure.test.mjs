// The wall run's clip measures on the generated dog and cat in Chromium (software WebGL), with a
// fake stage host and a fake clock: the catch track's hang never grows again, the push comes
// before the up time, and the body never sinks more than 0.12 of the hip.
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
const PETS = ['dog-doberman', 'cat-sphynx'];
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const SCREEN = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-wallrun-'));
  const models = path.join(tmp, 'models');
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', models, '--only', PETS.join(',')], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(models, 'web/3d')],
      ...PETS.map((id) => [`/3d/${id}/`, path.join(models, 'packs', id)]),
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

for (const id of PETS) {
  test(`the catch track and the sink measured on ${id}`, async () => {
    const { page } = await openPage(browser.context, `${server.origin}/test/host.html`);
    await page.evaluate(() => localStorage.clear());
    await page.evaluate(([i, s]) => fakeStage.addPet(i, { src: s }), [id, `/3d/${id}/index.html?fakeclock=1&x=400`]);
    await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
    const frame = frameAt(page, `/3d/${id}/index.html`);
    await frame.evaluate((s) => window.catScreen(s), SCREEN);
    await frame.evaluate(() => window.__clock.advance(1000));
    const m = await frame.evaluate(async () => {
      const { measureClips } = await import('../lib/wallrun-sample.js');
      const { petIn } = await import('../lib/wallrun-plan.js');
      const W = window.OrrinvaleWalker.W;
      const { model, holder, clips } = window.OrrinvaleWalker.three();
      const pj = await (await fetch('pet.json')).json();
      const pet = petIn(pj.wallrun, W.U);
      const S = { model, holder, clipAct: (n) => clips.act(n) };
      const r = measureClips(W.climb, S, pet, pj.wallrun, W.U);
      const tr = (d) => ({ hang: r.tracks[d].hang, pushT: r.tracks[d].pushT, upT: r.tracks[d].upT, t0: r.tracks[d].t0 });
      return { onPage: W.climb.wallInfo ? W.climb.wallInfo().measured : null, ok: r.ok, hip: pet.hip, sink: r.sink, one: tr(1), other: tr(-1), headReach: r.headReach, crouch: r.crouch };
    });
    assert.ok(m.ok, 'the catch clip was measured');
    assert.equal(m.onPage, true, 'the page measured its clips at setup');
    for (const tr of [m.one, m.other]) {
      assert.equal(tr.hang.length, 49);
      for (let i = 1; i < tr.hang.length; i++) assert.ok(tr.hang[i] <= tr.hang[i - 1] + 1e-9, `the hang grows again at ${i}`);
      assert.ok(tr.hang[0] > 0.5 * m.hip, `the catch starts with the body under the top: ${tr.hang[0]}`);
      assert.equal(tr.hang.at(-1), 0);
      assert.ok(tr.pushT < tr.upT, `push ${tr.pushT} before up ${tr.upT}`);
    }
    assert.ok(m.sink >= 0 && m.sink <= 0.12 * m.hip + 1e-9, `sink ${m.sink} of hip ${m.hip}`);
    assert.ok(m.headReach > 0);
    await page.close();
  });
}
