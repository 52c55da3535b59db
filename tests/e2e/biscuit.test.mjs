// Biscuit on a first start: the real program with a fresh home and no pack host it can reach
// shows the built-in cat from its own files, walking on the virtual desktop's floor (two
// screenshots apart), and her coat chosen from the tray menu (a stand-in tray on a session bus
// of this file's own) changes on screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import os from 'node:os';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { closedPort, loggedLine, stageLogLines } from './lib/stage-log.mjs';
import { sleep, waitFor } from './lib/wait.mjs';

const PET = 'cat-biscuit';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const hostBin = path.join(buildDir, 'tests/e2e/tray_host/bw_tray_host');
const skip = ![testhost, hostBin].every(existsSync) ? 'the test programs are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = 'c8d8c0';
// Minutes, not seconds: a sanitizer build drawing with a software renderer starts slowly.
const SLOW = 180000;

let work;
let desktop;
let program;
let bus;
let tray;

// The box of what differs from the background, in screen pixels (y down), with the mean colour
// of those pixels; or null.
function drawn(shot) {
  const bg = rgb(BACKGROUND);
  let box = null;
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = 0; y < shot.height; y += 2) {
    for (let x = 0; x < shot.width; x += 2) {
      const p = shot.pixel(x, y);
      if (near(p, bg, 12)) continue;
      box = box ?? { x0: x, x1: x, y0: y, y1: y };
      box.x0 = Math.min(box.x0, x);
      box.x1 = Math.max(box.x1, x);
      box.y0 = Math.min(box.y0, y);
      box.y1 = Math.max(box.y1, y);
      for (let k = 0; k < 3; k++) sum[k] += p[k];
      n++;
    }
  }
  return box ? { ...box, mean: sum.map((s) => s / n), n } : null;
}

async function catOnScreen(name) {
  return waitFor('the cat on screen', () => {
    const shot = Screenshot.take(desktop, work, name);
    const box = drawn(shot);
    return box && box.y1 - box.y0 > 40 && box.x1 - box.x0 > 40 ? { shot, box } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
}

const keep = (shot, name) => {
  if (process.env.WALKER_SHOTS) writeFileSync(path.join(process.env.WALKER_SHOTS, name), readFileSync(shot.file));
};

const logged = (pattern, timeoutMs = SLOW) =>
  loggedLine(desktop, pattern, { timeoutMs, everyMs: 200, errors: () => program.errors });

// A session bus of this file's own, so the stand-in tray disturbs no other test.
function startBus() {
  return new Promise((resolve, reject) => {
    const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
    proc.on('error', reject);
    createInterface({ input: proc.stdout }).once('line', (address) => resolve({ proc, address: address.trim() }));
  });
}

// The stand-in tray: JSON lines out, commands in.
class Tray {
  constructor(env) {
    this.proc = spawn(hostBin, [], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.lines = [];
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      try {
        this.lines.push(JSON.parse(line));
      } catch {
        // not a line of the tray's
      }
    });
  }
  take(match, what, timeoutMs = 60000) {
    return waitFor(what, () => {
      const i = this.lines.findIndex(match);
      return i < 0 ? null : this.lines.splice(i, 1)[0];
    }, { timeoutMs, everyMs: 100 });
  }
  async ask(cmd) {
    this.proc.stdin.write(cmd + '\n');
    const word = cmd.split(' ')[0];
    const reply = await this.take((l) => l.cmd === word, `an answer to ${cmd}`, 10000);
    if (reply.error) throw new Error(`${cmd}: ${reply.error}`);
    return reply;
  }
  stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill();
  }
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-biscuit-e2e-'));
  bus = await startBus();
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  desktop.xdotool('mousemove', 20, 20);
  const env = { ...desktop.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  tray = new Tray(env);
  await tray.take((l) => l.ready, 'the stand-in tray');
  // No pack list can be fetched: the port the pack hosts lead to is closed.
  program = new Program(testhost, [], {
    ...env,
    BW_TESTHOST_CA: path.join(work, 'no-ca.pem'),
    BW_TESTHOST_PACK_KEY: Buffer.alloc(32, 7).toString('base64'),
    BW_TESTHOST_PORT: String(await closedPort()),
  });
});

