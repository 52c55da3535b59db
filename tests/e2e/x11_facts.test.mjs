// The real desktop facts (window list, idle and key times, the workspace watch) and the
// stage's window facts built on them, against real windows on a virtual desktop of their own
// (this file switches desktops and minimises windows, which must not disturb other tests).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { existsSync, mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, waitFor as waitUntil } from './lib/wait.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const buildDir = process.env.BW_BUILD_DIR || path.join(root, 'build/test');
const probeBin = path.join(buildDir, 'tests/e2e/bw_x11_probe');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const skip = !existsSync(probeBin) || !existsSync(windowBin) ? 'probe not built' : false;

let display = null;
let env = null;
let probe = null;
const children = [];


const waitFor = (what, fn, more = {}) => waitUntil(what, fn, { timeoutMs: 10000, everyMs: 100, ...more });

// A child process whose stdout is read line by line.
class LineChild {
  constructor(bin, args, childEnv = env) {
    this.proc = spawn(bin, args, { env: childEnv, stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = [];
    this.events = [];
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      if (line.startsWith('{"event"')) this.events.push(JSON.parse(line));
      else this.lines.push(line);
    });
    children.push(this);
  }
  send(text) {
    this.proc.stdin.write(text + '\n');
  }
  async line(match, timeoutMs = 10000) {
    return waitFor(`a line matching ${match}`, () => {
      const i = this.lines.findIndex(match);
      return i < 0 ? null : this.lines.splice(i, 1)[0];
    }, { timeoutMs, everyMs: 20 });
  }
  stop() {
    if (this.proc.exitCode === null) this.proc.kill();
  }
}

async function ask(cmd, from = probe) {
  from.send(cmd);
  const word = cmd.split(' ')[0];
  return JSON.parse(await from.line((l) => JSON.parse(l).cmd === word));
}

// A test window of class `cls`; resolves once it is mapped.
async function openWindow(cls, w, h, x, y, ...extra) {
  const child = new LineChild(windowBin,
                              [cls, String(w), String(h), String(x), String(y), ...extra]);
  const mapped = await child.line((l) => l.startsWith('mapped '));
  child.id = Number(mapped.split(' ')[1]);
  child.pid = child.proc.pid;
  return child;
}

function xdotool(...args) {
  execFileSync('xdotool', args, { env, stdio: 'ignore' });
}

function xwininfo(id) {
  const text = execFileSync('xwininfo', ['-id', String(id)], { env, encoding: 'utf8' });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(text)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'),
           width: num('Width'), height: num('Height') };
}

function frameExtents(id) {
  const text = execFileSync('xprop', ['-id', String(id), '_NET_FRAME_EXTENTS'],
                            { env, encoding: 'utf8' });
  const m = /=\s*(\d+), (\d+), (\d+), (\d+)/.exec(text);
  return m ? m.slice(1).map(Number) : [0, 0, 0, 0];
}

const windows = async () => (await ask('windows')).windows;
const order = (list, ...ids) => ids.map((id) => list.findIndex((w) => w.number === id));

before(async () => {
  if (skip) return;
  const out = execFileSync(path.join(root, 'scripts/desktop'), ['start'], { encoding: 'utf8' });
  display = /DISPLAY=(:\d+)/.exec(out)[1];
  env = { ...process.env, DISPLAY: display, ASAN_OPTIONS: 'detect_leaks=0' };
  probe = new LineChild(probeBin, []);
});

after(() => {
  for (const c of children) c.stop();
  if (display) execFileSync(path.join(root, 'scripts/desktop'), ['stop', display]);
});

