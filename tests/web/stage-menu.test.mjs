// The pet menu's pure half (`OrrinvaleMenu` off the stage page): the menus, the looks check, the
// items of each view, the ids sent to the app, the placement and the box.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MemoryStorage, loadPage, plain } from './lib/page.mjs';

const T0 = Date.UTC(2024, 5, 1, 12, 0, 0);
// Values made in the page carry its own prototypes: compare plain copies.
const eq = (actual, want, message) => assert.deepEqual(plain(actual), want, message);

function setup(entries = {}) {
  const storage = new MemoryStorage(entries);
  const { page } = loadPage(['settings3d.js', 'stage-menu.js'], { storage });
  return { M: page.OrrinvaleMenu, S3: page.OrrinvaleSettings3d, storage };
}

const { M } = setup();
const looks = (d, a) => JSON.stringify(a === undefined ? { d } : { d, a });
const labels = (items) => plain(items.map((it) => it.label));
const keys = (items) => plain(items).map((it) => it.key ?? it.view ?? it.chillFor ?? it.toggle ?? it.hoop ?? it.hoopLook);

// An env as the stage page gives it, over a storage holding `entries`.
function envWith(entries = {}, more = {}) {
  const { S3, storage } = setup();
  for (const [k, v] of Object.entries(entries)) storage.setItem(k, v);
  return Object.assign({ store: storage, now: T0, settings: S3, play: null, hoopMenu: null, appName: undefined }, more);
}

test('the pure half off the stage page: frozen, no live part, no close entry', () => {
  const { page } = loadPage(['stage-menu.js']);
  const m = page.OrrinvaleMenu;
  assert.ok(Object.isFrozen(m));
  assert.equal(m.live, undefined);
  assert.equal(page.stageMenuClose, undefined);
  assert.equal(m.DESIGN_SLOTS, 64);
  assert.equal(m.ACC_SLOTS, 4);
  // The 22 walkers, Biscuit and the three hoops have menus; the flocks none.
  assert.equal(Object.keys(m.DOGS).length, 22);
  eq(Object.keys(m.PETS).slice(0, 2), ['cat-biscuit', 'dog-doberman']);
  assert.equal(Object.keys(m.PETS).length, 26);
  for (const id of ['birds-europe', 'bats-colony', 'bfly-tails']) assert.equal(m.PETS[id], undefined, id);
  eq(
    ['cat-biscuit', 'dog-pitbull', 'cat-panther', 'lion-c2', 'hoop:h3'].map((id) => [m.PETS[id].name, m.PETS[id].accent]),
    [
      ['Biscuit', '#e0245e'],
      ['Pit Bull', '#d9541e'],
      ['Black Panther', '#d9541e'],
      ['Lion', '#d9541e'],
      ['Hoop', '#b8201a'],
    ],
  );
  // Ids are looked up as own keys only.
  for (const id of ['__proto__', 'constructor', 'toString', 'hasOwnProperty']) {
    assert.equal(m.PETS[id], undefined, id);
    assert.equal(m.itemsFor(id, 'main', {}).length, 0, id);
    assert.equal(m.menuId(id, { key: 'sit' }), null, id);
    assert.equal(m.looksOf(id, new MemoryStorage({ ['looks:' + id]: looks([['a', 'A']]) })), null, id);
  }
  assert.equal(m.worn('cat-biscuit', new MemoryStorage({ coat: 'constructor' })), null);
});

test('the fifteen icons are 24 x 24 path data', () => {
  const names = ['coat', 'climb', 'down', 'water', 'come', 'sit', 'more', 'back', 'chill', 'hoop', 'together', 'bar', 'remove', 'plus', 'flag'];
  eq(Object.keys(M.ICONS), names);
  for (const n of names) {
    const d = M.ICONS[n];
    assert.match(d, /^M[-0-9.mhvlaczsMHVLACZS, ]+$/, n);
    for (const v of d.match(/-?\d*\.?\d+/g).map(Number)) assert.ok(v >= -24 && v <= 24, `${n}: ${v}`);
  }
});