after(() => {
  program?.stop();
  tray?.stop();
  desktop?.stop();
  bus?.proc.kill();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('a first start with no pack shows Biscuit walking on the floor; a coat from the tray changes her on screen', { skip }, async () => {
  await logged(new RegExp(`^${PET}: .*started: screen ${SCREEN.w}x${SCREEN.h} `));
  const first = await catOnScreen('biscuit-first');
  assert.ok(first.box.y1 >= SCREEN.h - 8, `on the floor: ${JSON.stringify(first.box)} ${first.shot.file}`);
  assert.ok(first.box.y0 >= SCREEN.h - 200, `nothing drawn above her (no page text): ${JSON.stringify(first.box)}`);

  // The pointer sweeps along the bottom of the screen beside her to far away and rests there.
  const side = (first.box.x0 + first.box.x1) / 2 < SCREEN.w / 2 ? 1 : -1;
  const to = side > 0 ? SCREEN.w - 150 : 150;
  const from = (first.box.x0 + first.box.x1) / 2;
  const start = side > 0 ? first.box.x1 + 60 : first.box.x0 - 60;
  for (let i = 0; i <= 12; i++) {
    desktop.xdotool('mousemove', Math.round(start + ((to - start) * i) / 12), SCREEN.h - 30);
    await sleep(40);
  }
  await logged(new RegExp(`^${PET}: .*follow: pointer at `), 60000);
  const moved = await waitFor('the cat near the pointer', () => {
    const shot = Screenshot.take(desktop, work, 'biscuit-second');
    const box = drawn(shot);
    return box && Math.abs((box.x0 + box.x1) / 2 - to) < 240 ? { shot, box } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
  assert.ok(Math.abs((moved.box.x0 + moved.box.x1) / 2 - from) > 200, `walked: ${JSON.stringify(first.box)} -> ${JSON.stringify(moved.box)}`);
  assert.ok(moved.box.y1 >= SCREEN.h - 8, `still on the floor: ${JSON.stringify(moved.box)} ${moved.shot.file}`);
  keep(first.shot, 'biscuit-desktop-1.png');
  keep(moved.shot, 'biscuit-desktop-2.png');
  let lines = stageLogLines(desktop).filter((l) => l.startsWith(`${PET}: `));
  assert.ok(lines.some((l) => / clip (Walk|Trot)_F_IP  \[follow\] /.test(l)), lines.slice(-30).join('\n'));
  assert.ok(lines.some((l) => /coat: tuxedo \(Tuxedo\) coats\/bold_tuxedo\.webp 2048x2048 /.test(l)), lines.slice(0, 30).join('\n'));

  // The pointer goes away from her; then "Coat: Orange" from Biscuit's submenu of the tray.
  desktop.xdotool('mousemove', SCREEN.w / 2, 40);
  await tray.take((l) => l.registered && l.registered.pid === program.pid, 'the program\'s tray item', SLOW);
  const menu = (await tray.ask('layout')).layout;
  const biscuit = menu.children.find((c) => c.props.label === 'Biscuit');
  const orange = biscuit && biscuit.children.find((c) => c.props.label === 'Coat: Orange');
  assert.ok(orange, 'the tray offers her coats');
  const before = await catOnScreen('biscuit-tuxedo');
  await tray.ask(`click ${orange.id}`);
  await logged(new RegExp(`^${PET}: .*coat: coats/coat_live\\.webp$`), 60000);
  const after = await waitFor('her orange coat on screen', () => {
    const shot = Screenshot.take(desktop, work, 'biscuit-orange');
    const box = drawn(shot);
    // Orange: red well over blue, and lighter than the tuxedo.
    return box && box.mean[0] > box.mean[2] + 25 && box.mean[0] > before.box.mean[0] + 20 ? { shot, box } : null;
  }, { timeoutMs: 60000, everyMs: 1000 });
  keep(before.shot, 'biscuit-desktop-tuxedo.png');
  keep(after.shot, 'biscuit-desktop-orange.png');
  lines = stageLogLines(desktop).filter((l) => l.startsWith(`${PET}: `));
  assert.doesNotMatch(lines.join('\n'), /error in a frame|would not load|error: /);
  assert.equal(program.sanitizerReports(), '');
});
