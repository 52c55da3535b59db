// The stage on six window managers, one short run each (with a compositor: the window
// manager's own where it has one, else picom): the stage window is no window manager's, so a
// click beside a pet reaches the window under it and focuses it, the switcher and the task
// list never hold the stage, a dog from a pack store filled before the start is drawn above
// a focused floating window, above a focused full-screen window with "over full screen" on,
// and with it off the stage steps aside while the full-screen window is in front.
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
import { sleep, waitFor } from './lib/wait.mjs';

const PET = 'dog-doberman';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, petSource, windowBin].every(existsSync)
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1024, h: 640 };
const BACKGROUND = '2c5a3c';
const WINDOW = '3366cc';  // bw_test_window's colour
// A sanitizer build drawing with a software renderer starts slowly.
const SLOW = 180000;
const WMS = [
  { wm: 'openbox', bin: 'openbox' },
  { wm: 'xfwm4', bin: 'xfwm4' },
  { wm: 'i3', bin: 'i3' },
  { wm: 'fluxbox', bin: 'fluxbox' },
  { wm: 'icewm', bin: 'icewm' },
  { wm: 'metacity', bin: 'metacity' },
];

let work;
let release;

const onPath = (bin) => (process.env.PATH ?? '').split(':').some((d) => existsSync(path.join(d, bin)));

before(() => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-wm-e2e-'));
  release = makeRelease(work, { [PET]: petSource });
});