test('the window list shows real windows front to back with pid, owner and bounds', { skip },
     async () => {
  const a = await openWindow('BwFactsA', 300, 200, 100, 120);
  const b = await openWindow('BwFactsB', 320, 220, 250, 200);
  const list = await waitFor('both windows listed', async () => {
    const l = await windows();
    return l.some((w) => w.number === a.id) && l.some((w) => w.number === b.id) ? l : null;
  });
  const wa = list.find((w) => w.number === a.id);
  assert.equal(wa.pid, a.pid);
  assert.equal(wa.owner, 'BwFactsA');
  assert.equal(wa.path, realpathSync(windowBin));
  assert.equal(wa.layer, 0);
  assert.equal(wa.alpha, 1);
  assert.equal(wa.fullScreen, false);
  // Outer bounds: the client area as the X server reports it, grown by the frame.
  const inner = xwininfo(a.id);
  const [left, right, top, bottom] = frameExtents(a.id);
  assert.deepEqual([wa.x, wa.y, wa.width, wa.height],
                   [inner.x - left, inner.y - top, 300 + left + right, 200 + top + bottom]);

  // The newer window is in front; raising the older one puts it in front.
  await waitFor('B in front of A', async () => {
    const [ia, ib] = order(await windows(), a.id, b.id);
    return ib < ia;
  });
  xdotool('windowactivate', '--sync', String(a.id));
  await waitFor('A in front of B', async () => {
    const [ia, ib] = order(await windows(), a.id, b.id);
    return ia < ib;
  });
  await waitFor('A frontmost', async () => (await ask('front')).pid === a.pid);
  xdotool('windowraise', String(b.id));
  await waitFor('B raised in front of A', async () => {
    const [ia, ib] = order(await windows(), a.id, b.id);
    return ib < ia;
  });

  // The probe's own activation request brings A back.
  assert.equal((await ask(`activate ${a.pid}`)).ok, true);
  await waitFor('A activated', async () => (await ask('front')).pid === a.pid);
  assert.equal((await ask('activate 999999999')).ok, false);

  // A minimised window is not on screen.
  xdotool('windowminimize', '--sync', String(b.id));
  await waitFor('B gone from the list', async () =>
    !(await windows()).some((w) => w.number === b.id));
  a.stop();
  b.stop();
});

test('idle seconds grow, a key press resets both times, a pointer move only the input time',
     { skip }, async () => {
  const first = await ask('idle');
  assert.equal(typeof first.input, 'number');
  assert.equal(typeof first.key, 'number');
  await waitFor('idle time to grow past a second', async () => {
    const now = await ask('idle');
    return now.input >= first.input && now.input > 1.0;
  }, { timeoutMs: 15000 });

  xdotool('key', 'shift');
  await waitFor('a key press to reset both', async () => {
    const now = await ask('idle');
    return now.input < 0.5 && now.key < 0.5;
  });

  await waitFor('key time past a second', async () => (await ask('idle')).key > 1.2, { timeoutMs: 15000 });
  xdotool('mousemove_relative', '--', '7', '5');
  const moved = await waitFor('a pointer move to reset input time', async () => {
    const now = await ask('idle');
    return now.input < 0.5 ? now : null;
  });
  assert.ok(moved.key > 1.0, `key seconds dropped on a pointer move: ${moved.key}`);
});

test('switching the current desktop calls the workspace watch', { skip }, async () => {
  const w = await openWindow('BwFactsDesk', 200, 150, 400, 300);
  await waitFor('window listed', async () => (await windows()).some((x) => x.number === w.id));
  await ask('watch');
  const seen = probe.events.length;
  xdotool('set_desktop', '1');
  await waitFor('a workspace event', () => probe.events.length > seen);
  // Windows of the other desktop are not on screen.
  await waitFor('window hidden with its desktop',
                async () => !(await windows()).some((x) => x.number === w.id));
  xdotool('set_desktop', '0');
  await waitFor('a second workspace event', () => probe.events.length > seen + 1);
  await waitFor('window back', async () => (await windows()).some((x) => x.number === w.id));
  w.stop();
});

