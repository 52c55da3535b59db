// The group plays on the stage page (web/stage.js with stage-chill.js, stage-together.js and
// stage-wiggle.js) in Chromium, with stub pet pages that record what they hear and post what a
// test tells them. Timed steps run on the browser's fake clock.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { callsOf, clearSent, logs, petFrame, post, runFor, runUntil, stageHarness } from './lib/stage-page.mjs';

const MIN = 60000;
const SCREEN = { w: 1000, h: 600, floor: 0, menu: 0, left: 0, right: 1000, seamL: 0, seamR: 0 };
const WIN7 = { id: 7, x0: 0, x1: 600, top: 400, bottom: 100, app: '' };
const WIN8 = { id: 8, x0: 600, x1: 1000, top: 300, bottom: 50, app: '' };
const seat = (win, x, home) => Object.assign({ on: true, mode: 'win', win, x, need: 0 }, home ? { home: true } : {});
const OFF = { on: false, mode: 'win', win: null, x: 0, need: 0 };

const h = stageHarness();
before(() => h.start());
after(() => h.stop());

// A stage with these pets, the screen and windows given, and the page's random source fixed.
async function stage(ids, { windows = [WIN7], random = 0 } = {}) {
  const s = await h.stageWith(ids, { random });
  await s.page.evaluate(
    ([sc, w]) => {
      window.stageScreen(sc);
      window.stageWindows(w);
    },
    [SCREEN, windows],
  );
  // What a stub heard since the last look (everything else it heard is dropped).
  const heard = async (id, name) => (await callsOf(s.frames[id])).filter((c) => c[0] === name).map((c) => c[1][0]);
  s.plans = (id) => heard(id, 'chillPlan');
  s.words = (id) => heard(id, 'catCommand');
  s.mine = async (prefix = 'stage: ') => (await logs(s.page)).filter((l) => l.startsWith(prefix));
  return s;
}

const startChill = (page, minutes) => page.evaluate((m) => window.OrrinvaleSettings3d.startChill(localStorage, m, Date.now()), minutes);
const stopChill = (page) => page.evaluate(() => window.OrrinvaleSettings3d.stopChill(localStorage));
const stored = (page) => page.evaluate(() => window.OrrinvaleSettings3d.read(localStorage));

test('TimeOut: each walker hears its seat once, and an off only after it was told something', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'dog-beagle', 'bfly-tails'];
  const s = await stage(ids);
  const report = { w: 100, ways: [[7, 0, 500]] };
  await post(s.frames['cat-biscuit'], 'chill', report);
  await post(s.frames['dog-pug'], 'chill', report);
  await runFor(s.page, 1000);
  // TimeOut off, every pet on its first trip: nobody was told anything, so nobody hears an off.
  for (const id of ids) assert.deepEqual(await s.plans(id), [], id);

  await clearSent(s.page);
  await startChill(s.page, 15);
  await runFor(s.page, 250);
  assert.deepEqual(await s.plans('cat-biscuit'), [seat(7, 50)]);
  assert.deepEqual(await s.plans('dog-pug'), [seat(7, 160)]);
  assert.deepEqual(await s.plans('dog-beagle'), [{ on: true, mode: 'win', win: null, x: 0, need: 0 }], 'no report: no seat');
  assert.deepEqual(await s.plans('bfly-tails'), []);
  assert.deepEqual(await s.mine(), ['stage: chill on']);

  // Unchanged plans are not sent again: a tick later, a pet sitting where told, a bad report.
  await runFor(s.page, 1000);
  await post(s.frames['dog-pug'], 'chill', { ...report, at: [7, 160] });
  await post(s.frames['cat-biscuit'], 'chill', { w: 0 });
  await runFor(s.page, 1000);
  for (const id of ids) assert.deepEqual(await s.plans(id), [], id);
  // A page that comes up again hears its plan again.
  await post(s.frames['dog-beagle'], 'ready', 1);
  await runFor(s.page, 250);
  assert.deepEqual(await s.plans('dog-beagle'), [{ on: true, mode: 'win', win: null, x: 0, need: 0 }]);

  await stopChill(s.page);
  await runFor(s.page, 250);
  for (const id of ['cat-biscuit', 'dog-pug', 'dog-beagle']) assert.deepEqual(await s.plans(id), [OFF], id);
  assert.deepEqual(await s.plans('bfly-tails'), []);
  assert.deepEqual(await s.mine(), ['stage: chill on', 'stage: chill off']);
  assert.deepEqual(s.unexpected(), []);
  await s.page.close();
});