test('looksOf: what gives no looks at all', () => {
  const d2 = [
    ['red', 'Red'],
    ['blue', 'Blue'],
  ];
  const many = (n, prefix) => Array.from({ length: n }, (_, i) => [`${prefix}${i}`, `Look ${i}`]);
  const throwing = new MemoryStorage({ 'looks:dog-pug': looks(d2) });
  throwing.failing.add('looks:dog-pug');
  const rows = [
    ['no store', null, null],
    ['a store that throws', throwing, null],
    ['nothing stored', new MemoryStorage(), null],
    ['text that does not parse', new MemoryStorage({ 'looks:dog-pug': '{"d": [' }), null],
    ['a list', new MemoryStorage({ 'looks:dog-pug': '[]' }), null],
    ['d missing', new MemoryStorage({ 'looks:dog-pug': '{"a": []}' }), null],
    ['a not a list', new MemoryStorage({ 'looks:dog-pug': JSON.stringify({ d: d2, a: null }) }), null],
    ['65 designs', new MemoryStorage({ 'looks:dog-pug': looks(many(65, 'd'), []) }), null],
    ['5 accessories', new MemoryStorage({ 'looks:dog-pug': looks(d2, many(5, 'a')) }), null],
    ['a repeated design id', new MemoryStorage({ 'looks:dog-pug': looks([...d2, ['red', 'Red again']]) }), null],
    ['a repeated accessory id', new MemoryStorage({ 'looks:dog-pug': looks(d2, [['hat', 'Hat'], ['hat', 'Cap']]) }), null],
    ['a missing a counts as none', new MemoryStorage({ 'looks:dog-pug': looks(d2) }), { d: d2, a: [] }],
    ['64 designs and 4 accessories', new MemoryStorage({ 'looks:dog-pug': looks(many(64, 'd'), many(4, 'a')) }), { d: many(64, 'd'), a: many(4, 'a') }],
  ];
  for (const [why, store, want] of rows) eq(plain(M.looksOf('dog-pug', store)), want, why);
  // Biscuit and the flocks keep no looks.
  assert.equal(M.looksOf('cat-biscuit', new MemoryStorage({ 'looks:cat-biscuit': looks(d2) })), null);
  assert.equal(M.looksOf('bats-colony', new MemoryStorage({ 'looks:bats-colony': looks(d2) })), null);
});

test('looksOf: a bad entry is a hole that keeps the slot numbers of the others', () => {
  const bad = [
    ['lt', 'Blue <b>'],
    ['ls', 'Line\u2028Break'],
    ['bom', '\ufeffMarked'],
    ['zw', 'Zero\u200bWidth'],
    ['bidi', 'Turn\u202eed'],
    ['ctl', 'Bell\u0007'],
    ['c1', 'Next\u0085Line'],
    ['lead', ' Leading'],
    ['trail', 'Trailing '],
    ['long', 'x'.repeat(81)],
    ['empty', ''],
    ['Upper', 'Upper-case id'],
    ['_under', 'Starts with an underscore'],
    ['num', 7],
    ['three', 'Three', 'parts'],
  ];
  const d = [['first', 'First'], ...bad, ['last', 'Tom & "Jo"'], ['eighty', 'y'.repeat(80)]];
  const got = plain(M.looksOf('dog-beagle', new MemoryStorage({ 'looks:dog-beagle': looks(d, [['hat', 'Hat'], 'x']) })));
  assert.equal(got.d.length, d.length);
  eq(got.d[0], ['first', 'First']);
  for (let i = 1; i <= bad.length; i++) assert.equal(got.d[i], null, JSON.stringify(bad[i - 1]));
  eq(got.d.slice(-2), [
    ['last', 'Tom & "Jo"'],
    ['eighty', 'y'.repeat(80)],
  ]);
  eq(got.a, [['hat', 'Hat'], null]);
  // A repeat among the holes does not count: only entries that pass must be unique.
  eq(
    plain(M.looksOf('dog-beagle', new MemoryStorage({ 'looks:dog-beagle': looks([['red', 'Red'], ['red', '<Red>']]) }))).d,
    [['red', 'Red'], null],
  );

  // The design items keep their slots: the design after the holes is still design-17.
  const items = M.itemsFor('dog-beagle', 'coat', envWith({ 'looks:dog-beagle': looks(d) }));
  eq(keys(items), ['main', 'design-1', 'design-17', 'design-18']);
  eq(labels(items).slice(1, 3), ['First', 'Tom & "Jo"']);
});

