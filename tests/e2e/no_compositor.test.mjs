// The program on a desktop with no compositing manager: a transparent window would be drawn
// opaque over the whole screen, so no stage window is shown, the reason is said once on
// stderr and in stage.log, and the tray menu works. Once a compositor starts the stage opens
// with a dog from a pack store filled before the start; when it stops the stage goes again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { makeRelease, packsTool, storeRelease } from './lib/pack-release.mjs';
import { Program } from './lib/program.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { closedPort, loggedLine, stageLogLines } from './lib/stage-log.mjs';
import { TrayHost, haveTrayHost, startBus } from './lib/tray-host.mjs';
import { sleep, waitFor } from './lib/wait.mjs';

const PET = 'dog-doberman';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, petSource].every(existsSync) || !haveTrayHost()
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1024, h: 640 };
const BACKGROUND = '5a3c78';
const NO_COMPOSITOR = 'stage: no compositing manager is running: no stage window is shown';
// A sanitizer build drawing with a software renderer starts slowly.
const SLOW = 180000;

let work;
let desktop;
let bus;
let tray;
let program;

const dataDir = () => path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
const logged = (pattern, from = 0) =>
  loggedLine(desktop, pattern, { from, timeoutMs: SLOW, errors: () => program.errors });

// The box of what differs from the background, in screen pixels, or null.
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

// Whether a stage window is mapped.
function stageMapped() {
  try {
    return desktop.xdotool('search', '--onlyvisible', '--name', '^Brindlewick stage$').trim() !== '';
  } catch {
    return false;  // xdotool fails when it finds nothing
  }
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-nocomp-e2e-'));
  const release = makeRelease(work, { [PET]: petSource });
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`, { compositor: 'none' });
  desktop.setBackground(BACKGROUND);
  storeRelease(dataDir(), release);
  mkdirSync(dataDir(), { recursive: true });
  writeFileSync(path.join(dataDir(), 'away.json'), '["cat-biscuit"]');
  desktop.xdotool('mousemove', 10, 10);
  bus = await startBus();
  const env = { ...desktop.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  tray = await TrayHost.start(env);
  program = new Program(testhost, [], {
    ...env,
    BW_TESTHOST_CA: path.join(work, 'no-ca.pem'),
    BW_TESTHOST_PACK_KEY: release.publicKey,
    BW_TESTHOST_PORT: String(await closedPort()),
  });
});

after(() => {
  program?.stop();
  tray?.stop();
  bus?.stop();
  desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('no stage without a compositor; the stage comes and goes with one', { skip }, async () => {
  // Said once, on stderr and in stage.log.
  await logged(NO_COMPOSITOR);
  await waitFor('the line on stderr', () => program.errors.some((l) => l.startsWith(NO_COMPOSITOR)));

  // The tray answers over D-Bus meanwhile.
  await tray.registered(program.pid);
  const labels = await tray.menuLabels();
  assert.equal(labels[0], 'Hide Brindlewick');
  assert.ok(labels.includes('Doberman'), labels.join());

  // A few seconds on, the screen is still the desktop's own background and no stage is mapped.
  await sleep(3000);
  const bare = Screenshot.take(desktop, work, 'no-compositor');
  assert.equal(drawn(bare), null, `the desktop shows: ${bare.file}`);
  assert.equal(stageMapped(), false);
  assert.equal(stageLogLines(desktop).filter((l) => l.startsWith(NO_COMPOSITOR)).length, 1);

  // A compositor starts: the stage opens and the dog comes out.
  const from = stageLogLines(desktop).length;
  desktop.compositor(true);
  await logged('stage: a compositing manager is running', from);
  await logged(new RegExp(`^${PET}: .*started: screen ${SCREEN.w}x${SCREEN.h} `), from);
  const shown = await waitFor('the dog on screen', () => {
    const shot = Screenshot.take(desktop, work, 'composited');
    const box = drawn(shot);
    return box && box.y1 - box.y0 > 30 && box.x1 - box.x0 > 30 ? { shot, box } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
  // Only the dog: the rest of the screen is the background still.
  assert.ok(shown.box.y0 > SCREEN.h / 2, `${JSON.stringify(shown.box)} ${shown.shot.file}`);

  // It stops: the stage goes within a few seconds, said again.
  const stopped = stageLogLines(desktop).length;
  desktop.compositor(false);
  await logged(NO_COMPOSITOR, stopped);
  await waitFor('the stage unmapped', () => !stageMapped(), { timeoutMs: 10000 });
  assert.equal(program.running, true);
  assert.equal(program.sanitizerReports(), '');
});
