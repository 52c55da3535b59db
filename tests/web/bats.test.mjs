// The bat colony's decisions (`OrrinvaleBats`): designs, the worn coat, the command word, coat
// addresses, the edges to hang under, and the colony itself run frame by frame on a seeded
// random source: it hangs under the menu bar with no window, under a window's bottom edge, and
// takes off when that window moves.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain, seededRandom } from './lib/page.mjs';

const { page } = loadPage(['3d/bats-colony/colony.js']);
const B = page.OrrinvaleBats;
const S = 96;
const W = 1280;
const H = 800;
const SCREEN = { w: W, h: H, floor: 0, menu: 25, left: 0, right: W };

test('sizes by the page address', () => {
  for (const [search, want] of [['', 96], ['?size=s', 78], ['?size=l', 116], ['?size=m', 96], ['?x=4&size=l', 116], ['?size=xl', 96], ['?size=constructor', 96], ['?asize=s', 96]]) {
    assert.equal(B.sizeOf(search), want, search);
  }
});

test('designs: which count, and the painted design when none does', () => {
  const rows = [
    // [designs in the file, ids kept, why]
    [[{ id: 'black', name: 'Black', coat: 'coats/black.webp' }, { id: 'brown', name: 'Brown' }], ['black', 'brown'], 'both count, coat optional'],
    [[{ id: 'a', name: 'A' }, { id: '9lives', name: 'N' }, { id: 'a_b-c', name: 'x' }], ['a', '9lives', 'a_b-c'], 'letters, digits, _ and -'],
    [[{ id: '-x', name: 'X' }, { id: '_x', name: 'X' }], ['painted'], 'must begin with a letter or digit'],
    [[{ id: 'Black', name: 'B' }, { id: 'bl ack', name: 'B' }, { id: 'b/c', name: 'B' }], ['painted'], 'no capitals, blanks or slashes'],
    [[{ id: 'x'.repeat(64), name: 'long' }, { id: 'y'.repeat(65), name: 'too long' }], ['x'.repeat(64)], '64 characters at most'],
    [[{ id: 'black' }, { id: 'brown', name: 5 }, { id: 7, name: 'Seven' }, null, 'black'], ['painted'], 'a name must be text, an id too'],
    [[{ id: 'black', name: 'One' }, { id: 'black', name: 'Two' }], ['black'], 'a repeated id counts once'],
    [[], ['painted'], 'an empty list'],
  ];
  for (const [designs, ids, why] of rows) assert.deepEqual(plain(B.designsOf({ designs })).map((d) => d.id), ids, why);
  for (const file of [null, undefined, 'text', 42, [], {}, { designs: 'x' }]) assert.deepEqual(plain(B.designsOf(file)), [{ id: 'painted', name: 'Painted Bat' }], String(file));
  assert.deepEqual(plain(B.designsOf({ designs: [{ id: 'brown', name: 'Brown' }] }))[0].coat, undefined, 'no file: the model\'s own picture');
  assert.equal(B.looksValue(B.designsOf({ designs: [{ id: 'black', name: '<b>Black</b>', coat: 'c.webp' }, { id: 'brown', name: 'Brown' }] })), '{"d":[["black","<b>Black</b>"],["brown","Brown"]]}');
});

test('the coat worn at start', () => {
  const list = (...ids) => ids.map((id) => ({ id, name: id }));
  const rows = [
    [list('painted', 'black', 'brown'), 'brown', 'brown', 'the saved coat when listed'],
    [list('painted', 'black', 'brown'), 'gone', 'black', 'a saved coat no longer listed: black'],
    [list('painted', 'black', 'brown'), null, 'black', 'nothing saved: black'],
    [list('brown', 'ghost'), 'gone', 'brown', 'no black: the first'],
    [list('brown', 'ghost'), '', 'brown', 'an empty saved value'],
    [list('painted'), 'black', 'painted', 'only the painted design'],
  ];
  for (const [designs, saved, want, why] of rows) assert.equal(B.wornAtStart(designs, saved), want, why);
});

