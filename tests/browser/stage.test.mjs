// The stage page (web/stage.html, web/stage.js) in Chromium under the app's policy, with a fake
// `__shell` recording what it posts to the app and stub pet pages (fixtures/stage-pet.*) in its
// frames. Time is the browser's fake clock: timers run only when a test moves it on.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { policyFor } from './lib/policy.mjs';
import {
  callsOf,
  clearSent,
  frameRows,
  logs,
  petFrame,
  post,
  runFor,
  runUntil,
  sentTo,
  stageHarness,
  waitFor,
} from './lib/stage-page.mjs';

const harness = stageHarness();
const openStage = () => harness.openStage();
const stageWith = (ids, opts) => harness.stageWith(ids, opts);
let server;
let browser;

before(async () => {
  await harness.start();
  server = harness.server;
  browser = harness.browser;
});

after(() => harness.stop());

test('start: the Screens setting, then ready; frames come and go with the cast, 400 ms apart', async () => {
  const { page, unexpected } = await openStage();
  assert.deepEqual(await sentTo(page), [
    { name: 'screens', v: 'main' },
    { name: 'ready', v: 1 },
  ]);
  // Only the entry points (the menu's close among them) and the host entry are published; the
  // host entry cannot be replaced.
  assert.deepEqual(
    await page.evaluate(() => {
      try {
        window.__stage = null;
      } catch (e) {
        // strict callers get an error; either way it stays
      }
      return [typeof window.__stage.post, Object.isFrozen(window.__stage), typeof window.stageCast, typeof window.stageMenuClose];
    }),
    ['function', true, 'function', 'function'],
  );

  await clearSent(page);
  await page.evaluate(() => window.stageCast(['bfly-tails', 'nobody', 'dog-pug', 'cat-biscuit', 7, 'dog-pug']));
  // The first report always goes.
  assert.deepEqual((await sentTo(page)).filter((p) => p.name !== 'log'), [
    { name: 'rects', v: [] },
    { name: 'grab', v: false },
    { name: 'poll', v: false },
  ]);
  let rows = await frameRows(page);
  assert.deepEqual(
    rows.map((r) => [r.id, r.cls, r.z, r.pe]),
    [
      ['cat-biscuit', 'pet', '1', 'none'],
      ['dog-pug', 'pet', '2', 'none'],
      ['bfly-tails', 'pet', '3', 'none'],
    ],
  );
  // The first loads at once, the others on their turns.
  assert.deepEqual(
    rows.map((r) => r.src),
    ['3d/cat-biscuit/index.html?size=l', null, null],
  );
  await runFor(page, 399);
  assert.equal((await frameRows(page))[1].src, null);
  await runFor(page, 1);
  rows = await frameRows(page);
  assert.deepEqual(
    rows.map((r) => r.src),
    ['3d/cat-biscuit/index.html?size=l', '3d/dog-pug/index.html?size=l', null],
  );
  await runFor(page, 400);
  assert.equal((await frameRows(page))[2].src, '3d/bfly-tails/index.html');
  for (const id of ['cat-biscuit', 'dog-pug', 'bfly-tails']) await petFrame(page, id);
  await waitFor(async () => (await logs(page)).filter((l) => l.endsWith('frame loaded')).length === 3, 'three loads');
  const lines = await logs(page);
  for (const id of ['cat-biscuit', 'dog-pug', 'bfly-tails']) {
    assert.ok(lines.includes(`stage: ${id} frame added`), id);
    assert.ok(lines.includes(`stage: ${id} frame loaded`), id);
  }

  // A pet put away leaves; one brought out joins in roster order; a bad cast empties the stage.
  await runFor(page, 5000);
  await page.evaluate(() => window.stageCast(['dog-pug', 'bfly-tails', 'dog-doberman']));
  rows = await frameRows(page);
  assert.deepEqual(
    rows.map((r) => [r.id, r.z]),
    [
      ['dog-pug', '2'],
      ['bfly-tails', '3'],
      ['dog-doberman', '1'],
    ],
  );
  // The last one started loading 5 s ago: the new one loads at once.
  assert.equal(rows[2].src, '3d/dog-doberman/index.html?size=l');
  await page.evaluate(() => window.stageCast('dog-pug'));
  assert.deepEqual(await frameRows(page), []);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('rects, grab and poll reach the app only when they change; a bad rect keeps the old one', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'dog-beagle'];
  const { page, frames, unexpected } = await stageWith(ids);
  await clearSent(page);
  const [cat, pug, beagle] = ids.map((id) => frames[id]);

  await post(pug, 'rect', [200, 300, 0, 80]);
  await post(pug, 'rect', [200, 300, 0, 80]);
  await post(cat, 'rect', [10, 90, 0, 60]);
  await post(beagle, 'rect', [10, 5, 0, 100]); // x0 > x1: never a rect
  await post(pug, 'rect', [300, 200, 0, 80]); // bad: the old one stays
  await post(pug, 'rect', [0, 1, 2]);
  await post(beagle, 'rect', [400, 480, 0, 70]);
  await post(beagle, 'rect', null); // gone: the next report leaves it out
  await post(pug, 'poll', true);
  await post(cat, 'poll', true);
  await post(pug, 'poll', false);
  await post(cat, 'poll', 'yes'); // anything but true is false
  await post(pug, 'grab', true);
  await post(pug, 'grab', true);
  assert.deepEqual(await sentTo(page).then((all) => all.filter((p) => p.name !== 'log')), [
    { name: 'rects', v: [[200, 300, 0, 80]] },
    { name: 'rects', v: [
      [10, 90, 0, 60],
      [200, 300, 0, 80],
    ] },
    { name: 'rects', v: [
      [10, 90, 0, 60],
      [200, 300, 0, 80],
      [400, 480, 0, 70],
    ] },
    { name: 'rects', v: [
      [10, 90, 0, 60],
      [200, 300, 0, 80],
    ] },
    { name: 'poll', v: true },
    { name: 'poll', v: false },
    { name: 'grab', v: true },
  ]);

  // Let-go: every held pet is put down and told so, once.
  await callsOf(pug);
  await clearSent(page);
  await page.evaluate(() => window.stageLetGo());
  assert.deepEqual(await sentTo(page, 'grab'), [false]);
  assert.deepEqual(await callsOf(pug), [['catLetGo', []]]);
  assert.deepEqual((await callsOf(cat)).filter((c) => c[0] === 'catLetGo'), []);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('sixteen pets: the rects report carries every pet in stage order', async () => {
  const ids = Object.keys(await (async () => {
    const { page } = await openStage();
    const roster = await page.evaluate(() => Object.keys(window.OrrinvaleStage.ROSTER));
    await page.close();
    return Object.fromEntries(roster.map((id) => [id, 1]));
  })()).reverse();
  const { page, frames, unexpected } = await stageWith(ids.slice(0, 20));
  const onStage = (await frameRows(page)).map((r) => r.id);
  assert.equal(onStage.length, 16);
  await clearSent(page);
  for (const [i, id] of [...onStage].reverse().entries()) await post(frames[id], 'rect', [i, i + 1, 0, 10]);
  const last = (await sentTo(page, 'rects')).pop();
  assert.equal(last.length, 16);
  assert.deepEqual(last[0], [15, 16, 0, 10], 'the first pet in stage order comes first');
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('posts: dropped from a stale frame, without the sending window, or for a pet not on the page', async () => {
  const { page, frames, unexpected } = await stageWith(['dog-pug', 'dog-beagle']);
  await clearSent(page);
  const pug = frames['dog-pug'];
  // Straight into the stage entry: no window, another pet's window, a name from the prototype.
  await pug.evaluate(() => {
    const s = window.parent.__stage;
    s.post('dog-pug', 'rect', [1, 2, 3, 4]);
    s.post('dog-pug', 'rect', [1, 2, 3, 4], null);
    s.post('dog-beagle', 'rect', [1, 2, 3, 4], window);
    s.post('__proto__', 'rect', [1, 2, 3, 4], window);
    s.post('constructor', 'log', 'x', window);
    s.post('dog-pug', 'constructor', 1, window);
  });
  assert.deepEqual(await sentTo(page), []);

  // Put away and brought back before the old page's post arrives: the post is the old frame's.
  await page.evaluate(() => {
    window.__oldPug = [...document.querySelectorAll('iframe')].find((f) => f.title === 'dog-pug').contentWindow;
    window.stageCast(['dog-beagle']);
    window.stageCast(['dog-pug', 'dog-beagle']);
  });
  await page.evaluate(() => window.__stage.post('dog-pug', 'rect', [5, 6, 7, 8], window.__oldPug));
  await page.evaluate(() => window.__stage.post('dog-pug', 'grab', true, window.__oldPug));
  assert.deepEqual(await sentTo(page, 'rects'), []);
  assert.deepEqual(await sentTo(page, 'grab'), []);
  // The new page's own post counts.
  const fresh = await petFrame(page, 'dog-pug');
  await post(fresh, 'rect', [5, 6, 7, 8]);
  assert.deepEqual(await sentTo(page, 'rects'), [[[5, 6, 7, 8]]]);

  // Pet log lines go out with the pet id; quiet reports are logged; unknown names are dropped.
  await clearSent(page);
  await post(fresh, 'log', '0.52 hello');
  await post(fresh, 'log', 42);
  await post(fresh, 'quiet', ['gone', 'left']);
  await post(fresh, 'quiet', ['gone', 'up']);
  await post(fresh, 'menu', [1]);
  await post(fresh, 'menu', 1);
  assert.deepEqual(await logs(page), [
    'dog-pug: 0.52 hello',
    'dog-pug: quiet gone (left)',
    'stage: menu dog-pug not open, no screen',
  ]);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('feeding: facts by kind to ready pages, the catch-up on ready, commands and idle', async () => {
  const ids = ['dog-pug', 'birds-europe', 'bats-colony', 'bfly-tails'];
  const { page, frames, unexpected } = await stageWith(ids, { ready: false });
  const screen = { w: 1000, h: 800, floor: 0, menu: 0, left: 0, right: 1000, seamL: 0, seamR: 0 };
  const windows = [{ id: 7, x0: 100, x1: 500, top: 600, bottom: 200, app: '' }];
  await page.evaluate(
    ([s, w]) => {
      window.stageScreen(s);
      window.stageWindows(w);
      window.stagePointer(10.5, 20.25, 0);
      window.stageIdle(3);
      window.stageKeys(1);
      window.stageDark(true);
    },
    [screen, windows],
  );
  for (const id of ids) assert.deepEqual(await callsOf(frames[id]), [], `${id} is not ready`);

  for (const id of ids) await post(frames[id], 'ready', 1);
  assert.deepEqual(await callsOf(frames['dog-pug']), [
    ['catScreen', [screen]],
    ['catWindows', [windows]],
    ['catMouse', [10.5, 20.25]],
    ['catIdle', [3]],
  ]);
  assert.deepEqual(await callsOf(frames['birds-europe']), [
    ['birdScreen', [screen]],
    ['birdWindows', [windows]],
  ]);
  assert.deepEqual(await callsOf(frames['bats-colony']), [
    ['batScreen', [screen]],
    ['batWindows', [windows]],
  ]);
  assert.deepEqual(await callsOf(frames['bfly-tails']), [
    ['bflyScreen', [screen]],
    ['bflyWindows', [windows]],
    ['bflyPointer', [10.5, 20.25]],
  ]);

  // From now on every call as it comes; a page that throws does not stop the others.
  await frames['dog-pug'].evaluate(() => window.stub.throwing.add('catMouse'));
  await page.evaluate(() => window.stagePointer(30, 40, 1));
  assert.deepEqual(await callsOf(frames['dog-pug']), [['catMouse', [30, 40]]]);
  assert.deepEqual(await callsOf(frames['bfly-tails']), [['bflyPointer', [30, 40]]]);

  // A command: idle 0 to every ready pet at once, then the word to that pet only.
  await page.evaluate(() => {
    window.stageCommand('dog-pug', 'sit');
    window.stageCommand('bats-colony', 'design 3');
    window.stageCommand('dog-beagle', 'sit'); // not on this page
    window.stageCommand('dog-pug', 7);
  });
  assert.deepEqual(await callsOf(frames['dog-pug']), [
    ['catIdle', [0]],
    ['catCommand', ['sit']],
    ['catIdle', [0]],
  ]);
  assert.deepEqual(await callsOf(frames['bats-colony']), [['batCommand', ['design 3']]]);
  // Later idle counts from the last command at most.
  await runFor(page, 2000);
  await callsOf(frames['dog-pug']);
  await page.evaluate(() => window.stageIdle(300));
  assert.deepEqual((await callsOf(frames['dog-pug'])).filter((c) => c[0] === 'catIdle'), [['catIdle', [2]]]);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('click routing: a held pet first, else the last pet whose rect holds the pointer', async () => {
  const ids = ['cat-biscuit', 'dog-pug', 'dog-beagle'];
  const { page, frames, unexpected } = await stageWith(ids);
  const screen = { w: 800, h: 600, floor: 0, menu: 0, left: 0, right: 800, seamL: 0, seamR: 0 };
  await page.evaluate((s) => window.stageScreen(s), screen);
  await post(frames['cat-biscuit'], 'rect', [100, 300, 100, 300]);
  await post(frames['dog-pug'], 'rect', [200, 400, 100, 300]);
  const routed = async () => (await frameRows(page)).filter((r) => r.pe === 'auto').map((r) => r.id);

  const rows = [
    [150, 200, ['cat-biscuit']],
    [250, 200, ['dog-pug']], // both hold it: the one drawn on top
    [400, 300, ['dog-pug']], // edges count
    [500, 200, []],
  ];
  for (const [x, y, want] of rows) {
    await page.evaluate(([a, b]) => window.stagePointer(a, b, 0), [x, y]);
    assert.deepEqual(await routed(), want, `${x},${y}`);
  }
  // A held pet takes the pointer wherever it is.
  await post(frames['dog-beagle'], 'grab', true);
  assert.deepEqual(await routed(), ['dog-beagle']);
  await page.evaluate(() => window.stagePointer(150, 200, 1));
  assert.deepEqual(await routed(), ['dog-beagle']);
  await post(frames['dog-beagle'], 'grab', false);
  assert.deepEqual(await routed(), ['cat-biscuit']);

  // A real press lands in the routed pet's page (page y down, stage y up).
  await page.mouse.click(150, 600 - 200);
  assert.equal((await frames['cat-biscuit'].evaluate(() => window.stub.presses.length)), 1);
  assert.equal((await frames['dog-pug'].evaluate(() => window.stub.presses.length)), 0);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('the start watch reloads a silent page once, drops its old posts, and then only logs', async () => {
  const { page, frames, unexpected, openedAt } = await stageWith(['dog-pug', 'dog-beagle'], { ready: false });
  await post(frames['dog-beagle'], 'ready', 1);
  const mark = server.requests.length;
  const pugLoads = () => server.requests.slice(mark).filter((p) => p === '/3d/dog-pug/index.html').length;
  await page.evaluate(() => {
    window.__oldPug = [...document.querySelectorAll('iframe')].find((f) => f.title === 'dog-pug').contentWindow;
  });
  await clearSent(page);
  await runFor(page, 20000);
  const lines = await logs(page);
  assert.deepEqual(
    lines.filter((l) => l.includes('not started')),
    ['stage: dog-pug not started after 20 s, its page is loaded again'],
  );
  const fresh = await petFrame(page, 'dog-pug');
  assert.equal(pugLoads(), 1);
  assert.equal((await frameRows(page)).length, 2);

  // The old document's late post is not the new page's.
  await page.evaluate(() => window.__stage.post('dog-pug', 'ready', 1, window.__oldPug));
  await page.evaluate(() => window.__stage.post('dog-pug', 'rect', [1, 2, 3, 4], window.__oldPug));
  assert.deepEqual(await sentTo(page, 'rects'), []);
  await runFor(page, 20000);
  assert.deepEqual(
    (await logs(page)).filter((l) => l.includes('not started')),
    [
      'stage: dog-pug not started after 20 s, its page is loaded again',
      'stage: dog-pug still not started 20 s after its page was loaded again',
    ],
  );
  // Left as it is from then on; the heartbeat says how it is.
  await runFor(page, 40000);
  assert.equal(pugLoads(), 1);
  assert.equal((await logs(page)).filter((l) => l.includes('not started')).length, 2);
  const alive = (await logs(page)).filter((l) => l.includes(' alive, '));
  // Its turn came at once and the beagle said ready 0.8 s later (stageWith's wait for two turns).
  assert.deepEqual(alive, ['stage: dog-pug alive, not ready, quiet 40 s', 'stage: dog-beagle alive, ready, quiet 59 s']);

  // A late ready from the new page is welcomed with how long it took. The pug loaded as the
  // page opened and was loaded again on the tick 20 s later.
  await runFor(page, 1500);
  await post(fresh, 'ready', 1);
  const took = ((await page.evaluate(() => Date.now())) - (openedAt + 20000)) / 1000;
  assert.ok((await logs(page)).includes(`stage: dog-pug started after its page was loaded again (${took.toFixed(1)} s)`));
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('a size change reloads every free pet at the new size, where it stood', async () => {
  const { page, frames, unexpected } = await stageWith(['dog-pug', 'dog-beagle', 'bfly-tails']);
  await post(frames['dog-pug'], 'rect', [100, 201.4, 0, 80]);
  await post(frames['dog-beagle'], 'grab', true);
  await clearSent(page);
  await frames['bfly-tails'].evaluate(() => localStorage.setItem('orrinvale.settings', '{"size":"s"}'));
  await runFor(page, 250);
  assert.deepEqual(
    (await logs(page)).filter((l) => l.includes(' size ')),
    ['stage: dog-pug size l -> s: its page is loaded again at x 151'],
  );
  let rows = await frameRows(page);
  assert.deepEqual(
    rows.map((r) => [r.id, r.src, r.z]),
    [
      ['dog-beagle', '3d/dog-beagle/index.html?size=l', '2'],
      ['bfly-tails', '3d/bfly-tails/index.html', '3'],
      ['dog-pug', '3d/dog-pug/index.html?size=s&x=151', '1'],
    ],
  );
  // Its old box is gone with its page.
  assert.deepEqual(await sentTo(page, 'rects'), [[]]);
  // The held one follows once it is put down.
  await post(frames['dog-beagle'], 'grab', false);
  await runUntil(page, async () => (await logs(page)).includes('stage: dog-beagle size l -> s: its page is loaded again'));
  // The pug started loading one tick (250 ms) ago: the beagle waits for its turn.
  assert.equal((await frameRows(page)).find((r) => r.id === 'dog-beagle').src, null);
  await runFor(page, 150);
  assert.equal((await frameRows(page)).find((r) => r.id === 'dog-beagle').src, '3d/dog-beagle/index.html?size=s');
  const pug = await petFrame(page, 'dog-pug');
  assert.equal(await pug.evaluate(() => location.search), '?size=s&x=151');
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('spacing reports four times a second, the Screens setting, prefs and frame caps', async () => {
  const ids = ['cat-biscuit', 'dog-doberman', 'dog-pug', 'dog-beagle', 'dog-labrador', 'bfly-tails'];
  const { page, frames, unexpected } = await stageWith(ids);
  const now = await page.evaluate(() => Date.now());
  await post(frames['dog-pug'], 'apart', { rect: [0, 10, 0, 20], goal: null, since: now - 3000, claimT: 0, mv: ['hop', now] });
  await post(frames['dog-beagle'], 'apart', { rect: [50, 60, 0, 20], since: 0 });
  await post(frames['dog-labrador'], 'apart', { rect: [60, 50, 0, 20] });
  for (const id of ids) await callsOf(frames[id]);
  await runFor(page, 250);
  const peers = await callsOf(frames['dog-beagle'], { peers: true });
  assert.deepEqual(peers, [
    ['apartPeers', [[{ name: 'dog-pug', rect: [0, 10, 0, 20], goal: null, since: now - 3000, claimT: 0, mv: ['hop', now] }]]],
  ]);
  await callsOf(frames['cat-biscuit'], { peers: true });
  await runFor(page, 750);
  assert.equal((await callsOf(frames['cat-biscuit'], { peers: true })).length, 3);

  // Six pets: a pet still for 3 s is held to 20, a moving one keeps its rate.
  const cap = (id) => frames[id].evaluate((i) => window.parent.__stage.frameCap(i), id);
  assert.equal(await cap('dog-pug'), 20);
  assert.equal(await cap('dog-beagle'), 0);
  assert.equal(await frames['dog-pug'].evaluate(() => window.parent.__stage.frameCap('__proto__')), 0);
  await clearSent(page);
  await page.evaluate(() => {
    window.stagePrefs({ saver: true, overFullscreen: true });
    window.stagePrefs({ saver: true, overFullscreen: true });
    window.stagePrefs('off');
  });
  assert.equal(await cap('dog-beagle'), 15);
  await page.evaluate(() => window.stagePrefs({ saver: 1 }));
  assert.equal(await cap('dog-beagle'), 0);
  assert.deepEqual(await logs(page), [
    'stage: battery saver on (15 fps, no chase by itself)',
    'stage: stays over full-screen apps',
    'stage: battery saver off',
    'stage: steps away from full-screen apps',
  ]);
  // Four pets: every page keeps its own rate.
  await page.evaluate(() => window.stageCast(['dog-doberman', 'dog-pug', 'dog-beagle', 'bfly-tails']));
  assert.equal(await cap('dog-pug'), 0);

  // Screens: read every 2 s and on storage events from other pages, posted on change only.
  await clearSent(page);
  await page.evaluate(() => localStorage.setItem('orrinvale.settings.3d', '{"screens":"all"}'));
  const took = await runUntil(page, async () => (await sentTo(page, 'screens')).length > 0);
  assert.ok(took > 0 && took <= 2000, `read again within 2 s (${took} ms)`);
  assert.deepEqual(await sentTo(page, 'screens'), ['all']);
  await frames['dog-pug'].evaluate(() => localStorage.setItem('orrinvale.settings.3d', '{"screens":"main","x":1}'));
  await waitFor(async () => (await sentTo(page, 'screens')).length === 2, 'the storage event');
  await runFor(page, 2000);
  assert.deepEqual(await sentTo(page, 'screens'), ['all', 'main']);
  assert.deepEqual(unexpected(), []);
  await page.close();
});

test('under the policy the app serves: a style nonce, which refuses every inline style but its own', async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text());
  });
  // As the app does: a fresh nonce on each style element and in style-src, which turns the
  // allowance of inline styles off.
  await page.route(`${server.origin}/stage.html`, async (route) => {
    const response = await route.fetch();
    const html = (await response.text()).replace(/<style>/g, '<style nonce="n0nce">');
    const policy = policyFor(html, { stage: true }).replace(/style-src ([^;]*)/, "style-src $1 'nonce-n0nce'");
    await route.fulfill({ response, body: html, headers: { ...response.headers(), 'content-security-policy': policy } });
  });
  await page.goto(`${server.origin}/stage.html`);
  await page.evaluate(() => window.stageCast(['dog-pug', 'dog-beagle']));
  await runFor(page, 400);
  const pug = await petFrame(page, 'dog-pug');
  await post(pug, 'rect', [0, 800, 0, 600]);
  await page.evaluate(() => window.stagePointer(10, 10, 0));
  const styles = await page.$$eval('#stage > iframe', (list) =>
    list.map((f) => {
      const cs = getComputedStyle(f);
      return [f.title, cs.position, cs.borderTopWidth, cs.zIndex, cs.pointerEvents];
    }),
  );
  assert.deepEqual(styles, [
    ['dog-pug', 'absolute', '0px', '1', 'auto'],
    ['dog-beagle', 'absolute', '0px', '2', 'none'],
  ]);
  assert.deepEqual(
    errors.filter((e) => !/Failed to load|404/.test(e)),
    [],
  );
  await page.close();
});
