// A butterfly pack in the real program on a virtual desktop, from a pack store filled before the
// start (a release of the generated garden flock signed with a key of this run, no download
// host): the flock comes out, settles on a real window's top, and a press with the pointer held
// still on one of them picks it up: it rides the pointer away from the others.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { makeRelease, packsTool, storeRelease } from './lib/pack-release.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { closedPort, loggedLine, stageLogLines } from './lib/stage-log.mjs';
import { sleep, waitFor } from './lib/wait.mjs';

const PET = 'bfly-garden';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const windowBin = path.join(buildDir, 'tests/e2e/stage_window/bw_click_target');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, windowBin, petSource].every(existsSync)
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = '304060';
const WINDOW = { x: 340, y: 300, w: 600, h: 320 };
const S = 104;
const SLOW = 240000;

let work;
let desktop;
let program;
let win;

const logLines = () => stageLogLines(desktop);
const logged = (pattern) =>
  loggedLine(desktop, pattern, { timeoutMs: SLOW, everyMs: 250, errors: () => program.errors });

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-bfly-e2e-'));
  const release = makeRelease(work, { [PET]: petSource });
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  const dataDir = path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
  storeRelease(dataDir, release);
  // Only the butterflies may come out: the built-in cat stays away.
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(path.join(dataDir, 'away.json'), '["cat-biscuit"]');
  // The pointer starts far from where the flock will sit.
  desktop.xdotool('mousemove', 60, 760);
  win = new Program(windowBin, [WINDOW.x, WINDOW.y, WINDOW.w, WINDOW.h].map(String), desktop.env);
  await win.line('mapped');
  program = new Program(testhost, [], {
    ...desktop.env,
    BW_TESTHOST_CA: path.join(work, 'no-ca.pem'),
    BW_TESTHOST_PACK_KEY: release.publicKey,
    BW_TESTHOST_PORT: String(await closedPort()),
  });
});

