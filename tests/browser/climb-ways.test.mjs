// The built-in cat's own ways on her page in Chromium (software WebGL), with her generated
// model and measures, a fake stage host and a fake clock, each frame's place and claws logged:
// the leap onto a low top and between tops, the catch onto a much higher top (one paw at most
// off the face) and the let-go when a window is raised over her, the jump down front paws first,
// and the hop over a resting pet.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { frameAt, launchBrowser, openPage } from './lib/browser.mjs';
import { installFakeClock } from './lib/fake-clock.mjs';
import { startServer } from './lib/server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const CAT = 'cat-biscuit';
const GL = ['--enable-unsafe-swiftshader', '--use-gl=angle', '--use-angle=swiftshader'];
const OPTIONAL = /\/3d\/lib\/(move-rules|hoop|wallrun|chill-pause)\.js$/;
const SCREEN = { w: 1440, h: 900, floor: 40, menu: 25, left: 0, right: 1440 };
const SHOTS = process.env.BW_SHOTS_DIR || null;

let tmp;
let server;
let browser;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-climbways-'));
  const models = path.join(tmp, 'models');
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', models, '--only', CAT], { stdio: 'ignore' });
  execFileSync(process.execPath, [path.join(REPO, 'tools/weblib/build.mjs'), '--out', path.join(tmp, 'weblib')]);
  server = await startServer({
    mounts: [
      ['/3d/', path.join(tmp, 'weblib/3d')],
      ['/3d/', path.join(models, 'web/3d')],
    ],
  });
  browser = await launchBrowser({ args: GL });
  await browser.context.addInitScript(installFakeClock, { match: 'fakeclock=1' });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function startCat({ x = 400, wins = [] } = {}) {
  const { page, errors } = await openPage(browser.context, `${server.origin}/test/host.html`);
  await page.evaluate(() => localStorage.clear());
  const src = `/3d/${CAT}/index.html?fakeclock=1&x=${x}`;
  await page.evaluate(([i, s]) => fakeStage.addPet(i, { src: s }), [CAT, src]);
  await page.waitForFunction(() => fakeStage.posts.some((p) => p.name === 'ready'), null, { timeout: 30000 });
  const frame = frameAt(page, `/3d/${CAT}/index.html`);
  await frame.evaluate(([s, w]) => {
    window.catScreen(s);
    window.catWindows(w);
  }, [SCREEN, wins]);
  const cat = {
    page,
    frame,
    errors: () => errors.filter((e) => !OPTIONAL.test(e)),
    async advance(seconds) {
      for (let s = 0; s < seconds * 4; s++) await frame.evaluate(() => window.__clock.advance(250));
    },
    lines: async () => (await page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'log').map((p) => p.v))).map((l) => l.replace(/^\S+ /, '')),
    // Runs a task in the page: `body` is the source of a generator function given W.
    async run(body) {
      await frame.evaluate((src) => {
        const W = window.OrrinvaleWalker.W;
        // eslint-disable-next-line no-new-func
        const make = new Function('W', `return (${src})(W);`);
        window.__done = null;
        W.run(
          (function* test() {
            window.__done = { value: yield* make(W) };
            for (;;) yield;
          })(),
          'test',
        );
      }, body.toString());
    },
    async until(cond, seconds = 30) {
      for (let s = 0; s < seconds * 4; s++) {
        if (await frame.evaluate(cond)) return true;
        await frame.evaluate(() => window.__clock.advance(250));
      }
      return false;
    },
    trace: () => frame.evaluate(() => window.__trace),
    events: () => frame.evaluate(() => window.OrrinvaleWalker.W.climb.events.map((e) => [e.k, e.details])),
  };
  // Held still until a test gives her something to do.
  await frame.evaluate(() =>
    window.OrrinvaleWalker.W.run(
      (function* hold() {
        for (;;) yield;
      })(),
      'test',
    ),
  );
  await cat.advance(1);
  // Each frame after the engine's own work: her place, the move, and the claws in the world.
  await frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    const climb = W.climb;
    const own = climb.afterFrame;
    window.__trace = [];
    climb.afterFrame = () => {
      own();
      const c = climb.clawsNow();
      const { holder } = window.OrrinvaleWalker.three();
      window.__trace.push({
        t: W.clock,
        x: W.pos.x,
        y: W.pos.y,
        hy: holder.position.y,
        state: climb.state,
        phase: climb.phase,
        pose: W.pose,
        claws: c.map((v) => (v ? [v.x, v.y] : null)),
        // The face's line while the climbing gait runs (not in the pull-over).
        face: climb.gait && climb.step === climb.gait.run && Number.isFinite(climb.gait.face) ? climb.gait.face : null,
        support: W.support.kind === 'win' ? W.support.id : 'floor',
      });
      if (window.__trace.length > 4000) window.__trace.shift();
    };
  });
  return cat;
}

