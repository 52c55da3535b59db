// The bar page's decisions (OrrinvaleTeam) and its cast (OrrinvaleCharacters), loaded as the bar
// loads them, without a document: the page half stays asleep.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MemoryStorage, loadPage, plain } from './lib/page.mjs';

const SCRIPTS = ['storage-move.js', 'settings.js', 'characters.js', 'settings3d.js', 'team.js'];

function team(options) {
  const { page, storage, clock } = loadPage(SCRIPTS, options);
  return { T: page.OrrinvaleTeam, C: page.OrrinvaleCharacters, S3: page.OrrinvaleSettings3d, storage, clock };
}

const { T, C } = team();
const castIds = [...C.ids];
const getter = (entries) => (key) => (Object.prototype.hasOwnProperty.call(entries, key) ? entries[key] : null);

test('the cast: 32 pets in stage order, the settings cast, kinds and search words', () => {
  const { S3 } = team();
  assert.deepEqual([...C.ids], [...S3.CAST]);
  assert.equal(C.cast.length, 32);
  assert.ok(Object.isFrozen(C.cast) && Object.isFrozen(C.cast[0]));
  assert.deepEqual(plain(C.castOf('dog-pug')), { id: 'dog-pug', name: 'Pug' });
  for (const id of ['dog-x', '__proto__', 'toString', '', 7, null]) {
    assert.equal(C.castOf(id), null, String(id));
    assert.equal(C.hidden(id), true, String(id));
  }
  // A copy the caller may change.
  const list = C.list;
  list[0].name = 'Changed';
  assert.equal(C.castOf('cat-biscuit').name, 'Biscuit');
  const kinds = [
    ['cat-biscuit', 'cats', ''],
    ['cat-panther', 'wildlife', ''],
    ['horse-g10', 'wildlife', ''],
    ['lion-c2', 'wildlife', ''],
    ['dog-frenchie', 'dogs', ''],
    ['birds-europe', 'wildlife', 'bird birds'],
    ['bats-colony', 'wildlife', 'bat bats'],
    ['bfly-tails', 'wildlife', 'butterfly butterflies'],
  ];
  for (const [id, kind, words] of kinds) {
    assert.equal(C.kindOf(id), kind, id);
    assert.equal(C.extraWords(id), words, id);
  }
});

test('page words give their stacks', () => {
  const cases = [
    ['pet:dog-pug', [{ page: 'home' }, { page: 'pets' }, { page: 'pet', id: 'dog-pug' }]],
    ['pets', [{ page: 'home' }, { page: 'pets' }]],
    ['settings', [{ page: 'home' }, { page: 'more' }, { page: 'settings' }]],
    ['home', [{ page: 'home' }]],
    ['world', [{ page: 'home' }]],
    ['', [{ page: 'home' }]],
    ['Pets', [{ page: 'home' }]], // words are exact
    [42, [{ page: 'home' }]], // a payload that is not text
    [null, [{ page: 'home' }]],
    [['pets'], [{ page: 'home' }]],
  ];
  for (const [word, stack] of cases) assert.deepEqual(plain(T.pageStack(word)), stack, JSON.stringify(word));
});

test('the stored dock word and theme', () => {
  const docks = [
    ['"top"', 'top'],
    ['"left"', 'left'],
    ['top', 'bottom'], // not JSON
    ['"Top"', 'bottom'],
    ['"center"', 'bottom'],
    [null, 'bottom'],
    ['["left"]', 'bottom'],
  ];
  for (const [raw, dock] of docks) assert.equal(T.dockFrom(raw), dock, String(raw));
  for (const [raw, theme] of [['light', 'light'], ['"light"', 'dark'], ['Light', 'dark'], [null, 'dark'], ['dark', 'dark']])
    assert.equal(T.themeFrom(raw), theme, String(raw));
});

