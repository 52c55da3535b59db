// The stage script's pure half (`OrrinvaleStage`): the cast, load turns, page addresses, the
// post checks, the report, click routing, spacing reports, sizes, Screens and the frame caps.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { MemoryStorage, loadPage, plain } from './lib/page.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function setup(entries = {}) {
  const storage = new MemoryStorage(entries);
  const { page } = loadPage(['stage.js'], { storage });
  return { S: page.OrrinvaleStage, storage };
}

const { S } = setup();
const IDS = Object.keys(S.ROSTER);

test('the page script without a stage element publishes the pure half only', () => {
  const { page } = loadPage(['stage.js']);
  assert.equal(typeof page.OrrinvaleStage, 'object');
  assert.ok(Object.isFrozen(page.OrrinvaleStage));
  for (const name of ['stageCast', 'stagePointer', '__stage']) assert.equal(page[name], undefined, name);
});

test('the roster is the native roster: same ids, order and kinds', () => {
  const header = fs.readFileSync(path.join(REPO, 'src/pets/roster.h'), 'utf8');
  const block = header.slice(header.indexOf('ROSTER{{'), header.indexOf('}};', header.indexOf('ROSTER{{')));
  const native = [...block.matchAll(/\{"([a-z0-9-]+)", "[^"]*", "([a-z]+)"\}/g)].map((m) => [m[1], m[2]]);
  assert.equal(native.length, 32);
  assert.deepEqual(Object.entries(S.ROSTER), native);
  assert.equal(S.MAX, 16);
  // Lookups by id never reach an object's prototype.
  for (const id of ['__proto__', 'constructor', 'toString', 'hasOwnProperty']) {
    assert.equal(S.kindOf(id), undefined, id);
    assert.equal(S.listenerOf(id, 'screen'), undefined, id);
    assert.equal(S.listenerOf('dog', id), undefined, id);
  }
});

test('listeners by kind', () => {
  const rows = [
    ['cat', ['catScreen', 'catWindows', 'catMouse', 'catIdle', 'catCommand', 'catLetGo', 'chillPlan', 'hoopOrder']],
    ['dog', ['catScreen', 'catWindows', 'catMouse', 'catIdle', 'catCommand', 'catLetGo', 'chillPlan', 'hoopOrder']],
    ['bird', ['birdScreen', 'birdWindows', undefined, undefined, undefined, undefined, undefined, undefined]],
    ['bat', ['batScreen', 'batWindows', undefined, undefined, 'batCommand', undefined, undefined, undefined]],
    ['butterfly', ['bflyScreen', 'bflyWindows', 'bflyPointer', undefined, undefined, 'bflyRelease', undefined, undefined]],
  ];
  const calls = ['screen', 'windows', 'pointer', 'idle', 'command', 'letGo', 'chill', 'hoop'];
  for (const [kind, names] of rows) {
    assert.deepEqual(
      calls.map((c) => S.listenerOf(kind, c)),
      names,
      kind,
    );
    // No kind listens to the key age or dark mode.
    assert.equal(S.listenerOf(kind, 'keys'), undefined);
    assert.equal(S.listenerOf(kind, 'dark'), undefined);
  }
});

test('castOf: roster ids in roster order, each once, at most 16; a non-list empties the stage', () => {
  const rows = [
    [['bfly-tails', 'cat-biscuit', 'dog-pug'], ['cat-biscuit', 'dog-pug', 'bfly-tails']],
    [['dog-pug', 'dog-pug', 'nobody', 7, null, ['dog-beagle'], 'Dog-Pug', ' dog-pug'], ['dog-pug']],
    [['__proto__', 'constructor', 'cat-biscuit'], ['cat-biscuit']],
    [[...IDS.slice(0, 20)].reverse(), IDS.slice(0, 16)],
    [IDS, IDS.slice(0, 16)],
    [[], []],
    [undefined, []],
    [null, []],
    ['cat-biscuit', []],
    [{ 0: 'cat-biscuit', length: 1 }, []],
  ];
  for (const [given, wanted] of rows) assert.deepEqual(plain(S.castOf(given)), wanted, JSON.stringify(given));
});

test('loadAt: pets start loading 400 ms apart, at once after a gap, never past 16 turns', () => {
  const t = 1_700_000_000_000;
  // Three cast at once, each counted against those before it.
  const borns = [];
  for (let i = 0; i < 3; i++) borns.push(S.loadAt(borns, t));
  assert.deepEqual(borns, [t, t + 400, t + 800]);
  // The last pet began 5 s ago: at once.
  assert.equal(S.loadAt([t - 9000, t - 5000], t), t);
  // One still waiting its turn in 1.2 s: 400 ms after that one.
  assert.equal(S.loadAt([t - 5000, t + 1200], t), t + 1600);
  // A clock set back by an hour: at most 16 turns from now.
  assert.equal(S.loadAt([t + 3_600_000], t), t + 6400);
  // Garbage borns are not turns.
  assert.equal(S.loadAt([NaN, 'x', null], t), t);
  assert.equal(S.loadAt(undefined, t), t);
});

test('startCheck: one reload after 20 s without ready, then one give-up, then nothing', () => {
  const now = 100_000;
  const rows = [
    [{ ready: false, reloaded: false, watched: false, born: now - 19_999 }, ''],
    [{ ready: false, reloaded: false, watched: false, born: now - 20_000 }, 'reload'],
    [{ ready: true, reloaded: false, watched: false, born: now - 60_000 }, ''],
    [{ ready: false, reloaded: true, watched: false, born: now - 10_000 }, ''],
    [{ ready: false, reloaded: true, watched: false, born: now - 20_000 }, 'give up'],
    [{ ready: false, reloaded: true, watched: true, born: now - 90_000 }, ''],
    // still waiting for its load turn
    [{ ready: false, reloaded: false, watched: false, born: now + 400 }, ''],
  ];
  for (const [pet, want] of rows) assert.equal(S.startCheck(pet, now), want, JSON.stringify(pet));
});

test('pageUrl: size words for the sized kinds, the x rounded, never a query for butterflies', () => {
  const rows = [
    ['dog-beagle', 'm', undefined, '3d/dog-beagle/index.html'],
    ['dog-beagle', 's', 301.6, '3d/dog-beagle/index.html?size=s&x=302'],
    ['dog-beagle', 'l', undefined, '3d/dog-beagle/index.html?size=l'],
    ['dog-beagle', 'm', 10.4, '3d/dog-beagle/index.html?x=10'],
    ['cat-biscuit', 'l', -3.5, '3d/cat-biscuit/index.html?size=l&x=-3'],
    ['birds-europe', 's', undefined, '3d/birds-europe/index.html?size=s'],
    ['bats-colony', 'l', 5, '3d/bats-colony/index.html?size=l&x=5'],
    ['bfly-tails', 's', 301.6, '3d/bfly-tails/index.html'],
    ['bfly-garden', 'l', undefined, '3d/bfly-garden/index.html'],
    ['dog-pug', 's', NaN, '3d/dog-pug/index.html?size=s'],
  ];
  for (const [id, size, x, want] of rows) assert.equal(S.pageUrl(id, size, x), want, `${id} ${size} ${x}`);
});

test('sizeOf and screensOf read page storage defensively', () => {
  const sizes = [
    [undefined, 'l'],
    ['{"size":"s"}', 's'],
    ['{"size":"m"}', 'm'],
    ['{"size":"l"}', 'l'],
    ['{"size":"xl"}', 'l'],
    ['{"size":"S"}', 'l'],
    ['not json', 'l'],
    ['null', 'l'],
    ['["s"]', 'l'],
  ];
  for (const [text, want] of sizes) {
    const entries = text === undefined ? {} : { 'orrinvale.settings': text };
    const { S: s, storage } = setup(entries);
    assert.equal(s.sizeOf(storage), want, String(text));
  }
  const screens = [
    [undefined, 'main'],
    ['{"screens":"all"}', 'all'],
    ['{"screens":"main"}', 'main'],
    ['{"screens":"ALL"}', 'main'],
    ['{"screens":["all"]}', 'main'],
    ['{', 'main'],
  ];
  for (const [text, want] of screens) {
    const entries = text === undefined ? {} : { 'orrinvale.settings.3d': text };
    const { S: s, storage } = setup(entries);
    assert.equal(s.screensOf(storage), want, String(text));
  }
  // A store that throws, and no store at all.
  const { S: s, storage } = setup({ 'orrinvale.settings': '{"size":"s"}' });
  storage.failing.add('orrinvale.settings');
  storage.failing.add('orrinvale.settings.3d');
  assert.equal(s.sizeOf(storage), 'l');
  assert.equal(s.screensOf(storage), 'main');
  assert.equal(s.sizeOf(null), 'l');
  assert.equal(s.screensOf(undefined), 'main');
});

test('sizeStep: waits for a ready, free pet; a busy one at most 8 s', () => {
  const now = 50_000;
  const pet = { kind: 'dog', size: 'l', sizeAsked: null, ready: true, grab: false, chill: null };
  const rows = [
    [{}, 'l', { sizeAsked: null, reload: false }],
    [{}, 's', { sizeAsked: now, reload: true }],
    [{ sizeAsked: now - 100 }, 'l', { sizeAsked: null, reload: false }],
    [{ ready: false }, 's', { sizeAsked: now, reload: false }],
    [{ grab: true, sizeAsked: now - 60_000 }, 's', { sizeAsked: now - 60_000, reload: false }],
    [{ chill: { busy: true } }, 's', { sizeAsked: now, reload: false }],
    [{ chill: { busy: true }, sizeAsked: now - 7999 }, 's', { sizeAsked: now - 7999, reload: false }],
    [{ chill: { busy: true }, sizeAsked: now - 8000 }, 's', { sizeAsked: now - 8000, reload: true }],
    [{ chill: { busy: 1 } }, 's', { sizeAsked: now, reload: true }],
    [{ kind: 'butterfly', size: 'l' }, 's', { sizeAsked: null, reload: false }],
  ];
  for (const [change, stored, want] of rows) {
    const p = Object.assign({}, pet, change);
    assert.deepEqual(plain(S.sizeStep(p, stored, now)), want, JSON.stringify([change, stored]));
  }
});

test('crowdCap: pages keep their rate below 5 pets; still pets at 20, moving ones at 24 from 9', () => {
  const rows = [
    [4, 3000, 0],
    [4, 0, 0],
    [5, 2000, 20],
    [6, 3000, 20],
    [6, 1999, 0],
    [6, 0, 0],
    [8, 0, 0],
    [9, 0, 24],
    [9, 1999, 24],
    [9, 5000, 20],
    [16, 0, 24],
  ];
  for (const [n, still, want] of rows) assert.equal(S.crowdCap(n, still), want, `${n} pets, still ${still} ms`);
  assert.equal(S.SAVER_FPS, 15);
});

test('take: each post name checked as the stage keeps it', () => {
  const rows = [
    ['rect', [10, 20, 0, 100], { value: [10, 20, 0, 100], stamp: true }],
    ['rect', [5, 5, 3, 3], { value: [5, 5, 3, 3], stamp: true }],
    ['rect', null, { value: null, stamp: true }],
    ['rect', [10, 5, 0, 100], { stamp: true }],
    ['rect', [0, 1, 2], { stamp: true }],
    ['rect', [0, 1, 2, Infinity], { stamp: true }],
    ['rect', [0, 1, '2', 3], { stamp: true }],
    ['rect', 'x', { stamp: true }],
    ['grab', true, { value: true, stamp: true }],
    ['grab', 1, { value: false, stamp: true }],
    ['poll', 'true', { value: false, stamp: true }],
    ['poll', true, { value: true, stamp: true }],
    ['ready', undefined, { value: true, stamp: true }],
    ['menu', 1, { value: true, stamp: true }],
    ['menu', null, { value: true, stamp: true }],
    ['menu', [1], null],
    ['log', 'hello', { value: 'hello', stamp: true }],
    ['log', 5, null],
    ['homeOff', true, { value: true, stamp: false }],
    ['homeOff', 1, null],
    ['quiet', ['gone', 'left'], { value: ['gone', 'left'], stamp: true }],
    ['quiet', ['back', 'right'], { value: ['back', 'right'], stamp: true }],
    ['quiet', ['away', 'left'], null],
    ['quiet', ['gone', 'up'], null],
    ['quiet', 'gone left', null],
    ['jump', 1, null],
    ['toString', 1, null],
    ['__proto__', 1, null],
    [undefined, 1, null],
  ];
  for (const [name, v, want] of rows) assert.deepEqual(plain(S.take(name, v)), want, `${name} ${JSON.stringify(v)}`);
  // The box is a copy: the page cannot change the stage's rect afterwards.
  const box = [1, 2, 3, 4];
  const t = S.take('rect', box);
  box[0] = 99;
  assert.deepEqual(plain(t.value), [1, 2, 3, 4]);
});

test('take: spacing reports are kept field by field', () => {
  const rows = [
    [
      { rect: [0, 10, 0, 20], goal: [5, 6, 0, 1], since: 12, claimT: 13, mv: ['jump', 99], extra: 1 },
      { rect: [0, 10, 0, 20], goal: [5, 6, 0, 1], since: 12, claimT: 13, mv: ['jump', 99] },
    ],
    [
      { rect: [0, 10, 0, 20], goal: [6, 5, 0, 1], since: 'x', claimT: NaN, mv: ['Jump', 1] },
      { rect: [0, 10, 0, 20], goal: null, since: 0, claimT: 0, mv: null },
    ],
    [{ rect: [0, 10, 0, 20], mv: ['abcdefghijklm', 1] }, { rect: [0, 10, 0, 20], goal: null, since: 0, claimT: 0, mv: null }],
    [{ rect: [0, 10, 0, 20], mv: ['run2', Infinity] }, { rect: [0, 10, 0, 20], goal: null, since: 0, claimT: 0, mv: null }],
    [{ rect: [10, 0, 0, 20] }, null],
    [[[0, 10, 0, 20]], null],
    [null, null],
  ];
  for (const [v, want] of rows) {
    const t = S.take('apart', v);
    assert.deepEqual(t && plain(t.value), want, JSON.stringify(v));
    if (t) assert.equal(t.stamp, false);
  }
});

test("take: Chill reports and hoop answers need the check of their play", () => {
  const report = { w: 80, ways: [], at: null, busy: false };
  assert.equal(S.take('chill', report), null, 'no Chill script: no Chill post');
  assert.equal(S.take('hoop', [1, 'ready']), null, 'no Hoop script: no hoop post');
  const checks = {
    chill: (v) => (v && v.w > 0 ? { w: v.w, busy: v.busy === true } : null),
    hoop: (v) => {
      if (!Array.isArray(v)) throw new Error('bad');
      return v;
    },
  };
  assert.deepEqual(plain(S.take('chill', report, checks)), { value: { w: 80, busy: false }, stamp: false });
  assert.equal(S.take('chill', { w: 0 }, checks), null);
  assert.deepEqual(plain(S.take('hoop', [1, 'ready'], checks)), { value: [1, 'ready'], stamp: true });
  assert.equal(S.take('hoop', 'x', checks), null, 'a check that throws drops the post');
  // Checks are looked up as own properties only.
  assert.equal(S.take('chill', report, Object.create({ chill: () => report })), null);
});

test('summary: boxes in stage order then the extras, cut at 32; grab and poll', () => {
  const box = (i) => [i, i + 1, 0, 10];
  const pets = [
    { id: 'a', rect: box(1), grab: false, poll: false },
    { id: 'b', rect: null, grab: false, poll: true },
    { id: 'c', rect: box(3), grab: false, poll: false },
  ];
  assert.deepEqual(plain(S.summary(pets)), { rects: [box(1), box(3)], grab: false, poll: true });
  const hoops = Array.from({ length: 38 }, (_, i) => box(100 + i));
  const s = S.summary(pets, { boxes: [[5, 4, 0, 1], ...hoops], held: true });
  assert.equal(s.rects.length, 32);
  assert.deepEqual(plain(s.rects.slice(0, 3)), [box(1), box(3), box(100)]);
  assert.deepEqual(plain(s.rects[31]), box(129));
  assert.equal(s.grab, true, 'a hoop in the hand is a grab');
  assert.equal(S.summary([{ id: 'a', rect: box(1), grab: true }]).grab, true);
  assert.deepEqual(plain(S.summary([])), { rects: [], grab: false, poll: false });
});

test('target: a held pet first, else the last pet whose rect holds the pointer', () => {
  const pets = [
    { id: 'a', rect: [0, 100, 0, 100], grab: false },
    { id: 'b', rect: [50, 150, 0, 100], grab: false },
    { id: 'c', rect: null, grab: false },
  ];
  const rows = [
    [[75, 50], 'b'],
    [[25, 50], 'a'],
    [[150, 100], 'b'],
    [[50, 0], 'b'],
    [[151, 50], null],
    [null, null],
    [[NaN, 50], null],
  ];
  for (const [pointer, want] of rows) assert.equal(S.target(pets, pointer), want, JSON.stringify(pointer));
  const held = pets.map((p) => (p.id === 'c' ? { ...p, grab: true } : p));
  assert.equal(S.target(held, [75, 50]), 'c');
  assert.equal(S.target(held, null), 'c');
});

test('peersFor: every other pet with a boxed report, mv only when it has one', () => {
  const pets = [
    { id: 'a', apart: { rect: [0, 1, 0, 1], goal: null, since: 5, claimT: 0, mv: null } },
    { id: 'b', apart: { rect: [2, 3, 0, 1], goal: [4, 5, 0, 1], since: 0, claimT: 7, mv: ['hop', 9] } },
    { id: 'c', apart: null },
    { id: 'd', apart: { rect: [3, 2, 0, 1] } },
  ];
  assert.deepEqual(plain(S.peersFor('a', pets)), [
    { name: 'b', rect: [2, 3, 0, 1], goal: [4, 5, 0, 1], since: 0, claimT: 7, mv: ['hop', 9] },
  ]);
  assert.deepEqual(plain(S.peersFor('c', pets)), [
    { name: 'a', rect: [0, 1, 0, 1], goal: null, since: 5, claimT: 0 },
    { name: 'b', rect: [2, 3, 0, 1], goal: [4, 5, 0, 1], since: 0, claimT: 7, mv: ['hop', 9] },
  ]);
});

test('letGo: the held pets in stage order', () => {
  const pets = [
    { id: 'a', grab: true },
    { id: 'b', grab: false },
    { id: 'c', grab: true },
  ];
  assert.deepEqual(plain(S.letGo(pets)), ['a', 'c']);
  assert.deepEqual(plain(S.letGo(undefined)), []);
});

test('the two full-screen tests', () => {
  const screen = { w: 1000, h: 800, floor: 40, menu: 25 };
  const win = (x0, x1, top, bottom) => ({ id: 1, x0, x1, top, bottom, app: '' });
  const rows = [
    // fills the work area, covers the whole screen
    [[win(0, 1000, 800, 0)], true, true],
    [[win(1, 999, 775, 40)], true, false],
    [[win(2, 999, 775, 40)], false, false],
    [[win(0, 1000, 775, 44)], true, false],
    [[win(0, 1000, 775, 45)], false, false],
    [[win(2, 998, 798, 2)], false, true],
    [[win(3, 1000, 800, 0)], false, false],
    [[win(0, 500, 300, 100), win(0, 1000, 800, 0)], true, true],
    [[], false, false],
  ];
  for (const [wins, fills, covers] of rows) {
    assert.equal(S.fillsWorkArea(screen, wins), fills, JSON.stringify(wins));
    assert.equal(S.coversScreen(screen, wins), covers, JSON.stringify(wins));
  }
  // A screen without menu or floor counts them 0.
  assert.equal(S.fillsWorkArea({ w: 1000, h: 800 }, [win(0, 1000, 796, 0)]), true);
  for (const [s, w] of [
    [undefined, [win(0, 1000, 800, 0)]],
    [screen, undefined],
  ]) {
    assert.equal(S.fillsWorkArea(s, w), false);
    assert.equal(S.coversScreen(s, w), false);
  }
});