test('batCommand words: only "design N" with N written plainly picks the N-th design', () => {
  const designs = ['painted', 'black', 'brown', 'golden', 'ghost', 'silver'].map((id) => ({ id, name: id }));
  const rows = [
    ['design 3', 'brown'],
    ['design 1', 'painted'],
    ['design 6', 'silver'],
    ['design 0', null],
    ['design 03', null],
    ['design 100', null],
    ['design 7', null],
    ['design 99', null],
    ['design 3 ', null],
    [' design 3', null],
    ['design  3', null],
    ['Design 3', null],
    ['design-3', null],
    ['design 3.0', null],
    ['design -3', null],
    ['coat 3', null],
    ['acc 1 on', null],
    ['', null],
    [3, null],
    [null, null],
  ];
  for (const [word, want] of rows) {
    const d = B.designFor(word, designs);
    assert.equal(d ? d.id : null, want, JSON.stringify(word));
  }
});

test('coat addresses: plain relative names in the pet\'s folder only', () => {
  const rows = [
    ['coats/black.webp', true],
    ['black.webp', true],
    ['a/b/c.webp', true],
    ['../dog-beagle/designs/x.webp', false],
    ['coats/../../x.webp', false],
    ['./black.webp', false],
    ['/3d/bats-colony/coats/black.webp', false],
    ['//evil.example/x.webp', false],
    ['https://evil.example/x.webp', false],
    ['data:image/webp;base64,AAAA', false],
    ['blob:abc', false],
    ['coats\\black.webp', false],
    ['coats/black.webp?x=1', false],
    ['coats/black.webp#x', false],
    ['coats/%2e%2e/x.webp', false],
    ['coats//black.webp', false],
    ['', false],
    [42, false],
    [null, false],
  ];
  for (const [name, ok] of rows) assert.equal(B.coatAddress(name), ok ? name : null, String(name));
});

// Windows in stage points (origin bottom-left): [x0, x1, top, bottom].
const win = (id, x0, x1, top, bottom) => ({ id, x0, x1, top, bottom, app: '' });
const segs = (windows, screen = SCREEN) => plain(B.edges(screen, windows, S, W, H));

test('edges: window bottoms and the top under the menu bar', () => {
  // No window: the whole top, under the menu bar.
  assert.deepEqual(segs([]), [{ x0: 0.5 * S, x1: W - 0.5 * S, y: 25, top: true }]);
  // One window: its bottom edge inset 0.35 S each side; it does not reach the top band.
  const one = segs([win(1, 200, 800, 600, 300)]);
  assert.deepEqual(one[0], { x0: 200 + 0.35 * S, x1: 800 - 0.35 * S, y: H - 300 });
  assert.deepEqual(one[1], { x0: 0.5 * S, x1: W - 0.5 * S, y: 25, top: true });
  // A window reaching up near the menu bar cuts the top, widened 0.3 S.
  const high = segs([win(1, 400, 700, H - 60, 300)]);
  assert.deepEqual(high.filter((s) => s.top).map((s) => [s.x0, s.x1]), [[0.5 * S, 400 - 0.3 * S], [700 + 0.3 * S, W - 0.5 * S]]);
  // A screen without a menu bar (or a negative one) hangs them from y 0.
  assert.equal(segs([], { ...SCREEN, menu: 0 })[0].y, 0);
  assert.equal(segs([], { ...SCREEN, menu: -5 })[0].y, 0);
});

test('edges: only windows wider than 160 and taller than 100 count', () => {
  const rows = [
    [win(1, 300, 460, 600, 300), false, '160 wide'],
    [win(1, 300, 461, 600, 300), true, '161 wide'],
    [win(1, 300, 800, 400, 300), false, '100 tall'],
    [win(1, 300, 800, 401, 300), true, '101 tall'],
    [win(1, 800, 300, 600, 300), false, 'x1 before x0'],
    [win(1, 300, 800, 300, 600), false, 'top below bottom'],
    [win(1, NaN, 800, 600, 300), false, 'not a number'],
    [{ id: 1, x0: '300', x1: 800, top: 600, bottom: 300 }, false, 'text'],
  ];
  for (const [w, counts, why] of rows) {
    assert.equal(segs([w]).filter((s) => !s.top).length, counts ? 1 : 0, why);
  }
});

