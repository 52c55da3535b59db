// The program's menu-bar icon as a desktop panel sees it: a StatusNotifierItem on the session
// bus with its menu. Runs the real program with a fresh home, on a virtual desktop and a
// session bus of its own (the program draws pets on its screen and registers with whatever
// tray the bus has, which must not disturb other tests). A small stand-in tray
// (bw_tray_host) owns the StatusNotifierWatcher name and reads the item and its menu.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
         writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, waitFor as waitUntil } from './lib/wait.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const buildDir = process.env.BW_BUILD_DIR || path.join(root, 'build/test');
const appBin = path.join(buildDir, 'brindlewick');
const hostBin = path.join(buildDir, 'tests/e2e/tray_host/bw_tray_host');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const skip = !existsSync(appBin) || !existsSync(hostBin) ? 'program or tray host not built' : false;

const ROSTER_NAMES = [
  'Biscuit', 'Doberman', 'Rottweiler', 'Dalmatian', 'Pit Bull', 'Bull Terrier',
  'Jack Russell Terrier', 'Boxer', 'Pug', 'Toy Terrier', 'Beagle', 'Labrador Retriever',
  'French Bulldog', 'Sphynx', 'Abyssinian', 'Egyptian Mau', 'Bombay', 'Russian Blue',
  'Japanese Bobtail', 'Black Panther', 'Donskoy', 'Horse', 'Lion', 'Bluebirds & Buntings',
  'Backyard America', 'Bright Colours', 'European Garden', 'Bats', 'Garden Classics',
  'Rainforest Jewels', 'Tails & Tricks', 'Electric Blues & Reds',
];

let display = null;
let bus = null;  // { proc, address }
let env = null;
const temps = [];
const children = [];


// How a child ended, or null when it still runs after `ms`.
function ended(child, ms = 30000) {
  let timer;
  const late = new Promise((r) => (timer = setTimeout(() => r(null), ms)));
  return Promise.race([child.exited, late]).finally(() => clearTimeout(timer));
}

const waitFor = (what, fn, more = {}) => waitUntil(what, fn, { timeoutMs: 30000, everyMs: 100, retryErrors: true, ...more });

// A child process whose stdout is read as JSON lines.
class JsonChild {
  constructor(bin, args, childEnv) {
    this.proc = spawn(bin, args, { env: childEnv, stdio: ['pipe', 'pipe', 'pipe'] });
    this.lines = [];
    this.stderr = '';
    this.exited = new Promise((resolve) =>
      this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    this.proc.stderr.on('data', (d) => (this.stderr += d));
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      try {
        this.lines.push(JSON.parse(line));
      } catch {
        // the program's own output is not ours to read
      }
    });
    children.push(this);
  }
  async take(match, what, timeoutMs = 30000) {
    return waitFor(what, () => {
      const i = this.lines.findIndex(match);
      return i < 0 ? null : this.lines.splice(i, 1)[0];
    }, { timeoutMs });
  }
  async ask(cmd) {
    this.proc.stdin.write(cmd + '\n');
    const word = cmd.split(' ')[0];
    const reply = await this.take((l) => l.cmd === word, `an answer to ${cmd}`, 10000);
    if (reply.error) throw new Error(`${cmd}: ${reply.error}`);
    return reply;
  }
  // Clicks a menu item of the registered item. A program that ends on the click may leave
  // without answering the click's call; that is no error here.
  async click(id) {
    try {
      await this.ask(`click ${id}`);
    } catch (e) {
      if (!/NoReply|disconnected/.test(String(e))) throw e;
    }
  }
  stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill();
  }
}

// Ends every child a test started, whether it passed or not, before the next test begins.
async function stopAll() {
  for (const c of children.splice(0)) {
    c.stop();
    await c.exited;
  }
}

// A session bus of this file's own.
function startBus() {
  return new Promise((resolve, reject) => {
    const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
    proc.on('error', reject);
    createInterface({ input: proc.stdout }).once('line', (address) =>
      resolve({ proc, address: address.trim() }));
  });
}

// The program with a fresh home, so it holds its own one-copy lock and writes nothing of ours.
function startApp(home = null) {
  if (!home) {
    home = mkdtempSync(path.join(os.tmpdir(), 'bw-tray-home-'));
    temps.push(home);
  }
  const runtime = path.join(home, 'run');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const appEnv = { ...env, HOME: home, XDG_RUNTIME_DIR: runtime };
  for (const name of ['XDG_DATA_HOME', 'XDG_STATE_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME',
                      'ORRINVALE_HANDOFF']) {
    delete appEnv[name];
  }
  const child = new JsonChild(appBin, [], appEnv);
  child.home = home;
  return child;
}