after(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

// What differs from both the background and the test windows' colour: the pets.
function drawnBox(shot, area = { x0: 0, y0: 0, x1: shot.width, y1: shot.height }) {
  const bg = rgb(BACKGROUND);
  const win = rgb(WINDOW);
  let box = null;
  let count = 0;
  for (let y = area.y0; y < area.y1; y += 2) {
    for (let x = area.x0; x < area.x1; x += 2) {
      const p = shot.pixel(x, y);
      if (near(p, bg, 12) || near(p, win, 12)) continue;
      count += 1;
      box = box ?? { x0: x, x1: x, y0: y, y1: y };
      box.x0 = Math.min(box.x0, x);
      box.x1 = Math.max(box.x1, x);
      box.y0 = Math.min(box.y0, y);
      box.y1 = Math.max(box.y1, y);
    }
  }
  return box && { ...box, count };
}

// One window manager's desktop, the program and two floating test windows on it.
class Run {
  constructor(wm) {
    this.wm = wm;
    this.desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`, { wm });
    this.desktop.setBackground(BACKGROUND);
    this.data = path.join(this.desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
    storeRelease(this.data, release);
    writeFileSync(path.join(this.data, 'away.json'), '["cat-biscuit"]');
    this.windows = [];
    this.program = null;
    this.shots = mkdtempSync(path.join(work, `${wm}-`));
  }

  async start(overFullscreen) {
    writeFileSync(path.join(this.data, 'stay-off.json'),
                  JSON.stringify({ battery: 'off', stayOff: { overFullscreen, apps: [] } }));
    this.logFrom = stageLogLines(this.desktop).length;
    this.program = new Program(testhost, [], {
      ...this.desktop.env,
      BW_TESTHOST_CA: path.join(work, 'no-ca.pem'),
      BW_TESTHOST_PACK_KEY: release.publicKey,
      BW_TESTHOST_PORT: String(await closedPort()),
    });
    await loggedLine(this.desktop, new RegExp(`^${PET}: .*started: screen `),
                     { from: this.logFrom, timeoutMs: SLOW, errors: () => this.program.errors });
  }

  async stopProgram() {
    this.program.stop();
    await this.program.exited(20000);
  }

  // A floating test window (class "Float…", which the i3 desktop floats); answers its id.
  async window(name, w, h, x, y) {
    const win = new Program(windowBin, [name, w, h, x, y].map(String), this.desktop.env);
    this.windows.push(win);
    const mapped = await win.line('mapped ');
    win.id = Number(mapped.split(' ')[1]);
    return win;
  }

  x(cmd, ...args) {
    return this.desktop.run(cmd, args.map(String)).trim();
  }

  active() {
    const m = /window id # (0x[0-9a-f]+)/.exec(this.x('xprop', '-root', '_NET_ACTIVE_WINDOW'));
    return m ? Number(m[1]) : 0;
  }

  // The client area of a window in root coordinates.
  geometry(id) {
    const info = this.x('xwininfo', '-id', id);
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    return { x0: num('Absolute upper-left X'), y0: num('Absolute upper-left Y'),
             x1: num('Absolute upper-left X') + num('Width'), y1: num('Absolute upper-left Y') + num('Height') };
  }

  // The part of a window's client area inside the work area (panels and task bars left out).
  inWorkArea(area) {
    const m = /= (\d+), (\d+), (\d+), (\d+)/.exec(this.x('xprop', '-root', '_NET_WORKAREA'));
    if (!m) return area;
    const [x, y, w, h] = m.slice(1).map(Number);
    return { x0: Math.max(area.x0, x), y0: Math.max(area.y0, y),
             x1: Math.min(area.x1, x + w), y1: Math.min(area.y1, y + h) };
  }

  stageIds() {
    try {
      return this.x('xdotool', 'search', '--onlyvisible', '--name', '^Brindlewick stage$')
        .split('\n').filter(Boolean).map(Number);
    } catch {
      return [];  // xdotool fails when it finds nothing
    }
  }

  shot(name) {
    return Screenshot.take(this.desktop, this.shots, name);
  }

  // Waits for the dog drawn inside `area` and answers where.
  dogIn(area, what) {
    return waitFor(what, () => {
      const box = drawnBox(this.shot('dog'), area);
      return box && box.count > 40 ? box : null;
    }, { timeoutMs: 30000, everyMs: 500 });
  }

  async focusByClick(win, x, y) {
    const before = win.lines.filter((l) => l.startsWith('press ')).length;
    this.desktop.click(x, y);
    await waitFor(`the press at ${x},${y} on ${win.id}`,
                  () => win.lines.filter((l) => l.startsWith('press ')).length > before);
    await waitFor(`${win.id} active`, () => this.active() === win.id, { timeoutMs: 20000 });
  }

  stop() {
    this.program?.stop();
    for (const w of this.windows) w.stop();
    this.desktop.stop();
  }
}

for (const { wm, bin } of WMS) {
  const why = skip || (onPath(bin) ? false : `${bin} is not installed`);
  test(`the stage on ${wm}`, { skip: why }, async () => {
    const run = new Run(wm);
    try {
      // A wide window along the bottom where the dog stands, and a small one at the top.
      const low = await run.window('FloatLow', SCREEN.w - 120, 300, 60, SCREEN.h - 330);
      const high = await run.window('FloatHigh', 260, 160, SCREEN.w - 320, 40);
      run.desktop.xdotool('mousemove', 5, 5);
      await run.start(false);

      // The stage: one window, covering the screen exactly, no window manager's.
      const stages = await waitFor('the stage window', () => run.stageIds().length && run.stageIds());
      assert.equal(stages.length, 1);
      const stage = run.geometry(stages[0]);
      assert.deepEqual(stage, { x0: 0, y0: 0, x1: SCREEN.w, y1: SCREEN.h });
      assert.match(run.x('xwininfo', '-id', stages[0]), /Override Redirect State: yes/);

      // The dog is drawn over the low window while the high one has the focus, then while the
      // low one has it (raised by the click): the stage stays above both.
      const lowArea = run.inWorkArea(run.geometry(low.id));
      run.x('xdotool', 'windowactivate', high.id);
      await waitFor('the high window active', () => run.active() === high.id);
      const dog = await run.dogIn(lowArea, 'the dog over the low window');
      // A click beside the dog reaches the low window and focuses it.
      const side = dog.x1 + 70 < lowArea.x1 - 5 ? dog.x1 + 70 : dog.x0 - 70;
      assert.ok(side > lowArea.x0 + 5, `room beside the dog: ${JSON.stringify({ dog, lowArea })}`);
      const height = Math.max(lowArea.y0 + 5, Math.round((dog.y0 + dog.y1) / 2));
      await run.focusByClick(low, side, height);
      assert.equal(low.lines.filter((l) => l.startsWith('press ')).at(-1), `press 1 ${side} ${height}`);
      await sleep(500);
      await run.dogIn(lowArea, 'the dog over the focused low window');

      // Neither the task list nor the switcher holds the stage: Alt+Tab alternates between the
      // two windows (i3 has no switcher: its focus command does).
      const clients = run.x('xprop', '-root', '_NET_CLIENT_LIST');
      assert.doesNotMatch(clients, new RegExp(`0x0*${stages[0].toString(16)}\\b`), clients);
      const switchOnce = () => (wm === 'i3' ? run.x('i3-msg', 'focus', 'right')
                                            : run.desktop.xdotool('key', 'alt+Tab'));
      switchOnce();
      await waitFor('the high window active after one switch', () => run.active() === high.id);
      await sleep(300);
      switchOnce();
      await waitFor('the low window active after two', () => run.active() === low.id);

      // The low window full screen and focused: the stage steps aside.
      low.send('fullscreen on');
      await waitFor('the low window full screen', () => {
        const g = run.geometry(low.id);
        return g.x0 === 0 && g.y0 === 0 && g.x1 === SCREEN.w && g.y1 === SCREEN.h;
      });
      await waitFor('the stage stepped aside', async () => {
        if (run.stageIds().length) return false;
        await sleep(300);
        return run.stageIds().length === 0;
      }, { timeoutMs: 10000 });
      // xfwm4's compositor stops drawing while a full-screen window is unredirected: its
      // last frame stays in the screenshot, so only the other desktops' pictures tell.
      if (wm !== 'xfwm4') {
        await waitFor('nothing drawn over the full-screen window', () => !drawnBox(run.shot('aside')),
                      { timeoutMs: 10000 });
      }

      // Allowed over full screen: the dog is drawn over it.
      await run.stopProgram();
      await run.start(true);
      await run.dogIn({ x0: 0, y0: 0, x1: SCREEN.w, y1: SCREEN.h }, 'the dog over the full-screen window');
      assert.equal(run.active(), low.id);
      assert.equal(run.program.sanitizerReports(), '');
    } finally {
      run.stop();
    }
  });
}