test('itemsFor: Biscuit’s views', () => {
  const env = envWith();
  const rows = [
    ['main', ['Coat', 'Climb this window', 'Come down', 'Fresh water', 'More'], ['coat', 'climb', 'down', 'water', 'more']],
    ['more', ['Back', 'Come here', 'Pounce on the pointer', 'TimeOut', 'Open Brindlewick bar', 'Put Biscuit away'], ['main', 'come', 'pounce', 'timeout', 'bar', 'hide']],
    ['coat', ['Back', 'Tuxedo', 'Black and white', 'Orange', 'Solid White', 'Solid Black'], ['main', 'coat-tuxedo', 'coat-bw', 'coat-orange', 'coat-white', 'coat-black']],
    ['timeout', ['Back', '15 min', '30 min', '1 hour', 'Until I stop'], ['more', '15', '30', '60', '0']],
    ['nowhere', [], []],
  ];
  for (const [view, want, wantKeys] of rows) {
    const items = M.itemsFor('cat-biscuit', view, env);
    eq(labels(items), want, view);
    eq(keys(items), wantKeys, view);
  }
  const more = M.itemsFor('cat-biscuit', 'more', env);
  eq(more.filter((it) => it.danger).map((it) => it.key), ['hide']);
  const coats = M.itemsFor('cat-biscuit', 'coat', env).slice(1);
  eq(
    coats.map((c) => c.face),
    ['stage-coat-tuxedo.webp', 'stage-coat-bw.webp', 'stage-coat-orange.webp', 'stage-coat-white.webp', 'stage-coat-black.webp'],
  );
  // Every item has a known icon.
  for (const view of ['main', 'more', 'coat', 'timeout'])
    for (const it of M.itemsFor('cat-biscuit', view, env)) assert.ok(M.ICONS[it.icon], `${view} ${it.label}`);
});

test('itemsFor: a walker’s Design item, designs and accessory labels', () => {
  const one = [['red', 'Red']];
  const two = [...one, ['blue', 'Blue']];
  const accs = [
    ['hat', 'Party hat'],
    ['bow', 'Bow'],
  ];
  const rows = [
    ['no looks', {}, ['Climb this window', 'Come down', 'Sit', 'More'], ['Back', 'Fresh water', 'Come here']],
    ['one design', { 'looks:dog-pug': looks(one, accs) }, ['Climb this window', 'Come down', 'Sit', 'More'], ['Back', 'Fresh water', 'Come here', 'Take off Party hat', 'Take off Bow']],
    ['two designs', { 'looks:dog-pug': looks(two) }, ['Design', 'Climb this window', 'Come down', 'Sit', 'More'], ['Back', 'Fresh water', 'Come here']],
    ['acc absent: all worn', { 'looks:dog-pug': looks(two, accs) }, null, ['Back', 'Fresh water', 'Come here', 'Take off Party hat', 'Take off Bow']],
    ['acc []', { 'looks:dog-pug': looks(two, accs), 'acc:dog-pug': '[]' }, null, ['Back', 'Fresh water', 'Come here', 'Put on Party hat', 'Put on Bow']],
    ['acc one of them', { 'looks:dog-pug': looks(two, accs), 'acc:dog-pug': '["bow"]' }, null, ['Back', 'Fresh water', 'Come here', 'Put on Party hat', 'Take off Bow']],
    ['acc not a list', { 'looks:dog-pug': looks(two, accs), 'acc:dog-pug': '{"hat": true}' }, null, ['Back', 'Fresh water', 'Come here', 'Put on Party hat', 'Put on Bow']],
    ['acc not JSON', { 'looks:dog-pug': looks(two, accs), 'acc:dog-pug': 'hat' }, null, ['Back', 'Fresh water', 'Come here', 'Put on Party hat', 'Put on Bow']],
  ];
  for (const [why, stored, main, more] of rows) {
    const env = envWith(stored);
    if (main) eq(labels(M.itemsFor('dog-pug', 'main', env)), main, why);
    eq(labels(M.itemsFor('dog-pug', 'more', env)).slice(0, more.length), more, why);
  }
  const env = envWith({ 'looks:dog-pug': looks(two, [null, ['bow', 'Bow']]), 'acc:dog-pug': '[]' });
  eq(keys(M.itemsFor('dog-pug', 'more', env)).slice(3, 4), ['acc-2-on']);
  eq(keys(M.itemsFor('dog-pug', 'coat', env)), ['main', 'design-1', 'design-2']);
  eq(labels(M.itemsFor('dog-pug', 'more', env)).slice(-2), ['Open Brindlewick bar', 'Put Pug away']);
});

