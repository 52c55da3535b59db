// A walking dog in the real program on a virtual desktop, from a pack store filled before the
// start (a release of the generated Doberman signed with a key of this run, no download host):
// it stands on the real floor, walks after the pointer along the bottom of the screen (two
// screenshots apart), and its clip and walk lines reach stage.log.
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
import { sleep, waitFor } from './lib/wait.mjs';

const PET = 'dog-doberman';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, petSource].every(existsSync)
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = 'c8d8c0';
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

async function dogOnScreen(name) {
  return waitFor('the dog on screen', () => {
    const shot = Screenshot.take(desktop, work, name);
    const box = drawn(shot);
    return box && box.y1 - box.y0 > 40 && box.x1 - box.x0 > 40 ? { shot, box } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
}

const logLines = () => stageLogLines(desktop);
const logged = (pattern, timeoutMs = SLOW) =>
  loggedLine(desktop, pattern, { timeoutMs, everyMs: 200, errors: () => program.errors });

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-walker-e2e-'));
  const release = makeRelease(work, { [PET]: petSource });
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  storeRelease(dataDir(), release);
  mkdirSync(dataDir(), { recursive: true });
  writeFileSync(path.join(dataDir(), 'away.json'), '["cat-biscuit"]');
  desktop.xdotool('mousemove', 20, 20);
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

test('the dog stands on the floor, walks after the pointer, and logs its clips and walk', { skip }, async () => {
  await logged(new RegExp(`^${PET}: .*started: screen ${SCREEN.w}x${SCREEN.h} `));
  const first = await dogOnScreen('walker-first');
  assert.ok(first.box.y1 >= SCREEN.h - 8, `on the floor: ${JSON.stringify(first.box)} ${first.shot.file}`);
  assert.ok(first.box.y0 >= SCREEN.h - 200, `nothing drawn above it: ${JSON.stringify(first.box)}`);

  // The pointer sweeps along the bottom of the screen beside the dog (never over it, which
  // would be a stroke) to far from it, and rests there.
  const side = (first.box.x0 + first.box.x1) / 2 < SCREEN.w / 2 ? 1 : -1;
  const to = side > 0 ? SCREEN.w - 150 : 150;
  const from = (first.box.x0 + first.box.x1) / 2;
  const start = side > 0 ? first.box.x1 + 60 : first.box.x0 - 60;
  for (let i = 0; i <= 12; i++) {
    desktop.xdotool('mousemove', Math.round(start + ((to - start) * i) / 12), SCREEN.h - 30);
    await sleep(40);
  }
  await logged(new RegExp(`^${PET}: .*follow: pointer at `), 60000);
  const moved = await waitFor('the dog near the pointer', () => {
    const shot = Screenshot.take(desktop, work, 'walker-second');
    const box = drawn(shot);
    return box && Math.abs((box.x0 + box.x1) / 2 - to) < 220 ? { shot, box } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
  assert.ok(Math.abs((moved.box.x0 + moved.box.x1) / 2 - from) > 200, `walked: ${JSON.stringify(first.box)} -> ${JSON.stringify(moved.box)}`);
  assert.ok(moved.box.y1 >= SCREEN.h - 8, `still on the floor: ${JSON.stringify(moved.box)} ${moved.shot.file}`);
  if (process.env.WALKER_SHOTS) {
    writeFileSync(path.join(process.env.WALKER_SHOTS, 'walker-desktop-1.png'), readFileSync(first.shot.file));
    writeFileSync(path.join(process.env.WALKER_SHOTS, 'walker-desktop-2.png'), readFileSync(moved.shot.file));
  }
  const lines = logLines().filter((l) => l.startsWith(`${PET}: `));
  assert.ok(lines.some((l) => / clip Walk_F_IP  \[follow\] /.test(l) || / clip Trot_F_IP  \[follow\] /.test(l)), lines.slice(-30).join('\n'));
  assert.ok(lines.some((l) => / clip Idle_1  \[/.test(l)));
  assert.doesNotMatch(lines.join('\n'), /error in a frame|would not load|error: /);
  assert.equal(program.sanitizerReports(), '');
});