// Puts her on window id at x.
const standOn = (cat, id, x) =>
  cat.frame.evaluate(([i, at]) => {
    const W = window.OrrinvaleWalker.W;
    const w = W.winById(i);
    W.support = { kind: 'win', id: i, x0: w.x0, top: w.top };
    W.pos.x = at;
    W.pos.y = w.top;
  }, [id, x]);

test('a leap from the floor onto a low top, and on from there to another top', async () => {
  const wins = [
    { id: 1, x0: 600, x1: 900, top: 200, bottom: 40 },
    { id: 2, x0: 1000, x1: 1300, top: 330, bottom: 200 },
  ];
  const cat = await startCat({ x: 350, wins });
  await cat.run(function* up(W) {
    const g = W.climb.leapUpTargets().find((w) => w.id === 1 && !w.front && w.dir === 1);
    if (!g) return 'no leap';
    const ok = yield* W.climb.up(g, 'test');
    return ok ? 'on 1' : 'not on 1';
  });
  assert.ok(await cat.until(() => window.__done !== null), 'the leap ended');
  assert.deepEqual(await cat.frame.evaluate(() => window.__done.value), 'on 1', (await cat.lines()).filter((l) => /climb|fall|drop|guard|walk/.test(l)).join('\n'));
  let trace = await cat.trace();
  const air = trace.filter((p) => p.phase === 'air');
  assert.ok(air.length > 8, `${air.length} frames in the air`);
  // Over the top's near end she is above it: no fur through the side of the window.
  const last = trace.at(-1);
  assert.deepEqual([last.support, Math.round(last.y)], [1, 200]);
  if (SHOTS) await cat.page.screenshot({ path: path.join(SHOTS, 'climb-leap-top.png') });

  // On to the higher top.
  await cat.frame.evaluate(() => (window.__trace.length = 0));
  await cat.run(function* across(W) {
    const g = W.climb.leapTargets().find((w) => w.id === 2);
    if (!g) return 'no leap';
    return (yield* W.climb.up(g, 'test')) ? 'on 2' : 'not on 2';
  });
  assert.ok(await cat.until(() => window.__done !== null));
  assert.equal(await cat.frame.evaluate(() => window.__done.value), 'on 2');
  trace = await cat.trace();
  const top = trace.filter((p) => p.phase === 'air');
  assert.ok(Math.max(...top.map((p) => p.y)) > 330, 'she peaks over the far top');
  assert.ok(top.every((p) => p.y > 40), 'never down to the floor between');
  const lines = await cat.lines();
  assert.deepEqual(lines.filter((l) => l.startsWith('guard: refused')), []);
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});

test('the catch onto a much higher top: paw over paw, one paw at most off the face', async () => {
  const wins = [
    { id: 1, x0: 300, x1: 1100, top: 200, bottom: 40 },
    { id: 2, x0: 0, x1: 1440, top: 640, bottom: 200 },
  ];
  const cat = await startCat({ x: 600, wins });
  await standOn(cat, 1, 650);
  await cat.advance(1);
  const way = await cat.frame.evaluate(() => {
    const g = window.OrrinvaleWalker.W.climb.leapTargets().find((w) => w.id === 2);
    return g ? { kind: g.kind, H: g.H } : null;
  });
  assert.deepEqual(way && way.kind, 'front', JSON.stringify(way));
  await cat.run(function* up(W) {
    const g = W.climb.leapTargets().find((w) => w.id === 2);
    return (yield* W.climb.up(g, 'test')) ? 'on 2' : 'not on 2';
  });
  assert.ok(await cat.until(() => window.__done !== null, 40), 'the catch ended');
  const events = await cat.events();
  const kinds = events.map((e) => e[0]);
  assert.equal(await cat.frame.evaluate(() => window.__done.value), 'on 2', JSON.stringify(events.slice(-4)));
  for (const k of ['look up', 'crouch', 'wiggle', 'launch', 'grab', 'pull over', 'on top']) assert.ok(kinds.includes(k), `${k} in ${kinds}`);
  const trace = await cat.trace();
  const hanging = trace.filter((p) => p.phase === 'cling' && p.face !== null && p.state === 'front');
  assert.ok(hanging.length > 20, `${hanging.length} frames climbing`);
  // A paw is on the face while its claw lies on the face's line (the reach is good to 0.15 point).
  const offFace = hanging.map((p) => p.claws.filter((c) => Math.abs(c[0] - p.face) > 1).length);
  assert.ok(Math.max(...offFace) <= 1, `paws off the face: ${offFace.join(' ')}`);
  assert.ok(offFace.some((n) => n === 1), 'the hind paws step');
  const rise = hanging.at(-1).y - hanging[0].y;
  assert.ok(rise > 20, `she climbed ${rise} points`);
  if (SHOTS) await cat.page.screenshot({ path: path.join(SHOTS, 'climb-catch-top.png') });
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});

