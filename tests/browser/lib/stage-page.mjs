// The stage page (web/stage.html) in Chromium under the app's policy, with a fake `__shell` that
// records what it posts to the app and stub pet pages (fixtures/stage-pet.*) in its frames. Time
// is the browser's fake clock: timers run only when a test moves it on.
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage } from './browser.mjs';
import { WEB_ROOT, startServer } from './server.mjs';

export const T0 = Date.UTC(2024, 5, 1, 12, 0, 0);

// The group-play scripts and the menu are loaded when present; until they exist their requests
// fail, and only those failures are expected.
const OPTIONAL = ['stage-chill.js', 'stage-together.js', 'stage-wiggle.js', 'stage-hoop.js', 'stage-hoop-art.js', 'stage-menu.js', 'stage-menu.css'].filter(
  (f) => !fs.existsSync(path.join(WEB_ROOT, f)),
);

// Every pet page is the stub.
function rewrite(pathname) {
  if (/^\/3d\/[^/]+\/index\.html$/.test(pathname)) return '/test/stage-pet.html';
  return pathname;
}

function fakeShell() {
  if (window !== window.top || !location.pathname.endsWith('/stage.html')) return;
  const calls = [];
  Object.defineProperty(window, '__shellCalls', { value: calls });
  window.__shell = {
    invoke(name, args) {
      calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
      // The app refuses "screens" from all but the main stage window; the page must not mind.
      if (args && args.name === 'screens') return Promise.reject(new Error('screens: main or all'));
      return Promise.resolve(null);
    },
  };
}

// The server and the browser for one test file: call start() in `before`, stop() in `after`.
// serve: more options for the server (mounts, styleNonce); args: browser flags (WebGL for real
// pet pages).
export function stageHarness({ serve = {}, args = [] } = {}) {
  const h = {
    server: null,
    browser: null,
    async start() {
      h.server = await startServer({ rewrite, ...serve });
      h.browser = await launchBrowser({ args });
      await h.browser.context.addInitScript(fakeShell);
      await h.browser.context.clock.install({ time: T0 });
      // The installed clock runs until paused; pause far enough ahead that a loaded machine
      // never gets there first (pausing in the past fails).
      await h.browser.context.clock.pauseAt(T0 + 60000);
    },
    async stop() {
      await h.browser?.close();
      await h.server?.close();
    },
    async openStage() {
      const { page, errors } = await openPage(h.browser.context, `${h.server.origin}/stage.html`);
      const unexpected = () => errors.filter((e) => !OPTIONAL.some((f) => e === `404: ${h.server.origin}/${f}`));
      return { page, errors, unexpected };
    },
    // A stage with these pets cast, every page up and (unless told otherwise) ready; random
    // fixes the page's random source before the cast, castAt is the page time of the cast.
    async stageWith(ids, { ready = true, random } = {}) {
      const s = await h.openStage();
      s.openedAt = await s.page.evaluate(() => Date.now());
      if (random !== undefined) await s.page.evaluate((r) => (Math.random = () => r), random);
      s.castAt = await s.page.evaluate((list) => {
        window.stageCast(list);
        return Date.now();
      }, ids);
      await runFor(s.page, 400 * ids.length);
      s.frames = {};
      for (const { id } of await frameRows(s.page)) {
        s.frames[id] = await petFrame(s.page, id);
        if (ready) await post(s.frames[id], 'ready', 1);
      }
      return s;
    },
  };
  return h;
}

export async function waitFor(fn, what, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export const runFor = (page, ms) => page.clock.runFor(ms);
// Moves the clock on in 50 ms steps until the condition holds (at most 10 s of page time).
// Gives the page time it took.
export async function runUntil(page, fn) {
  for (let t = 0; t <= 10000; t += 50) {
    if (await fn()) return t;
    await runFor(page, 50);
  }
  throw new Error('the page never got there');
}

export const pathOf = (url) => {
  try {
    return new URL(url).pathname;
  } catch {
    return '';
  }
};

// What the page posted to the app: the values of one message name, or every {name, v}.
export const sentTo = (page, name) =>
  page.evaluate(
    (n) => window.__shellCalls.filter((c) => c.name === 'stage_post' && (!n || c.args.name === n)).map((c) => (n ? c.args.v : c.args)),
    name,
  );
export const logs = (page) => sentTo(page, 'log');
export const clearSent = (page) => page.evaluate(() => (window.__shellCalls.length = 0));

// The live frame of a pet once its stub page runs.
export async function petFrame(page, id) {
  return waitFor(async () => {
    const f = page.frames().find((fr) => !fr.isDetached() && pathOf(fr.url()) === `/3d/${id}/index.html`);
    if (!f) return null;
    try {
      return (await f.evaluate(() => !!window.stub)) ? f : null;
    } catch {
      return null;
    }
  }, `the page of ${id}`);
}

export const post = (frame, name, v) => frame.evaluate(([n, x]) => window.stub.post(n, x), [name, v]);
// The calls a stub page heard since the last look; spacing reports only when asked for.
export const callsOf = (frame, { peers = false } = {}) =>
  frame.evaluate((p) => window.stub.calls.splice(0).filter((c) => p || c[0] !== 'apartPeers'), peers);
export const frameRows = (page) =>
  page.$$eval('#stage > iframe', (list) =>
    list.map((f) => ({ id: f.title, cls: f.className, src: f.getAttribute('src'), z: f.style.zIndex, pe: f.style.pointerEvents })),
  );