test('homes: two a window after the first trip; a home seat waits 3 s after the window under it closed', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'dog-beagle'];
  const s = await stage(ids, { windows: [WIN7, WIN8] });
  const report = { w: 100, ways: [[7, 0, 500], [8, 600, 1000]] };
  await post(s.frames['cat-biscuit'], 'chill', report);
  await post(s.frames['dog-pug'], 'chill', report);
  await post(s.frames['dog-beagle'], 'chill', { w: 100, ways: [[7, 0, 500]] });
  // The first trip is 20 s with the random source at 0; then all three are home, but only two
  // fit on one window, and the beagle can reach no other.
  await runFor(s.page, 18000);
  await runUntil(s.page, async () => (await s.mine('stage: home ')).length === 3);
  const took = (await s.page.evaluate(() => Date.now())) - s.castAt;
  assert.ok(took >= 20000 && took <= 20250, String(took));
  assert.deepEqual(await s.plans('cat-biscuit'), [seat(7, 50, true)]);
  assert.deepEqual(await s.plans('dog-pug'), [seat(7, 160, true)]);
  assert.deepEqual(await s.plans('dog-beagle'), [], 'never told anything: no off');
  assert.deepEqual(await s.mine('stage: home '), ['stage: home cat-biscuit home', 'stage: home dog-pug home', 'stage: home dog-beagle home']);

  // The pug sits on window 7 when it closes: its new seat waits 3 s; Biscuit, still on her way,
  // hears hers at once.
  await post(s.frames['dog-pug'], 'chill', { ...report, at: [7, 160] });
  await s.page.evaluate((w) => window.stageWindows(w), [WIN8]);
  await runFor(s.page, 250);
  assert.deepEqual(await s.plans('cat-biscuit'), [seat(8, 650, true)]);
  let got = [];
  const held = 250 + (await runUntil(s.page, async () => (got = await s.plans('dog-pug')).length > 0));
  assert.ok(held >= 3000 && held <= 3250, String(held));
  assert.deepEqual(got, [seat(8, 760, true)]);

  // A page that gives its home seat up is left off until its next home; the word counts only
  // from a pet that was told a home seat.
  await clearSent(s.page);
  await post(s.frames['dog-pug'], 'homeOff', true);
  await post(s.frames['dog-beagle'], 'homeOff', true);
  await runFor(s.page, 250);
  assert.deepEqual(await s.mine('stage: home '), ['stage: home dog-pug given up, none until its next home']);
  assert.deepEqual(await s.plans('dog-pug'), [OFF]);
  assert.deepEqual(await s.plans('dog-beagle'), []);
  await post(s.frames['dog-pug'], 'homeOff', true);
  await runFor(s.page, 1000);
  assert.deepEqual(await s.mine('stage: home '), ['stage: home dog-pug given up, none until its next home']);
  assert.deepEqual(s.unexpected(), []);
  await s.page.close();
});

