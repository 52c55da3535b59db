// The walking dog handled for real on a virtual desktop, from a pack store filled before the
// start: the mouse picks it up and drops it on a real window's top; moving that window carries
// it, closing the window drops it; "Fresh water" from the menu-bar item's menu, over D-Bus, puts
// out its bowl.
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
import { TrayHost, haveTrayHost, startBus } from './lib/tray-host.mjs';
import { sleep, waitFor } from './lib/wait.mjs';

const PET = 'dog-doberman';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, windowBin, petSource].every(existsSync) || !haveTrayHost()
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = 'c8d8c0';
const WINDOW = { x: 340, y: 380, w: 600, h: 260 };
const SLOW = 180000;

let work;
let desktop;
let bus;
let tray;
let win;
let winId;
let program;

const dataDir = () => path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
const logged = (pattern, from = 0, timeoutMs = SLOW) =>
  loggedLine(desktop, pattern, { from, timeoutMs, everyMs: 200, errors: () => program.errors });
const mine = () => stageLogLines(desktop).filter((l) => l.startsWith(`${PET}: `));

// The box of what differs from the background within the band of rows [top, bottom), or null.
function drawn(shot, top, bottom) {
  const bg = rgb(BACKGROUND);
  let box = null;
  for (let y = top; y < Math.min(bottom, shot.height); y += 2) {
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

// The dog drawn in a band of the screen, once it is there.
const dogIn = (name, top, bottom) =>
  waitFor(`the dog in rows ${top}-${bottom}`, () => {
    const shot = Screenshot.take(desktop, work, name);
    const box = drawn(shot, top, bottom);
    return box && box.x1 - box.x0 > 30 && box.y1 - box.y0 > 30 ? { shot, box } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });

const keep = (file, name) => {
  if (process.env.WALKER_SHOTS) writeFileSync(path.join(process.env.WALKER_SHOTS, name), readFileSync(file));
};

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-walker-actions-e2e-'));
  const release = makeRelease(work, { [PET]: petSource });
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  storeRelease(dataDir(), release);
  mkdirSync(dataDir(), { recursive: true });
  writeFileSync(path.join(dataDir(), 'away.json'), '["cat-biscuit"]');
  desktop.xdotool('mousemove', 20, 20);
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
  win?.stop();
  program?.stop();
  tray?.stop();
  bus?.stop();
  desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('picked up with the mouse and dropped on a window top; the window carries it, closing drops it', { skip }, async () => {
  await logged(new RegExp(`^${PET}: .*started: screen ${SCREEN.w}x${SCREEN.h} `));
  // On the floor, under where the window will be.
  const first = await dogIn('actions-floor', WINDOW.y + WINDOW.h + 20, SCREEN.h);
  win = new Program(windowBin, ['BwLedge', WINDOW.w, WINDOW.h, WINDOW.x, WINDOW.y], desktop.env);
  winId = (await win.line('mapped')).split(' ')[1];
  await sleep(1500);

  // Pressed on its middle, carried up in small steps to over the window, let go.
  const from = stageLogLines(desktop).length;
  const cx = Math.round((first.box.x0 + first.box.x1) / 2);
  const cy = Math.round((first.box.y0 + first.box.y1) / 2);
  // Over the pet for a while first: the stage window takes clicks only where a pet's body box is,
  // switched on its own tick.
  desktop.xdotool('mousemove', cx, cy);
  await sleep(1500);
  desktop.xdotool('mousedown', 1);
  const tx = WINDOW.x + WINDOW.w / 2;
  const ty = WINDOW.y - 170;
  for (let i = 1; i <= 20; i++) {
    desktop.xdotool('mousemove', Math.round(cx + ((tx - cx) * i) / 20), Math.round(cy + ((ty - cy) * i) / 20));
    await sleep(60);
  }
  await logged(new RegExp(`^${PET}: .*pick up: (moved|held still); task `), from, 30000);
  await sleep(800);
  desktop.xdotool('mouseup', 1);
  const landed = await logged(new RegExp(`^${PET}: .*pick up: landed on window \\d+ `), from, 60000);
  assert.match(landed, new RegExp(`at \\d+,${SCREEN.h - WINDOW.y}, fell \\d+ pt$`));
  await logged(new RegExp(`^${PET}: .*pick up: shook off$`), from, 30000);
  desktop.xdotool('mousemove', 20, 20);
  const on = await dogIn('actions-on-window', 0, WINDOW.y);
  keep(on.shot.file, 'walker-desktop-on-window.png');
  assert.ok(on.box.y1 >= WINDOW.y - 12, `standing on the top: ${JSON.stringify(on.box)} ${on.shot.file}`);

  // The window moves: the dog rides along (she may walk about on it meanwhile).
  desktop.xdotool('windowmove', winId, WINDOW.x + 120, WINDOW.y + 40);
  const moved = await waitFor('the dog carried along', () => {
    const shot = Screenshot.take(desktop, work, 'actions-carried');
    const box = drawn(shot, 0, WINDOW.y + 40);
    return box && box.y1 >= WINDOW.y + 40 - 12 && box.x0 >= WINDOW.x + 120 - 60 && box.x1 <= WINDOW.x + 120 + WINDOW.w + 60 ? box : null;
  }, { timeoutMs: 60000, everyMs: 500 });
  assert.ok(moved);

  // Closed under it: it comes down to the floor.
  const before = stageLogLines(desktop).length;
  win.send('quit');
  await logged(new RegExp(`^${PET}: .*fall: the window closed$`), before, 30000);
  const down = await dogIn('actions-dropped', SCREEN.h - 200, SCREEN.h);
  assert.ok(down.box.y1 >= SCREEN.h - 8, `on the floor: ${JSON.stringify(down.box)}`);
  assert.doesNotMatch(mine().join('\n'), /error in a frame|error: /);
});

test('"Fresh water" from the menu-bar menu puts out the bowl', { skip }, async () => {
  await tray.registered(program.proc.pid);
  const menu = (await tray.ask('layout')).layout;
  const dog = menu.children.find((c) => c.props.label === 'Doberman');
  assert.ok(dog, JSON.stringify(menu.children.map((c) => c.props.label)));
  const item = dog.children.find((c) => c.props.label === 'Fresh water');
  assert.ok(item);
  const from = stageLogLines(desktop).length;
  assert.equal((await tray.ask(`click ${item.id}`)).ok, true);
  await logged(new RegExp(`^${PET}: .*command: water$`), from, 30000);
  await logged(new RegExp(`^${PET}: .*bowl: shown, water$`), from, 60000);
  await logged(new RegExp(`^${PET}: .*clip EatDrink_start `), from, 90000);
  await sleep(1500);
  const shot = Screenshot.take(desktop, work, 'actions-water');
  keep(shot.file, 'walker-desktop-water.png');
  // The bowl's red is on the floor.
  let red = 0;
  for (let y = SCREEN.h - 60; y < SCREEN.h; y += 2) {
    for (let x = 0; x < SCREEN.w; x += 2) {
      const [r, g, b] = shot.pixel(x, y);
      if (r > 150 && g < 90 && b < 110) red++;
    }
  }
  assert.ok(red > 40, `the bowl's red on the floor: ${red} ${shot.file}`);
  await logged(new RegExp(`^${PET}: .*feed: done, bowl cleared$`), from, SLOW);
  assert.equal(program.sanitizerReports(), '');
});
