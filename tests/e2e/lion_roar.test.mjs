// The lion in the real program on a virtual desktop with no sound device, from a pack store
// filled before the start: "Climb" from his menu-bar menu, over D-Bus, sends him running up a
// tall window's side; on its top he roars, and the web view fetches "roar.m4a", decodes it and
// plays it to its end. The desktop has no sound server, so the media pipeline's automatic audio
// sink falls back to a silent one that still keeps time; the sound's own "ended" event reaches
// stage.log.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { makeRelease, packsTool, storeRelease } from './lib/pack-release.mjs';
import { Program } from './lib/program.mjs';
import { closedPort, loggedLine, stageLogLines } from './lib/stage-log.mjs';
import { TrayHost, haveTrayHost, startBus } from './lib/tray-host.mjs';
import { waitFor } from './lib/wait.mjs';

const PET = 'lion-c2';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, windowBin, petSource].every(existsSync) || !haveTrayHost()
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1280, h: 800 };
// Standing on the floor to the right, too tall for a jump: the way up is a run up its left side,
// with the floor to its left for the run-up.
const WINDOW = { x: 900, y: 330, w: 200, h: 470 };
// Minutes: a sanitizer build drawing with a software renderer is slow, and the run is long.
const SLOW = 240000;

let work;
let desktop;
let bus;
let tray;
let win;
let program;

const dataDir = () => path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
const logged = (pattern, from = 0, timeoutMs = SLOW) =>
  loggedLine(desktop, pattern, { from, timeoutMs, everyMs: 200, errors: () => program.errors });
const mine = () => stageLogLines(desktop).filter((l) => l.startsWith(`${PET}: `));

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-lion-roar-e2e-'));
  const release = makeRelease(work, { [PET]: petSource });
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  storeRelease(dataDir(), release);
  mkdirSync(dataDir(), { recursive: true });
  writeFileSync(path.join(dataDir(), 'away.json'), '["cat-biscuit"]');
  desktop.xdotool('mousemove', 20, 20);
  bus = await startBus();
  const env = { ...desktop.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  // No sound server to find: the pipeline must manage without one.
  delete env.PULSE_SERVER;
  delete env.PIPEWIRE_REMOTE;
  tray = await TrayHost.start(env);
  win = new Program(windowBin, ['BwWall', WINDOW.w, WINDOW.h, WINDOW.x, WINDOW.y], desktop.env);
  await win.line('mapped');
  program = new Program(testhost, [], {
    ...env,
    BW_TESTHOST_CA: path.join(work, 'no-ca.pem'),
    BW_TESTHOST_PACK_KEY: release.publicKey,
    BW_TESTHOST_PORT: String(await closedPort()),
  });
});

after(() => {
  win?.stop();
  program?.stop();
  tray?.stop();
  bus?.stop();
  desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('atop a wall run the lion roars, and the sound is decoded and played to its end', { skip }, async () => {
  await logged(new RegExp(`^${PET}: .*started: screen ${SCREEN.w}x${SCREEN.h} `));
  await logged(new RegExp(`^${PET}: .*wall run setup: measured `));
  await tray.registered(program.proc.pid);
  const menu = (await tray.ask('layout')).layout;
  const lion = menu.children.find((c) => c.props.label === 'Lion');
  assert.ok(lion, JSON.stringify(menu.children.map((c) => c.props.label)));
  const climb = lion.children.find((c) => c.props.label === 'Climb');
  assert.ok(climb, JSON.stringify(lion.children.map((c) => c.props.label)));

  // His own life may have sent him up already; the command makes sure he goes.
  const from = stageLogLines(desktop).length;
  assert.equal((await tray.ask(`click ${climb.id}`)).ok, true);
  await logged(new RegExp(`^${PET}: .*command: climb$`), from, 30000);
  await logged(new RegExp(`^${PET}: .*wall run: land$`));
  const playing = await logged(new RegExp(`^${PET}: .*roar: (playing|no sound)`));
  assert.match(playing, /roar: playing$/, mine().slice(-30).join('\n'));
  // The sound's own end, or its failure: a fetch, decode or sink failure is "no sound", never an
  // end.
  const end = await logged(new RegExp(`^${PET}: .*roar: (ended|no sound)`), 0, 60000);
  assert.match(end, /roar: ended$/, `${mine().slice(-30).join('\n')}\n${program.errors.slice(-30).join('\n')}`);
  // Atop the run, after the landing and the settling, once.
  const lines = mine();
  const at = (re) => lines.findIndex((l) => re.test(l));
  const land = lines.findLastIndex((l, i) => i < lines.indexOf(playing) && / wall run: land$/.test(l));
  assert.ok(land >= 0 && at(/ roar: playing$/) > land && at(/ roar: ended$/) > at(/ roar: playing$/), lines.join('\n'));
  assert.match(lines.slice(land, lines.indexOf(playing)).join('\n'), / wall run: settle$/m);
  assert.equal(lines.filter((l) => / roar: playing$/.test(l)).length, 1, lines.join('\n'));
  assert.doesNotMatch(lines.join('\n'), /error in a frame|error: /);
  assert.equal(program.sanitizerReports(), '');
});