const labels = (node) => node.children.map((c) =>
  c.props.type === 'separator' ? '-' : c.props.label);
const byLabel = (node, label) => node.children.find((c) => c.props.label === label);

before(async () => {
  if (skip) return;
  const out = execFileSync(path.join(root, 'scripts/desktop'), ['start'], { encoding: 'utf8' });
  display = /DISPLAY=(:\d+)/.exec(out)[1];
  bus = await startBus();
  env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus.address,
          ASAN_OPTIONS: 'detect_leaks=0' };
});

afterEach(stopAll);

after(() => {
  for (const c of children) c.stop();
  if (bus) bus.proc.kill();
  if (display) execFileSync(path.join(root, 'scripts/desktop'), ['stop', display]);
  for (const dir of temps) rmSync(dir, { recursive: true, force: true });
});

test('the menu-bar item registers, shows its menu, hides and shows the pets, and quits',
     { skip }, async () => {
  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  const app = startApp();
  const reg = await host.take((l) => l.registered && l.registered.pid === app.proc.pid,
                              'the program\'s item to register');
  assert.ok(reg.registered.bus.startsWith(':'));

  const item = (await host.ask('item')).props;
  assert.equal(item.Id, 'main');
  assert.equal(item.Status, 'Active');
  assert.equal(item.Title, 'Brindlewick: Pets that live on your screen.');
  assert.ok(item.Menu, 'the item names its menu');

  // The menu: hide, the bar, one submenu per pet in roster order, a separator, quit.
  const menu = (await host.ask('layout')).layout;
  assert.deepEqual(labels(menu),
                   ['Hide Brindlewick', 'Open Brindlewick bar', ...ROSTER_NAMES, '-',
                    'Quit Brindlewick']);
  for (const name of ROSTER_NAMES) {
    assert.equal(byLabel(menu, name).props['children-display'], 'submenu', name);
  }
  assert.deepEqual(labels(byLabel(menu, 'Biscuit')),
                   ['Fresh water', 'Climb', 'Come down', 'Pounce on the pointer', 'Coat: Tuxedo',
                    'Coat: Black and white', 'Coat: Orange', 'Coat: Solid White',
                    'Coat: Solid Black', '-', 'Put Biscuit away']);
  assert.deepEqual(labels(byLabel(menu, 'Pug')),
                   ['Fresh water', 'Climb', 'Come down', 'Sit', '-', 'Put Pug away']);
  assert.deepEqual(labels(byLabel(menu, 'Lion')),
                   ['Fresh water', 'Climb', 'Come down', 'Sit', '-', 'Put Lion away']);
  assert.deepEqual(labels(byLabel(menu, 'Bats')), ['-', 'Put Bats away']);

  // The full silhouette: Biscuit, built in, is out and the pets are shown.
  const full = await waitFor('the full picture', async () => {
    const { props, icon } = await host.ask('item');
    return icon && icon.maxAlpha === 255 ? { name: props.IconName, icon } : null;
  });
  assert.deepEqual([full.icon.width, full.icon.height], [84, 72]);
  assert.ok(full.icon.maxColour === 0 || full.icon.maxColour === 255);

  // "hide" flips its text and fades the picture; a second click undoes both.
  const hideId = byLabel(menu, 'Hide Brindlewick').id;
  assert.equal((await host.ask(`click ${hideId}`)).ok, true);
  await waitFor('"Show Brindlewick"', async () =>
    byLabel((await host.ask('layout')).layout, 'Show Brindlewick'));
  const faded = await waitFor('the faded picture', async () => {
    const { props, icon } = await host.ask('item');
    return icon && icon.maxAlpha === 115 ? { name: props.IconName, icon } : null;
  });
  assert.notEqual(faded.name, full.name);

  assert.equal((await host.ask(`click ${hideId}`)).ok, true);
  await waitFor('"Hide Brindlewick" again', async () =>
    byLabel((await host.ask('layout')).layout, 'Hide Brindlewick'));
  await waitFor('the full picture again', async () =>
    (await host.ask('item')).icon?.maxAlpha === 255);

  // "quit" ends the program with code 0.
  await host.click(byLabel(menu, 'Quit Brindlewick').id);
  const end = await ended(app);
  assert.ok(end, 'the program did not end');
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr.slice(-2000));
});

