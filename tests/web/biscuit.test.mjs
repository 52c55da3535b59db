// Biscuit's page decisions: the coat she starts in and the wardrobe's picks under fake loaders,
// her words and click answer, the pounce's choices, her life tables and the whisker cut.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { COATS, firstCoat, makeWardrobe } from '../../web/3d/biscuit-coats.mjs';
import { clickAnswer, looksWord, NO_SLEEP, petWord } from '../../web/3d/biscuit-words.mjs';
import { clampAim, halfStride, menuTarget, strikeChoice } from '../../web/3d/biscuit-pounce.mjs';
import { AWAY_TABLES, catPx, earFlop, LOOPING_CLIPS, SPEED, STAND_BANDS } from '../../web/3d/biscuit-page.mjs';
import { cutWhiskers, opacityAt } from '../../web/3d/biscuit-whiskers.mjs';
import { wordAction } from '../../web/3d/walker-words.mjs';
import { band, pickAway } from '../../web/3d/walker-choices.mjs';

// A loader whose files finish when the test says: load() answers a promise per file asked.
function fakeLoader({ failing = [] } = {}) {
  const pending = [];
  const asked = [];
  const load = (file, kind) =>
    new Promise((resolve) => {
      asked.push([file, kind]);
      pending.push({ file, finish: () => resolve(failing.includes(file) ? null : { file, kind, released: false }) });
    });
  // Finishes the pending loads of `file` (all of them when no file is named).
  const finish = async (file) => {
    for (const p of pending.filter((x) => !file || x.file === file)) {
      pending.splice(pending.indexOf(p), 1);
      p.finish();
    }
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { load, finish, asked, pending };
}

function wardrobeWith(stored, { failing = [], sd = false } = {}) {
  const store = new Map(stored === undefined || stored === null ? [] : [['coat', stored]]);
  const lines = [];
  const worn = [];
  const loader = fakeLoader({ failing });
  const w = makeWardrobe({
    sd,
    load: loader.load,
    put: (x) => worn.push(x),
    release: (p) => (p.released = true),
    storeGet: (k) => (store.has(k) ? store.get(k) : null),
    storeSet: (k, v) => store.set(k, v),
    log: (l) => lines.push(l),
  });
  return { w, store, lines, worn, loader };
}

async function started(stored, opts) {
  const t = wardrobeWith(stored, opts);
  const s = t.w.start();
  for (let i = 0; i < 4; i++) await t.loader.finish();
  t.start = await s;
  return t;
}

test('the coat she starts in: the stored one, Tuxedo when none, Tuxedo with a note when unknown', () => {
  const rows = [
    [null, { key: 'tuxedo', note: null, store: null }],
    ['solidblack', { key: 'solidblack', note: null, store: null }],
    ['calico', { key: 'tuxedo', note: 'coat: saved coat calico is not in the list, Tuxedo', store: 'tuxedo' }],
    ['__proto__', { key: 'tuxedo', note: 'coat: saved coat __proto__ is not in the list, Tuxedo', store: 'tuxedo' }],
    ['', { key: 'tuxedo', note: 'coat: saved coat  is not in the list, Tuxedo', store: 'tuxedo' }],
  ];
  for (const [stored, want] of rows) assert.deepEqual(firstCoat(stored), want, String(stored));
});

test('start: an unknown stored coat is Tuxedo with its note and "tuxedo" stored', async () => {
  const t = await started('calico');
  assert.equal(t.start.key, 'tuxedo');
  assert.equal(t.start.picture.file, 'coats/bold_tuxedo.webp');
  assert.equal(t.start.normal.file, 'coats/normal.webp');
  assert.equal(t.store.get('coat'), 'tuxedo');
  assert.deepEqual(t.w.notes(), ['coat: saved coat calico is not in the list, Tuxedo']);
});

test('start: a coat that will not load gives Orange with Orange\'s own surface map; Orange failing keeps the model\'s picture', async () => {
  const t = await started('solidwhite', { failing: ['coats/bold_solidwhite.webp'] });
  assert.equal(t.start.key, 'live');
  assert.equal(t.start.picture.file, 'coats/coat_live.webp');
  assert.equal(t.start.normal.file, 'coats/normal.webp', 'the smooth map asked for is replaced');
  assert.equal(t.w.normalFile, 'coats/normal.webp');
  assert.equal(t.store.get('coat'), 'live');
  assert.deepEqual(t.w.notes(), ['coat: coats/bold_solidwhite.webp would not load, Orange']);

  const o = await started('live', { failing: ['coats/coat_live.webp'] });
  assert.equal(o.start.key, 'live');
  assert.equal(o.start.picture, null, "the model's own picture stays");
  assert.equal(o.start.normal.file, 'coats/normal.webp');

  // Low detail: nothing is loaded at all.
  const sd = await started('solidblack', { sd: true });
  assert.deepEqual(sd.loader.asked, []);
  assert.deepEqual(sd.start, { key: 'solidblack', picture: null, normal: null, sd: true });
});

test('three picks whose files finish out of order end in the last one', async () => {
  const t = await started(null);
  const answers = Promise.all(['bw_photo', 'solidwhite', 'live'].map((k) => t.w.wear(k)));
  // The newest finishes first, the oldest last.
  await t.loader.finish('coats/coat_live.webp');
  await t.loader.finish('coats/normal_smooth.webp');
  await t.loader.finish('coats/bold_solidwhite.webp');
  await t.loader.finish('coats/bold_bw_photo.webp');
  assert.deepEqual(await answers, ['dropped', 'dropped', 'worn']);
  assert.equal(t.w.worn, 'live');
  assert.equal(t.store.get('coat'), 'live');
  assert.deepEqual(t.worn.map((x) => x.key), ['live']);
  assert.deepEqual(t.lines, ['coat: coats/coat_live.webp']);
  // What the dropped picks loaded is released; the start's picture too, once replaced.
  const loaded = t.loader.asked.length;
  assert.equal(loaded, 2 + 4, 'start: picture and map; then three pictures and the smooth map');
  assert.equal(t.start.picture.released, true);
  assert.equal(t.start.normal.released, false, 'Orange wears the same surface map');
});

test('wearing: a new surface map with the solid coats, a failed file changes nothing, unknown names', async () => {
  const t = await started(null);
  const a = t.w.wear('solidblack');
  await t.loader.finish();
  assert.equal(await a, 'worn');
  assert.deepEqual(t.lines, ['coat: coats/bold_solidblack.webp surface coats/normal_smooth.webp']);
  assert.equal(t.worn[0].normal.file, 'coats/normal_smooth.webp');
  assert.equal(t.start.normal.released, true);

  const f = wardrobeWith(null, { failing: ['coats/bold_bw_photo.webp'] });
  const s = f.w.start();
  await f.loader.finish();
  await s;
  const b = f.w.wear('bw_photo');
  await f.loader.finish();
  assert.equal(await b, 'failed');
  assert.equal(f.w.worn, 'tuxedo');
  assert.equal(f.store.has('coat'), false);
  assert.deepEqual(f.worn, []);
  assert.deepEqual(f.lines, ['coat: could not load coats/bold_bw_photo.webp']);

  assert.equal(await t.w.wear('calico'), 'unknown');
  assert.equal(await t.w.wear('constructor'), 'unknown');
  assert.deepEqual(t.lines.slice(-2), ['coat: no skin calico', 'coat: no skin constructor']);
});

test('the coat she wears drops a pick still loading', async () => {
  const t = await started('tuxedo');
  const pending = t.w.wear('bw_photo');
  assert.equal(await t.w.wear('tuxedo'), 'already');
  await t.loader.finish();
  assert.equal(await pending, 'dropped');
  assert.equal(t.w.worn, 'tuxedo');
  assert.deepEqual(t.worn, []);
  assert.deepEqual(t.lines, ['coat: already tuxedo']);
});

test('her coat table matches the menu keys and bar names', () => {
  assert.deepEqual(
    Object.entries(COATS).map(([k, c]) => [k, c.name, c.menu]),
    [
      ['tuxedo', 'Tuxedo', 'coat-tuxedo'],
      ['bw_photo', 'Black and white', 'coat-bw'],
      ['live', 'Orange', 'coat-orange'],
      ['solidwhite', 'Solid White', 'coat-white'],
      ['solidblack', 'Solid Black', 'coat-black'],
    ],
  );
});

test('her words: looks words at once, pet words after the shared gates, the click answer', () => {
  const s = { designIds: [], worn: null, accIds: [], offeredAccIds: [], started: true, quiet: null, locked: false, inAir: false };
  const rows = [
    ['coat live', { act: 'coat', name: 'live' }, null],
    ['coat', { act: 'coat', name: '' }, null],
    ['design 2', { act: 'none' }, null],
    ['acc 1 on', { act: 'none' }, null],
    ['hd off', { act: 'hd', sd: true, line: 'hd off: reloading' }, null],
    ['hd on', { act: 'hd', sd: false, line: 'hd on: reloading' }, null],
    ['pounce', null, { act: 'pounce' }],
    ['sleep 20', null, { act: 'none' }],
    ['sit', null, { act: 'none' }],
    ['clip Lie_side_sleep', null, { act: 'none', line: NO_SLEEP }],
    ['clip Lie_Sleep_loop', null, { act: 'none', line: NO_SLEEP }],
    ['clip Idle_3', null, null],
    ['climb', null, null],
    ['follow', null, null],
  ];
  for (const [word, looks, pet] of rows) {
    assert.deepEqual(looksWord(word), looks, word);
    if (!looks) assert.deepEqual(petWord(word, wordAction(word, s)), pet, word);
  }
  assert.equal(NO_SLEEP, "clip: no sleeping (the owner's rule)");
  // Lying she looks; else a look or a swat, never a bark.
  const picks = new Set();
  for (const r of [0, 0.3, 0.49, 0.5, 0.8, 0.999]) picks.add(clickAnswer('stand', () => r));
  assert.deepEqual([...picks].sort(), ['Attack_F', 'Idle_3']);
  assert.equal(clickAnswer('lie', () => 0.9), 'Idle_3');
});

test('pounce choices: a swat with half a cat of room, the level of the menu\'s pointer', () => {
  const C = 100;
  const rows = [
    [{ x: 300, face: 1, aim: 400, room: 0.5 * C, C }, 'swat'],
    [{ x: 300, face: 1, aim: 400, room: 0.55 * C, C }, 'lunge'],
    [{ x: 300, face: -1, aim: 400, room: 3 * C, C }, 'behind'],
    [{ x: 300, face: -1, aim: 200, room: 0.2 * C, C }, 'swat'],
  ];
  for (const [s, want] of rows) assert.equal(strikeChoice(s), want, JSON.stringify(s));
  const segs = [
    { id: 1, a: 100, b: 500, top: 400 },
    { id: 2, a: 600, b: 900, top: 250 },
  ];
  const where = (px, py, standY = 40) => menuTarget({ px, py, standY, C, segs });
  assert.equal(where(300, 150), 'here');
  assert.deepEqual(where(300, 420), { up: segs[0] });
  assert.deepEqual(where(700, 260), { up: segs[1] });
  assert.equal(where(550, 420), 'unreachable', 'above her, between windows');
  assert.equal(where(300, 600), 'unreachable', 'far above the top');
  // On a window top, a pointer down on the floor is below her: never a floor strike.
  assert.equal(where(300, 40, 400), 'unreachable');
  assert.equal(clampAim(50, [80, 700]), 80);
  assert.ok(Math.abs(halfStride(0.394, 142.86) - 0.5 * 0.394 * 1.208 * 142.86) < 1e-9);
});

test('her tables: speeds, CAT_PX rounded, no sleep loops, no bark or nap, the ear flop', () => {
  assert.deepEqual(SPEED, { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 });
  assert.equal(catPx(75.4), 75);
  assert.equal(catPx(125), 125);
  assert.ok(!LOOPING_CLIPS.has('Lie_Sleep_loop') && !LOOPING_CLIPS.has('Digging_loop') && LOOPING_CLIPS.has('Crouch_F_IP'));
  assert.deepEqual(
    [0, 0.41, 0.42, 0.6, 0.64, 0.7, 0.74, 0.8, 0.95].map((r) => band(STAND_BANDS, r)),
    ['walk', 'walk', 'idle1', 'idle3', 'idle3', 'lick', 'scratch', 'sit', 'lie'],
  );
  const kinds = new Set();
  for (let i = 0; i < 400; i++) {
    kinds.add(pickAway(false, [], () => i / 400, AWAY_TABLES));
    kinds.add(pickAway(true, [], () => i / 400, AWAY_TABLES));
  }
  assert.ok(!kinds.has('nap') && !kinds.has('bark'));
  assert.equal(pickAway(false, [], () => 0.3, AWAY_TABLES), 'climb', 'climb has the floor\'s largest share');
  assert.ok(Math.abs(earFlop(0, 1) - 0.35 * Math.sin(-1.2)) < 1e-12);
  assert.equal(earFlop(0.3, 0), 0);
});

// Two whisker cards on each side (one a brow whisker), a body triangle, built as the model does:
// five columns along u, two rows in v.
function whiskerFixture() {
  const uv = [];
  const pos = [];
  const index = [];
  const card = (side, y0, v, dy) => {
    const base = uv.length;
    for (let c = 0; c < 5; c++) {
      const u = 0.004 + c * 0.02;
      for (const row of [-1, 1]) {
        uv.push([u, v + row * 0.0012]);
        pos.push([side * (1 + c), y0 + c * dy + row * 0.01, 0]);
      }
    }
    for (let c = 0; c < 4; c++) {
      const a = base + 2 * c;
      index.push(a, a + 1, a + 2, a + 2, a + 1, a + 3);
    }
  };
  card(1, 0, 0.11, -0.1);
  card(-1, 0, 0.115, -0.1);
  card(1, 2, 0.12, 0.05); // above the eyes all along
  const b = uv.length;
  uv.push([0.5, 0.5], [0.6, 0.5], [0.5, 0.6]);
  pos.push([0, 0, 0], [1, 0, 0], [0, 1, 0]);
  index.push(b, b + 1, b + 2);
  return { uv, pos, index };
}

test('whiskers: cards cut out of the body, one line each from the muzzle end, brow whiskers dropped', () => {
  const f = whiskerFixture();
  const cut = cutWhiskers({ index: f.index, count: f.uv.length, uv: (i) => f.uv[i], furw: () => 0, pos: (i) => f.pos[i], eyeY: 1 });
  assert.deepEqual(cut.keep, f.index.slice(-3), 'only the body triangle stays');
  assert.equal(cut.lines.length, 2, 'the brow whisker is dropped');
  for (const line of cut.lines) {
    assert.equal(line.length, 5, 'one point a column');
    const xs = line.map((i) => Math.abs(f.pos[i][0]));
    assert.deepEqual(xs, [1, 2, 3, 4, 5], 'from the muzzle out to the tip');
  }
  // Fur-weighted triangles are body, not whiskers.
  const furred = cutWhiskers({ index: f.index, count: f.uv.length, uv: (i) => f.uv[i], furw: () => 1, pos: (i) => f.pos[i], eyeY: 1 });
  assert.equal(furred.lines.length, 0);
  assert.equal(furred.keep.length, f.index.length);
  assert.equal(opacityAt(0, 5), 0.55);
  assert.ok(Math.abs(opacityAt(4, 5) - 0.55 * 0.35) < 1e-12);
});
