// The stage page's pet frames and what reaches the desk: a frame shows once its page has spoken
// through the host shim, so an answer that is not a pet page (the missing file's text) is never
// drawn, while the stage keeps watching and reloading it as for any silent page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { clearSent, logs, petFrame, post, runFor, stageHarness } from './lib/stage-page.mjs';

// The beagle's page is a stub pet page; the pug has no page at all.
const MISSING = '/3d/dog-pug/index.html';
const harness = stageHarness({
  serve: { rewrite: (p) => (p === MISSING ? p : /^\/3d\/[^/]+\/index\.html$/.test(p) ? '/test/stage-pet.html' : p) },
});
let tmp;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-stage-frames-'));
  await harness.start();
});

after(async () => {
  await harness.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

const visibility = (page) =>
  page.$$eval('#stage > iframe', (list) => Object.fromEntries(list.map((f) => [f.title, getComputedStyle(f).visibility])));

// The share of pixels in the shot that differ from the page's white.
function inkShare(png) {
  const out = execFileSync('convert', [png, '-fuzz', '10%', '-fill', 'black', '+opaque', 'white', '-format', '%[fx:1-mean]', 'info:']).toString();
  return Number(out.trim());
}

test('a frame shows only once its page has spoken; a missing page is never drawn, even after its reload', async () => {
  const { page, unexpected } = await harness.openStage();
  await page.evaluate(() => {
    document.body.style.background = 'white';
    window.stageCast(['dog-beagle', 'dog-pug']);
  });
  await runFor(page, 1000);
  const beagle = await petFrame(page, 'dog-beagle');
  const pugLoaded = () => page.evaluate(() => [...document.querySelectorAll('iframe')].some((f) => f.title === 'dog-pug' && f.contentDocument && f.contentDocument.body && /not found/.test(f.contentDocument.body.textContent)));
  await runFor(page, 500);
  assert.ok(await pugLoaded(), 'the missing page answered with its text');
  // Before any post neither frame shows; the beagle's first post shows it.
  assert.deepEqual(await visibility(page), { 'dog-beagle': 'hidden', 'dog-pug': 'hidden' });
  await post(beagle, 'log', 'hello');
  assert.deepEqual(await visibility(page), { 'dog-beagle': 'visible', 'dog-pug': 'hidden' });
  const shot = path.join(tmp, 'missing.png');
  await page.screenshot({ path: shot });
  assert.equal(inkShare(shot), 0, 'nothing drawn: the stub draws nothing and the missing page is hidden');

  // The start watch loads the missing page again: still hidden, still watched.
  await clearSent(page);
  await runFor(page, 21000);
  assert.ok((await logs(page)).includes('stage: dog-pug not started after 20 s, its page is loaded again'));
  await runFor(page, 500);
  assert.ok(await pugLoaded());
  assert.equal((await visibility(page))['dog-pug'], 'hidden');
  await page.screenshot({ path: shot });
  assert.equal(inkShare(shot), 0);
  assert.deepEqual(unexpected().filter((e) => !e.includes(MISSING)), []);
  await page.close();
});