test('perches, the full-screen test and the stay-off list against real windows', { skip },
     async () => {
  const big = await openWindow('BwPerchBig', 400, 300, 50, 50);
  const small = await openWindow('BwPerchSmall', 300, 200, 600, 400);
  big.send('maximize on');
  const monitor = (await ask('monitors')).monitors.find((m) => m.primary);
  const [wx, wy, ww, wh] = monitor.workArea;
  const [, , sw, sh] = monitor.frame;

  // The maximised window spans the work area; the small one is where it was put.
  const rows = await waitFor('maximised perch', async () => {
    const r = (await ask('perches')).rows;
    const row = r.find((x) => x[0] === big.id);
    return row && row[1] === wx && row[2] === wy && row[3] === wx + ww && row[4] === wy + wh
      ? r : null;
  });
  const smallRow = rows.find((x) => x[0] === small.id);
  assert.ok(smallRow, 'the small window is a perch');
  const s = (await windows()).find((w) => w.number === small.id);
  assert.deepEqual(smallRow.slice(1), [s.x, s.y, s.x + s.width, s.y + s.height]);
  // In stage points (y up from the screen's bottom) the maximised window's top is the work
  // area's top.
  const screenRows = (await ask('perches')).screenRows;
  const bigScreen = screenRows.find((x) => x[0] === big.id);
  assert.deepEqual(bigScreen.slice(1), [wx, wx + ww, sh - wy, sh - (wy + wh)]);
  assert.ok(sw > 0);

  assert.equal((await ask('fullscreen')).fullScreen, false);
  small.send('fullscreen on');
  await waitFor('full screen seen', async () => (await ask('fullscreen')).fullScreen === true);
  const full = (await windows()).find((w) => w.number === small.id);
  assert.equal(full.fullScreen, true);
  assert.deepEqual([full.x, full.y, full.width, full.height], [0, 0, sw, sh]);
  small.send('fullscreen off');
  await waitFor('full screen gone', async () => (await ask('fullscreen')).fullScreen === false);

  // The stay-off list matches the front app's name whatever its case.
  assert.deepEqual((await ask('stayoff {"stayOff":{"apps":[" bwperchsmall "]}}')).apps,
                   ['bwperchsmall']);
  xdotool('windowactivate', '--sync', String(small.id));
  await waitFor('listed app in front', async () => (await ask('front_listed')).listed === true);
  xdotool('windowactivate', '--sync', String(big.id));
  await waitFor('unlisted app in front', async () => (await ask('front_listed')).listed === false);
  big.stop();
  small.stop();
});

test('dark mode falls back from the portal to GTK_THEME, XSETTINGS and settings.ini', { skip },
     async () => {
  const config = mkdtempSync(path.join(os.tmpdir(), 'bw-x11-theme-'));
  try {
    // No session bus, so no portal: the GTK theme decides.
    const base = { ...env, XDG_CONFIG_HOME: config, DBUS_SESSION_BUS_ADDRESS: '',
                   XDG_RUNTIME_DIR: '' };
    delete base.GTK_THEME;
    const darkWith = async (extra) => {
      const p = new LineChild(probeBin, [], { ...base, ...extra });
      const answer = (await ask('dark', p)).dark;
      p.stop();
      return answer;
    };
    assert.equal(await darkWith({}), false, 'the default theme is light');
    mkdirSync(path.join(config, 'gtk-3.0'));
    writeFileSync(path.join(config, 'gtk-3.0/settings.ini'),
                  '[Settings]\ngtk-theme-name = Arc\ngtk-application-prefer-dark-theme = true\n');
    assert.equal(await darkWith({}), true, 'settings.ini prefers dark');
    assert.equal(await darkWith({ GTK_THEME: 'Adwaita' }), false, 'GTK_THEME comes first');

    const manager = await openWindow('BwThemeManager', 80, 60, 10, 10, 'xsettings=Yaru-Dark');
    assert.equal(await darkWith({}), true, 'the XSETTINGS theme is dark');
    writeFileSync(path.join(config, 'gtk-3.0/settings.ini'), '[Settings]\n');
    assert.equal(await darkWith({}), true, 'the XSETTINGS theme stands without settings.ini');
    assert.equal(await darkWith({ GTK_THEME: 'Adwaita:dark' }), true);
    manager.stop();
    const light = await openWindow('BwThemeManager', 80, 60, 10, 10, 'xsettings=Adwaita');
    writeFileSync(path.join(config, 'gtk-3.0/settings.ini'),
                  '[Settings]\ngtk-theme-name = Adwaita-dark\n');
    assert.equal(await darkWith({}), false, 'the XSETTINGS manager comes before settings.ini');
    light.stop();
  } finally {
    rmSync(config, { recursive: true, force: true });
  }
});