test('the length rule over measured sizes', () => {
  const ctl = (width) => ({ kind: 'control', width });
  const group = (...children) => ({ kind: 'group', children });
  const divider = { kind: 'divider' };
  const spacer = { kind: 'spacer' };
  // Back, a heading, then a middle of 18 controls of 47: 900 pixels of controls in all.
  const long = [group(ctl(44), ctl(90)), divider, group(...Array.from({ length: 14 }, () => ctl(47))), divider, ctl(44)];
  const cases = [
    ['900 px of controls asks the longest bar', long, {}, { width: 682, length: 682 }],
    ['100 px asks the shortest', [ctl(60), ctl(37)], {}, { width: 280, length: 280 }],
    ['small controls count 40 wide', Array.from({ length: 8 }, () => ctl(10)), {}, { width: 24 + 40 * 8 + 21, length: 22 + 44 * 8 + 21 }],
    // Six controls of 100 with a spacer between each two.
    ['a spacer is 3 flat and nothing upright', [ctl(100), spacer, ctl(100), spacer, ctl(100), spacer, ctl(100), spacer, ctl(100), spacer, ctl(100)], {}, { width: 24 + 600 + 15 + 30, length: 22 + 6 * 44 + 15 }],
    // 43 per face less 2: 32 faces want the longest bar either way.
    ['a strip of 32 faces', [group({ kind: 'strip', count: 32 }, ctl(44))], {}, { width: 682, length: 682 }],
    ['a strip of 5 faces: 43 each less 2, flat and upright', [group({ kind: 'strip', count: 5 }, ctl(44))], {}, { width: 24 + 213 + 3 + 44, length: 22 + 213 + 3 + 44 }],
    ['a strip of no faces', [{ kind: 'strip', count: 0 }, ctl(250), ctl(250)], {}, { width: 24 + 0 + 500 + 6, length: 280 }],
    ['fractions round up', [ctl(300.2)], {}, { width: 325, length: 280 }],
    // Upright every control is 44: 22 + 12 x 44 + 11 x 3.
    ['upright: 12 controls', Array.from({ length: 12 }, () => ctl(40)), {}, { width: 24 + 12 * 40 + 33, length: 22 + 12 * 44 + 33 }],
  ];
  for (const [why, nodes, opts, want] of cases) assert.deepEqual(plain(T.barLengths(nodes, opts)), want, why);

  // The flat Pets page is two rows: its widest row sets the length, not their sum.
  const top = group(ctl(44), ctl(160), divider, ctl(60), ctl(60), spacer, ctl(44));
  const tiles = group(...Array.from({ length: 8 }, () => ctl(50)));
  const rows = T.barLengths([top, tiles], { rows: true });
  assert.equal(rows.width, 24 + Math.max(T.flatSize(top), T.flatSize(tiles)));
  assert.equal(T.flatSize(tiles), 8 * 50 + 7 * 3);
  assert.equal(T.barLengths([top, tiles]).width, 682);
});

test('the Pets floors never shrink while the user types', () => {
  let floors = { width: 0, length: 0 };
  const typed = [
    { width: 600, length: 682 }, // every pet
    { width: 420, length: 500 }, // "b"
    { width: 300, length: 280 }, // "be"
    { width: 650, length: 300 }, // a wider row
  ];
  const used = typed.map((l) => (floors = T.floorLengths(floors, l)));
  assert.deepEqual(plain(used), [
    { width: 600, length: 682 },
    { width: 600, length: 682 },
    { width: 600, length: 682 },
    { width: 650, length: 682 },
  ]);
});

test('placement requests: length by direction, the two-row glass only on the flat Pets page', () => {
  const cases = [
    ['bottom', 'home', { dock: 'bottom', length: 400, thick: 64 }],
    ['bottom', 'pets', { dock: 'bottom', length: 400, thick: 98 }],
    ['top', 'pets', { dock: 'top', length: 400, thick: 98 }],
    ['left', 'pets', { dock: 'left', length: 500, thick: 64 }],
    ['right', 'settings', { dock: 'right', length: 500, thick: 64 }],
  ];
  for (const [dock, page, want] of cases) assert.deepEqual(plain(T.placeArgs(dock, page, 400, 500)), want, `${dock} ${page}`);
});

