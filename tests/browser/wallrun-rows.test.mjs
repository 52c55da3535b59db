// The run up a window's side on the walker pages in Chromium (software WebGL) with the generated
// dog and a pack cat at every size, under a fake stage host and a fake clock: asked to climb, each
// runs every phase in order and ends standing on the top where the plan lands it; a top that
// settles a little is the same top, one that moves a little before the turn onto the wall is
// followed, one that moves more is given up and planned again, at most three times; and of two
// pets sent at one wall the later one stops its run-up.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { frameAt, openPage } from './lib/browser.mjs';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const DOG = 'dog-doberman';
const CAT = 'cat-sphynx';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const WIN = { id: 7, x0: 700, x1: 1100, top: 400, bottom: 20, app: '' };
const OPTIONAL = /\/3d\/lib\/apart\.js$/;
const UP = ['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done', 'release (end)'];

let host;

before(async () => {
  host = await walkerHost([DOG, CAT], { seed: 3, name: 'wallrun-rows' });
});

after(async () => {
  if (host) await host.close();
});

const phases = (text) => text.filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l)).map((l) => l.slice('wall run: '.length));

// Whether `want` appears in `got` in order (other entries may come between).
function inOrder(got, want) {
  let k = 0;
  for (const p of got) if (p === want[k]) k++;
  return k === want.length;
}

// Opens pet id at x 300 with the window standing on the floor, and records, each frame, the
// move's phase and plan.
async function open(id, query = '') {
  const pet = await openWalker(host, id, { x: 300, screen: SCREEN, optional: OPTIONAL, query });
  await pet.frame.evaluate((w) => {
    window.catWindows([w]);
    // No climb of her own before she is sent.
    window.OrrinvaleWalker.W.lastJump = Infinity;
  }, WIN);
  await pet.advance(2, 250);
  await pet.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.pos.x = 300;
    window.wallPlans = [];
    // Window lists handed in as the move enters a phase: [{phase, win}], in order, each once.
    window.wallScript = [];
    let seen = W.wallRun.events.at(-1);
    const after = W.climb.afterFrame;
    W.climb.afterFrame = (...a) => {
      after(...a);
      const info = W.climb.wallInfo();
      const ev = W.wallRun.events;
      for (const e of ev.slice(ev.indexOf(seen) + 1)) {
        const next = window.wallScript[0];
        if (next && e.k === next.phase) {
          window.wallScript.shift();
          window.catWindows([next.win]);
        }
      }
      seen = ev.at(-1);
      if (info.plan) window.wallPlans.push({ phase: info.phase, plan: info.plan, x: W.pos.x });
      else if (window.wallPlans.length && !window.wallPlans.at(-1).end) window.wallPlans.push({ end: true, x: W.pos.x, y: W.pos.y, support: { ...W.support }, pose: W.pose, range: W.bounds() });
    };
  });
  let from = 0;
  return {
    ...pet,
    // The phases logged since the last climb command.
    phases: async () => phases((await pet.lines()).slice(from)),
    lastPlan: () => pet.frame.evaluate(() => window.wallPlans.findLast((p) => p.plan).plan),
    // Where she was at the first frame with no move since the command (a move planned again
    // follows the one given up in the same frame).
    end: () => pet.frame.evaluate(() => window.wallPlans.find((p) => p.end)),
    async climb() {
      from = (await pet.lines()).length;
      await pet.frame.evaluate(() => {
        window.wallPlans = [];
        window.catCommand('climb');
      });
    },
  };
}

// Steps the clock until the climb has ended (`count` moves released) or `limit` seconds have passed.
async function untilReleased(pet, limit = 40, count = 1) {
  for (let t = 0; t < limit; t += 0.5) {
    await pet.advance(0.5, 100);
    if ((await pet.phases()).filter((p) => p === 'release (end)').length >= count) return true;
  }
  return false;
}

