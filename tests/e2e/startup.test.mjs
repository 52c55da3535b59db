// The real program on the virtual desktop: it starts and stays up, a second copy ends at once
// with code 0, and a copy started for a handoff takes over when the first one ends.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync,
         statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, waitFor as waitUntil } from './lib/wait.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.BW_BUILD_DIR || path.join(root, 'build/test');
const bin = path.join(buildDir, 'brindlewick');
const skip = !process.env.DISPLAY ? 'no DISPLAY' : !existsSync(bin) ? 'program not built' : false;

const home = mkdtempSync(path.join(os.tmpdir(), 'bw-startup-'));
const dataHome = path.join(home, '.local/share');
const stateHome = path.join(home, '.local/state');
mkdirSync(dataHome, { recursive: true });
mkdirSync(stateHome, { recursive: true });
const lockPath = path.join(dataHome, 'com.orrinvale.app', 'running.lock');
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: dataHome,
  XDG_STATE_HOME: stateHome,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  ASAN_OPTIONS: 'detect_leaks=0',
};
delete env.ORRINVALE_HANDOFF;
delete env.WAYLAND_DISPLAY;

const copies = [];
after(async () => {
  for (const c of copies) await stop(c);
  rmSync(home, { recursive: true, force: true });
});


// `promise`'s value, or null when `ms` pass first (the timer does not outlive the race).
async function within(promise, ms) {
  let timer;
  const timeout = new Promise((r) => { timer = setTimeout(() => r(null), ms); });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

const waitFor = (what, fn, more = {}) => waitUntil(what, fn, { timeoutMs: 30000, everyMs: 50, ...more });

function start(extraEnv = {}) {
  const proc = spawn(bin, [], { env: { ...env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
  const copy = { proc, output: '', exited: null };
  proc.stdout.on('data', (d) => { copy.output += d; });
  proc.stderr.on('data', (d) => { copy.output += d; });
  copy.exit = new Promise((resolve) => proc.on('exit', (code, signal) => {
    copy.exited = { code, signal };
    resolve(copy.exited);
  }));
  copies.push(copy);
  return copy;
}

async function stop(copy) {
  if (copy.exited) return;
  copy.proc.kill('SIGTERM');
  if (!(await within(copy.exit, 5000))) copy.proc.kill('SIGKILL');
  await copy.exit;
}

async function exitWithin(copy, ms, what) {
  const done = await within(copy.exit, ms);
  assert.ok(done, `${what} did not end within ${ms} ms; output:\n${copy.output}`);
  return done;
}

// The pids holding an flock on the lock file, from the kernel's table of locks.
function lockHolders() {
  if (!existsSync(lockPath)) return [];
  const st = statSync(lockPath);
  const dev = Number(st.dev);
  const major = ((dev >> 8) & 0xfff).toString(16).padStart(2, '0');
  const minor = ((dev & 0xff) | ((dev >> 12) & 0xfff00)).toString(16).padStart(2, '0');
  const id = `${major}:${minor}:${st.ino}`;
  return readFileSync('/proc/locks', 'utf8').split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f[1] === 'FLOCK' && f[3] === 'WRITE' && f[5] === id)
    .map((f) => Number(f[4]));
}

function holdsOpen(pid, file) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try { return readlinkSync(`/proc/${pid}/fd/${fd}`) === file; } catch { return false; }
    });
  } catch {
    return false;
  }
}

test('one copy runs at a time, and a handoff copy takes over', { skip, timeout: 180000 },
     async () => {
  const first = start();
  await waitFor('the first copy to hold the lock',
                () => lockHolders().includes(first.proc.pid) && !first.exited);
  await sleep(1500);  // it must stay up, not merely start
  assert.equal(first.exited, null, `the first copy ended: ${first.output}`);

  const second = start();
  const ended = await exitWithin(second, 15000, 'the second copy');
  assert.deepEqual(ended, { code: 0, signal: null }, second.output);
  assert.equal(first.exited, null, 'the first copy is left running');
  assert.deepEqual(lockHolders(), [first.proc.pid]);

  const handoff = start({ ORRINVALE_HANDOFF: '1' });
  await waitFor('the handoff copy to open the lock file',
                () => holdsOpen(handoff.proc.pid, lockPath) || handoff.exited);
  assert.equal(handoff.exited, null, `the handoff copy ended early: ${handoff.output}`);
  assert.deepEqual(lockHolders(), [first.proc.pid], 'the first copy still holds the lock');

  first.proc.kill('SIGKILL');
  await first.exit;
  await waitFor('the handoff copy to take the lock',
                () => lockHolders().includes(handoff.proc.pid) || handoff.exited);
  assert.equal(handoff.exited, null, `the handoff copy ended: ${handoff.output}`);
  assert.deepEqual(lockHolders(), [handoff.proc.pid]);
  await sleep(1000);
  assert.equal(handoff.exited, null, `the handoff copy did not stay up: ${handoff.output}`);
  await stop(handoff);
});

test('without a display the program says so and ends with code 1', { skip, timeout: 60000 },
     async () => {
  const copy = start({ DISPLAY: ':987' });
  const ended = await exitWithin(copy, 30000, 'the copy without a display');
  assert.deepEqual(ended, { code: 1, signal: null }, copy.output);
  assert.match(copy.output, /^error while building Brindlewick: cannot open the X display :987$/m);
  assert.deepEqual(lockHolders(), [], 'it ends before taking the lock');
});
