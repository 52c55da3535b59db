// Dark mode on a virtual desktop whose colour-scheme portal (a stand-in on a session bus of this
// file's own) says dark while GTK's theme is the light default: the stage page and the bar page
// are shown dark and the stage is told so; when the portal turns light, so do they, without a
// restart. The program is the stage probe: its pages log their colour scheme.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { stageLogLines } from './lib/stage-log.mjs';
import { waitFor } from './lib/wait.mjs';

const probeBin = path.join(buildDir, 'tests/e2e/stage_probe/bw_stage_probe');
const portalBin = path.join(buildDir, 'tests/e2e/portal_stub/bw_portal_stub');
const skip = !existsSync(probeBin) || !existsSync(portalBin) ? 'probe or portal not built' : false;

let desktop = null;
let bus = null;
const programs = [];

// A session bus of this file's own: the stand-in portal must not reach other tests' programs.
function startBus() {
  return new Promise((resolve, reject) => {
    const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
    proc.on('error', reject);
    createInterface({ input: proc.stdout }).once('line', (address) =>
      resolve({ proc, address: address.trim() }));
  });
}

before(async () => {
  if (skip) return;
  desktop = Desktop.start('1280x800');
  bus = await startBus();
  desktop.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
});

after(() => {
  for (const p of programs) p.stop();
  if (bus) bus.proc.kill();
  if (desktop) desktop.stop();
});

// The last line of the stage page's scheme, of the bar page's, and the last stageDark call.
function last(probe) {
  const log = stageLogLines(desktop);
  const media = log.filter((l) => /^media /.test(l)).at(-1);
  const dark = log.filter((l) => l.startsWith('call stageDark ')).at(-1);
  const team = probe.lines.filter((l) => l.startsWith('team media ')).at(-1);
  return { stage: media?.slice(6), team: team?.slice(11), stageDark: dark && JSON.parse(dark.slice(15))[0] };
}

async function settles(probe, scheme) {
  const want = { stage: scheme, team: scheme, stageDark: scheme === 'dark' };
  let seen = null;
  await waitFor(`every page ${scheme}`, () => {
    if (probe.closed) throw new Error(`the program ended: ${probe.errors.slice(-20).join('\n')}`);
    seen = last(probe);
    return JSON.stringify(seen) === JSON.stringify(want) ? seen : null;
  }, { timeoutMs: 30000, everyMs: 200 }).catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
  });
}

test('the pages and stageDark follow the portal\'s colour scheme, and its changes',
     { skip, timeout: 120000 }, async () => {
  const portal = new Program(portalBin, ['1'], desktop.env);
  programs.push(portal);
  await portal.line('ready');

  const probe = new Program(probeBin, [], { ...desktop.env, BW_PROBE_BAR: '1' });
  programs.push(probe);
  await probe.line('started');
  await settles(probe, 'dark');

  await portal.ask('scheme 2', 'done');
  await settles(probe, 'light');

  await portal.ask('scheme 1', 'done');
  await settles(probe, 'dark');

  // No preference: GTK's theme decides, light here.
  await portal.ask('scheme 0', 'done');
  await settles(probe, 'light');
  assert.equal(probe.sanitizerReports(), '');
});
