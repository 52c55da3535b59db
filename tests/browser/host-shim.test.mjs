// The host shim (web/3d/host.js) in Chromium: pet pages in frames of a fake stage page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { frameAt, launchBrowser, openPage } from './lib/browser.mjs';
import { installFakeClock } from './lib/fake-clock.mjs';
import { startServer } from './lib/server.mjs';

const FAKE = '?fakeclock=1';
const NAMES = ['rect', 'grab', 'poll', 'log', 'ready', 'menu', 'apart', 'chill', 'homeOff', 'quiet', 'hoop'];

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  await browser.context.addInitScript(installFakeClock, { match: 'fakeclock=1' });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A fake stage page with the given pets; returns the page, its error list and a frame per pet.
async function stageWith(pets) {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  const frames = {};
  for (const [id, query = ''] of pets) {
    await page.evaluate(([i, q]) => window.fakeStage.addPet(i, { query: q }), [id, query]);
    frames[id] = frameAt(page, `/test/pets/${id}/index.html`);
    assert.ok(frames[id], `frame of ${id}`);
  }
  return { page, errors, frames };
}

const postsOf = (page) => page.evaluate(() => window.fakeStage.posts.slice());

test('posts carry the pet id from the page address; only known names get through', async () => {
  const { page, errors, frames } = await stageWith([
    ['dog-beagle', '?size=s&x=302'],
    ['cat-biscuit'],
  ]);
  assert.equal(await page.evaluate(() => window.hostInlineRan), true, 'inline script allowed by its digest');
  assert.equal(await frames['dog-beagle'].evaluate(() => window.__deskHost.id), 'dog-beagle');
  assert.equal(await frames['cat-biscuit'].evaluate(() => window.__deskHost.id), 'cat-biscuit');

  await frames['dog-beagle'].evaluate((names) => {
    for (const name of ['jump', '', 'toString', 'constructor', 'Log', undefined, 7]) window.__deskHost.post(name, 1);
    for (const name of names) window.__deskHost.post(name, name === 'rect' ? [1, 2, 3, 4] : 1);
    window.__deskHost.post('homeOff', true);
    window.__deskHost.post('ready');
  }, NAMES);
  await frames['cat-biscuit'].evaluate(() => window.__deskHost.post('quiet', ['gone', 'left']));

  const posts = await postsOf(page);
  assert.deepEqual(posts, [
    ...NAMES.map((name) => ({ id: 'dog-beagle', name, v: name === 'rect' ? [1, 2, 3, 4] : 1, fromItsFrame: true })),
    { id: 'dog-beagle', name: 'homeOff', v: true, fromItsFrame: true },
    { id: 'dog-beagle', name: 'ready', v: null, fromItsFrame: true },
    { id: 'cat-biscuit', name: 'quiet', v: ['gone', 'left'], fromItsFrame: true },
  ]);

  // The host object cannot be replaced or changed by the page.
  const kept = await frames['dog-beagle'].evaluate(() => {
    try {
      window.__deskHost = { id: 'x', post() {} };
    } catch (e) {
      // strict callers get an error; either way it stays
    }
    try {
      window.__deskHost.id = 'x';
    } catch (e) {
      // likewise
    }
    return [window.__deskHost.id, Object.isFrozen(window.__deskHost)];
  });
  assert.deepEqual(kept, ['dog-beagle', true]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the pet id is the URI-decoded folder name', async () => {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate(() => window.fakeStage.addPet('a b'));
  const frame = frameAt(page, '/test/pets/a%20b/index.html');
  assert.equal(await frame.evaluate(() => window.__deskHost.id), 'a b');
  await frame.evaluate(() => window.__deskHost.post('log', 'hello'));
  assert.deepEqual(await postsOf(page), [{ id: 'a b', name: 'log', v: 'hello', fromItsFrame: true }]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('buttons: the right press or a control press becomes the menu, nothing else reaches the page', async () => {
  const { page, errors, frames } = await stageWith([['dog-beagle']]);
  const pet = frames['dog-beagle'];
  const m = page.mouse;
  const k = page.keyboard;
  const at = [400, 300];
  const PLAIN = ['pointerdown 0', 'mousedown 0', 'pointerup 0', 'mouseup 0', 'click 0'];

  const rows = [
    {
      name: 'right press',
      act: () => m.click(...at, { button: 'right' }),
      logs: ['press button 2: menu'],
      menus: 1,
      seen: [],
    },
    {
      name: 'control and the primary',
      act: async () => {
        await k.down('Control');
        await m.click(...at);
        await k.up('Control');
      },
      logs: ['press button 0 ctrl: menu'],
      menus: 1,
      seen: [],
    },
    {
      name: 'control let go before the release',
      act: async () => {
        await m.move(...at);
        await k.down('Control');
        await m.down();
        await k.up('Control');
        await m.up();
      },
      logs: ['press button 0 ctrl: menu'],
      menus: 1,
      seen: [],
    },
    {
      name: 'control and the right',
      act: async () => {
        await k.down('Control');
        await m.click(...at, { button: 'right' });
        await k.up('Control');
      },
      logs: ['press button 2 ctrl: menu'],
      menus: 1,
      seen: [],
    },
    {
      name: 'middle press',
      act: () => m.click(...at, { button: 'middle' }),
      logs: ['press button 1: ignored'],
      menus: 0,
      seen: [],
    },
    {
      name: 'plain primary',
      act: () => m.click(...at),
      logs: [],
      menus: 0,
      seen: PLAIN,
    },
    {
      name: 'control pressed after a plain primary press',
      act: async () => {
        await m.move(...at);
        await m.down();
        await k.down('Control');
        await m.up();
        await k.up('Control');
      },
      logs: [],
      menus: 0,
      seen: PLAIN,
    },
    {
      // The primary press reached the page, but once a menu press came between, its release
      // does not: neither as a pointer event nor as a mouse event.
      name: 'right press while the primary is held',
      act: async () => {
        await m.move(...at);
        await m.down();
        await m.down({ button: 'right' });
        await m.up({ button: 'right' });
        await m.up();
      },
      logs: ['press button 2: menu'],
      menus: 1,
      seen: ['pointerdown 0', 'mousedown 0'],
    },
    {
      name: 'a plain press after a menu press',
      act: async () => {
        await m.click(...at, { button: 'right' });
        await m.click(...at);
      },
      logs: ['press button 2: menu'],
      menus: 1,
      seen: PLAIN,
    },
  ];

  for (const row of rows) {
    await page.evaluate(() => window.fakeStage.clear());
    await pet.evaluate(() => {
      window.probe.seen.length = 0;
    });
    await row.act();
    const posts = await postsOf(page);
    assert.deepEqual(
      posts.filter((p) => p.name === 'log').map((p) => p.v),
      row.logs,
      `${row.name}: log lines`,
    );
    assert.deepEqual(
      posts.filter((p) => p.name === 'menu'),
      Array.from({ length: row.menus }, () => ({ id: 'dog-beagle', name: 'menu', v: 1, fromItsFrame: true })),
      `${row.name}: menu posts`,
    );
    const seen = await pet.evaluate(() => window.probe.seen.slice());
    assert.deepEqual(
      seen.filter((s) => !s.startsWith('document ')),
      row.seen,
      `${row.name}: what the page saw`,
    );
    assert.deepEqual(
      seen.filter((s) => s.startsWith('document ')).map((s) => s.slice('document '.length)),
      row.seen,
      `${row.name}: what reached the document`,
    );
  }

  // An engine that sends the mouse events of a press even after its pointer event was cancelled
  // still gets one menu per press: the mouse event follows its pointer event's decision.
  await page.evaluate(() => window.fakeStage.clear());
  const paired = await pet.evaluate(() => {
    window.probe.seen.length = 0;
    const send = (Kind, type, button) =>
      document.body.dispatchEvent(new Kind(type, { bubbles: true, cancelable: true, button }));
    const sent = [
      send(PointerEvent, 'pointerdown', 2),
      send(MouseEvent, 'mousedown', 2),
      send(PointerEvent, 'pointerup', 2),
      send(MouseEvent, 'mouseup', 2),
    ];
    return { sent, seen: window.probe.seen.slice() };
  });
  assert.deepEqual(paired, { sent: [false, false, false, false], seen: [] });
  assert.deepEqual(
    (await postsOf(page)).map((p) => `${p.name} ${p.v}`),
    ['log press button 2: menu', 'menu 1'],
  );

  // The web view's own menu never opens: every context-menu event is cancelled before the page.
  const cancelled = await pet.evaluate(() => {
    window.probe.seen.length = 0;
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
    return [!document.body.dispatchEvent(ev), window.probe.seen.slice()];
  });
  assert.deepEqual(cancelled, [true, []]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('frame pacing: a cap of 15 spaces frames 66.7 ms apart; other timers pass untouched', async () => {
  const { page, errors, frames } = await stageWith([['dog-beagle', FAKE]]);
  await page.evaluate(() => window.fakeStage.setCap('dog-beagle', 15));
  const got = await frames['dog-beagle'].evaluate(() => {
    window.probe.start(33);
    window.__clock.advance(2000);
    window.probe.chore(10);
    window.probe.chore(0);
    window.__clock.advance(50);
    window.probe.stop();
    window.__clock.advance(200);
    return { times: window.probe.times.slice(), chores: window.probe.chores.slice() };
  });
  const gaps = got.times.slice(1).map((t, i) => t - got.times[i]);
  assert.ok(gaps.length >= 29, `${gaps.length} frames`);
  for (const g of gaps) assert.ok(Math.abs(g - 1000 / 15) < 1e-6, `gap ${g}`);
  assert.deepEqual(got.chores.sort((a, b) => a - b), [0, 10]);
  const asks = await page.evaluate(() => [...new Set(window.fakeStage.capAsks)]);
  assert.deepEqual(asks, ['dog-beagle']);

  // The cap is asked before every frame: lifting it brings the page back to its own rate.
  await page.evaluate(() => window.fakeStage.setCap('dog-beagle', 0));
  const free = await frames['dog-beagle'].evaluate(() => {
    window.probe.times.length = 0;
    window.probe.start(33);
    window.__clock.advance(330);
    window.probe.stop();
    return window.probe.times.slice();
  });
  const freeGaps = free.slice(2).map((t, i) => t - free[i + 1]);
  for (const g of freeGaps) assert.ok(Math.abs(g - 33) < 1e-6, `uncapped gap ${g}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('frame pacing keeps the beat when timers fire late, and never bursts after a stall', async () => {
  const { page, errors, frames } = await stageWith([['dog-beagle', FAKE]]);
  const pet = frames['dog-beagle'];
  const BEAT = 1000 / 30;

  // Timers firing 3 ms late: a page asking for 30 frames a second still draws 30.
  const late = await pet.evaluate(() => {
    window.__clock.late = 3;
    window.probe.start(1000 / 30);
    const t0 = window.__clock.now;
    window.__clock.advance(3000);
    window.__clock.late = 0;
    return window.probe.times.filter((t) => t >= t0 && t < t0 + 3000).length;
  });
  assert.ok(late >= 89 && late <= 91, `${late} frames in 3 s`);

  // A stall of 5 s: the held frame draws when its timer fires, the next one a beat later.
  const stall = await pet.evaluate(() => {
    window.probe.times.length = 0;
    window.__clock.stall(5000);
    const end = window.__clock.now;
    window.__clock.advance(1000);
    return { end, times: window.probe.times.slice() };
  });
  assert.equal(stall.times[0], stall.end);
  const gaps = stall.times.slice(1).map((t, i) => t - stall.times[i]);
  for (const g of gaps) assert.ok(Math.abs(g - BEAT) < 1e-6, `gap after the stall ${g}`);
  assert.ok(gaps.length >= 29 && gaps.length <= 30, `${gaps.length + 1} frames in the second after the stall`);

  // A frame 20 ms late is followed by the next one on the old beat.
  const slightly = await pet.evaluate(() => {
    const last = window.probe.times.at(-1);
    const due = last + 1000 / 30;
    window.probe.times.length = 0;
    window.__clock.stall(due + 20 - window.__clock.now);
    window.__clock.advance(100);
    return { due, times: window.probe.times.slice() };
  });
  assert.ok(Math.abs(slightly.times[0] - (slightly.due + 20)) < 1e-6);
  assert.ok(Math.abs(slightly.times[1] - (slightly.due + BEAT)) < 1e-6, `next at ${slightly.times[1] - slightly.due}`);
  assert.ok(Math.abs(slightly.times[2] - (slightly.due + 2 * BEAT)) < 1e-6);

  // 40 ms late, the old beat has passed: the next frame comes at once, then a beat later.
  const later = await pet.evaluate(() => {
    const last = window.probe.times.at(-1);
    const due = last + 1000 / 30;
    window.probe.times.length = 0;
    window.__clock.stall(due + 40 - window.__clock.now);
    window.__clock.advance(90);
    window.probe.stop();
    return { due, times: window.probe.times.slice() };
  });
  assert.deepEqual(
    later.times.map((t) => Math.round((t - later.due) * 1000) / 1000),
    [40, 40, 73.333, 106.667],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test('frame pacing on the real clock: a cap of 15 is never exceeded', async () => {
  const { page, errors, frames } = await stageWith([['dog-beagle']]);
  await page.evaluate(() => window.fakeStage.setCap('dog-beagle', 15));
  const pet = frames['dog-beagle'];
  await pet.evaluate(() => window.probe.start(33));
  await pet.waitForFunction(() => window.probe.times.length >= 12, null, { timeout: 20000 });
  const times = await pet.evaluate(() => {
    window.probe.stop();
    return window.probe.times.slice();
  });
  // Timers never fire early, so however loaded the machine, 15 a second is the most it draws.
  const mean = (times.at(-1) - times[0]) / (times.length - 1);
  assert.ok(mean >= 60, `mean gap ${mean} ms`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a page without a host throws nothing and draws at its own rate', async () => {
  // Opened on its own, outside any frame.
  const alone = await openPage(browser.context, `${server.origin}/test/pets/dog-pug/index.html${FAKE}`);
  const own = await alone.page.evaluate(() => {
    const answers = ['log', 'menu', 'jump'].map((n) => window.__deskHost.post(n, 1));
    window.probe.start(50);
    window.__clock.advance(500);
    window.probe.stop();
    return { id: window.__deskHost.id, answers, times: window.probe.times.slice() };
  });
  assert.equal(own.id, 'dog-pug');
  assert.deepEqual(own.answers, [undefined, undefined, undefined]);
  assert.equal(own.times.length, 11);
  await alone.page.mouse.click(400, 300, { button: 'right' });
  await alone.page.mouse.click(400, 300);
  assert.deepEqual(alone.errors, []);
  await alone.page.close();

  // In a frame whose parent has no stage, then a stage that throws on every use.
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/plain.html`);
  const frame = frameAt(page, '/test/pets/dog-pug/index.html');
  await frame.waitForFunction(() => window.probe !== undefined);
  for (const setup of [
    () => {},
    () => {
      window.__stage = {
        post() {
          throw new Error('stage post failed');
        },
        frameCap() {
          throw new Error('stage cap failed');
        },
      };
    },
    () => {
      Object.defineProperty(window, '__stage', {
        configurable: true,
        get() {
          throw new Error('no stage here');
        },
      });
    },
  ]) {
    await page.evaluate(setup);
    const result = await frame.evaluate(async () => {
      window.__deskHost.post('log', 'x');
      window.__deskHost.post('ready');
      window.probe.times.length = 0;
      window.probe.start(20);
      await new Promise((resolve) => {
        const wait = () => (window.probe.times.length >= 3 ? resolve() : setTimeout(wait, 10));
        wait();
      });
      window.probe.stop();
      return window.probe.times.length;
    });
    assert.ok(result >= 3);
    await page.mouse.click(400, 300, { button: 'right' });
  }
  assert.deepEqual(errors, []);
  await page.close();
});