test('a window raised over her while she climbs drops her to the floor', async () => {
  const wins = [
    { id: 1, x0: 300, x1: 1100, top: 200, bottom: 40 },
    { id: 2, x0: 0, x1: 1440, top: 640, bottom: 200 },
  ];
  const cat = await startCat({ x: 600, wins });
  await standOn(cat, 1, 650);
  await cat.advance(1);
  await cat.run(function* up(W) {
    const g = W.climb.leapTargets().find((w) => w.id === 2);
    return (yield* W.climb.up(g, 'test')) ? 'on 2' : 'not on 2';
  });
  assert.ok(await cat.until(() => window.OrrinvaleWalker.W.climb.phase === 'cling'), 'she hangs');
  await cat.advance(1);
  if (SHOTS) await cat.page.screenshot({ path: path.join(SHOTS, 'climb-hang.png') });
  await cat.frame.evaluate((list) => {
    const W = window.OrrinvaleWalker.W;
    const x = W.pos.x;
    window.catWindows([{ id: 9, x0: x - 150, x1: x + 150, top: 700, bottom: 100 }, ...list]);
  }, wins);
  assert.ok(await cat.until(() => window.__done !== null));
  const events = await cat.events();
  assert.ok(events.some(([k, d]) => k === 'end' && d.why === 'dropped: the window got covered'), JSON.stringify(events.slice(-3)));
  const last = (await cat.trace()).at(-1);
  assert.deepEqual([last.support, Math.round(last.y)], ['floor', 40]);
  await cat.page.close();
});

test('the jump down lands front paws first', async () => {
  const wins = [{ id: 1, x0: 500, x1: 800, top: 400, bottom: 40 }];
  const cat = await startCat({ x: 600, wins });
  await standOn(cat, 1, 650);
  await cat.advance(1);
  await cat.run(function* down(W) {
    const g = W.climb.gapFor(1);
    if (!g) return 'no jump';
    return (yield* W.climb.down(g)) ? g.on : 'stopped';
  });
  assert.ok(await cat.until(() => window.__done !== null));
  assert.equal(await cat.frame.evaluate(() => window.__done.value), 'floor');
  const trace = await cat.trace();
  // The landing line in the world: the floor under the holder.
  const line = (p) => 40 + (p.hy - p.y);
  const touch = trace.findIndex((p) => p.state === 'jumpdown' && p.claws[0] && Math.min(p.claws[0][1], p.claws[1][1]) <= line(p) + 1);
  assert.ok(touch > 0, 'the front claws touch the floor');
  const p = trace[touch];
  const front = Math.min(p.claws[0][1], p.claws[1][1]);
  const hind = Math.min(p.claws[2][1], p.claws[3][1]);
  assert.ok(hind > front + 3, `hind paws ${hind.toFixed(1)} over the front ${front.toFixed(1)} at the touch`);
  const kinds = (await cat.events()).map((e) => e[0]);
  assert.ok(kinds.indexOf('front') > kinds.indexOf('launch') && kinds.indexOf('front') < kinds.indexOf('land'), kinds.join(','));
  await cat.page.close();
});

test('a walk past a resting pet hops over it', async () => {
  const cat = await startCat({ x: 300, wins: [] });
  await cat.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    const a = W.apart;
    // A pet resting on the floor ahead of her, as the stage relays it.
    const bo = { name: 'bo', rect: [560, 640, 40, 100], goal: null, since: 0, claimT: 0, mv: null };
    a.live = () => [bo];
    W.nextHop = 0;
    W.random = () => 0; // the hop's roll

  });
  await cat.run(function* walk(W) {
    return yield* W.walkTo(1000, 'Walk_F_IP', null, true);
  });
  assert.ok(await cat.until(() => window.__done !== null, 20));
  const events = await cat.events();
  const hop = events.find(([k, d]) => k === 'hop' && d.over === 'bo');
  assert.ok(hop, JSON.stringify(events));
  const trace = await cat.trace();
  const over = trace.filter((p) => p.state === 'over' && p.phase === 'air' && p.x > 540 && p.x < 660);
  assert.ok(over.length > 0 && over.every((p) => p.y >= 100 + 15 - 1), 'her feet pass 15 points over it');
  assert.ok(events.some(([k, d]) => k === 'end' && d.why === 'passed'));
  await cat.page.close();
});
