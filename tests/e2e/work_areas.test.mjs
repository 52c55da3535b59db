// Work areas per screen on a virtual desktop of two screens (2560 x 800 split by XRandR into a
// 1280 x 800 screen and a 1280 x 600 one to its right) with a dock reserving a 40 px strut along
// the bottom of the second only: each stage's floor is its own screen's. The program is the
// stage probe, with a stage on every screen and pets for both.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { stageLogLines } from './lib/stage-log.mjs';
import { waitFor } from './lib/wait.mjs';

const probeBin = path.join(buildDir, 'tests/e2e/stage_probe/bw_stage_probe');
const windowBin = path.join(buildDir, 'tests/e2e/bw_test_window');
const skip = !existsSync(probeBin) || !existsSync(windowBin) ? 'probe not built' : false;

let desktop = null;
const programs = [];

before(() => {
  if (skip) return;
  desktop = Desktop.start('2560x800');
  desktop.run('xrandr', ['--setmonitor', '*left', '1280/339x800/212+0+0', 'screen']);
  desktop.run('xrandr', ['--setmonitor', 'right', '1280/339x600/159+1280+0', 'none']);
});

after(() => {
  for (const p of programs) p.stop();
  if (desktop) desktop.stop();
});

// The last stageScreen call the stage labelled `label` logged.
function lastScreen(label) {
  const head = label === 'stage' ? 'call stageScreen ' : `${label}: call stageScreen `;
  const line = stageLogLines(desktop).filter((l) => l.startsWith(head)).at(-1);
  return line ? JSON.parse(line.slice(head.length))[0] : null;
}

test('each screen\'s floor is its own, with a dock on the second only', { skip, timeout: 120000 },
     async () => {
  const dock = new Program(windowBin, ['Dock', 1280, 40, 1280, 560], desktop.env);
  programs.push(dock);
  await dock.line('mapped');
  await dock.ask('strut 240 1280 2559', 'done');
  // The window manager's one work area for the whole desktop is cut by the dock everywhere.
  await waitFor('the window manager to take the strut', () =>
    / = 0, 0, 2560, 560/.test(desktop.run('xprop', ['-root', '_NET_WORKAREA'])) || null);

  const probe = new Program(probeBin, [], { ...desktop.env, BW_PROBE_SCREENS: 'all',
                                             BW_PROBE_ALL_PETS: '1' });
  programs.push(probe);
  await probe.line('started');
  let seen = null;
  await waitFor('both stages\' screens', () => {
    if (probe.closed) throw new Error(`the program ended: ${probe.errors.slice(-20).join('\n')}`);
    seen = { main: lastScreen('stage'), extra: lastScreen('stage-1') };
    return seen.main && seen.extra && seen.extra.floor === 40 ? seen : null;
  }, { timeoutMs: 60000, everyMs: 200 }).catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
  });
  assert.deepEqual(seen.main, { w: 1280, h: 800, floor: 0, menu: 0, left: 0, right: 1280,
                                seamL: 0, seamR: 1 });
  assert.deepEqual(seen.extra, { w: 1280, h: 600, floor: 40, menu: 0, left: 0, right: 1280,
                                 seamL: 1, seamR: 0 });

  // The dock gives its room back: the second screen's floor goes down to its edge.
  await dock.ask('strut 0', 'done');
  await waitFor('the second floor at the edge', () => (lastScreen('stage-1')?.floor === 0) || null,
                { timeoutMs: 30000 });
  assert.equal(lastScreen('stage').floor, 0);
  assert.equal(probe.sanitizerReports(), '');
});
