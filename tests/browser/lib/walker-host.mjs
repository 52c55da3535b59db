// Generated walkers on the walker page in Chromium (software WebGL) under a fake stage host, a
// fake clock and a seeded random source: the setup the walker browser tests share.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { frameAt, launchBrowser, openPage } from './browser.mjs';
import { installFakeClock, seedRandom } from './fake-clock.mjs';
import { startServer } from './server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];

// Generates the models of `ids`, builds the page files and serves them; call `close` after.
export async function walkerHost(ids, { seed = 5, name = 'walker' } = {}) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `bw-${name}-`));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', path.join(tmp, 'models'), '--only', ids.join(',')], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  const server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(tmp, 'models/web/3d')],
      ...ids.map((id) => [`/3d/${id}/`, path.join(tmp, 'models/packs', id)]),
    ],
  });
  const browser = await launchBrowser({ args: GL });
  await browser.context.addInitScript(installFakeClock, { match: 'fakeclock=1' });
  await browser.context.addInitScript(seedRandom, { match: 'fakeclock=1', seed });
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
      fs.rmSync(tmp, { recursive: true, force: true });
    },
  };
}

// Opens pet `id` on the fake stage host at x (null: where the page puts it), gives it `screen`
// and waits for it to be ready. `optional`: page errors to leave out (engines a test does not
// serve). `query`: more of the page's address query ("size=s").
export async function openWalker(host, id, { x = 300, screen, optional = null, query = '' } = {}) {
  const src = `/3d/${id}/index.html`;
  const { page, errors } = await openPage(host.browser.context, `${host.server.origin}/test/host.html`);
  await page.evaluate(() => localStorage.clear());
  const url = `${src}?fakeclock=1${x === null ? '' : `&x=${x}`}${query ? `&${query}` : ''}`;
  await page.evaluate(([i, s]) => fakeStage.addPet(i, { src: s }), [id, url]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, src);
  if (screen) await frame.evaluate((s) => window.catScreen(s), screen);
  return {
    page,
    frame,
    errors: () => (optional ? errors.filter((e) => !optional.test(e)) : errors.slice()),
    // Steps the page's fake clock by `seconds`, `step` ms at a time.
    async advance(seconds, step = 1000) {
      for (let ms = 0; ms < seconds * 1000; ms += step) await frame.evaluate((d) => window.__clock.advance(d), step);
    },
    // The page's log lines, without their pet id.
    lines: async () => (await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v))).map((l) => l.replace(/^\S+ /, '')),
  };
}
