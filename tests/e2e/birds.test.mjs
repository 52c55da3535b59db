// A bird pack in the real program on a virtual desktop, from a pack store filled before the
// start (a release of the generated backyard flock signed with a key of this run, no download
// host): the stage brings the flock out and its birds come to stand on a real window's top.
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
import { waitFor } from './lib/wait.mjs';

const PET = 'birds-backyard';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, windowBin, petSource].every(existsSync)
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = '304060';
const WINDOW = { x: 340, y: 300, w: 600, h: 320 };
const B = 66; // the stage's default size is Large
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
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-birds-e2e-'));
  const release = makeRelease(work, { [PET]: petSource });
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  const dataDir = path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
  storeRelease(dataDir, release);
  // Only the birds may come out: the built-in cat stays away.
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(path.join(dataDir, 'away.json'), '["cat-biscuit"]');
  win = new Program(windowBin, ['BwLedge', WINDOW.w, WINDOW.h, WINDOW.x, WINDOW.y], desktop.env);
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

// The top of the window's frame (its title bar included) on a screenshot: the first row above
// the window's body, in its middle column, that shows the desktop background.
function frameTop(shot, bg) {
  const x = WINDOW.x + WINDOW.w / 2;
  for (let y = WINDOW.y + 20; y > 0; y--) if (near(shot.pixel(x, y), bg, 12)) return y + 1;
  return 0;
}

// Columns where something other than the background stands right on the frame's top edge:
// the lowest drawn row above the edge is within 4 pixels of it.
function standing(shot, top, bg) {
  const cols = [];
  for (let x = WINDOW.x; x < WINDOW.x + WINDOW.w; x++) {
    for (let y = top - 1; y > top - 1.3 * B; y--) {
      if (near(shot.pixel(x, y), bg, 14)) continue;
      if (top - y <= 4) cols.push(x);
      break;
    }
  }
  return cols;
}

test('a bird flock from a stored pack comes out and stands on a real window\'s top', { skip }, async () => {
  await logged(new RegExp(`^${PET}: birds: 5 of 5 up$`));
  const bg = rgb(BACKGROUND);
  const first = Screenshot.take(desktop, work, 'birds-before');
  const top = frameTop(first, bg);
  assert.ok(top > 100 && top <= WINDOW.y, `the frame's top: ${top} ${first.file}`);
  // Birds standing still on the edge: seen at the same columns on two shots a second apart.
  const { shot, cols } = await waitFor('birds standing on the window', () => {
    const a = Screenshot.take(desktop, work, 'birds-a');
    const ca = standing(a, top, bg);
    if (ca.length < 8) return null;
    const b = Screenshot.take(desktop, work, 'birds-b');
    const cb = new Set(standing(b, top, bg));
    const kept = ca.filter((x) => cb.has(x));
    return kept.length >= 8 ? { shot: b, cols: kept } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
  assert.ok(cols.length >= 8, shot.file);
  const lines = logLines().filter((l) => l.startsWith(`${PET}: `));
  assert.ok(lines.every((l) => /^birds-backyard: birds: /.test(l)), lines.join('\n'));
  assert.doesNotMatch(lines.join('\n'), /failed|unreadable|page error/);
  assert.equal(program.sanitizerReports(), '');
  if (process.env.BIRD_SHOTS) copyFileSync(shot.file, path.join(process.env.BIRD_SHOTS, 'birds-e2e.png'));
});