test('the floor director sends the later of two still pets home, only to a seat that moves nobody at home', async () => {
  const s = await stage(['cat-biscuit', 'dog-beagle'], { windows: [WIN7, WIN8] });
  // Biscuit on her way to her home seat; the beagle has no way up and stays on the floor.
  await post(s.frames['cat-biscuit'], 'chill', { w: 100, ways: [[7, 0, 200]] });
  await post(s.frames['dog-beagle'], 'chill', { w: 100, ways: [] });
  await post(s.frames['dog-beagle'], 'rect', [700, 800, 0, 60]);
  await runFor(s.page, 18000);
  await runUntil(s.page, async () => (await s.mine('stage: home ')).length === 2);
  assert.deepEqual(await s.plans('cat-biscuit'), [seat(7, 50, true)]);

  // The pug comes out and stands still on the floor, on its first trip.
  await s.page.evaluate(() => window.stageCast(['cat-biscuit', 'dog-pug', 'dog-beagle']));
  await runFor(s.page, 400);
  const pug = await petFrame(s.page, 'dog-pug');
  await post(pug, 'ready', 1);
  await post(pug, 'rect', [300, 400, 0, 60]);
  // Wider than Biscuit, it would take her seat: not sent.
  await post(pug, 'chill', { w: 150, ways: [[7, 0, 200]] });
  await clearSent(s.page);
  await runFor(s.page, 8000);
  assert.deepEqual(await s.mine('stage: director'), []);
  // With its way up onto the other window it moves nobody: sent home there.
  await post(pug, 'chill', { w: 150, ways: [[8, 600, 1000]] });
  await runFor(s.page, 250);
  assert.deepEqual(await s.mine('stage: director'), ['stage: director sends dog-pug home (one still on the floor at a time)']);
  const plans = (await callsOf(pug)).filter((c) => c[0] === 'chillPlan').map((c) => c[1][0]);
  assert.deepEqual(plans, [seat(8, 675, true)]);
  assert.deepEqual(await s.plans('cat-biscuit'), []);
  assert.deepEqual(s.unexpected(), []);
  await s.page.close();
});

test('Playtime calls in Biscuit; a held dog and a flock are skipped and logged; it ends after 120 s', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'birds-europe'];
  const s = await stage(ids);
  await post(s.frames['dog-pug'], 'grab', true);
  await runFor(s.page, 250);
  await clearSent(s.page);
  assert.equal(await s.page.evaluate(() => window.OrrinvaleTogether.live.toggle(Date.now())), 'start');
  await runFor(s.page, 250);
  assert.deepEqual(await s.words('cat-biscuit'), ['clip Idle_3']);
  assert.deepEqual(await s.words('dog-pug'), []);
  assert.deepEqual(await s.mine(), [
    'stage: playtime sequence begins',
    'stage: playtime call: dog-pug skipped (grabbed)',
    'stage: playtime call: birds-europe skipped (no call word)',
    'stage: playtime call in: 1 pets',
  ]);
  // Called in once per Playtime.
  await runFor(s.page, 1000);
  assert.deepEqual(await s.words('cat-biscuit'), []);
  await runFor(s.page, 118000);
  assert.equal(await s.page.evaluate(() => window.OrrinvaleTogether.live.running()), true);
  const ended = await runUntil(s.page, async () => (await s.mine()).includes('stage: play end'));
  assert.ok(ended >= 500 && ended <= 1000, String(ended));
  assert.deepEqual(s.unexpected(), []);
  await s.page.close();
});

test('the "Play together" clock: a due burst is only logged', async () => {
  const s = await stage(['cat-biscuit', 'dog-pug'], { random: 0 });
  const together = (v) => s.page.evaluate((t) => window.OrrinvaleSettings3d.write(localStorage, { together: t }), v);
  // "Off" clears the burst the page scheduled at start; "often", with the random source at 0,
  // schedules the next 4 minutes on, and a draw of 0 makes it a quiet one.
  await together('off');
  await runFor(s.page, 250);
  await together('often');
  await runFor(s.page, 250);
  await h.browser.context.clock.fastForward(4 * MIN - 500);
  await runFor(s.page, 250);
  assert.deepEqual(await s.mine('stage: play'), []);
  await runFor(s.page, 500);
  assert.deepEqual(await s.mine('stage: play'), ['stage: play burst (quiet)']);
  for (const id of ['cat-biscuit', 'dog-pug']) assert.deepEqual(await s.words(id), [], id);
  await together('sometimes');
  await s.page.close();
});

// The pointer swung 150 pt to and fro five times, a sample every 50 ms, then left at rest.
async function swing(page, y = 100) {
  for (const [i, x] of [500, 650, 500, 650, 500, 650].entries()) {
    await page.evaluate(([a, b]) => window.stagePointer(a, b, 0), [x, y + (i % 2) * 10]);
    await runFor(page, 50);
  }
}

