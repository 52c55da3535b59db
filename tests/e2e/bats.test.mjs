// The bat colony in the real program on a virtual desktop, from a pack store filled before the
// start (a release of the generated colony signed with a key of this run, no download host):
// the colony comes up in its coat and hangs in a row from the top of the screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { makeRelease, packsTool, storeRelease } from './lib/pack-release.mjs';
import { Program } from './lib/program.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { closedPort, loggedLine, stageLogLines } from './lib/stage-log.mjs';
import { waitFor } from './lib/wait.mjs';

const PET = 'bats-colony';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, petSource].every(existsSync)
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = 'b8c4d0';
// Minutes, not seconds: a sanitizer build drawing with a software renderer starts slowly.
const SLOW = 180000;

let work;
let desktop;
let program;

const dataDir = () => path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
// The box of what differs from the background, in screen pixels (y down), or null.
function drawn(shot) {
  const bg = rgb(BACKGROUND);
  let box = null;
  for (let y = 0; y < shot.height; y += 2) {
    for (let x = 0; x < shot.width; x += 2) {
      if (near(shot.pixel(x, y), bg, 12)) continue;
      box = box ?? { x0: x, x1: x, y0: y, y1: y };
      box.x0 = Math.min(box.x0, x);
      box.x1 = Math.max(box.x1, x);
      box.y0 = Math.min(box.y0, y);
      box.y1 = Math.max(box.y1, y);
    }
  }
  return box;
}

const logLines = () => stageLogLines(desktop);
const logged = (pattern) =>
  loggedLine(desktop, pattern, { timeoutMs: SLOW, everyMs: 200, errors: () => program.errors });

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-bats-e2e-'));
  const release = makeRelease(work, { [PET]: petSource });
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  storeRelease(dataDir(), release);
  // Only the bats may come out: the built-in cat stays away.
  mkdirSync(dataDir(), { recursive: true });
  writeFileSync(path.join(dataDir(), 'away.json'), '["cat-biscuit"]');
  program = new Program(testhost, [], {
    ...desktop.env,
    BW_TESTHOST_CA: path.join(work, 'no-ca.pem'),
    BW_TESTHOST_PACK_KEY: release.publicKey,
    BW_TESTHOST_PORT: String(await closedPort()),
  });
});

after(() => {
  program?.stop();
  desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('the colony from the stored pack hangs in a row from the top of the screen', { skip }, async () => {
  await logged(/^bats-colony: bats: 6 up, coat black$/);
  // Hanging: everything drawn is a row across the top, well below nothing.
  const { shot, box } = await waitFor('the colony hanging at the top', () => {
    const s = Screenshot.take(desktop, work, 'bats');
    const b = drawn(s);
    return b && b.y0 <= 12 && b.y1 < 90 && b.x1 - b.x0 > 4 * 0.62 * 116 ? { shot: s, box: b } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
  if (process.env.BATS_SHOTS) writeFileSync(path.join(process.env.BATS_SHOTS, 'bats-desktop.png'), readFileSync(shot.file));
  assert.ok(box.x0 >= 0 && box.x1 < SCREEN.w, `${JSON.stringify(box)} ${shot.file}`);
  assert.doesNotMatch(logLines().join('\n'), /would not load|unreadable|page error|frame error/);
  assert.equal(program.sanitizerReports(), '');
});