after(() => {
  program?.stop();
  win?.stop();
  desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The top of the window's frame (its title bar included): the first row above the window's
// body, in its middle column, that shows the desktop background.
function frameTop(shot, bg) {
  const x = WINDOW.x + WINDOW.w / 2;
  for (let y = WINDOW.y + 20; y > 0; y--) if (near(shot.pixel(x, y), bg, 12)) return y + 1;
  return 0;
}

// Runs of columns where something stands on the frame's top edge (the lowest drawn row above
// it within 6 pixels of it): [first, last] pairs.
function perched(shot, top, bg) {
  const runs = [];
  for (let x = WINDOW.x; x < WINDOW.x + WINDOW.w; x++) {
    let on = false;
    for (let y = top - 1; y > top - S; y--) {
      if (near(shot.pixel(x, y), bg, 14)) continue;
      on = top - y <= 6;
      break;
    }
    if (!on) continue;
    const last = runs[runs.length - 1];
    if (last && x - last[1] <= 6) last[1] = x;
    else runs.push([x, x]);
  }
  return runs;
}

// How many pixels within r of (x, y) show something other than the background.
function drawnNear(shot, x, y, r, bg) {
  let n = 0;
  for (let dy = -r; dy <= r; dy++)
    for (let dx = -r; dx <= r; dx++) if (!near(shot.pixel(x + dx, y + dy), bg, 14)) n++;
  return n;
}

// Moves the pointer in small steps, slow enough (about 60 points a second) not to scare a
// resting flock off.
async function glide(from, to) {
  const n = Math.max(1, Math.ceil(Math.hypot(to[0] - from[0], to[1] - from[1]) / 6));
  for (let i = 1; i <= n; i++) {
    desktop.xdotool('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / n), Math.round(from[1] + ((to[1] - from[1]) * i) / n));
    await sleep(100);
  }
  return to;
}

test('a butterfly flock from a stored pack settles on a real window, and a press picks one up', { skip }, async () => {
  await logged(new RegExp(`^${PET}: butterflies: 5 of 5 up$`));
  const bg = rgb(BACKGROUND);
  const first = Screenshot.take(desktop, work, 'bfly-before');
  const top = frameTop(first, bg);
  assert.ok(top > 100 && top <= WINDOW.y, `the frame's top: ${top} ${first.file}`);
  // Butterflies resting on the edge: the same runs of columns on two shots a second apart.
  const { shot } = await waitFor('butterflies resting on the window', () => {
    const a = Screenshot.take(desktop, work, 'bfly-a');
    const ra = perched(a, top, bg);
    if (ra.length < 3) return null;
    return new Promise((resolve) => setTimeout(() => {
      const b = Screenshot.take(desktop, work, 'bfly-b');
      const rb = perched(b, top, bg);
      const same = ra.filter(([x0, x1]) => rb.some(([y0, y1]) => Math.abs(x0 - y0) <= 3 && Math.abs(x1 - y1) <= 3));
      resolve(same.length >= 3 ? { shot: b, runs: same } : null);
    }, 1000));
  }, { timeoutMs: SLOW, everyMs: 1000 });
  if (process.env.BFLY_SHOTS) copyFileSync(shot.file, path.join(process.env.BFLY_SHOTS, 'bfly-e2e.png'));

  // The pointer glides to just under the edge, then onto the middle of the butterfly nearest
  // it, and rests there a moment; then a press and a slow drag up and away: the butterfly
  // rides the pointer to where nothing else is.
  // Far from the flock the pointer may jump; within 1.8 S of a resting butterfly a dash would
  // make the flock take off.
  let at = [WINDOW.x + WINDOW.w / 2, top + 220];
  desktop.xdotool('mousemove', ...at);
  await sleep(600);
  at = await glide(at, [WINDOW.x + WINDOW.w / 2, top + 40]);
  const runs = perched(Screenshot.take(desktop, work, 'bfly-near'), top, bg);
  assert.ok(runs.length >= 3, `resting: ${JSON.stringify(runs)}`);
  // A resting butterfly may shuffle along the edge while the pointer glides over (slowly on a
  // loaded machine): aim again at the nearest one, a few times at most. The flock must stay
  // down throughout.
  let still = runs;
  let on = null;
  for (let aim = 0; aim < 3 && !(on && still.some(([a, b]) => a <= on[0] && on[0] <= b)); aim++) {
    assert.ok(still.length >= 3, `still resting as the pointer comes: ${JSON.stringify(still)}`);
    const mids = still.map(([a, b]) => Math.round((a + b) / 2));
    const x = mids.reduce((p, q) => (Math.abs(q - at[0]) < Math.abs(p - at[0]) ? q : p));
    on = [x, top - 8];
    at = await glide(at, on);
    await sleep(600);
    still = perched(Screenshot.take(desktop, work, 'bfly-pointed'), top, bg);
  }
  assert.ok(still.some(([a, b]) => a <= on[0] && on[0] <= b), `still resting under the pointer: ${JSON.stringify(still)}`);
  desktop.xdotool('mousedown', 1);
  await sleep(500);
  const away = [on[0], 110];
  at = await glide(at, away);
  const carried = await waitFor('the butterfly on the pointer', () => {
    const s = Screenshot.take(desktop, work, 'bfly-held');
    // A butterfly, not a few specks of dust: hundreds of pixels round the pointer.
    return drawnNear(s, away[0], away[1], Math.round(0.4 * S), bg) > 400 ? s : null;
  }, { timeoutMs: 20000, everyMs: 500 });
  if (process.env.BFLY_SHOTS) copyFileSync(carried.file, path.join(process.env.BFLY_SHOTS, 'bfly-e2e-held.png'));
  desktop.xdotool('mouseup', 1);
  assert.deepEqual(win.lines.filter((l) => l.startsWith('press ')), [], 'the press never reached the window below');
  const lines = logLines().filter((l) => l.startsWith(`${PET}: `));
  assert.ok(lines.every((l) => /^bfly-garden: butterflies: /.test(l)), lines.join('\n'));
  assert.doesNotMatch(lines.join('\n'), /failed|unreadable|page error/);
  assert.equal(program.sanitizerReports(), '');
});