test('a wiggle offers the toy to the pet it picks; a refusal moves it on; a press takes it back', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'dog-beagle'];
  const s = await stage(ids, { random: 0.1 });
  await post(s.frames['cat-biscuit'], 'rect', [850, 950, 0, 100]);
  await post(s.frames['dog-pug'], 'rect', [150, 250, 0, 100]);
  await post(s.frames['dog-beagle'], 'rect', [560, 600, 0, 40]); // too near: that is petting
  await s.page.evaluate(() => {
    window.stageKeys(60);
    window.stageIdle(1);
  });
  await clearSent(s.page);
  await swing(s.page);
  const took = await runUntil(s.page, async () => (await s.mine()).length > 0);
  assert.ok(took >= 1500 && took <= 1850, String(took));
  assert.deepEqual(await s.mine(), ['stage: wiggle, cat-biscuit is asked to play']);
  assert.deepEqual(await s.words('cat-biscuit'), ['toy']);

  await clearSent(s.page);
  await post(s.frames['dog-pug'], 'log', '3.10 toy refused (busy)'); // not the pet asked
  await post(s.frames['cat-biscuit'], 'log', '3.20 toy refused (busy)');
  assert.deepEqual(await s.mine(), ['stage: cat-biscuit refused the toy, dog-pug is asked instead']);
  assert.deepEqual(await s.words('dog-pug'), ['toy']);
  assert.deepEqual(await s.words('dog-beagle'), []);

  await clearSent(s.page);
  await s.page.evaluate(() => window.stagePointer(650, 110, 1));
  await s.page.evaluate(() => window.stagePointer(650, 110, 1)); // still down: no press
  assert.deepEqual(await s.mine(), ['stage: toy of dog-pug stopped (mouse press)']);
  assert.deepEqual(await s.words('dog-pug'), ['toy off']);
  assert.deepEqual(await s.words('cat-biscuit'), []);
  assert.deepEqual(s.unexpected(), []);
  await s.page.close();
});

test('gates are logged: a typing user; a key press ends the wiggle', async () => {
  const ids = ['cat-biscuit', 'dog-pug'];
  const s = await stage(ids, { random: 0.1 });
  await post(s.frames['cat-biscuit'], 'rect', [850, 950, 0, 100]);
  await s.page.evaluate(() => {
    window.stageKeys(2);
    window.stageIdle(1);
  });
  await clearSent(s.page);
  await swing(s.page);
  await runUntil(s.page, async () => (await s.mine()).length > 0);
  assert.deepEqual(await s.mine(), ['stage: wiggle not played (pp-gates:typing)']);
  // A fresh wiggle and a key at once: nothing is looked at.
  await s.page.evaluate(() => window.stageKeys(60));
  await clearSent(s.page);
  await swing(s.page);
  await s.page.evaluate(() => window.stageKeys(0.5));
  await runFor(s.page, 3000);
  assert.deepEqual(await s.mine(), []);
  assert.deepEqual(await s.words('cat-biscuit'), []);
  await s.page.close();
});

test('a window over the whole screen: after 4 s the cat stays and the others leave one every 4 s', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'dog-beagle', 'dog-boxer'];
  const s = await stage(ids, { windows: [] });
  const rects = { 'cat-biscuit': [480, 520, 0, 50], 'dog-pug': [100, 160, 0, 50], 'dog-beagle': [800, 860, 0, 50], 'dog-boxer': [200, 260, 0, 50] };
  for (const id of ids) await post(s.frames[id], 'rect', rects[id]);
  await runFor(s.page, 500);
  await clearSent(s.page);
  // A maximised window leaves the top bar showing: nothing happens.
  await s.page.evaluate(() => window.stageWindows([{ id: 1, x0: 0, x1: 1000, top: 590, bottom: 0, app: '' }]));
  await runFor(s.page, 6000);
  assert.deepEqual(await s.mine('stage: quiet'), []);
  // Covered, but the pets stay over full-screen apps, and then TimeOut is on: nothing either.
  await s.page.evaluate(() => {
    window.stagePrefs({ overFullscreen: true });
    window.stageWindows([{ id: 1, x0: 0, x1: 1000, top: 600, bottom: 0, app: '' }]);
  });
  await runFor(s.page, 6000);
  await startChill(s.page, 15);
  await s.page.evaluate(() => window.stagePrefs({ overFullscreen: false }));
  await runFor(s.page, 6000);
  assert.deepEqual(await s.mine('stage: quiet'), []);
  await stopChill(s.page);
  await clearSent(s.page);
  const seen = [];
  const start = await s.page.evaluate(() => Date.now());
  for (let t = 0; t < 20000; t += 250) {
    await runFor(s.page, 250);
    const now = await s.page.evaluate(() => Date.now());
    for (const l of await s.mine()) if (l.startsWith('stage: quiet') || l.includes(' told: ')) seen.push([Math.round((now - start) / 250) * 250, l]);
    await clearSent(s.page);
  }
  const told = seen.filter(([, l]) => l.includes(' told: '));
  assert.deepEqual(
    told.map(([, l]) => l),
    ['stage: dog-boxer told: quiet out left', 'stage: dog-pug told: quiet out left', 'stage: dog-beagle told: quiet out right'],
  );
  assert.deepEqual(seen[0][1], 'stage: quiet: an app fills the screen; cat-biscuit stays');
  assert.ok(seen[0][0] >= 4000 && seen[0][0] <= 4250, String(seen[0][0]));
  assert.deepEqual(
    told.map(([t]) => t - told[0][0]),
    [0, 4000, 8000],
  );
  assert.deepEqual(await s.words('dog-beagle'), ['quiet out right']);
  assert.deepEqual(await s.words('cat-biscuit'), []);
  assert.deepEqual(s.unexpected(), []);
  await s.page.close();
});