test('stage answers: only a whole answer counts, and only the cast ids in it', () => {
  const cases = [
    [{ wanted: true, away: ['dog-pug', 'dog-x', 3, 'dog-pug'] }, { wanted: true, away: ['dog-pug'] }],
    [{ wanted: false, away: [] }, { wanted: false, away: [] }],
    [{ wanted: 'true', away: [] }, null],
    [{ wanted: true, away: 'dog-pug' }, null],
    [{ wanted: true }, null],
    [[true, []], null],
    [null, null],
    ['not now', null],
  ];
  for (const [v, want] of cases) assert.deepEqual(plain(T.takeStage(v, castIds)), want, JSON.stringify(v));
});

test('art answers: malformed entries and values are dropped', () => {
  const pets = JSON.parse(`{
    "__proto__": {"ready": false, "got": 1, "all": 2},
    "dog-pug": {"ready": false, "got": 512, "all": 1024, "designs": []},
    "dog-boxer": {"ready": true, "got": -5, "all": "1024"},
    "dog-beagle": {"ready": false, "got": null, "all": 10},
    "dog-labrador": {"ready": "false", "got": 1, "all": 2},
    "dog-unknown": {"ready": false, "got": 1, "all": 2},
    "horse-g10": [true, 1, 2],
    "lion-c2": {"ready": true}
  }`);
  const art = T.takeArt({ pets }, castIds);
  assert.deepEqual(Object.fromEntries(plain([...art])), {
    'dog-pug': { ready: false, got: 512, all: 1024 },
    'dog-boxer': { ready: true, got: 0, all: 0 },
    'dog-beagle': { ready: false, got: 0, all: 10 },
    'lion-c2': { ready: true, got: 0, all: 0 },
  });
  const nan = T.takeArt({ pets: { 'dog-pug': { ready: false, got: NaN, all: Infinity } } }, castIds);
  assert.deepEqual(plain(nan.get('dog-pug')), { ready: false, got: 0, all: 0 });
  for (const bad of [null, [], 'art', { pets: [] }, { pets: null }, { pet: {} }]) assert.equal(T.takeArt(bad, castIds), null, JSON.stringify(bad));
  assert.equal(T.takeArt({ pets: {} }, castIds).size, 0);
});

test('the arriving line', () => {
  const cases = [
    [{ ready: false, got: 512, all: 1024 }, 'Downloading 50%'],
    [{ ready: false, got: 1024, all: 1024 }, 'Downloading 99%'],
    [{ ready: false, got: 5000, all: 1024 }, 'Downloading 99%'],
    [{ ready: false, got: 1, all: 1024 }, 'Downloading 0%'],
    [{ ready: false, got: 0, all: 0 }, 'Downloading…'],
    [{ ready: false, got: 5, all: 0 }, 'Downloading…'],
  ];
  for (const [entry, line] of cases) assert.equal(T.arrivingLine(entry), line, JSON.stringify(entry));
});