test('itemsFor: TimeOut labels, choices and marks from the stored TimeOut', () => {
  const stored = (v) => ({ 'orrinvale.settings.3d': JSON.stringify(v) });
  const timed = (min, leftMs) => stored({ chill: true, chillUntil: T0 + leftMs, chillMin: min });
  const rows = [
    ['off', {}, 'TimeOut', false, ['15 min', '30 min', '1 hour', 'Until I stop'], null],
    ['15 min with 61 s left', timed(15, 61000), 'TimeOut: 2 min', true, ['15 min', '30 min', '1 hour', 'Until I stop', 'Off'], '15 min'],
    ['10 s left', timed(15, 10000), 'TimeOut: 1 min', true, null, '15 min'],
    ['30 min, 29.5 left', timed(30, 29.5 * 60000), 'TimeOut: 30 min', true, null, '30 min'],
    ['until I stop', stored({ chill: true, chillUntil: 0 }), 'TimeOut: on', true, ['15 min', '30 min', '1 hour', 'Until I stop', 'Off'], 'Until I stop'],
    ['ended', timed(15, -1000), 'TimeOut', false, ['15 min', '30 min', '1 hour', 'Until I stop'], null],
    ['a broken store', { 'orrinvale.settings.3d': '{' }, 'TimeOut', false, null, null],
  ];
  for (const [why, entries, label, on, choices, marked] of rows) {
    const env = envWith(entries);
    const item = M.itemsFor('dog-pug', 'more', env).find((it) => it.view === 'timeout');
    assert.equal(item.label, label, why);
    assert.equal(item.on, on, why);
    const view = M.itemsFor('dog-pug', 'timeout', env);
    if (choices) eq(labels(view).slice(1), choices, why);
    eq(view.filter((it) => it.on).map((it) => it.label), marked ? [marked] : [], why);
  }
  // Without the stored-settings script there is no TimeOut item.
  const env = envWith({}, { settings: null });
  assert.equal(M.itemsFor('dog-pug', 'more', env).find((it) => it.view === 'timeout'), undefined);
});

test('itemsFor: Playtime and the Hoop only when the page has them', () => {
  const hoopMenu = {
    info: (id) => (id === 'dog-pug' ? { add: true, jump: false, course: true, round: 'yes', away: true } : {}),
  };
  const rows = [
    ['neither', { play: null, hoopMenu: null }, []],
    ['Playtime hidden (one ready pet)', { play: { show: false, on: false } }, []],
    ['two ready pets', { play: { show: true, on: false } }, ['Play together']],
    ['running, even with one', { play: { show: true, on: true } }, ['Stop playing']],
    ['a hoop menu', { hoopMenu }, ['Hoop']],
  ];
  for (const [why, more, want] of rows) {
    const items = M.itemsFor('dog-pug', 'more', envWith({}, more));
    const extra = items.filter((it) => it.toggle === 'play' || it.view === 'hoop');
    eq(labels(extra), want, why);
    if (want[0] === 'Stop playing') assert.equal(extra[0].on, true);
  }
  // The Hoop view's flags come from the hoop menu's info; anything but true greys an item.
  const view = M.itemsFor('dog-pug', 'hoop', envWith({}, { hoopMenu }));
  eq(
    view.map((it) => [it.label, it.hoop ?? it.view, it.off === true, it.danger === true]),
    [
      ['Back', 'more', false, false],
      ['Add hoop', 'add', false, false],
      ['Jump through', 'jump', true, false],
      ['Course', 'course', false, false],
      ['Together round', 'round', true, false],
      ['Put hoops away', 'away', false, true],
    ],
  );
  // An info that throws greys everything.
  const broken = M.itemsFor('dog-pug', 'hoop', envWith({}, { hoopMenu: { info: () => { throw new Error('no'); } } }));
  assert.ok(broken.slice(1).every((it) => it.off === true));
});