test('a window brought to the front: once it settles the nearest walker looks over; a flock never does', async () => {
  const ids = ['dog-pug', 'dog-beagle', 'birds-europe'];
  const s = await stage(ids, { windows: [WIN7, WIN8] });
  // The bird is over the window, the beagle 90 pt from it, the pug 170 (too far).
  const rects = { 'dog-pug': [400, 460, 0, 50], 'dog-beagle': [480, 540, 0, 50], 'birds-europe': [620, 660, 0, 40] };
  for (const id of ids) await post(s.frames[id], 'rect', rects[id]);
  await runFor(s.page, 1000);
  await clearSent(s.page);
  await s.page.evaluate(([a, b]) => window.stageWindows([a, b]), [WIN8, WIN7]);
  const took = await runUntil(s.page, async () => (await s.mine()).length > 0);
  assert.ok(took >= 1500 && took <= 1750, String(took));
  assert.deepEqual(await s.mine(), ['stage: front: window 8 came to the front, dog-beagle looks over']);
  assert.deepEqual(await s.words('dog-beagle'), ['glance 800 300']);
  assert.deepEqual(await s.words('dog-pug'), []);
  assert.deepEqual(s.unexpected(), []);
  await s.page.close();
});

test('two stage pages: TimeOut ending during one page\'s Playtime is not ended by the other, and runs on', async () => {
  await h.browser.context.clock.runFor(1000);
  const a = await stage(['cat-biscuit', 'dog-pug']);
  const b = await stage(['dog-beagle']);
  const t0 = await a.page.evaluate(() => Date.now());
  await startChill(a.page, 15);
  await runFor(a.page, 500);
  const end = (await stored(a.page)).chillUntil;
  assert.equal(end, t0 + 15 * MIN);
  // Page A's Playtime starts a minute before the end and runs 90 s.
  await h.browser.context.clock.fastForward(14 * MIN - 500);
  await runFor(a.page, 500);
  assert.equal(await a.page.evaluate(() => window.OrrinvaleTogether.live.toggle(Date.now())), 'start');
  await runFor(a.page, 250);
  // The end passes: page B has no Playtime and nothing in the hand, yet the stored TimeOut stays.
  await runFor(a.page, 70000);
  assert.equal((await stored(b.page)).chill, true);
  assert.equal((await stored(b.page)).chillUntil, end);
  assert.ok((await b.mine()).includes('stage: chill off'), 'page B sees it ended');
  // Playtime ends: A pushes the end out by the pause and both pages take TimeOut up again.
  await runFor(a.page, 15000);
  await runUntil(a.page, async () => (await a.mine()).includes('stage: play end'));
  await runFor(a.page, 250);
  const pushed = (await stored(a.page)).chill === true && (await stored(a.page)).chillUntil;
  assert.ok(pushed > end, 'the end is pushed out');
  assert.ok(Math.abs(pushed - (end + 90000)) <= 500, String(pushed - end));
  const chillLines = async () => (await b.mine()).filter((l) => l.includes('chill'));
  const waited = await runUntil(b.page, async () => (await chillLines()).length === 3);
  assert.ok(waited <= 250, String(waited));
  assert.deepEqual(await chillLines(), ['stage: chill on', 'stage: chill off', 'stage: chill on']);
  // Past the new end and the longest pause, it is cleared for good.
  await h.browser.context.clock.fastForward(pushed + 5 * MIN + 1000 - (await a.page.evaluate(() => Date.now())));
  await runFor(a.page, 500);
  assert.equal((await stored(a.page)).chill, false);
  await a.page.close();
  await b.page.close();
});

