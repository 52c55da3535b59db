#!/usr/bin/env node
// Whole-program cost of walking pets: the test-only build of the program on a virtual desktop
// (1440 x 900, software GL) with 0, 1, 4 and 16 generated pets out from a pack store filled
// before the start. Once every pet has started and walked for a while, it samples for 20 s the
// CPU time of the program with its web processes, of the X server and of the compositor (as a
// share of one core), and the memory of the program with its web processes (proportional set
// size). Prints one line per count.
//
//   node tests/bench/pets.mjs [--build DIR] [--counts 0,1,4,16] [--seconds 20] [--warm 15]
//                             [--env NAME=VALUE,...] [--shots DIR]
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { Desktop } from '../e2e/lib/desktop.mjs';
import { makeRelease, storeRelease } from '../e2e/lib/pack-release.mjs';
import { Program } from '../e2e/lib/program.mjs';
import { sleep, waitFor } from '../e2e/lib/wait.mjs';

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : dflt;
};
const buildDir = path.resolve(arg('build', process.env.BW_BUILD_DIR || 'build/release'));
const counts = arg('counts', '0,1,4,16').split(',').map(Number);
const seconds = Number(arg('seconds', 20));
const warm = Number(arg('warm', 15));
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
// Extra environment for the program, NAME=VALUE pairs separated by commas (a WebKit switch to
// compare, say).
const extraEnv = Object.fromEntries(
  arg('env', '')
    .split(',')
    .filter(Boolean)
    .map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
);
const shots = arg('shots', '');
const packs = path.join(buildDir, 'models/packs');
const TICK = 100; // clock ticks a second (USER_HZ)

// Every walking pet with a pack but the built-in cat, in a fixed order.
const walkers = readdirSync(packs).filter((id) => /^(dog|cat|horse|lion)-/.test(id) && id !== 'cat-biscuit').sort();

function closedPort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The process and every descendant of it.
function family(root) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone
    }
  }
  const out = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, pp] of parent) {
      if (out.has(pp) && !out.has(pid)) {
        out.add(pid);
        grew = true;
      }
    }
  }
  return [...out];
}

// CPU clock ticks (user + system) of some processes, by pid.
function ticks(pids) {
  const m = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      m.set(pid, Number(f[11]) + Number(f[12]));
    } catch {
      // gone
    }
  }
  return m;
}

function pssKiB(pids) {
  let sum = 0;
  for (const pid of pids) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) sum += Number(m[1]);
    } catch {
      // gone
    }
  }
  return sum;
}

const pidOf = (desktop, name) => Number(readFileSync(path.join(os.tmpdir(), `brindlewick-desktop-${desktop.display.slice(1)}`, `${name}.pid`), 'utf8'));

async function measure(n) {
  const work = mkdtempSync(path.join(os.tmpdir(), 'bw-bench-pets-'));
  const ids = walkers.slice(0, Math.min(n, walkers.length));
  const desktop = Desktop.start('1440x900');
  let program;
  try {
    const dataDir = path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
    mkdirSync(dataDir, { recursive: true });
    let key = 'AAAA';
    if (ids.length) {
      const release = makeRelease(work, Object.fromEntries(ids.map((id) => [id, path.join(packs, id)])));
      storeRelease(dataDir, release);
      key = release.publicKey;
    }
    writeFileSync(path.join(dataDir, 'away.json'), '["cat-biscuit"]');
    program = new Program(testhost, [], {
      ...desktop.env,
      BW_TESTHOST_CA: path.join(work, 'no-ca.pem'),
      BW_TESTHOST_PACK_KEY: key,
      BW_TESTHOST_PORT: String(await closedPort()),
      ...extraEnv,
    });
    const log = path.join(desktop.env.XDG_STATE_HOME, 'com.orrinvale.app', 'stage.log');
    const started = () => {
      try {
        return readFileSync(log, 'utf8').split('\n').filter((l) => / started: screen /.test(l)).length;
      } catch {
        return 0;
      }
    };
    await waitFor(`${ids.length} pets started`, () => started() >= ids.length, { timeoutMs: 300000, everyMs: 500 });
    await sleep(warm * 1000);
    const pids = family(program.pid);
    const x = pidOf(desktop, 'xvfb');
    const picom = pidOf(desktop, 'picom');
    const a = ticks([...pids, x, picom]);
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const b = ticks([...pids, x, picom]);
    const dt = (Date.now() - t0) / 1000;
    if (shots) desktop.run('import', ['-window', 'root', path.join(shots, `bench-${ids.length}.png`)]);
    const share = (list) => (100 * list.reduce((s, p) => s + ((b.get(p) ?? 0) - (a.get(p) ?? 0)), 0)) / TICK / dt;
    return {
      pets: ids.length,
      program: share(pids),
      x: share([x]),
      compositor: share([picom]),
      memMiB: pssKiB(family(program.pid)) / 1024,
      processes: pids.length,
    };
  } finally {
    program?.stop();
    await sleep(500);
    desktop.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

for (const n of counts) {
  const r = await measure(n);
  console.log(
    `${r.pets} pets: program and web processes ${r.program.toFixed(0)} %, X server ${r.x.toFixed(0)} %, ` +
      `compositor ${r.compositor.toFixed(0)} % of a core; memory ${r.memMiB.toFixed(0)} MiB (${r.processes} processes)`,
  );
}