test('looks a pet page stored: checks, slots by stored place, worn design and accessories', () => {
  const stored = (v) => JSON.stringify(v);
  const looks = (id, entries) => plain(T.looksFor(id, getter(entries)));
  const keys = (l) => l.choices.map((c) => [c.key, c.name, c.worn]);

  // A name with "<" is skipped and keeps its place: the third design stays design-3.
  const pug = looks('dog-pug', { 'looks:dog-pug': stored({ d: [['fawn', 'Fawn'], ['x', 'Bad <b>'], ['black', 'Black']], a: [['collar', 'Collar']] }) });
  assert.equal(pug.title, 'Design');
  assert.deepEqual(keys(pug), [
    ['design-1', 'Fawn', true],
    ['design-3', 'Black', false],
  ]);
  // Nothing under acc: the page wears every accessory; a pick turns it off.
  assert.deepEqual(pug.accessories, [{ name: 'Collar', on: true, key: 'acc-1-off' }]);

  const worn = looks('dog-pug', {
    'looks:dog-pug': stored({ d: [['fawn', 'Fawn'], ['black', 'Black']], a: [['collar', 'Collar'], ['bad id', 'Bow'], ['bow', 'Bow']] }),
    'design:dog-pug': 'black',
    'acc:dog-pug': '["bow"]',
  });
  assert.deepEqual(keys(worn), [
    ['design-1', 'Fawn', false],
    ['design-2', 'Black', true],
  ]);
  assert.deepEqual(worn.accessories, [
    { name: 'Collar', on: false, key: 'acc-1-on' },
    { name: 'Bow', on: true, key: 'acc-3-off' },
  ]);

  const d = (n) => Array.from({ length: n }, (_, i) => [`d${i}`, `Design ${i}`]);
  const none = { title: 'Design', choices: [], accessories: [] };
  const cases = [
    ['five accessories', { d: d(2), a: [['a', 'A'], ['b', 'B'], ['c', 'C'], ['e', 'E'], ['f', 'F']] }],
    ['a design id twice', { d: [['fawn', 'Fawn'], ['fawn', 'Other']] }],
    ['an accessory id twice', { d: d(2), a: [['a', 'A'], ['a', 'B']] }],
    ['65 designs', { d: d(65) }],
    ['designs not a list', { d: { 0: ['a', 'A'] } }],
    ['no designs', { a: [] }],
    ['accessories not a list', { d: d(2), a: 'collar' }],
    ['a list, not an object', [d(2)]],
  ];
  for (const [why, v] of cases) assert.deepEqual(looks('dog-pug', { 'looks:dog-pug': stored(v) }), none, why);
  assert.deepEqual(looks('dog-pug', { 'looks:dog-pug': '{"d": [' }), none, 'bad JSON');
  assert.equal(looks('dog-pug', { 'looks:dog-pug': stored({ d: d(64) }) }).choices.length, 64);
  // A duplicate among entries that are skipped anyway does not count.
  assert.equal(looks('dog-pug', { 'looks:dog-pug': stored({ d: [['a', 'A'], ['b', '<'], ['b', ' B']] }) }).choices.length, 1);
  // A stored design id that is not listed wears the first.
  assert.deepEqual(keys(looks('dog-pug', { 'looks:dog-pug': stored({ d: d(2) }), 'design:dog-pug': 'gone' })).map((c) => c[2]), [true, false]);

  // Who reads looks: walkers and the bats, not the flocks, not Biscuit.
  const any = { d: d(2) };
  for (const [id, has] of [['cat-sphynx', true], ['horse-g10', true], ['lion-c2', true], ['bats-colony', true], ['birds-europe', false], ['bfly-tails', false], ['cat-biscuit', false]])
    assert.equal(T.hasLooks(id), has, id);
  assert.equal(looks('birds-europe', { 'looks:birds-europe': stored(any) }).choices.length, 0);
});

test('look names: the characters a name may not hold', () => {
  const cases = [
    ['Fawn', true],
    ['x', true],
    [' ', false],
    ['ab<', false],
    ['Fawn & Black', true],
    ['Café', true],
    ['x'.repeat(80), true],
    ['😀'.repeat(80), true], // 80 characters, 160 UTF-16 units
    ['x'.repeat(81), false],
    ['', false],
    [' Fawn', false],
    ['Fawn ', false],
    ['a<b', false],
    ['a>b', false],
    ['a\u0007b', false],
    ['a\u0085b', false],
    ['a\u200Bb', false],
    ['a\u202Eb', false],
    ['a\u2066b', false],
    ['a\uFEFFb', false],
  ];
  for (const [name, ok] of cases) assert.equal(T.LOOK_NAME.test(name), ok, JSON.stringify(name));
  for (const [id, ok] of [['fawn', true], ['0-a_b', true], ['a'.repeat(64), true], ['a'.repeat(65), false], ['-a', false], ['Fawn', false], ['a b', false]])
    assert.equal(T.LOOK_ID.test(id), ok, id);
});

