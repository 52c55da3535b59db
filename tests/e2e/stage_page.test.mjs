// The stage page in the real program on a virtual desktop, with a stub pet page in place of the
// built-in cat's (tests/e2e/stage_page, built into a test-only copy of the program): the pet's
// frame is drawn where its page says, a press on it reaches its page, and everywhere else the
// stage lets clicks through to the window below.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { waitFor } from './lib/wait.mjs';

const programBin = path.join(buildDir, 'tests/e2e/bw_stage_page_program');
const targetBin = path.join(buildDir, 'tests/e2e/stage_window/bw_click_target');
const skip = !existsSync(programBin) || !existsSync(targetBin) ? 'the test programs are not built' : false;

// The stub draws its box at stage points [200, 320] x [150, 250] (origin bottom-left); on a
// 1280 x 800 screen that is X pixels 200..320 across and 550..650 down.
const SCREEN = { w: 1280, h: 800 };
const BOX_COLOUR = [230, 120, 20];
const IN_BOX = [260, 600];
const BACKGROUND = '304060';
// A plain window under the stage, covering the box and more, that reports the presses it gets.
const BELOW = { x: 100, y: 300, width: 600, height: 400, colour: rgb('00c000') };
const OVER_BELOW = [500, 400]; // on the window below, away from the box
const OVER_DESKTOP = [1000, 200];

let desktop;
let program;
let below;

const logFile = () => path.join(desktop.env.XDG_STATE_HOME, 'com.orrinvale.app', 'stage.log');
const logLines = () => {
  try {
    return readFileSync(logFile(), 'utf8').split('\n');
  } catch {
    return [];
  }
};
async function logged(text) {
  try {
    await waitFor(`"${text}" in stage.log`, () => logLines().some((l) => l.includes(text)), { timeoutMs: 60000 });
  } catch (e) {
    e.message += `\nstage.log:\n${logLines().join('\n')}\nstderr:\n${program.errors.slice(-30).join('\n')}`;
    throw e;
  }
}

before(async () => {
  if (skip) return;
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  below = new Program(targetBin, [BELOW.x, BELOW.y, BELOW.width, BELOW.height].map(String), desktop.env);
  await below.line('mapped');
  program = new Program(programBin, [], desktop.env);
});

after(() => {
  program?.stop();
  below?.stop();
  desktop?.stop();
});

test('the stub pet comes up in its frame and hears the screen', { skip }, async () => {
  await logged('cat-biscuit: screen 1280x800');
  const lines = logLines();
  assert.ok(lines.some((l) => l.includes('stage: cat-biscuit frame added')), lines.join('\n'));
  assert.ok(lines.some((l) => l.includes('stage: cat-biscuit frame loaded')), lines.join('\n'));
});

test('the frame is drawn where the pet says and the stage is clear elsewhere', { skip }, async () => {
  await logged('cat-biscuit: screen 1280x800');
  const shot = await waitFor(
    'the box on screen',
    () => {
      const s = Screenshot.take(desktop, desktop.home, 'stage-page');
      return near(s.pixel(...IN_BOX), BOX_COLOUR, 6) ? s : null;
    },
    { timeoutMs: 20000 },
  );
  // Just inside and just outside each edge of the box.
  assert.ok(near(shot.pixel(201, 551), BOX_COLOUR, 6), shot.file);
  assert.ok(near(shot.pixel(318, 648), BOX_COLOUR, 6), shot.file);
  assert.ok(near(shot.pixel(196, 600), BELOW.colour, 6), shot.file);
  assert.ok(near(shot.pixel(324, 600), BELOW.colour, 6), shot.file);
  assert.ok(near(shot.pixel(260, 546), BELOW.colour, 6), shot.file);
  assert.ok(near(shot.pixel(260, 654), BELOW.colour, 6), shot.file);
  assert.ok(near(shot.pixel(...OVER_BELOW), BELOW.colour, 6), shot.file);
  assert.ok(near(shot.pixel(...OVER_DESKTOP), rgb(BACKGROUND), 6), shot.file);
});

test('clicks pass through everywhere but the pet, whose page gets its press', { skip }, async () => {
  await logged('cat-biscuit: screen 1280x800');
  const presses = () => below.lines.filter((l) => l.startsWith('press '));
  const petPresses = () => logLines().filter((l) => l.includes('cat-biscuit: pressed'));

  desktop.click(...OVER_BELOW);
  await waitFor('the press below', () => presses().length === 1);
  assert.equal(presses()[0], `press 1 ${OVER_BELOW[0]} ${OVER_BELOW[1]}`);

  // Over the pet the stage takes the click once it has seen the pointer there.
  desktop.xdotool('mousemove', ...IN_BOX);
  await logged('cat-biscuit: pointer over the box');
  desktop.xdotool('click', 1);
  await waitFor('the press in the pet page', () => petPresses().length === 1, { timeoutMs: 10000 });
  assert.ok(petPresses()[0].endsWith(`cat-biscuit: pressed 0 at ${IN_BOX[0]} ${IN_BOX[1]}`), petPresses()[0]);

  // Off the pet again, clicks go through once more.
  desktop.xdotool('mousemove', ...OVER_BELOW);
  await logged('cat-biscuit: pointer off the box');
  desktop.xdotool('click', 1);
  await waitFor('a second press below', () => presses().length === 2);
  assert.equal(petPresses().length, 1);
  assert.equal(presses().length, 2, 'the press over the pet never reached the window below');
  assert.equal(program.sanitizerReports(), '');
});