// The tray's icon folders in the program's runtime folder.
const trayDirs = (home) =>
  readdirSync(path.join(home, 'run')).filter((name) => name.includes('-tray-'));

test('the tray\'s icon folder goes at Quit, and a killed copy\'s goes at the next start',
     { skip }, async () => {
  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  const killed = startApp();
  await host.take((l) => l.registered && l.registered.pid === killed.proc.pid,
                  'the first copy\'s item to register');
  assert.equal(trayDirs(killed.home).length, 1, 'a running copy has its folder');
  killed.proc.kill('SIGKILL');
  await ended(killed);
  assert.equal(trayDirs(killed.home).length, 1, 'a killed copy cannot remove its folder');

  const app = startApp(killed.home);
  await host.take((l) => l.registered && l.registered.pid === app.proc.pid,
                  'the restarted copy\'s item to register');
  assert.equal(trayDirs(app.home).length, 1, 'only the running copy\'s folder is left');
  const menu = (await host.ask('layout')).layout;
  await host.click(byLabel(menu, 'Quit Brindlewick').id);
  const end = await ended(app);
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr.slice(-2000));
  assert.deepEqual(trayDirs(app.home), [], 'Quit removes the folder');
});

// A named pipe where the stored pack list belongs: opened as if it were the list, it would hold
// the main thread before the tray exists, at this start and every later one.
test('with a named pipe for the stored pack list, the tray and the stage still come up',
     { skip }, async () => {
  const home = mkdtempSync(path.join(os.tmpdir(), 'bw-tray-home-'));
  temps.push(home);
  const dataDir = path.join(home, '.local/share/com.orrinvale.app');
  const list = path.join(dataDir, 'art', 'list');
  mkdirSync(path.dirname(list), { recursive: true });
  execFileSync('mkfifo', [list]);

  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  const app = startApp(home);
  await host.take((l) => l.registered && l.registered.pid === app.proc.pid,
                  'the program\'s item to register', 120000);
  const log = path.join(home, '.local/state/com.orrinvale.app/stage.log');
  await waitFor('Biscuit on the stage', () => {
    try {
      return readFileSync(log, 'utf8').includes('stage: cat-biscuit frame added');
    } catch {
      return false;
    }
  }, { timeoutMs: 120000, everyMs: 200 });
  assert.ok(lstatSync(list).isFIFO(), 'the pipe is left as it was');

  const menu = (await host.ask('layout')).layout;
  await host.click(byLabel(menu, 'Quit Brindlewick').id);
  const end = await ended(app);
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr.slice(-2000));
});

test('without a tray the program runs on, and its item appears when a tray starts', { skip },
     async () => {
  const app = startApp();
  // Up and connected to the bus, with nobody to register with.
  const probe = new JsonChild(hostBin, ['--no-watcher'], env);
  await probe.take((l) => l.ready, 'the bus reader');
  await waitFor('the program on the session bus', async () =>
    (await probe.ask(`peer ${app.proc.pid}`)).names.length > 0);
  await sleep(1000);  // a program that gave up without a tray would be gone by now
  assert.equal(app.proc.exitCode, null, app.stderr.slice(-2000));

  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  await host.take((l) => l.registered && l.registered.pid === app.proc.pid,
                  'the program\'s item to register once a tray is there');
  const menu = (await host.ask('layout')).layout;
  assert.equal(menu.children[0].props.label, 'Hide Brindlewick');
  await host.click(byLabel(menu, 'Quit Brindlewick').id);
  const end = await ended(app);
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr.slice(-2000));
});

// xdotool against this file's desktop.
const xdo = (...args) => execFileSync('xdotool', args.map(String), { env, encoding: 'utf8' });