test("Biscuit's coats and faces", () => {
  const faces = [
    [undefined, 'bar-cat-biscuit.webp'],
    ['tuxedo', 'bar-cat-biscuit.webp'],
    ['bw_photo', 'bar-cat-biscuit-bw.webp'],
    ['live', 'bar-cat-biscuit-orange.webp'],
    ['solidwhite', 'bar-cat-biscuit-white.webp'],
    ['solidblack', 'bar-cat-biscuit-black.webp'],
    ['toString', 'bar-cat-biscuit.webp'],
    ['LIVE', 'bar-cat-biscuit.webp'],
  ];
  for (const [coat, face] of faces) assert.equal(T.faceFor('cat-biscuit', coat), face, String(coat));
  // Every other pet keeps its one face whatever coat is stored.
  assert.equal(T.faceFor('dog-pug', 'live'), 'bar-dog-pug.webp');

  const live = plain(T.looksFor('cat-biscuit', getter({ coat: 'live', 'looks:cat-biscuit': '{"d":[["a","A"],["b","B"]]}' })));
  assert.equal(live.title, 'Coat');
  assert.deepEqual(
    live.choices.map((c) => [c.key, c.name, c.worn, c.face]),
    [
      ['coat-tuxedo', 'Tuxedo', false, 'bar-cat-biscuit.webp'],
      ['coat-bw', 'Black and white', false, 'bar-cat-biscuit-bw.webp'],
      ['coat-orange', 'Orange', true, 'bar-cat-biscuit-orange.webp'],
      ['coat-white', 'Solid White', false, 'bar-cat-biscuit-white.webp'],
      ['coat-black', 'Solid Black', false, 'bar-cat-biscuit-black.webp'],
    ],
  );
  assert.deepEqual(live.accessories, []);
  const unknown = plain(T.looksFor('cat-biscuit', getter({ coat: 'plaid' })));
  assert.deepEqual(unknown.choices.filter((c) => c.worn).map((c) => c.name), ['Tuxedo']);
});

test('search: words, kinds, pack words, characters', () => {
  const names = (query, tab = 'all') => plain(T.filterPets(C.cast, tab, query).shown.map((p) => p.name));
  const birds = ['Bluebirds & Buntings', 'Backyard America', 'Bright Colours', 'European Garden'];
  const flies = ['Garden Classics', 'Rainforest Jewels', 'Tails & Tricks', 'Electric Blues & Reds'];
  const cases = [
    ['wild', ['Black Panther', 'Horse', 'Lion', ...birds, 'Bats', ...flies]],
    ['bird', birds],
    ['jack terrier', ['Jack Russell Terrier']],
    ['  JACK   russell ', ['Jack Russell Terrier']],
    ['(', []],
    ['.*', []],
    ['pug', ['Pug']],
    ['bat', ['Bats']],
    ['butterflies', flies],
    ['cat', ['Biscuit', 'Sphynx', 'Abyssinian', 'Egyptian Mau', 'Bombay', 'Russian Blue', 'Japanese Bobtail', 'Donskoy']],
  ];
  for (const [q, want] of cases) assert.deepEqual(names(q), want, q);
  assert.equal(names('').length, 32);
  assert.deepEqual(names('', 'dogs').length, 12);
  assert.deepEqual(names('ter', 'dogs'), ['Bull Terrier', 'Jack Russell Terrier', 'Toy Terrier']);

  const long = 'abcdefghijklmnopqrstuvwxyzabcd';
  const lines = [
    ['', 'No pets here'],
    ['   ', 'No pets here'],
    [long, `No pet called '${long.slice(0, 24)}'`],
    ['  Zebra   Cat ', "No pet called 'zebra cat'"],
    ['🐕'.repeat(30), `No pet called '${'🐕'.repeat(24)}'`], // characters, not UTF-16 units
  ];
  for (const [q, line] of lines) assert.equal(T.noPetLine(q), line, q);
});