test('itemsFor: a hoop’s own menu', () => {
  const hoopMenu = { info: (id) => (id === 'hoop:h2' ? { add: false, course: true, looks: ['classic', 'twig', 'Bad', 7, 'neon'], look: 'twig' } : null) };
  const env = envWith({}, { hoopMenu });
  eq(
    M.itemsFor('hoop:h2', 'main', env).map((it) => [it.label, it.hoop ?? it.view, it.off === true, it.danger === true]),
    [
      ['Put away', 'remove', false, true],
      ['Start course', 'course', false, false],
      ['Look', 'look', false, false],
      ['Add hoop', 'add', true, false],
    ],
  );
  eq(
    M.itemsFor('hoop:h2', 'look', env).map((it) => [it.label, it.hoopLook ?? it.view, it.on === true]),
    [
      ['Back', 'main', false],
      ['Classic', 'classic', false],
      ['Twig', 'twig', true],
      ['Neon', 'neon', false],
    ],
  );
  // Another hoop whose info says nothing: its flags are off and it has no looks.
  assert.ok(M.itemsFor('hoop:h1', 'main', env).filter((it) => it.hoop && it.hoop !== 'remove').every((it) => it.off));
  eq(labels(M.itemsFor('hoop:h1', 'look', env)), ['Back']);
});

test('menuId for moves only; the app name in the bar item', () => {
  const rows = [
    ['dog-beagle', { key: 'sit' }, 'stage:dog-beagle:sit'],
    ['cat-biscuit', { key: 'coat-bw' }, 'stage:cat-biscuit:coat-bw'],
    ['cat-sphynx', { key: 'design-12' }, 'stage:cat-sphynx:design-12'],
    ['dog-pug', { key: 'hide' }, 'stage:dog-pug:hide'],
    ['dog-pug', { view: 'more' }, null],
    ['dog-pug', { chillFor: '15' }, null],
    ['dog-pug', { toggle: 'play' }, null],
    ['dog-pug', { key: 'sit:now' }, null],
    ['dog-pug', null, null],
    ['birds-europe', { key: 'away' }, null],
    ['bfly-tails', { key: 'out' }, null],
    ['hoop:h1', { key: 'remove' }, null],
    ['hoop:h1', { hoop: 'remove' }, null],
  ];
  for (const [id, item, want] of rows) assert.equal(M.menuId(id, item), want, `${id} ${JSON.stringify(item)}`);

  const names = [
    [undefined, 'Brindlewick'],
    ['Brindlewick', 'Brindlewick'],
    ['Pet Shelf', 'Pet Shelf'],
    ['Twenty Letters Namex', 'Twenty Letters Namex'],
    ['Twenty One Letters Xy', 'Brindlewick'],
    ['brindlewick', 'Brindlewick'],
    ['Pet  Shelf', 'Brindlewick'],
    ['Pet shelf', 'Brindlewick'],
    ['Pet2', 'Brindlewick'],
    ['<b>Pet</b>', 'Brindlewick'],
    ['', 'Brindlewick'],
    [42, 'Brindlewick'],
  ];
  for (const [name, want] of names) {
    const bar = M.itemsFor('cat-biscuit', 'more', envWith({}, { appName: name })).find((it) => it.key === 'bar');
    assert.equal(bar.label, `Open ${want} bar`, String(name));
  }
});