test('edges: bottoms too high or too low, cut by windows in front across the band', () => {
  // Skipped when less than 0.4 S from the page top, or lower than 1.3 S above the floor line.
  assert.equal(segs([win(1, 100, 900, H + 200, H - 0.39 * S)]).filter((s) => !s.top).length, 0, 'too high');
  assert.equal(segs([win(1, 100, 900, H + 200, H - 0.41 * S)]).filter((s) => !s.top).length, 1, 'just low enough');
  const floor = { ...SCREEN, floor: 40 };
  assert.equal(segs([win(1, 100, 900, 700, 40 + 1.29 * S)], floor).filter((s) => !s.top).length, 0, 'too near the floor');
  assert.equal(segs([win(1, 100, 900, 700, 40 + 1.31 * S)], floor).filter((s) => !s.top).length, 1, 'high enough over the floor');
  // Behind a window whose area covers the band (4 points above the edge to 1 S below): cut,
  // widened 0.3 S; pieces of 0.6 S or less are dropped.
  const back = win(2, 100, 1100, 700, 400);
  const rows = [
    [win(1, 500, 700, 420, 200), [[100 + 0.35 * S, 500 - 0.3 * S], [700 + 0.3 * S, 1100 - 0.35 * S]], 'in front, across the band'],
    [win(1, 500, 700, 700, 403), [[100 + 0.35 * S, 500 - 0.3 * S], [700 + 0.3 * S, 1100 - 0.35 * S]], 'its bottom within 4 points above the edge'],
    [win(1, 500, 700, 700, 405), [[100 + 0.35 * S, 1100 - 0.35 * S]], 'wholly above the band'],
    [win(1, 500, 700, 400 - S - 1, 100), [[100 + 0.35 * S, 1100 - 0.35 * S]], 'wholly below the band'],
    [win(1, 500, 700, 400 - S + 1, 100), [[100 + 0.35 * S, 500 - 0.3 * S], [700 + 0.3 * S, 1100 - 0.35 * S]], 'reaching into the band from below'],
    [win(1, 100 + 0.35 * S + 0.3 * S + 0.6 * S - 0.3 * S, 1100, 700, 100), [], 'a piece of 0.6 S left: dropped'],
  ];
  for (const [front, want, why] of rows) {
    const got = segs([front, back]).filter((s) => !s.top && s.y === H - 400).map((s) => [s.x0, s.x1]);
    assert.deepEqual(got.map((r) => r.map((v) => Math.round(v * 1000) / 1000)), want.map((r) => r.map((v) => Math.round(v * 1000) / 1000)), why);
  }
  // A window behind never cuts one in front.
  assert.equal(segs([back, win(1, 500, 700, 420, 200)]).filter((s) => !s.top && s.y === H - 400)[0].x1, 1100 - 0.35 * S);
});

test('edges: every window maximised leaves the whole top, in front of the windows', () => {
  const max = [win(1, 0, W, H - 25, 0), win(2, 0, W, H - 25, 0)];
  assert.deepEqual(segs(max), [{ x0: 0.5 * S, x1: W - 0.5 * S, y: 25, top: true, front: true }]);
  // Too narrow a page for even that: nothing.
  assert.deepEqual(plain(B.edges(SCREEN, max, S, 1.5 * S, H)), []);
});

// Runs the colony on a seeded random source, 30 frames a second, until `until` holds.
function run(c, ctx, { seconds, from = 0, seed = 7, until = () => false }) {
  const rand = seededRandom(seed);
  let now = from;
  for (let i = 0; i < seconds * 30; i++) {
    now += 1 / 30;
    B.step(c, ctx, now, 1 / 30, rand);
    if (until(c)) break;
  }
  return now;
}

function ctxFor(windows, screen = SCREEN) {
  return { S, W, H, floor: screen.floor, segs: B.edges(screen, windows, S, W, H), haveWindows: true, hang: 0.3, clips: { shuffle: 1.3, groom: 2.4, stretch: 2.4 }, flyT: 0.4, square: () => 1 };
}