test('tabs: only the kinds present, none with one kind; an empty tab falls back to All', () => {
  const dogs = C.cast.filter((p) => p.id.startsWith('dog-'));
  assert.deepEqual(plain(T.tabsFor(dogs)), []);
  assert.deepEqual(
    plain(T.tabsFor(C.cast)).map((t) => t.label),
    ['All', 'Dogs', 'Cats', 'Wildlife'],
  );
  const some = C.cast.filter((p) => ['dog-pug', 'bats-colony'].includes(p.id));
  assert.deepEqual(plain(T.tabsFor(some)).map((t) => t.key), ['all', 'dogs', 'wildlife']);
  const r = T.filterPets(some, 'cats', '');
  assert.equal(r.tab, 'all');
  assert.equal(r.shown.length, 2);
});

test('the TimeOut line as the stored time-out reads', () => {
  const cases = [
    ['not running', null, 0, 'Off'],
    ['30.5 minutes left', 60, 29.5 * 60000, '31 min'],
    ['10 seconds left', 15, 15 * 60000 - 10000, '1 min'],
    ['just started', 15, 0, '15 min'],
    ['until stopped', 0, 5 * 3600000, 'On'],
    ['ended', 15, 16 * 60000, 'Off'],
  ];
  for (const [why, minutes, later, line] of cases) {
    const { T: t, S3, storage, clock } = team({ storage: new MemoryStorage() });
    if (minutes !== null) assert.ok(S3.startChill(storage, minutes, clock.now()));
    clock.advance(later);
    assert.equal(t.timeoutLine(S3.chillState(storage, clock.now())), line, why);
  }
});

test('the apps and stay-off lines', () => {
  const cases = [
    [0, false, 'No apps'],
    [1, false, '1 app'],
    [2, false, '2 apps'],
    [0, true, 'When sharing'],
    [1, true, 'Sharing, 1 app'],
    [2, true, 'Sharing, 2 apps'],
  ];
  for (const [n, sharing, line] of cases) assert.equal(T.stayOffLine(n, sharing), line, `${n} ${sharing}`);
  assert.equal(T.appsLine(32), '32 apps');
  assert.deepEqual([T.sizeWord('s'), T.sizeWord('m'), T.sizeWord('l'), T.sizeWord('xl')], ['Small', 'Medium', 'Large', '']);
});

test('open apps: blank names dropped, listed ones not offered, compared ignoring case', () => {
  assert.deepEqual(plain(T.appsFromAnswer(['Editor', '', '  ', 3, null, 'Mail'])), ['Editor', 'Mail']);
  for (const bad of [null, 'Editor', { 0: 'Editor' }]) assert.deepEqual(plain(T.appsFromAnswer(bad)), []);
  assert.deepEqual(plain(T.offerApps(['editor', 'Mail', 'Terminal', 'mail', 'toString'], ['Editor', 'Browser'])), ['Mail', 'Terminal', 'toString']);
});

test('focus keys: flat bars move with left and right, upright ones with up and down', () => {
  const cases = [
    ['ArrowRight', 'bottom', -1, 5, 0],
    ['ArrowRight', 'bottom', 2, 5, 3],
    ['ArrowRight', 'top', 4, 5, 4], // stays on the last
    ['ArrowLeft', 'bottom', 3, 5, 2],
    ['ArrowLeft', 'bottom', 0, 5, 0],
    ['ArrowLeft', 'bottom', -1, 5, 0],
    ['Home', 'bottom', 3, 5, 0],
    ['End', 'left', 1, 5, 4],
    ['ArrowDown', 'left', 1, 5, 2],
    ['ArrowUp', 'right', 1, 5, 0],
    ['ArrowLeft', 'left', 1, 5, null], // upright: left and right are not ours
    ['ArrowRight', 'right', 1, 5, null],
    ['ArrowDown', 'bottom', 1, 5, null],
    ['Tab', 'bottom', 1, 5, null],
    ['Home', 'bottom', -1, 0, -1],
  ];
  for (const [key, dock, index, total, want] of cases) assert.equal(T.focusMove(key, dock, index, total), want, `${key} ${dock} ${index}`);
  for (const [label, name] of [['Size: Large', 'Size'], ['Back', 'Back'], ['More settings: Theme, Bar', 'More settings'], ['a:b', 'a:b'], [null, '']])
    assert.equal(T.controlName(label), name, String(label));
});
