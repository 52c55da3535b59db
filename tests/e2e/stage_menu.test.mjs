// The pet menu in the real program on a virtual desktop, with stub pet pages (tests/e2e/
// stage_page, built into a test-only copy of the program): a right click on the stub dog opens
// the capsule over it, "Sit" goes through the app back to the dog's page, and a click outside
// closes the capsule while the clicks go on reaching the window below.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { sleep, waitFor } from './lib/wait.mjs';

const programBin = path.join(buildDir, 'tests/e2e/bw_stage_page_program');
const targetBin = path.join(buildDir, 'tests/e2e/stage_window/bw_click_target');
const skip = !existsSync(programBin) || !existsSync(targetBin) ? 'the test programs are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = '304060';
// The stub dog stands at stage points [880, 1000] x [150, 250]: X pixels 880..1000 across and
// 550..650 down. Its menu (four items, 100 x 28) opens 8 px above its head, centred.
const IN_DOG = [940, 600];
const CAPSULE = { left: 890, top: 550 - 8 - 28, width: 100, height: 28 };
const itemCentre = (i) => [CAPSULE.left + 2 + 24 * i + 12, CAPSULE.top + 14];
const SIT = itemCentre(2);
// A spot of the glass itself, between the edge and the first icon.
const GLASS = [CAPSULE.left + 4, CAPSULE.top + 14];
// A plain window under the stage that reports the presses it gets, away from both pets.
const BELOW = { x: 400, y: 200, width: 300, height: 200, colour: rgb('00c000') };
const ON_BELOW = [550, 300];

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
const count = (text) => logLines().filter((l) => l.includes(text)).length;
async function logged(text, times = 1) {
  try {
    await waitFor(`"${text}" ${times}x in stage.log`, () => count(text) >= times, { timeoutMs: 60000 });
  } catch (e) {
    e.message += `\nstage.log:\n${logLines().slice(-40).join('\n')}\nstderr:\n${program.errors.slice(-30).join('\n')}`;
    throw e;
  }
}
const shot = (name) => Screenshot.take(desktop, desktop.home, name);
// The glass is white over the dark desktop: much lighter than the background behind it.
const glassy = (s) => s.pixel(...GLASS).every((v, i) => v >= rgb(BACKGROUND)[i] + 40);
function keep(s, name) {
  if (!process.env.MENU_SHOTS) return;
  mkdirSync(process.env.MENU_SHOTS, { recursive: true });
  copyFileSync(s.file, path.join(process.env.MENU_SHOTS, `${name}.png`));
}

// Over the dog until its page hears the pointer there (the stage then takes the click), then a
// right click.
async function rightClickDog() {
  const over = count('dog-beagle: pointer over the box');
  desktop.xdotool('mousemove', ...IN_DOG);
  await logged('dog-beagle: pointer over the box', over + 1);
  const opened = count('stage: menu dog-beagle open');
  desktop.xdotool('click', 3);
  await logged('stage: menu dog-beagle open', opened + 1);
  return waitFor('the capsule on screen', () => {
    const s = shot('menu');
    return glassy(s) ? s : null;
  }, { timeoutMs: 20000 });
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

test('a right click opens the menu, Sit reaches the dog, a click outside closes it', { skip }, async () => {
  await logged('stage: dog-beagle frame loaded');
  await waitFor('the dog on screen', () => near(shot('dog').pixel(...IN_DOG), [40, 170, 90], 6), { timeoutMs: 60000 });

  // Nothing over the dog's head before the menu opens.
  assert.ok(!glassy(shot('before')), 'no capsule yet');
  const open = await rightClickDog();
  keep(open, 'e2e-menu-open');
  // The capsule stands just above the dog's head, not over it or beside it.
  assert.ok(near(open.pixel(IN_DOG[0], 560), [40, 170, 90], 6), open.file);
  assert.ok(near(open.pixel(CAPSULE.left - 6, CAPSULE.top + 14), rgb(BACKGROUND), 6), open.file);
  assert.ok(near(open.pixel(CAPSULE.left + CAPSULE.width + 6, CAPSULE.top + 14), rgb(BACKGROUND), 6), open.file);

  // Sit: the stage window takes the click over the capsule once the app has seen the pointer
  // there (the dog's page hears it leave its box on the same tick).
  const off = count('dog-beagle: pointer off the box');
  desktop.xdotool('mousemove', ...SIT);
  await logged('dog-beagle: pointer off the box', off + 1);
  desktop.xdotool('click', 1);
  await logged('dog-beagle: command sit');
  await waitFor('the capsule gone and the dog sitting', () => {
    const s = shot('sat');
    return !glassy(s) && near(s.pixel(IN_DOG[0], 560), rgb(BACKGROUND), 6) ? s : null;
  }, { timeoutMs: 20000 });

  // Open again (over the sitting dog) and click outside, on the window below: the menu closes.
  const again = count('stage: menu dog-beagle open');
  const sat = count('dog-beagle: pointer over the box');
  desktop.xdotool('mousemove', IN_DOG[0], 620);
  await logged('dog-beagle: pointer over the box', sat + 1);
  desktop.xdotool('click', 3);
  await logged('stage: menu dog-beagle open', again + 1);
  const presses = () => below.lines.filter((l) => l.startsWith('press '));
  await waitFor('the capsule again', () => {
    const s = shot('again');
    // The sitting dog's head is 30 pt lower, and so is the capsule.
    return s.pixel(GLASS[0], GLASS[1] + 30).every((v, i) => v >= rgb(BACKGROUND)[i] + 40);
  }, { timeoutMs: 20000 });
  // The app watches the buttons on its 50 ms tick: a press held as long as a person's click.
  // Off the dog first: the stage lets clicks through there once the app has seen the pointer go.
  const left = count('dog-beagle: pointer off the box');
  desktop.xdotool('mousemove', ...ON_BELOW);
  await logged('dog-beagle: pointer off the box', left + 1);
  desktop.xdotool('mousedown', 1);
  await sleep(300);
  desktop.xdotool('mouseup', 1);
  await waitFor('the press below', () => presses().length === 1);
  await waitFor('the capsule closed', () => {
    const s = shot('closed');
    return near(s.pixel(GLASS[0], GLASS[1] + 30), rgb(BACKGROUND), 6);
  }, { timeoutMs: 20000 });
  desktop.click(ON_BELOW[0] + 20, ON_BELOW[1]);
  await waitFor('a second press below', () => presses().length === 2);
  assert.equal(presses()[1], `press 1 ${ON_BELOW[0] + 20} ${ON_BELOW[1]}`);
  assert.equal(count('dog-beagle: command'), 1);
  assert.equal(program.sanitizerReports(), '');
});