test('place: above the head, below the feet, kept off the screen’s edges', () => {
  const size = { w: 124, h: 28 };
  const screen = { w: 1280, h: 800, floor: 70, menu: 25, left: 0, right: 1280 };
  const rows = [
    // A 100 pt pet on the floor opens above its head: head at 800 - 170 = 630 px.
    ['on the floor', [600, 700, 70, 170], screen, { left: 588, top: 630 - 8 - 28, above: true }],
    // On a window top 20 pt under the menu bar: below its feet, held above the dock.
    ['under the menu bar', [600, 700, 655, 755], screen, { left: 588, top: 145 + 8, above: false }],
    ['a tall pet under the menu bar', [600, 700, 100, 755], screen, { left: 588, top: 800 - 70 - 6 - 28 - 18, above: false }],
    // Just room above: the name needs 18 px more than the capsule.
    ['just room above', [600, 700, 400, 800 - 25 - 6 - 8 - 28 - 18], screen, { left: 588, top: 25 + 6 + 18, above: true }],
    ['one pixel short', [600, 700, 400, 800 - 25 - 6 - 8 - 28 - 17], screen, { left: 588, top: 800 - 400 + 8, above: false }],
    ['at the left edge', [0, 40, 70, 170], screen, { left: 6, top: 594, above: true }],
    ['at the right edge', [1250, 1280, 70, 170], screen, { left: 1280 - 6 - 124, top: 594, above: true }],
    ['a work area off the left', [0, 40, 70, 170], { ...screen, left: 64 }, { left: 70, top: 594, above: true }],
    ['missing menu, floor and sides', [600, 700, 0, 790], { w: 1280, h: 800 }, { left: 588, top: 748, above: false }],
    // A screen too short for both bounds: the menu bar's wins, as the left edge does.
    ['bounds cross', [10, 50, 0, 90], { w: 100, h: 100, floor: 30, menu: 25 }, { left: 6, top: 31, above: false }],
  ];
  for (const [why, rect, scr, want] of rows) {
    const got = plain(M.place(rect, scr, size));
    eq({ left: got.left, top: got.top, above: got.above }, want, why);
    eq([got.width, got.height], [124, 28], why);
  }
  for (const bad of [[1, 2, 3], [5, 1, 0, 10], null, [0, 1, 0, NaN]]) assert.equal(M.place(bad, screen, size), null, JSON.stringify(bad));
  for (const bad of [null, {}, { w: 1280 }, { w: 0, h: 800 }]) assert.equal(M.place([0, 1, 0, 1], bad, size), null, JSON.stringify(bad));
});

test('boxOf: the capsule in stage points', () => {
  eq(plain(M.boxOf({ left: 588, top: 594, width: 124, height: 28 }, { w: 1280, h: 800 })), [588, 712, 178, 206]);
  eq(plain(M.boxOf({ left: 6.5, top: 0, width: 24, height: 28 }, { w: 100, h: 100 })), [6.5, 30.5, 72, 100]);
  assert.equal(M.boxOf(null, { w: 1, h: 1 }), null);
  assert.equal(M.boxOf({ left: 0, top: 0, width: 1, height: 1 }, null), null);
});

test('worn: Biscuit’s stored coat, a walker’s design by id', () => {
  const d = looks([
    ['red', 'Red'],
    ['x', '<bad>'],
    ['blue', 'Blue'],
  ]);
  const throwing = new MemoryStorage({ coat: 'live' });
  throwing.failing.add('coat');
  const rows = [
    ['cat-biscuit', { coat: 'tuxedo' }, 'coat-tuxedo'],
    ['cat-biscuit', { coat: 'bw_photo' }, 'coat-bw'],
    ['cat-biscuit', { coat: 'live' }, 'coat-orange'],
    ['cat-biscuit', { coat: 'solidwhite' }, 'coat-white'],
    ['cat-biscuit', { coat: 'solidblack' }, 'coat-black'],
    ['cat-biscuit', { coat: 'orange' }, null],
    ['cat-biscuit', { coat: '"live"' }, null],
    ['cat-biscuit', {}, null],
    ['dog-pug', { 'looks:dog-pug': d, 'design:dog-pug': 'blue' }, 'design-3'],
    ['dog-pug', { 'looks:dog-pug': d, 'design:dog-pug': 'x' }, null],
    ['dog-pug', { 'looks:dog-pug': d, 'design:dog-pug': 'green' }, null],
    ['dog-pug', { 'design:dog-pug': 'red' }, null],
    ['birds-europe', { 'looks:birds-europe': d, 'design:birds-europe': 'red' }, null],
  ];
  for (const [id, entries, want] of rows) assert.equal(M.worn(id, new MemoryStorage(entries)), want, `${id} ${JSON.stringify(entries)}`);
  assert.equal(M.worn('cat-biscuit', throwing), null);
  assert.equal(M.worn('cat-biscuit', null), null);
  eq(plain(Object.entries(M.WORN)), [
    ['tuxedo', 'coat-tuxedo'],
    ['bw_photo', 'coat-bw'],
    ['live', 'coat-orange'],
    ['solidwhite', 'coat-white'],
    ['solidblack', 'coat-black'],
  ]);
});
