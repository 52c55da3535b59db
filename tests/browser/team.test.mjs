// The bar page (web/team.html) in Chromium under the program's policy, against a fake `__shell`
// that records what the page asks, answers from each test's own script and sends app events.
// Time is the browser's fake clock, paused: a first placement that waited for a frame would
// never come.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';
import { modelsOutput } from '../web/models-output.mjs';

const T0 = Date.UTC(2024, 5, 1, 12, 0, 0);
const FULL = '16 pets can be out at once, put one away first';

// Injected before any page script. opts: storage (entries), refuseWrites, noBridge, answers
// ({command: {ok: value} | {err: text}}).
function fakeShell(opts) {
  if (window !== window.top) return;
  localStorage.clear();
  for (const [k, v] of Object.entries(opts.storage || {})) localStorage.setItem(k, v);
  if (opts.refuseWrites) {
    const refuse = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
    Storage.prototype.setItem = refuse;
    Storage.prototype.removeItem = refuse;
  }
  if (opts.noBridge) return;
  const log = [];
  const listeners = new Map();
  const fake = {
    log,
    answers: opts.answers || {},
    send(event, payload) {
      for (const h of [...(listeners.get(event) || [])]) h({ event, payload });
    },
  };
  Object.defineProperty(window, '__fake', { value: fake });
  window.__shell = {
    invoke(name, args) {
      log.push({ kind: 'invoke', name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      const a = fake.answers[name];
      if (a && Object.prototype.hasOwnProperty.call(a, 'err')) return Promise.reject(a.err);
      return Promise.resolve(a && 'ok' in a ? JSON.parse(JSON.stringify(a.ok)) : null);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      const stop = () => listeners.get(event).delete(handler);
      stop.ready = Promise.resolve(null);
      return stop;
    },
    emit(event, payload) {
      log.push({ kind: 'emit', event, payload: payload === undefined ? null : payload });
      return Promise.resolve(null);
    },
    closeWindow() {
      log.push({ kind: 'close' });
      return Promise.resolve(null);
    },
  };
}

let server;
let browser;
const shots = process.env.BW_SHOTS_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'bw-bar-shots-'));