test('an expired TimeOut stays on while a pet is held; once let go it stays off', async () => {
  const s = await stage(['cat-biscuit', 'dog-pug']);
  await startChill(s.page, 15);
  await runFor(s.page, 250);
  await post(s.frames['dog-pug'], 'grab', true);
  await h.browser.context.clock.fastForward(15 * MIN);
  await runFor(s.page, 1000);
  assert.deepEqual((await s.mine()).filter((l) => l.includes('chill')), ['stage: chill on']);
  await post(s.frames['dog-pug'], 'grab', false);
  await runFor(s.page, 250);
  await post(s.frames['dog-pug'], 'grab', true);
  await runFor(s.page, 1000);
  assert.deepEqual((await s.mine()).filter((l) => l.includes('chill')), ['stage: chill on', 'stage: chill off']);
  await s.page.close();
});

test('screenshot: TimeOut seats side by side on the window top, y up', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'dog-beagle'];
  const s = await stage(ids);
  await s.page.setViewportSize({ width: SCREEN.w, height: SCREEN.h });
  // The window the pets sit on, drawn on the stage in its place (stage points: y up).
  await s.page.evaluate((w) => {
    const el = document.createElement('div');
    Object.assign(el.style, {
      position: 'fixed',
      left: `${w.x0}px`,
      width: `${w.x1 - w.x0}px`,
      bottom: `${w.bottom}px`,
      height: `${w.top - w.bottom}px`,
      background: 'rgb(220, 220, 230)',
      zIndex: '0',
    });
    document.body.prepend(el);
  }, WIN7);
  const colours = { 'cat-biscuit': 'rgb(200, 60, 40)', 'dog-pug': 'rgb(40, 140, 60)', 'dog-beagle': 'rgb(40, 60, 200)' };
  for (const id of ids) {
    await s.frames[id].evaluate((c) => (window.stub.colour = c), colours[id]);
    await post(s.frames[id], 'chill', { w: 100, ways: [[7, 0, 600]] });
  }
  await startChill(s.page, 15);
  await runFor(s.page, 500);
  const png = await s.page.screenshot();
  fs.writeFileSync(path.join(os.tmpdir(), 'bw-stage-play-seats.png'), png);
  // The blocks stand on the window top (400 pt up) at x 50, 160 and 270, 110 pt apart.
  const [biscuit, pug, beagle, below, between] = await pixels(png, [
    [50, 420],
    [160, 420],
    [270, 420],
    [50, 380],
    [105, 420],
  ]);
  assert.deepEqual(biscuit, [200, 60, 40]);
  assert.deepEqual(pug, [40, 140, 60]);
  assert.deepEqual(beagle, [40, 60, 200]);
  assert.deepEqual(below, [220, 220, 230], 'under the blocks: the window');
  for (const c of Object.values(colours)) assert.notEqual(`rgb(${between.join(', ')})`, c, 'a gap between two seats');
  await s.page.close();
});

// The colours of a screenshot at stage points [x, y up], read on a blank page's canvas.
async function pixels(png, points) {
  const blank = await h.browser.context.newPage();
  try {
    return await blank.evaluate(
      async ([b64, pts, h]) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return pts.map(([x, y]) => [...g.getImageData(x, h - y, 1, 1).data.slice(0, 3)]);
      },
      [png.toString('base64'), points, SCREEN.h],
    );
  } finally {
    await blank.close();
  }
}