test('with no window the colony flies in and hangs side by side under the menu bar', () => {
  const c = B.newColony(S, seededRandom(3));
  const ctx = ctxFor([]);
  // Nothing happens before the stage has sent the windows.
  run(c, { ...ctx, haveWindows: false }, { seconds: 5 });
  assert.equal(c.state, 'away');
  run(c, ctx, { seconds: 120, until: (col) => col.state === 'rest' });
  assert.equal(c.state, 'rest');
  const hanging = c.bats.filter((b) => b.state === 'hang');
  assert.equal(hanging.length, 6);
  for (const b of hanging) {
    assert.equal(b.spot.y, 25);
    assert.ok(Math.abs(b.y - (25 + 0.3 * S)) < 1e-9, 'the measured drop below the edge');
  }
  const xs = hanging.map((b) => b.spot.x).sort((a, b) => a - b);
  for (let i = 1; i < xs.length; i++) assert.ok(xs[i] - xs[i - 1] > 0.62 * S - 0.17 * S && xs[i] - xs[i - 1] < 0.62 * S + 0.17 * S, `gap ${xs[i] - xs[i - 1]}`);
});

test('under a window\'s bottom edge, and off again when that window moves', () => {
  const w = win(9, 200, 1000, 700, 400);
  const c = B.newColony(S, seededRandom(11));
  let ctx = ctxFor([w]);
  let now = 0;
  // Land until they hang under the window (they may choose the top first: land again).
  for (let tries = 0; tries < 12; tries++) {
    now = run(c, ctx, { seconds: 200, from: now, seed: 20 + tries, until: (col) => col.state === 'rest' });
    if (c.bats.some((b) => b.state === 'hang' && b.spot.y === H - 400)) break;
    now = run(c, ctx, { seconds: 60, from: now, seed: 40 + tries, until: (col) => col.state !== 'rest' });
  }
  const under = c.bats.filter((b) => b.state === 'hang');
  assert.ok(under.length >= 2 && under.every((b) => b.spot.y === H - 400), 'hanging under the window');
  // Nothing changes while the window stays.
  assert.equal(B.edgesChanged(c, ctx, now, seededRandom(1)), false);
  // The window moves up: every hanging bat drops within 1.4 s and flies.
  ctx = ctxFor([win(9, 200, 1000, 750, 450)]);
  assert.equal(B.edgesChanged(c, ctx, now, seededRandom(2)), true);
  assert.equal(c.state, 'tour');
  run(c, ctx, { seconds: 1.5, from: now });
  assert.ok(c.bats.every((b) => b.state === 'drop' || b.state === 'fly'), plain(c.bats.map((b) => b.state)).join());
});

test('hanging bats groom, stretch, wrap and shuffle, never onto a neighbour or off the edge', () => {
  const c = B.newColony(S, seededRandom(5));
  const ctx = ctxFor([]);
  let now = run(c, ctx, { seconds: 120, until: (col) => col.state === 'rest' });
  const seen = new Set();
  const rand = seededRandom(99);
  for (let i = 0; i < 30 * 18; i++) {
    now += 1 / 30;
    c.rest = 100; // keep them hanging
    B.step(c, ctx, now, 1 / 30, rand);
    for (const b of c.bats) {
      seen.add(b.move);
      assert.ok(B.underEdge(ctx.segs, b.spot.x, b.spot.y), 'spot under the edge');
      for (const o of c.bats) if (o !== b) assert.ok(Math.abs(o.spot.x - b.spot.x) >= 0.42 * S - 1e-9, 'spots apart');
    }
  }
  for (const m of ['hang', 'groom', 'wrap']) assert.ok(seen.has(m), `${m} among ${[...seen]}`);
  assert.ok(seen.has('shuffle') || seen.has('shuffle_r'), `a shuffle among ${[...seen]}`);
  // A bat turned away from the viewer never shuffles.
  const c2 = B.newColony(S, seededRandom(5));
  const side = { ...ctx, square: () => 0.5 };
  now = run(c2, side, { seconds: 120, until: (col) => col.state === 'rest' });
  for (let i = 0; i < 30 * 30; i++) {
    now += 1 / 30;
    c2.rest = 100;
    B.step(c2, side, now, 1 / 30, rand);
    for (const b of c2.bats) assert.ok(b.move !== 'shuffle' && b.move !== 'shuffle_r');
  }
});

