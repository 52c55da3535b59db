// A stage window on a virtual desktop of its own (it moves the focus and clicks, which must
// not disturb other tests): it covers the screen, shows the desktop through everywhere but its
// pets, takes no focus from the user's window, and lets clicks through to the window below.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, waitFor as waitUntil } from './lib/wait.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const buildDir = process.env.BW_BUILD_DIR || path.join(root, 'build/test');
const stageBin = path.join(buildDir, 'tests/e2e/stage_window/bw_stage_window_demo');
const targetBin = path.join(buildDir, 'tests/e2e/stage_window/bw_click_target');

let display = null;
let env = null;
let home = null;
const children = [];


const waitFor = (what, fn, more = {}) => waitUntil(what, fn, { timeoutMs: 20000, everyMs: 100, retryErrors: true, ...more });

// A child process whose stdout is read line by line.
class LineChild {
  constructor(bin, args) {
    this.proc = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.lines = [];
    this.stderr = '';
    this.proc.stderr.on('data', (d) => (this.stderr += d));
    createInterface({ input: this.proc.stdout }).on('line', (l) => this.lines.push(l));
    children.push(this);
  }
  count(prefix) {
    return this.lines.filter((l) => l.startsWith(prefix)).length;
  }
}

const x = (cmd, ...args) => execFileSync(cmd, args, { env, encoding: 'utf8' }).trim();

function xwininfo(id) {
  const info = x('xwininfo', '-id', String(id));
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), w: num('Width'), h: num('Height') };
}

function screenSize() {
  const m = /dimensions:\s+(\d+)x(\d+) pixels/.exec(x('xdpyinfo'));
  return { w: Number(m[1]), h: Number(m[2]) };
}

// The screen as the user sees it, composited: RGB bytes, rows top to bottom.
function screenshot() {
  return execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], {
    env,
    maxBuffer: 64 << 20,
  });
}

function pixel(shot, width, px, py) {
  const i = (py * width + px) * 3;
  return [shot[i], shot[i + 1], shot[i + 2]];
}

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);
const GREEN = [0, 0xc0, 0];  // the click target
const MAGENTA = [0xff, 0, 0xff];  // the demo page's one opaque square, at (200, 200), 40 wide

before(() => {
  const out = execFileSync(path.join(root, 'scripts/desktop'), ['start'], { encoding: 'utf8' });
  display = /DISPLAY=(:\d+)/.exec(out)[1];
  home = mkdtempSync(path.join(os.tmpdir(), 'bw-e2e-stage-'));
  env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    ASAN_OPTIONS: 'detect_leaks=0',
  };
});

after(() => {
  for (const c of children) if (c.proc.exitCode === null) c.proc.kill('SIGKILL');
  if (display) execFileSync(path.join(root, 'scripts/desktop'), ['stop', display]);
  if (home) rmSync(home, { recursive: true, force: true });
});

test('a stage window covers the screen, shows the desktop through and takes no focus or click',
     async () => {
  // The user's window, focused, under where the stage will be.
  const target = new LineChild(targetBin, ['100', '100', '400', '300']);
  const mapped = await waitFor('the target window', () => target.lines.find((l) => l.startsWith('mapped ')));
  const targetId = Number(mapped.split(' ')[1]);
  x('xdotool', 'windowactivate', '--sync', String(targetId));
  await waitFor('the target to have the focus', () => Number(x('xdotool', 'getwindowfocus')) === targetId);

  const stage = new LineChild(stageBin, []);
  await waitFor('"stage open"', () => {
    const failed = stage.lines.find((l) => l.startsWith('stage failed'));
    if (failed || stage.proc.exitCode !== null) {
      throw new Error(failed ?? `demo exited ${stage.proc.exitCode}: ${stage.stderr}`);
    }
    return stage.lines.includes('stage open');
  });
  const stageId = Number(await waitFor('the stage window mapped', () =>
    x('xdotool', 'search', '--onlyvisible', '--name', '^Brindlewick stage$').split('\n')[0]));

  // It covers the whole screen, undecorated.
  const { w, h } = screenSize();
  assert.deepEqual(xwininfo(stageId), { x: 0, y: 0, w, h });
  // Not the window manager's (so on every workspace and in no task list), kept above the
  // others by the program.
  assert.match(x('xwininfo', '-id', String(stageId)), /Override Redirect State: yes/);
  assert.doesNotMatch(x('xprop', '-root', '_NET_CLIENT_LIST'),
                      new RegExp(`0x0*${stageId.toString(16)}\\b`));

  // Transparent: the page's square is drawn over the target, and the target shows through
  // everywhere else on its client area (openbox puts a title bar above it).
  const t = xwininfo(targetId);
  await waitFor('the page drawn on screen', () => near(pixel(screenshot(), w, 220, 220), MAGENTA));
  const shot = screenshot();
  const centre = [t.x + (t.w >> 1), t.y + (t.h >> 1)];
  const through = [centre, [t.x + 3, t.y + 3], [t.x + t.w - 4, t.y + t.h - 4], [199, 220], [241, 220],
                   [220, 199], [220, 241]];
  for (const [px, py] of through) {
    assert.ok(near(pixel(shot, w, px, py), GREEN), `target shows through at ${px},${py}: ${pixel(shot, w, px, py)}`);
  }

  // The user's window kept the focus, and the stage never asks for it.
  assert.match(x('xprop', '-id', String(stageId), 'WM_HINTS'), /accepts input or input focus: False/);
  assert.equal(Number(x('xdotool', 'getwindowfocus')), targetId);
  const active = /window id # (0x[0-9a-f]+)/.exec(x('xprop', '-root', '_NET_ACTIVE_WINDOW'));
  assert.equal(Number(active?.[1]), targetId);

  // Clicks land on the window below, on the square too: no pet catches clicks yet.
  for (const [px, py] of [centre, [220, 220]]) {
    const before = target.count('press ');
    x('xdotool', 'mousemove', '--sync', String(px), String(py), 'click', '1');
    await waitFor(`the click at ${px},${py} on the target`, () => target.count('press ') > before);
    assert.equal(target.lines.filter((l) => l.startsWith('press ')).at(-1), `press 1 ${px} ${py}`);
  }
  assert.equal(Number(x('xdotool', 'getwindowfocus')), targetId);
});