before(async () => {
  const models = await modelsOutput();
  server = await startServer({ stage: false, styleNonce: 'bar-test', mounts: [['/', path.join(models, 'web')]] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function waitFor(fn, what, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Opens the bar at a page word; resolves once the first placement request came.
async function openBar(word = 'home', opts = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && errors.push(`console: ${m.text()}`));
  page.on('response', (r) => r.status() >= 400 && errors.push(`${r.status()}: ${r.url()}`));
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0 + 1000);
  await page.addInitScript(fakeShell, opts);
  await page.goto(`${server.origin}/team.html${word === null ? '' : `?page=${encodeURIComponent(word)}`}`);
  if (!opts.noBridge) await waitFor(() => places(page).then((p) => p.length > 0), 'the first placement');
  // The glass eases to each new length in real time; tests want controls that stay put.
  // (Through the style object: the policy refuses style elements a script makes.)
  await page.evaluate(() => (document.getElementById('team-shelf').style.transition = 'none'));
  return { page, errors };
}

const log = (page) => page.evaluate(() => window.__fake.log.slice());
const invoked = (page, name) => log(page).then((l) => l.filter((c) => c.kind === 'invoke' && c.name === name).map((c) => c.args));
const places = (page) => invoked(page, 'team_place');
const clearLog = (page) => page.evaluate(() => (window.__fake.log.length = 0));
const answer = (page, name, a) => page.evaluate(([n, x]) => (window.__fake.answers[n] = x), [name, a]);
const send = (page, event, payload) => page.evaluate(([e, p]) => window.__fake.send(e, p), [event, payload]);
const pageWord = (page) => page.evaluate(() => document.body.dataset.page);
const ctl = (page, label) => page.locator(`#bar-content :is(button, input)[aria-label=${JSON.stringify(label)}]`);
const labels = (page) => page.$$eval('#bar-content button, #bar-content input', (l) => l.map((c) => c.getAttribute('aria-label')));
const statusText = (page) => page.evaluate(() => (document.getElementById('bar-status').hidden ? null : document.getElementById('bar-status').textContent));
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const checked = (page, label) => ctl(page, label).getAttribute('aria-checked');
// Lets the page's promise chains run.
async function settle(page) {
  await page.clock.runFor(1);
  await page.evaluate(() => 0);
}

async function click(page, label) {
  await ctl(page, label).click();
  await page.clock.runFor(1);
}

test('entry addresses and the Back chain, ending in closing the window', async () => {
  const chains = [
    ['pet:dog-pug', ['pet', 'pets', 'home']],
    ['settings', ['settings', 'more', 'home']],
    ['pets', ['pets', 'home']],
    ['world', ['home']],
    ['', ['home']],
    [null, ['home']],
  ];
  for (const [word, pages] of chains) {
    const { page, errors } = await openBar(word);
    const seen = [await pageWord(page)];
    while (seen.length < pages.length) {
      await click(page, 'Back');
      seen.push(await pageWord(page));
    }
    assert.deepEqual(seen, pages, String(word));
    // Home has no Back: Escape closes the bar.
    assert.equal(await ctl(page, 'Back').count(), 0);
    await page.keyboard.press('Escape');
    assert.deepEqual((await log(page)).filter((c) => c.kind === 'close').length, 1, String(word));
    assert.deepEqual(errors, []);
    await page.close();
  }

  // A later word comes as "team-open-page"; it rebuilds the stack and asks the stage again.
  const { page } = await openBar('home');
  await clearLog(page);
  await send(page, 'team-open-page', 'pet:dog-pug');
  await settle(page);
  assert.equal(await pageWord(page), 'pet');
  assert.equal((await invoked(page, 'stage_state')).length, 1);
  await send(page, 'team-open-page', 42);
  assert.equal(await pageWord(page), 'home');
  await click(page, 'Close');
  assert.equal((await log(page)).filter((c) => c.kind === 'close').length, 1);
  await page.close();
});

test('one placement request per redraw, with the dock, length and thickness of the page', async () => {
  const { page } = await openBar('home');
  // Home with 32 faces needs more than the longest bar.
  assert.deepEqual(await places(page), [{ dock: 'bottom', length: 682, thick: 64 }]);
  await click(page, 'More');
  // Back, the heading, one button and Close: a short bar, as long as the page says.
  const more = (await places(page)).slice(1);
  assert.equal(more.length, 1);
  assert.ok(more[0].length >= 280 && more[0].length < 400, JSON.stringify(more));
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bar-width')), `${more[0].length}px`);
  await click(page, 'Back');
  await click(page, 'Pets');
  const p = await places(page);
  assert.equal(p.length, 4);
  assert.deepEqual(p[3], { dock: 'bottom', length: 682, thick: 98 });
  await page.close();

  // Upright: the upright length, and the Pets page keeps the one-row glass.
  const up = await openBar('pets', { storage: { 'orrinvale.teamDock': '"left"' } });
  assert.deepEqual(await places(up.page), [{ dock: 'left', length: 682, thick: 64 }]);
  assert.equal(await up.page.evaluate(() => document.getElementById('bar-content').getAttribute('aria-orientation')), 'vertical');
  await up.page.close();

  // A stored "top" stays at the top and counts as Flat.
  const top = await openBar('home', { storage: { 'orrinvale.teamDock': '"top"' } });
  assert.equal((await places(top.page))[0].dock, 'top');
  await top.page.evaluate(() => window.__fake.send('team-open-page', 'settings'));
  await click(top.page, 'More settings: Theme, Bar');
  assert.equal(await ctl(top.page, 'Bar: Flat').count(), 1);
  await top.page.close();
});

test('a long middle scrolls: the wheel turns sideways on a flat bar, fades mark where more lies', async () => {
  for (const [dock, axis] of [
    ['bottom', 'scrollLeft'],
    ['left', 'scrollTop'],
  ]) {
    const { page } = await openBar('home', { storage: { 'orrinvale.teamDock': JSON.stringify(dock) } });
    const middle = page.locator('#bar-content .middle');
    // Scroll events come with frames, which follow the page's clock.
    const classes = async () => {
      await page.clock.runFor(20);
      return (await middle.getAttribute('class')).split(' ').sort().join(' ');
    };
    assert.equal(await classes(), 'fade-end group middle', dock);
    await middle.hover();
    await page.mouse.wheel(0, 120);
    await waitFor(() => middle.evaluate((m, a) => m[a] > 0, axis), `${dock}: the strip scrolled`);
    await waitFor(async () => (await classes()) === 'fade-end fade-start group middle', `${dock}: both fades`);
    // At the far end only the start fades.
    await middle.evaluate((m) => m.scrollTo(m.scrollWidth, m.scrollHeight));
    await waitFor(async () => (await classes()) === 'fade-start group middle', `${dock}: the end`);
    await page.close();
  }
});

test('the Pets page never shrinks while the user types, and keeps the field focused', async () => {
  const { page } = await openBar('pets', { storage: { 'orrinvale.teamDock': '"left"' } });
  await clearLog(page);
  await ctl(page, 'Search pets').click();
  await page.keyboard.type('pug');
  const p = await places(page);
  assert.equal(p.length, 3);
  assert.ok(p.every((x) => x.length === 682), JSON.stringify(p));
  assert.deepEqual(
    (await labels(page)).filter((l) => !['Back', 'Close', 'Search pets', 'All', 'Dogs', 'Cats', 'Wildlife'].includes(l)),
    ['Pug: Out'],
  );
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Search pets');
  assert.equal(await page.evaluate(() => [document.activeElement.selectionStart, document.activeElement.value]).then((x) => x.join()), '3,pug');
  await page.keyboard.type('x');
  // Upright, a heading's words live in its tooltip.
  assert.equal(await page.locator('.middle .heading').getAttribute('title'), "No pet called 'pugx'");
  // Escape empties the query first, then goes back.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.activeElement.value), '');
  assert.equal(await pageWord(page), 'pets');
  await page.keyboard.press('Escape');
  assert.equal(await pageWord(page), 'home');
  await page.close();
});

test('turning the bar: stored on success; the old way back when the request fails; a store that refuses', async () => {
  const cases = [
    ['works', {}, 'left', '"left"', null],
    ['refused', { answers: { team_place: { err: 'not now' } } }, 'bottom', null, 'Couldn’t turn the bar.'],
    ['no storage', { refuseWrites: true }, 'left', null, 'Turned, but couldn’t remember that.'],
  ];
  for (const [why, opts, dock, kept, status] of cases) {
    const { page } = await openBar('settings', opts);
    await click(page, 'More settings: Theme, Bar');
    await click(page, 'Bar: Flat');
    assert.equal(await checked(page, 'Flat'), 'true', why);
    await clearLog(page);
    await click(page, 'Upright');
    await settle(page);
    const p = await places(page);
    assert.equal(p[0].dock, 'left', why);
    assert.equal(await page.evaluate(() => document.body.dataset.dock), dock, why);
    assert.equal(await stored(page, 'orrinvale.teamDock'), kept, why);
    assert.equal(await statusText(page), status, why);
    // Success goes back to Settings › More; a failure stays on the Bar page.
    assert.equal(await pageWord(page), status === 'Couldn’t turn the bar.' ? 'dock' : 'settings-more', why);
    if (dock === 'left') assert.equal(await ctl(page, 'Bar: Upright').count(), 1, why);
    await page.clock.runFor(2390);
    assert.equal(await statusText(page), status, why);
    await page.clock.runFor(20);
    assert.equal(await statusText(page), null, why);
    await page.close();
  }
});

test('a press that travels 4 pixels drags the bar and its click is swallowed; 3 pixels is a click', async () => {
  const { page } = await openBar('home');
  const box = await ctl(page, 'More').boundingBox();
  const [x, y] = [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  const press = async (dx, dy) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y + dy);
    await page.mouse.up();
    await page.clock.runFor(1);
  };
  await press(3, 0);
  assert.equal(await pageWord(page), 'more');
  assert.deepEqual(await invoked(page, 'team_drag'), []);
  await click(page, 'Back');

  await press(0, -4);
  assert.deepEqual(await invoked(page, 'team_drag'), [{ grabX: x, grabY: y }]);
  assert.equal(await pageWord(page), 'home', 'the click after the drag is swallowed');
  // Only that one: the next click acts.
  await press(0, 0);
  assert.equal(await pageWord(page), 'more');
  await click(page, 'Back');

  // A keyboard click during a drag is the user's own.
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 3, y + 3);
  assert.equal((await invoked(page, 'team_drag')).length, 2);
  await ctl(page, 'More').focus();
  await page.keyboard.press('Enter');
  assert.equal(await pageWord(page), 'more');
  await page.mouse.up();
  await page.close();
});

test('arrow keys move the focus along the bar: left and right when flat, up and down upright', async () => {
  const focused = (page) => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
  const cases = [
    ['bottom', ['ArrowRight', 'Biscuit'], ['ArrowRight', 'Doberman'], ['ArrowDown', 'Doberman'], ['ArrowLeft', 'Biscuit'], ['ArrowLeft', 'Biscuit'], ['End', 'Close'], ['ArrowRight', 'Close'], ['Home', 'Biscuit']],
    ['left', ['ArrowRight', null], ['ArrowDown', 'Biscuit'], ['ArrowDown', 'Doberman'], ['ArrowLeft', 'Doberman'], ['ArrowUp', 'Biscuit'], ['End', 'Close']],
  ];
  for (const [dock, ...steps] of cases) {
    const { page } = await openBar('home', { storage: { 'orrinvale.teamDock': JSON.stringify(dock) } });
    for (const [key, want] of steps) {
      await page.keyboard.press(key);
      assert.equal(await focused(page), want, `${dock} ${key}`);
    }
    // Going into a page by keyboard puts the focus on its first control; Back returns to where it was.
    await page.keyboard.press('Home');
    await page.keyboard.press('Enter');
    assert.equal(await pageWord(page), 'pet');
    assert.equal(await focused(page), 'Out on desk');
    await page.keyboard.press('Escape');
    assert.equal(await focused(page), 'Biscuit');
    await page.close();
  }
});

test('with 16 pets out a 17th is refused with the app’s own text for 4 s; the switch stays off', async () => {
  const { page } = await openBar('pet:dog-pug', {
    answers: { stage_state: { ok: { wanted: true, away: ['dog-pug'] } }, stage_away: { err: FULL } },
  });
  await settle(page);
  assert.equal(await checked(page, 'Out on desk'), 'false');
  await click(page, 'Out on desk');
  assert.deepEqual(await invoked(page, 'stage_away'), [{ id: 'dog-pug', away: false }]);
  assert.equal(await statusText(page), FULL);
  assert.equal(await checked(page, 'Out on desk'), 'false');
  await page.clock.runFor(3990);
  assert.equal(await statusText(page), FULL);
  await page.clock.runFor(20);
  assert.equal(await statusText(page), null);

  // Other refusals show the bar's own words.
  await answer(page, 'stage_away', { err: 'not now' });
  await click(page, 'Out on desk');
  assert.equal(await statusText(page), 'Couldn’t bring that pet out.');
  await page.locator('#bar-status').click();
  assert.equal(await statusText(page), null, 'a click hides the status');
  // Putting away: the answer is the new stage state.
  await answer(page, 'stage_state', { ok: { wanted: true, away: [] } });
  await send(page, 'stage-changed', null);
  await settle(page);
  assert.equal(await checked(page, 'Out on desk'), 'true');
  await answer(page, 'stage_away', { ok: { wanted: true, away: ['dog-pug', 'not-a-pet'] } });
  await click(page, 'Out on desk');
  await settle(page);
  assert.equal(await checked(page, 'Out on desk'), 'false');
  assert.equal(await page.locator('.pet-head .sub').innerText(), 'In');
  await answer(page, 'stage_away', { err: 'not now' });
  await answer(page, 'stage_state', { ok: { wanted: true, away: [] } });
  await send(page, 'stage-changed', null);
  await settle(page);
  await click(page, 'Out on desk');
  assert.equal(await statusText(page), 'Couldn’t put that pet away.');
  await page.close();
});

test('"art" events move a tile from Downloading to Out; hidden pets', async () => {
  const art = (got, ready) => ({ pets: { 'dog-pug': { ready, got, all: 1024, designs: [] }, 'dog-boxer': { ready: false, got: 0, all: 0, designs: [] } } });
  const { page } = await openBar('pets', { answers: { art_state: { ok: art(0, false) } } });
  await settle(page);
  const tiles = async () => (await labels(page)).filter((l) => /^(Pug|Boxer|Beagle):/.test(l));
  assert.deepEqual(await tiles(), ['Boxer: Downloading…', 'Pug: Downloading 0%', 'Beagle: Out']);
  await send(page, 'art', art(512, false));
  assert.deepEqual(await tiles(), ['Boxer: Downloading…', 'Pug: Downloading 50%', 'Beagle: Out']);
  await send(page, 'art', art(1024, false));
  assert.deepEqual(await tiles(), ['Boxer: Downloading…', 'Pug: Downloading 99%', 'Beagle: Out']);
  await send(page, 'art', { pets: 'broken' });
  assert.deepEqual(await tiles(), ['Boxer: Downloading…', 'Pug: Downloading 99%', 'Beagle: Out']);
  await send(page, 'art', art(1024, true));
  assert.deepEqual(await tiles(), ['Boxer: Downloading…', 'Pug: Out', 'Beagle: Out']);
  assert.equal(await page.locator('[aria-label="Pug: Out"] .line').getAttribute('class'), 'line out');
  await page.close();

  // While the stage is not wanted every pet's page says so and no face is marked out.
  const hidden = await openBar('home', { answers: { stage_state: { ok: { wanted: false, away: ['dog-boxer'] } } } });
  await settle(hidden.page);
  assert.equal(await hidden.page.locator('.out-dot').count(), 0);
  await click(hidden.page, 'Pug');
  assert.equal(await hidden.page.locator('.pet-head .sub').innerText(), 'Hidden (tray: Show Brindlewick)');
  await hidden.page.close();
});

test('looks from a stored looks:dog-pug reach the app as slot keys', async () => {
  const looks = JSON.stringify({ d: [['fawn', 'Fawn'], ['x', 'Bad <b>name</b>'], ['black', 'Black']], a: [['collar', 'Red collar']] });
  const { page } = await openBar('pet:dog-pug', { storage: { 'looks:dog-pug': looks } });
  assert.deepEqual(await labels(page), ['Back', 'Out on desk', 'Design: Fawn', 'Red collar', 'Close']);
  await click(page, 'Design: Fawn');
  assert.deepEqual(await labels(page), ['Back', 'Fawn', 'Black', 'Close']);
  assert.equal(await checked(page, 'Fawn'), 'true');
  await click(page, 'Black');
  assert.equal(await pageWord(page), 'pet');
  await click(page, 'Red collar');
  assert.deepEqual(await invoked(page, 'stage_look'), [
    { id: 'dog-pug', key: 'design-3' },
    { id: 'dog-pug', key: 'acc-1-off' },
  ]);
  assert.equal(await page.locator('b').count(), 0, 'a stored name is never markup');
  // The pet page stores what it wears; the bar follows the storage event.
  const other = await browser.context.newPage();
  await other.goto(`${server.origin}/characters.js`);
  await other.evaluate(() => {
    localStorage.setItem('design:dog-pug', 'black');
    localStorage.setItem('acc:dog-pug', '[]');
  });
  await waitFor(async () => (await labels(page)).includes('Design: Black'), 'the storage event');
  assert.equal(await checked(page, 'Red collar'), 'false');
  await other.close();

  await answer(page, 'stage_look', { err: 'not one of ours' });
  await click(page, 'Red collar');
  assert.equal(await statusText(page), 'Couldn’t change that look.');
  await page.close();

  // A pet that is away has no page to wear it: the bar says so and asks nothing.
  const away = await openBar('pet:dog-pug', { storage: { 'looks:dog-pug': looks }, answers: { stage_state: { ok: { wanted: true, away: ['dog-pug'] } } } });
  await settle(away.page);
  await click(away.page, 'Red collar');
  assert.equal(await statusText(away.page), 'Bring Pug out to change that look.');
  assert.deepEqual(await invoked(away.page, 'stage_look'), []);
  await away.page.close();

  // Biscuit's coats come with their faces.
  const biscuit = await openBar('pet:cat-biscuit', { storage: { coat: 'live' } });
  assert.match(await biscuit.page.locator('.pet-head img').getAttribute('src'), /bar-cat-biscuit-orange\.webp$/);
  await click(biscuit.page, 'Coat: Orange');
  assert.equal(await biscuit.page.locator('[role=radio] img').count(), 5);
  await click(biscuit.page, 'Solid White');
  assert.deepEqual(await invoked(biscuit.page, 'stage_look'), [{ id: 'cat-biscuit', key: 'coat-white' }]);
  await biscuit.page.close();
});

test('a setting stores, tells the other pages, then hands the whole 3D settings to the app', async () => {
  const storedApps = JSON.stringify({ future: 1, stayOff: { apps: ['Editor'], x: true } });
  const { page } = await openBar('settings', { storage: { 'orrinvale.settings.3d': storedApps } });
  // Every opening sends the stored settings once.
  const first = await invoked(page, 'stage_prefs');
  assert.equal(first.length, 1);
  assert.deepEqual(first[0].v.stayOff, { overFullscreen: false, hideFromShares: false, apps: ['Editor'] });
  await click(page, 'Play together: Now and then');
  assert.equal(await pageWord(page), 'choice');
  assert.equal(await checked(page, 'Now and then'), 'true');
  await clearLog(page);
  await click(page, 'Often');
  const l = await log(page);
  assert.deepEqual(
    l.filter((c) => c.name !== 'team_place').map((c) => c.event || c.name),
    ['settings-changed', 'stage_prefs'],
  );
  const v = l.find((c) => c.name === 'stage_prefs').args.v;
  assert.deepEqual(Object.keys(v).sort(), ['battery', 'chill', 'chillMin', 'chillUntil', 'powers', 'screens', 'stayOff', 'together']);
  assert.equal(v.together, 'often');
  assert.equal(JSON.parse(await stored(page, 'orrinvale.settings.3d')).future, 1);
  assert.equal(await pageWord(page), 'settings');
  assert.equal(await ctl(page, 'Play together: Often').count(), 1);

  // Stay off: the whole object again, the list of apps unchanged.
  await click(page, 'Stay off: 1 app');
  await clearLog(page);
  await click(page, 'Over full-screen apps');
  const prefs = await invoked(page, 'stage_prefs');
  assert.deepEqual(prefs.at(-1).v.stayOff, { overFullscreen: true, hideFromShares: false, apps: ['Editor'] });
  assert.equal(prefs.at(-1).v.together, 'often');
  assert.equal(await checked(page, 'Over full-screen apps'), 'true');
  assert.equal(JSON.parse(await stored(page, 'orrinvale.settings.3d')).stayOff.x, true);
  await click(page, 'While sharing your screen');
  await click(page, 'Remove Editor');
  assert.equal(await page.locator('.heading .sub').innerText(), 'No apps');
  await click(page, 'Back');
  assert.equal(await ctl(page, 'Stay off: When sharing').count(), 1);

  // Size goes to the main settings, TimeOut to its own writer; neither sends stage_prefs.
  await clearLog(page);
  await click(page, 'Size: Large');
  await click(page, 'Small');
  assert.equal(JSON.parse(await stored(page, 'orrinvale.settings')).size, 's');
  await click(page, 'TimeOut: Off');
  assert.equal(await page.locator('[role=radio][aria-checked=true]').count(), 0, 'nothing picked while off');
  await click(page, '30 min');
  assert.equal(await ctl(page, 'TimeOut: 30 min').count(), 1);
  await page.clock.runFor(29.5 * 60000);
  await click(page, 'Powers');
  assert.equal(await ctl(page, 'TimeOut: 1 min').count(), 1);
  const events = (await log(page)).filter((c) => c.kind === 'emit').map((c) => c.event);
  assert.deepEqual(events, ['settings-changed', 'settings-changed', 'settings-changed']);
  assert.equal((await invoked(page, 'stage_prefs')).length, 1, 'only the Powers switch');
  await page.close();
});

test('a refused settings write says so and tells nobody', async () => {
  const { page } = await openBar('settings', { refuseWrites: true });
  await clearLog(page);
  for (const [tile, pick] of [
    ['Battery saver: Auto', 'On'],
    ['Size: Large', 'Medium'],
    ['TimeOut: Off', '15 min'],
  ]) {
    await click(page, tile);
    await click(page, pick);
    assert.equal(await statusText(page), 'Couldn’t save that change.', tile);
    assert.equal(await pageWord(page), 'choice', tile);
    await page.clock.runFor(1801);
    assert.equal(await statusText(page), null, tile);
    await click(page, 'Back');
  }
  assert.deepEqual((await log(page)).filter((c) => c.name !== 'team_place'), []);
  await page.close();
});

test('Add an app: listed names not offered, whatever their case; the list is full at 32', async () => {
  const three = { stayOff: { apps: ['Editor', 'Mail', 'Browser'] } };
  const { page } = await openBar('settings', {
    storage: { 'orrinvale.settings.3d': JSON.stringify(three) },
    answers: { open_apps: { ok: ['editor', 'Terminal', '  ', 7, 'MAIL', 'Notes'] } },
  });
  await click(page, 'Stay off: 3 apps');
  await click(page, 'Add an app');
  await settle(page);
  assert.deepEqual(await labels(page), ['Back', 'Add Terminal', 'Add Notes', 'Close']);
  assert.equal(await page.locator('.heading .sub').innerText(), 'Pets stay off while it is in front');
  await click(page, 'Add Notes');
  assert.equal(await pageWord(page), 'stay-off');
  assert.deepEqual(JSON.parse(await stored(page, 'orrinvale.settings.3d')).stayOff.apps, ['Editor', 'Mail', 'Browser', 'Notes']);
  assert.equal((await invoked(page, 'open_apps')).length, 1);
  // A new visit asks again; a failure says so.
  await answer(page, 'open_apps', { err: 'not now' });
  await click(page, 'Add an app');
  await settle(page);
  assert.equal(await statusText(page), 'Couldn’t list the open apps.');
  assert.equal(await page.locator('.middle .heading .title').innerText(), 'No other apps are open');
  assert.equal((await invoked(page, 'open_apps')).length, 2);
  await page.close();

  const full = Array.from({ length: 32 }, (_, i) => `App ${i}`);
  const f = await openBar('settings', { storage: { 'orrinvale.settings.3d': JSON.stringify({ stayOff: { apps: full } }) } });
  await click(f.page, 'Stay off: 32 apps');
  assert.equal(await ctl(f.page, 'Add an app').isDisabled(), true);
  await f.page.close();
});

test('without the bridge the page still draws', async () => {
  const { page, errors } = await openBar('pets', { noBridge: true });
  await page.waitForSelector('#bar-content .pet-tile');
  assert.equal(await page.locator('.pet-tile').count(), 32);
  await click(page, 'Back');
  await click(page, 'Close');
  assert.equal(await pageWord(page), 'home');
  assert.deepEqual(errors, []);
  await page.close();
});

test('tooltips: after 450 ms, inside the window, gone at a press', async () => {
  const { page } = await openBar('settings');
  const tile = ctl(page, 'Close');
  await tile.hover();
  await page.clock.runFor(449);
  assert.equal(await page.locator('#bar-tip').isVisible(), false);
  await page.clock.runFor(2);
  assert.equal(await page.locator('#bar-tip').innerText(), 'Close');
  const [tip, vw] = await page.evaluate(() => [document.getElementById('bar-tip').getBoundingClientRect().toJSON(), innerWidth]);
  assert.ok(tip.left >= 2 && tip.right <= vw - 2, JSON.stringify(tip));
  assert.equal(await tile.getAttribute('title'), null, 'the system tooltip is not used');
  await page.mouse.down();
  assert.equal(await page.locator('#bar-tip').isVisible(), false);
  await page.mouse.up();
  await page.close();
});

// Every page's visible words and control names, as the bar must say them.
const TEXTS = [
  ['home', [], ['Biscuit', 'Pets', 'More', 'Close']],
  ['pet', ['Pug', 'Out', 'Out on desk'], ['Back', 'Out on desk', 'Close']],
  ['more', ['More', 'Settings'], ['Back', 'Settings', 'Close']],
  [
    'settings',
    ['Settings', 'Size', 'Large', 'Powers', 'On', 'TimeOut', 'Off', 'Together', 'Now and then', 'Battery', 'Auto', 'Screens', 'This one', 'Stay off', 'No apps', 'More ▸', 'Theme…'],
    ['Back', 'Size: Large', 'Powers', 'TimeOut: Off', 'Play together: Now and then', 'Battery saver: Auto', 'Screens: This one', 'Stay off: No apps', 'More settings: Theme, Bar', 'Close'],
  ],
  ['choice:size', ['Size', 'Small', 'Medium', 'Large'], ['Back', 'Small', 'Medium', 'Large', 'Close']],
  ['choice:together', ['Play together', 'Often', 'Now and then', 'Off'], ['Back', 'Often', 'Now and then', 'Off', 'Close']],
  ['choice:battery', ['Battery saver', 'Auto', 'On', 'Off'], ['Back', 'Auto', 'On', 'Off', 'Close']],
  ['choice:timeout', ['TimeOut', 'Off', '15 min', '30 min', '1 hour', 'Until I stop'], ['Back', 'Off', '15 min', '30 min', '1 hour', 'Until I stop', 'Close']],
  ['choice:screens', ['Screens', 'This one', 'All'], ['Back', 'This one', 'All', 'Close']],
  ['settings-more', ['More', 'Theme', 'Dark', 'Bar', 'Flat'], ['Back', 'Theme: Dark', 'Bar: Flat', 'Close']],
  ['theme', ['Theme', 'Light', 'Dark'], ['Back', 'Light', 'Dark', 'Close']],
  ['dock', ['Bar', 'Drag it anywhere', 'Flat', 'Upright'], ['Back', 'Flat', 'Upright', 'Close']],
  ['stay-off', ['Stay off', 'No apps', 'Over full-screen apps', 'While sharing your screen', 'Add an app'], ['Back', 'Over full-screen apps', 'While sharing your screen', 'Add an app', 'Close']],
  ['stay-off-add', ['Add an app', 'Pets stay off while it is in front', 'No other apps are open'], ['Back', 'Close']],
];

test('every page says the words it should', async () => {
  const { page, errors } = await openBar('home');
  const words = () => page.evaluate(() => document.getElementById('bar-content').innerText.split('\n').map((s) => s.trim()).filter(Boolean));
  const seen = [];
  const visit = async (name) => {
    await settle(page);
    const l = await labels(page);
    seen.push([name, await words(), name === 'home' ? [l[0], ...l.slice(-3)] : l]);
  };
  await visit('home');
  await click(page, 'Pug');
  await visit('pet');
  for (const step of [
    async () => {
      await send(page, 'team-open-page', 'home');
      await click(page, 'More');
      await visit('more');
    },
    async () => {
      await click(page, 'Settings');
      await visit('settings');
    },
  ])
    await step();
  for (const [tile, field] of [
    ['Size: Large', 'size'],
    ['Play together: Now and then', 'together'],
    ['Battery saver: Auto', 'battery'],
    ['TimeOut: Off', 'timeout'],
    ['Screens: This one', 'screens'],
  ]) {
    await click(page, tile);
    await visit(`choice:${field}`);
    await click(page, 'Back');
  }
  await click(page, 'More settings: Theme, Bar');
  await visit('settings-more');
  await click(page, 'Theme: Dark');
  await visit('theme');
  await click(page, 'Back');
  await click(page, 'Bar: Flat');
  await visit('dock');
  await send(page, 'team-open-page', 'settings');
  await click(page, 'Stay off: No apps');
  await visit('stay-off');
  await click(page, 'Add an app');
  await visit('stay-off-add');
  assert.deepEqual(seen, TEXTS);
  // The Pets page: its tabs and search.
  await send(page, 'team-open-page', 'pets');
  assert.deepEqual((await labels(page)).slice(0, 6), ['Back', 'Search pets', 'All', 'Dogs', 'Cats', 'Wildlife']);
  assert.equal(await ctl(page, 'Search pets').getAttribute('placeholder'), 'Search');
  await click(page, 'Wildlife');
  assert.equal((await labels(page)).filter((l) => l.endsWith(': Out')).length, 12);
  assert.deepEqual(errors, []);
  await page.close();
});

// Sizes the page as the app sizes the window after each placement request (the glass plus 9
// pixels all round), and checks the glass sits where the app expects it.
async function asPlaced(page) {
  const p = (await places(page)).at(-1);
  const upright = p.dock === 'left' || p.dock === 'right';
  const [w, h] = upright ? [p.thick + 18, p.length + 18] : [p.length + 18, p.thick + 18];
  await page.setViewportSize({ width: w, height: h });
  const near = (a, b) => Math.abs(a - b) < 0.5;
  let r;
  // The glass grows with a short transition that runs on real time.
  await waitFor(async () => {
    r = await page.evaluate(() => document.getElementById('team-shelf').getBoundingClientRect().toJSON());
    return near(r.left, 9) && near(r.top, 9) && near(r.right, w - 9) && near(r.bottom, h - 9);
  }, `the glass inside ${w} x ${h}: ${JSON.stringify(r)}`).catch((e) => assert.fail(`${e.message} ${JSON.stringify(r)}`));
  return p;
}

test('screenshots of flat and upright bars in both themes', async () => {
  for (const theme of ['dark', 'light']) {
    for (const [dock, word] of [
      ['bottom', 'home'],
      ['bottom', 'pets'],
      ['bottom', 'settings'],
      ['left', 'home'],
      ['left', 'settings'],
    ]) {
      const { page } = await openBar(word, {
        storage: { 'orrinvale.teamDock': JSON.stringify(dock), 'orrinvale.settings.theme': theme },
        answers: {
          stage_state: { ok: { wanted: true, away: ['dog-pug', 'dog-boxer'] } },
          art_state: { ok: { pets: { 'dog-beagle': { ready: false, got: 300, all: 1000 } } } },
        },
      });
      await settle(page);
      await page.evaluate(() => (document.documentElement.style.background = 'linear-gradient(135deg, #4d6f93, #d8c6a2)'));
      await asPlaced(page);
      await page.screenshot({ path: path.join(shots, `bar-${theme}-${dock}-${word}.png`) });
      await page.close();
    }
  }
});
