// The stage loop on a virtual desktop: the program wired as it ships, with a stage page that
// logs every script call it receives. stage.log shows each kind of call arriving, the pointer
// in stage points, and another program's window, moved with xdotool, as a new windows call.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { waitFor } from './lib/wait.mjs';

const probeBin = path.join(buildDir, 'tests/e2e/stage_probe/bw_stage_probe');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const skip = !existsSync(probeBin) || !existsSync(windowBin) ? 'probe not built' : false;

const W = 1280;
const H = 800;
let desktop = null;
let probe = null;
const others = [];

before(() => {
  if (skip) return;
  desktop = Desktop.start(`${W}x${H}`);
  probe = new Program(probeBin, [], desktop.env);
});

after(() => {
  for (const p of others) p.stop();
  if (probe) probe.stop();
  if (desktop) desktop.stop();
});

// Every call logged so far: {name, args}.
function calls() {
  const file = path.join(desktop.env.XDG_STATE_HOME, 'com.orrinvale.app', 'stage.log');
  let text = '';
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  const out = [];
  for (const line of text.split('\n')) {
    const m = /^call (\w+) (.*)$/.exec(line);
    if (m) out.push({ name: m[1], args: JSON.parse(m[2]) });
  }
  return out;
}

// The first call from index `from` on that `match` accepts; waits for it.
function arrives(what, match, { from = 0, timeoutMs = 30000 } = {}) {
  return waitFor(what, () => {
    if (probe.closed) throw new Error(`the program ended: ${probe.errors.slice(-20).join('\n')}`);
    return calls().slice(from).find(match);
  }, { timeoutMs, everyMs: 100 });
}

// Where the window manager has window `xid`, in pixels.
function position(xid) {
  const out = desktop.xdotool('getwindowgeometry', xid);
  const m = /Position: (-?\d+),(-?\d+)/.exec(out);
  return { x: Number(m[1]), y: Number(m[2]) };
}

// The row of window `id` in a stageWindows call, if any.
const rowOf = (call, id) => call.args[0].find((r) => r.id === id);

test('the stage page is fed every kind of call once ready', { skip, timeout: 120000 }, async () => {
  await probe.line('started');
  const cast = await arrives('the cast', (c) => c.name === 'stageCast');
  assert.deepEqual(cast.args, [['cat-biscuit']]);

  const screen = await arrives('the screen', (c) => c.name === 'stageScreen');
  assert.equal(screen.args[0].w, W);
  assert.equal(screen.args[0].h, H);
  for (const key of ['floor', 'menu', 'left', 'right']) {
    assert.equal(typeof screen.args[0][key], 'number', key);
  }
  assert.deepEqual([screen.args[0].seamL, screen.args[0].seamR], [0, 0]);

  const windows = await arrives('the windows', (c) => c.name === 'stageWindows');
  assert.ok(Array.isArray(windows.args[0]));

  const prefs = await arrives('the prefs', (c) => c.name === 'stagePrefs');
  assert.deepEqual(Object.keys(prefs.args[0]), ['saver', 'overFullscreen']);
  assert.equal(prefs.args[0].overFullscreen, false);

  const dark = await arrives('dark mode', (c) => c.name === 'stageDark');
  assert.equal(typeof dark.args[0], 'boolean');

  // Idle and key seconds come once a second, whether they changed or not.
  const idle = await arrives('the idle seconds', (c) => c.name === 'stageIdle');
  assert.ok(idle.args[0] >= 0);
  const keys = await arrives('the key seconds', (c) => c.name === 'stageKeys');
  assert.ok(keys.args[0] >= 0);
  const idles = calls().filter((c) => c.name === 'stageIdle').length;
  await arrives('more idle seconds', (c) => c.name === 'stageIdle', { from: calls().length });
  assert.ok(calls().filter((c) => c.name === 'stageIdle').length > idles);

  // The pointer, in stage points: origin bottom-left, y up.
  const from = calls().length;
  desktop.xdotool('mousemove', 200, 300);
  const pointer = await arrives('the pointer', (c) => c.name === 'stagePointer'
    && c.args[0] === 200 && c.args[1] === H - 300, { from });
  assert.equal(pointer.args[2], 0);

  // Unchanged texts are not sent again.
  const once = (name) => calls().filter((c) => c.name === name).length;
  assert.equal(once('stageCast'), 1);
  assert.equal(once('stageScreen'), 1);
  assert.equal(once('stagePrefs'), 1);
  assert.equal(once('stageDark'), 1);
  assert.deepEqual(probe.sanitizerReports(), '');
});

test('a window moved with xdotool arrives as a new windows call', { skip, timeout: 120000 },
     async () => {
  const before = await arrives('the windows', (c) => c.name === 'stageWindows');
  const known = new Set(before.args[0].map((r) => r.id));

  const win = new Program(windowBin, ['BwPerch', 400, 300, 300, 200], desktop.env);
  others.push(win);
  const mapped = await win.line('mapped');
  const xid = mapped.split(' ')[1];

  // The new window shows up as a perch within a second or so.
  const shown = await arrives('the new window', (c) => c.name === 'stageWindows'
    && c.args[0].some((r) => !known.has(r.id)));
  const row = shown.args[0].find((r) => !known.has(r.id));
  assert.ok(row.x1 - row.x0 >= 400, JSON.stringify(row));
  assert.ok(row.top > row.bottom, JSON.stringify(row));
  assert.equal(row.app, '');

  // Moved by (dx, dy) pixels, as the window manager reports it.
  const start = position(xid);
  const from = calls().length;
  desktop.xdotool('windowmove', xid, start.x + 300, start.y + 50);
  const end = await waitFor('the window manager to move it', () => {
    const p = position(xid);
    return p.x !== start.x || p.y !== start.y ? p : null;
  });
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  assert.ok(dx !== 0, 'the window moved sideways');
  const moved = await arrives('the moved window', (c) => c.name === 'stageWindows'
    && rowOf(c, row.id) && rowOf(c, row.id).x0 !== row.x0, { from });
  const after = rowOf(moved, row.id);
  assert.deepEqual([after.x0, after.x1, after.top, after.bottom],
                   [row.x0 + dx, row.x1 + dx, row.top - dy, row.bottom - dy]);
  assert.deepEqual(probe.sanitizerReports(), '');
});