test('"Open Brindlewick bar" shows the bar docked above the bottom of the work area',
     { skip }, async () => {
  execFileSync(path.join(buildDir, 'tests/e2e/root_colour/root_colour'), ['ff00ff'], { env });
  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  const app = startApp();
  // Shown only once its page has asked to be placed: then it sits centred, 53 points above
  // the bottom edge (no panel here: the work area is the whole screen).
  const { id, geometry } = await openBar(host, app);
  const [sw, sh] = xdo('getdisplaygeometry').trim().split(/\s+/).map(Number);
  const placed = await waitFor('the bar at its dock', () => {
    const g = geometry();
    return Math.abs(g.x + g.w / 2 - sw / 2) <= 2 && Math.abs(g.y + g.h / 2 - (sh - 53)) <= 2
      ? g : null;
  }, { timeoutMs: 30000 });
  assert.ok(placed.w >= 298 && placed.w <= 700, JSON.stringify(placed));
  assert.equal(placed.h, 82);

  // It stays still: our own placements are not taken for a user's move.
  await sleep(3000);
  assert.deepEqual(geometry(), placed);

  // See-through outside its glass: the desktop shows in the window's corner, not in its middle.
  const shotDir = mkdtempSync(path.join(os.tmpdir(), 'bw-bar-shot-'));
  temps.push(shotDir);
  const shot = Screenshot.take({ run: (bin, args) => execFileSync(bin, args, { env }) }, shotDir,
                               'bar');
  if (process.env.BW_KEEP_SHOT) execFileSync('cp', [shot.file, process.env.BW_KEEP_SHOT]);
  assert.ok(near(shot.pixel(placed.x + 1, placed.y + 1), rgb('ff00ff'), 8), 'corner');
  assert.ok(!near(shot.pixel(placed.x + placed.w / 2, placed.y + placed.h / 2), rgb('ff00ff'), 8),
            'middle');

  // A dock that reserves the bottom 60 pixels: the layout watch lifts the bar above it.
  const dock = new JsonChild(windowBin, ['Dock', sw, 60, 0, sh - 60], env);
  await waitFor('the dock window', () => {
    try {
      return xdo('search', '--onlyvisible', '--name', '^Dock$').trim() || null;
    } catch {
      return null;  // not mapped yet
    }
  });
  dock.proc.stdin.write('strut 60\n');
  let lastSeen = null;
  await waitFor('the bar above the dock', () => {
    const g = (lastSeen = geometry());
    return Math.abs(g.y + g.h / 2 - (sh - 60 - 53)) <= 2 ? g : null;
  }, { timeoutMs: 15000 }).catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(lastSeen)} on ${sw}x${sh}`);
  });

  // Escape on its first page closes the bar; the program runs on.
  xdo('windowactivate', id);
  await sleep(500);
  xdo('key', 'Escape');
  const barShown = () => {
    try {
      return xdo('search', '--onlyvisible', '--name', '^Brindlewick team$').trim() !== '';
    } catch {
      return false;  // xdotool fails when it finds nothing
    }
  };
  await waitFor('the bar closed', () => (barShown() ? null : true), { timeoutMs: 15000 });
  await sleep(1000);
  assert.equal(app.proc.exitCode, null, app.stderr.slice(-2000));
  assert.equal(app.proc.exitCode, null, app.stderr.slice(-2000));
});

// The program's bar opened from the tray; answers the bar's window id and a geometry reader.
async function openBar(host, app) {
  await host.take((l) => l.registered && l.registered.pid === app.proc.pid,
                  'the program\'s item to register');
  const menu = (await host.ask('layout')).layout;
  assert.equal((await host.ask(`click ${byLabel(menu, 'Open Brindlewick bar').id}`)).ok, true);
  const id = await waitFor('the bar on screen', () =>
    xdo('search', '--onlyvisible', '--name', '^Brindlewick team$').trim().split('\n')[0] || null,
    { timeoutMs: 60000 });
  const geometry = () => {
    const g = xdo('getwindowgeometry', '--shell', id);
    const v = (k) => Number(new RegExp(`^${k}=(-?\\d+)`, 'm').exec(g)[1]);
    return { x: v('X'), y: v('Y'), w: v('WIDTH'), h: v('HEIGHT') };
  };
  return { id, geometry };
}

test('dragging the bar moves it, keeps its place in bar-place.json and a restart comes back there',
     { skip }, async () => {
  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  const app = startApp();
  const bar = await openBar(host, app);
  const [, sh] = xdo('getdisplaygeometry').trim().split(/\s+/).map(Number);
  const placed = await waitFor('the bar at its dock', () => {
    const g = bar.geometry();
    return Math.abs(g.y + g.h / 2 - (sh - 53)) <= 2 ? g : null;
  }, { timeoutMs: 30000 });

  // A press on the glass's left end that travels: the page hands the bar to the drag.
  const px = placed.x + 16;
  const py = placed.y + Math.round(placed.h / 2);
  xdo('mousemove', px, py);
  await sleep(300);
  xdo('mousedown', 1);
  for (const dy of [-5, -10, -100, -200]) {
    xdo('mousemove', px, py + dy);
    await sleep(150);
  }
  await sleep(500);
  xdo('mouseup', 1);

  const file = path.join(app.home, '.local/share/com.orrinvale.app/bar-place.json');
  const saved = await waitFor('bar-place.json', () =>
    existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null);
  const moved = bar.geometry();
  assert.ok(Math.abs(moved.y - (placed.y - 200)) <= 3, JSON.stringify({ placed, moved }));
  assert.ok(Math.abs(moved.x - placed.x) <= 3, JSON.stringify({ placed, moved }));
  assert.ok(Math.abs(saved.x - (moved.x + moved.w / 2)) <= 2, JSON.stringify(saved));
  assert.ok(Math.abs(saved.y - (moved.y + moved.h / 2)) <= 2, JSON.stringify(saved));

  // The next run opens the bar around the saved centre.
  app.stop();
  await app.exited;
  const again = startApp(app.home);
  const reopened = await openBar(host, again);
  await waitFor('the bar at its saved place', () => {
    const g = reopened.geometry();
    return Math.abs(g.y + g.h / 2 - saved.y) <= 2 && Math.abs(g.x + g.w / 2 - saved.x) <= 2;
  }, { timeoutMs: 30000 });
});

test('switching Biscuit\'s "Out on desk" off in the bar puts her away, and on brings her back',
     { skip }, async () => {
  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  const app = startApp();
  const { geometry } = await openBar(host, app);
  await sleep(2000);  // the page settles at its dock
  const home = geometry();
  // Biscuit's face is the first on Home; her page's first switch is "Out on desk".
  xdo('mousemove', home.x + 31, home.y + 41, 'click', 1);
  await sleep(1500);
  const page = geometry();
  const file = path.join(app.home, '.local/share/com.orrinvale.app/away.json');
  const away = () => (existsSync(file) ? readFileSync(file, 'utf8') : null);
  xdo('mousemove', page.x + 302, page.y + 41, 'click', 1);
  await waitFor('Biscuit in away.json', () => (away() === '["cat-biscuit"]' ? true : null));
  await sleep(500);
  xdo('mousemove', page.x + 302, page.y + 41, 'click', 1);
  await waitFor('an empty away.json', () => (away() === '[]' ? true : null));
  assert.equal(app.proc.exitCode, null, app.stderr.slice(-2000));
});

test('after a restart with pets away their items read as away, and choosing one brings it out',
     { skip }, async () => {
  const home = mkdtempSync(path.join(os.tmpdir(), 'bw-tray-home-'));
  temps.push(home);
  const data = path.join(home, '.local/share/com.orrinvale.app');
  mkdirSync(data, { recursive: true });
  const file = path.join(data, 'away.json');
  writeFileSync(file, '["dog-pug","cat-biscuit"]');

  const host = new JsonChild(hostBin, [], env);
  await host.take((l) => l.ready, 'the stand-in tray');
  const app = startApp(home);
  await host.take((l) => l.registered && l.registered.pid === app.proc.pid,
                  'the program\'s item to register');
  const lastOf = (menu, name) => labels(byLabel(menu, name)).at(-1);
  const menu = await waitFor('the away items relabelled', async () => {
    const m = (await host.ask('layout')).layout;
    return lastOf(m, 'Pug') === 'Bring Pug out' && lastOf(m, 'Biscuit') === 'Bring Biscuit out'
      ? m : null;
  });
  assert.equal(lastOf(menu, 'Beagle'), 'Put Beagle away');
  // No pet out: the faded picture, as putting the last one away gives.
  await waitFor('the faded picture', async () => (await host.ask('item')).icon?.maxAlpha === 115);

  const away = () => readFileSync(file, 'utf8');
  await host.click(byLabel(byLabel(menu, 'Pug'), 'Bring Pug out').id);
  await waitFor('"Put Pug away"', async () =>
    lastOf((await host.ask('layout')).layout, 'Pug') === 'Put Pug away');
  await waitFor('the dog out of away.json', () => (away() === '["cat-biscuit"]' ? true : null));

  await host.click(byLabel(byLabel(menu, 'Biscuit'), 'Bring Biscuit out').id);
  await waitFor('"Put Biscuit away"', async () =>
    lastOf((await host.ask('layout')).layout, 'Biscuit') === 'Put Biscuit away');
  await waitFor('the full picture', async () => (await host.ask('item')).icon?.maxAlpha === 255);
  assert.equal(away(), '[]');
  assert.equal(app.proc.exitCode, null, app.stderr.slice(-2000));
});