test('blinks come on their own dice: 0.3 s now and then, else 2.5 to 6 s', () => {
  const rand = seededRandom(4);
  const gaps = Array.from({ length: 400 }, () => B.nextBlink(10, rand) - 10);
  const quick = gaps.filter((g) => Math.abs(g - 0.3) < 1e-9).length;
  assert.ok(quick > 40 && quick < 120, `quick ${quick}`);
  assert.ok(gaps.every((g) => Math.abs(g - 0.3) < 1e-9 || (g >= 2.5 && g <= 6)));
});

test('landing rows: room for two at least, six at most, the row kept on its edge', () => {
  const gap = 0.62 * S;
  // A random source that always answers r: r >= 0.35 never restricts the choice to the top.
  const fixed = (r) => () => r;
  const rows = [
    // [segments, leader, want {k, cx, y} or null, why]
    [[{ x0: 100, x1: 100 + gap * 0.99, y: 300 }], { x: 150, y: 400 }, null, 'room for one only'],
    [[{ x0: 100, x1: 100 + gap * 1.001, y: 300 }], { x: 900, y: 400 }, { k: 2, cx: 100 + gap * 1.001 - gap / 2, y: 300 }, 'room for two, the centre kept on the edge'],
    [[{ x0: 0, x1: 2000, y: 300 }], { x: 900, y: 400 }, { k: 6, cx: 900, y: 300 }, 'six at most, centred under the leader'],
    [[{ x0: 0, x1: 2000, y: 300 }], { x: 50, y: 400 }, { k: 6, cx: 2.5 * gap, y: 300 }, 'a leader past the end: the row ends at the edge\'s end'],
  ];
  for (const [segs, leader, want, why] of rows) {
    const row = plain(B.landingRow(segs, leader, S, fixed(0.5)));
    assert.deepEqual(row && { k: row.k, cx: Math.round(row.cx * 1e6) / 1e6, y: row.seg.y }, want && { ...want, cx: Math.round(want.cx * 1e6) / 1e6 }, why);
  }
  // The longer row wins over a nearer short one; with the top chance, only the top counts.
  const segs = [{ x0: 100, x1: 100 + gap, y: 500 }, { x0: 0.5 * S, x1: W - 0.5 * S, y: 25, top: true }, { x0: 0, x1: 6 * gap, y: 600 }];
  assert.equal(B.landingRow(segs, { x: 150, y: 520 }, S, fixed(0.5)).k, 6);
  assert.equal(B.landingRow(segs, { x: 150, y: 520 }, S, fixed(0.1)).seg.top, true);
  // Its spots: gap apart round the centre, each within 0.08 S.
  const spots = plain(B.rowSpots({ seg: segs[2], cx: 3 * gap, k: 6 }, S, seededRandom(2)));
  assert.equal(spots.length, 6);
  spots.forEach((p, j) => {
    assert.equal(p.y, 600);
    assert.ok(Math.abs(p.x - (3 * gap + (j - 2.5) * gap)) <= 0.08 * S + 1e-9);
  });
});

test('now and then the whole colony leaves the screen, and comes back', () => {
  const c = B.newColony(S, seededRandom(8));
  const ctx = ctxFor([]);
  const seen = [];
  const rand = seededRandom(31);
  let now = 0;
  for (let i = 0; i < 30 * 60 * 20 && !(seen.includes('leave') && seen.at(-1) === 'tour' && seen.includes('away')); i++) {
    now += 1 / 30;
    if (c.state === 'rest') c.rest = Math.min(c.rest, 1);
    B.step(c, ctx, now, 1 / 30, rand);
    if (seen.at(-1) !== c.state) seen.push(c.state);
    if (c.state === 'away' && seen.includes('leave')) assert.ok(c.bats.every((b) => b.state === 'away' && !b.visible));
  }
  const left = seen.indexOf('leave');
  assert.ok(left > 0, seen.join(' '));
  // Only after two landings or more, and then away, and in again.
  assert.ok(seen.slice(0, left).filter((s) => s === 'rest').length >= 2, seen.join(' '));
  assert.deepEqual(seen.slice(left, left + 3), ['leave', 'away', 'tour']);
});