const SIZES = ['s', 'm', 'l'];
for (const id of [DOG, CAT]) {
  test(`${id}: at every size the climb runs every phase in order and ends standing on the top at its landing`, async () => {
    for (const size of SIZES) {
      const pet = await open(id, `size=${size}`);
      await pet.climb();
      assert.ok(await untilReleased(pet), `${size}: the move ended`);
      const ph = await pet.phases();
      assert.ok(inOrder(ph, UP), `${size}:\n${ph.join('\n')}`);
      assert.ok(!ph.some((p) => p.startsWith('abort')), `${size}:\n${ph.join('\n')}`);
      const plan = await pet.lastPlan();
      const end = await pet.end();
      assert.deepEqual([end.support.kind, end.support.id, end.y, end.pose], ['win', WIN.id, WIN.top, 'stand'], size);
      // At the landing, as near as the page lets her stand to the window's end.
      const at = Math.min(Math.max(plan.landX, end.range[0]), end.range[1]);
      assert.ok(Math.abs(end.x - at) <= 6, `${size}: stands at ${end.x}, lands at ${plan.landX} (${end.range})`);
      assert.deepEqual(pet.errors(), [], size);
      await pet.page.close();
    }
  });
}

// The window's top moved as the move enters each listed phase ([phase, points]); what comes of it.
const TOPS = [
  ['settling by a point in the run-up, on the wall and in the catch, it is the same top', [['runup', -1], ['wall', 1], ['catch', -1]], { top: WIN.top - 1 }],
  ['moved 2 points up in the run-up, the plan follows it', [['runup', 2]], { top: WIN.top + 2 }],
  ['moved 3 points down in the run-up, the plan follows it', [['runup', -3]], { top: WIN.top - 3 }],
  ['moved 3 points once she is on the wall, she lets go and is not sent again', [['wall', 3]], { abort: 'top-moved:wall', moves: 1 }],
  ['moved 20 points each time she sets off, she plans again three times, then gives up', [20, 40, 60, 80].map((d) => ['runup', d]), { abort: 'top-moved:runup', moves: 4 }],
];

test('a top that settles is the same top, one moved a little before the turn is followed, one moved more is given up', async () => {
  for (const [name, steps, want] of TOPS) {
    const dog = await open(DOG);
    await dog.frame.evaluate((list) => (window.wallScript = list), steps.map(([phase, dy]) => ({ phase, win: { ...WIN, top: WIN.top + dy } })));
    await dog.climb();
    const moves = want.moves || 1;
    assert.ok(await untilReleased(dog, 40, moves), `${name}: the move ended\n${(await dog.phases()).join('\n')}`);
    // Her climb's phases (her own life may take her up again afterwards).
    const all = await dog.phases();
    const ph = all.slice(0, all.findIndex((p, i) => p === 'release (end)' && all.slice(0, i + 1).filter((q) => q === p).length === moves) + 1);
    const left = await dog.frame.evaluate(() => window.wallScript.length);
    assert.equal(left, 0, `${name}: every move of the top was made\n${ph.join('\n')}`);
    const end = await dog.end();
    const count = (p) => ph.filter((q) => q === p).length;
    if (!want.abort) {
      assert.ok(inOrder(ph, UP), `${name}:\n${ph.join('\n')}`);
      assert.ok(!ph.some((p) => p.startsWith('abort') || p === 'replan'), `${name}:\n${ph.join('\n')}`);
      assert.deepEqual([end.support.kind, end.support.id, end.y, end.pose], ['win', WIN.id, want.top, 'stand'], name);
    } else {
      assert.equal(count(`abort:${want.abort}`), want.moves, `${name}:\n${ph.join('\n')}`);
      assert.equal(count('replan'), want.moves - 1, `${name}:\n${ph.join('\n')}`);
      assert.equal(count('drop'), want.abort.endsWith(':wall') ? 1 : 0, `${name}:\n${ph.join('\n')}`);
      assert.deepEqual([end.support.kind, end.y, end.pose], ['floor', SCREEN.floor, 'stand'], name);
    }
    assert.deepEqual(dog.errors(), [], name);
    await dog.page.close();
  }
});

