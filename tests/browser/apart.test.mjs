// Spacing between pets with the stage page (a fake native side) and three real dog pages on a
// short floor, all started on one spot: over two minutes of page time the later arrivals make
// room, and no two dogs rest on one spot for longer than it takes to notice and walk off.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { pathOf, runFor, stageHarness, waitFor } from './lib/stage-page.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DOGS = ['dog-doberman', 'dog-rottweiler', 'dog-dalmatian'];
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const SCREEN = { w: 800, h: 600, floor: 0, menu: 0, left: 0, right: 720, seamL: 0, seamR: 0 };
const STEP = 500; // ms of page time between samples
const QUIET = 1500; // the spacing engine's: feet still this long are at rest
// The later arrival makes room between its tasks: the longest two may rest on one spot is one
// task (a nap on the side runs about 20 s).
const GRACE = 30000;
const LONG = Number(process.env.BW_APART_MS) || 120000; // ms of page time watched (shorter by hand)

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-apart-'));
const models = path.join(tmp, 'models');
const h = stageHarness({
  args: GL,
  serve: {
    rewrite: (p) => p,
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(models, 'web/3d')],
      ...DOGS.map((id) => [`/3d/${id}/`, path.join(models, 'packs', id)]),
    ],
  },
});

// Each dog page's Math.random seeded from its path: the same lives on every run.
function seedRandom() {
  if (!location.pathname.startsWith('/3d/dog-')) return;
  let a = 0;
  for (const ch of location.pathname) a = (Math.imul(a, 31) + ch.charCodeAt(0)) >>> 0;
  Math.random = function random() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

before(async () => {
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', models, '--only', DOGS.join(',')], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  await h.start();
  await h.browser.context.addInitScript(seedRandom);
});

after(async () => {
  await h.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function dogFrame(page, id) {
  return waitFor(
    async () => {
      const f = page.frames().find((fr) => !fr.isDetached() && pathOf(fr.url()) === `/3d/${id}/index.html`);
      if (!f) return null;
      try {
        return (await f.evaluate(() => !!(window.OrrinvaleWalker && window.OrrinvaleWalker.state.started))) ? f : null;
      } catch {
        return null;
      }
    },
    `the page of ${id}`,
    60000,
  );
}

const overlap = (a, b) => a[0] < b[1] && b[0] < a[1] && a[2] < b[3] && b[2] < a[3];

test('three dogs started on one spot spread out and never rest on one spot for long', async () => {
  const { page, unexpected } = await h.openStage();
  await page.evaluate((sc) => {
    window.stageScreen(sc);
    window.stagePrefs({ saver: true }); // 15 frames a second: the same life, fewer frames to draw
    window.stageCast(['dog-doberman', 'dog-rottweiler', 'dog-dalmatian']);
  }, SCREEN);
  const frames = {};
  for (let i = 0; i < 200 && Object.keys(frames).length < DOGS.length; i++) {
    await runFor(page, 250);
    for (const id of DOGS) {
      if (frames[id]) continue;
      const f = page.frames().find((fr) => !fr.isDetached() && pathOf(fr.url()) === `/3d/${id}/index.html`);
      if (f && (await f.evaluate(() => !!(window.OrrinvaleWalker && window.OrrinvaleWalker.state.started)).catch(() => false))) frames[id] = f;
    }
  }
  for (const id of DOGS) if (!frames[id]) frames[id] = await dogFrame(page, id);

  // The trajectory: every dog's body box, feet and last move of its feet, twice a second.
  const track = [];
  for (let t = 0; t < LONG; t += STEP) {
    await runFor(page, STEP);
    const now = await page.evaluate(() => Date.now());
    const row = { now, dogs: {} };
    for (const id of DOGS) {
      row.dogs[id] = await frames[id].evaluate(() => {
        const s = window.OrrinvaleWalker.state;
        return { rect: window.apart.rect, since: window.apart.since, x: s.x, pose: s.pose, task: s.task };
      });
    }
    track.push(row);
  }
  const text = track.map((r) => `${r.now - track[0].now} ${DOGS.map((id) => `${id} ${Math.round(r.dogs[id].x)} ${r.dogs[id].pose}`).join(' | ')}`).join('\n');

  // Two dogs at rest with their bodies overlapping: how long at a stretch.
  const longest = new Map();
  const run = new Map();
  for (const r of track) {
    for (let i = 0; i < DOGS.length; i++) {
      for (let j = i + 1; j < DOGS.length; j++) {
        const a = r.dogs[DOGS[i]];
        const b = r.dogs[DOGS[j]];
        const key = `${DOGS[i]}+${DOGS[j]}`;
        const resting = a.rect && b.rect && r.now - a.since >= QUIET && r.now - b.since >= QUIET;
        if (resting && overlap(a.rect, b.rect)) {
          run.set(key, (run.get(key) || 0) + STEP);
          longest.set(key, Math.max(longest.get(key) || 0, run.get(key)));
        } else run.set(key, 0);
      }
    }
  }
  const logsOf = async (id) => (await frames[id].evaluate(() => window.OrrinvaleWalker.log)).join('\n');
  for (const [key, ms] of longest) {
    if (ms > GRACE) assert.fail(`${key} rested on one spot for ${ms} ms\n${text}\n${await logsOf(key.split('+')[1])}`);
  }
  // The later arrivals said who was there first.
  const lines = [];
  for (const id of DOGS) for (const l of await frames[id].evaluate(() => window.OrrinvaleWalker.log)) lines.push([id, l]);
  const room = lines.filter(([, l]) => / apart: \S+ was here first, /.test(l));
  assert.ok(room.length >= 1, `no dog made room\n${text}`);
  for (const [id, l] of room) {
    const other = / apart: (\S+) was here first/.exec(l)[1];
    assert.ok(DOGS.includes(other) && other !== id, l);
  }
  assert.deepEqual(lines.filter(([, l]) => / error/.test(l)), []);
  // The engines not built yet are optional: their requests may fail.
  assert.deepEqual(unexpected().filter((e) => !/\/3d\/lib\/(move-rules|hoop|wallrun|chill-pause)\.js$/.test(e)), []);
  await page.close();
});