// Two pets on one fake stage. Their clocks are stepped together, and each one's spacing report is
// handed to the other every quarter of a second of page time, as the stage relays them; the
// spacing engines read the pages' clock.
async function openPair(pets, win) {
  const { page, errors } = await openPage(host.browser.context, `${host.server.origin}/test/host.html`);
  await page.evaluate(() => localStorage.clear());
  for (const [id, x] of pets) await page.evaluate(([i, s]) => fakeStage.addPet(i, { src: s }), [id, `/3d/${id}/index.html?fakeclock=1&x=${x}`]);
  await page.waitForFunction((n) => fakeStage.posts.filter((p) => p.name === 'ready').length >= n, pets.length, { timeout: 60000 });
  const frames = pets.map(([id]) => frameAt(page, `/3d/${id}/index.html`));
  for (const f of frames) {
    await f.evaluate(([sc, w]) => {
      window.catScreen(sc);
      window.catWindows([w]);
      window.apart.now = () => performance.now();
      window.apart.foot = null;
      // No climb of their own until they are sent.
      window.OrrinvaleWalker.W.lastJump = Infinity;
    }, [SCREEN, win]);
  }
  await page.evaluate(() => {
    window.relayAt = 0;
    window.pageTime = 0;
    const pets = () => [...document.querySelectorAll('iframe.pet')].map((f) => f.contentWindow);
    window.relayPets = () => {
      window.relayAt = window.pageTime + 250;
      for (const w of pets()) {
        const others = pets().filter((o) => o !== w && o.apart.rect);
        w.apartPeers(others.map((o) => ({ name: o.apart.name, rect: o.apart.rect, goal: o.apart.goal, since: o.apart.since, claimT: o.apart.claimT })));
      }
    };
    window.stepPets = (ms) => {
      for (let t = 0; t < ms; t += 50) {
        for (const w of pets()) w.__clock.advance(50);
        window.pageTime += 50;
        if (window.pageTime >= window.relayAt) window.relayPets();
      }
    };
  });
  return {
    page,
    frames,
    errors: () => errors.filter((e) => !OPTIONAL.test(e)),
    // Steps both clocks by `seconds`, half a second per call.
    async advance(seconds) {
      for (let t = 0; t < seconds; t += 0.5) await page.evaluate((ms) => window.stepPets(ms), Math.min(0.5, seconds - t) * 1000);
    },
    lines: async (f) => (await f.evaluate(() => window.OrrinvaleWalker.log)).map((l) => l.replace(/^\S+ /, '')),
  };
}

// Where the cat starts: by the mark, or across the floor (a long walk to the mark).
const SECOND = [
  [150, 'by the mark'],
  [650, 'across the floor'],
];

test('of two pets sent at one wall, the later claim stops its run-up as busy and the first goes up', async () => {
  // The window stands against the screen's right edge: its left side is the only way up.
  const win = { ...WIN, x1: SCREEN.right };
  for (const [catX, where] of SECOND) {
    const pair = await openPair(
      [
        [DOG, 300],
        [CAT, catX],
      ],
      win,
    );
    const [dog, cat] = pair.frames;
    await pair.advance(1);
    const from = await Promise.all(pair.frames.map(async (f) => (await pair.lines(f)).length));
    // Each one's move, up to its end (their own lives may send them again afterwards).
    const move = async (f, k) => {
      const ph = phases((await pair.lines(f)).slice(from[k]));
      return ph.slice(0, ph.indexOf('release (end)') + 1);
    };
    // The cat is sent a tenth of a second after the dog, before the stage relays the dog's claim.
    await pair.page.evaluate(() => window.relayPets());
    await dog.evaluate(() => {
      window.OrrinvaleWalker.W.pos.x = 300;
      window.catCommand('climb');
    });
    await pair.page.evaluate(() => window.stepPets(100));
    await cat.evaluate((x) => {
      window.OrrinvaleWalker.W.pos.x = x;
      window.catCommand('climb');
    }, catX);
    let dogPh = [];
    let catPh = [];
    for (let t = 0; t < 40 && !(dogPh.length && catPh.length); t += 0.5) {
      await pair.advance(0.5);
      dogPh = await move(dog, 0);
      catPh = await move(cat, 1);
    }
    const text = `${where}\ndog:\n${dogPh.join('\n')}\ncat:\n${catPh.join('\n')}`;
    assert.deepEqual(catPh, ['see', 'runup', 'abort:busy', 'done', 'release (end)'], text);
    assert.ok(inOrder(dogPh, UP) && !dogPh.some((p) => p.startsWith('abort')), text);
    const s = await dog.evaluate(() => window.OrrinvaleWalker.state);
    assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', WIN.id, WIN.top], text);
    assert.deepEqual(pair.errors(), [], where);
    await pair.page.close();
  }
});
