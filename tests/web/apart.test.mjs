// The spacing engine in a page context with a fake wall clock: the relayed reports, the pet's
// own reports, spots and claims, who was here first, and the crowd rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain } from './lib/page.mjs';
import { LIE_BANDS, SIT_BANDS, STAND_BANDS } from '../../web/3d/walker-choices.mjs';

function load(name = 'dog-b') {
  const posts = [];
  const host = { post: (n, v) => posts.push([n, plain(v)]) };
  const { page, clock } = loadPage(['3d/lib/apart.js'], { globals: { __deskHost: host } });
  const a = page.apart;
  a.name = name;
  const T0 = clock.now();
  const heard = (list) => page.apartPeers(list);
  return { a, page, clock, posts, host, T0, heard, at: (ms) => clock.advance(ms) };
}

// A peer's report: standing at x on y, 80 wide and 60 tall, at rest since `since`.
const peer = (name, x, { y = 0, since = 0, goal = null, claimT = 0, mv = undefined } = {}) => ({
  name,
  rect: [x - 40, x + 40, y, y + 60],
  goal,
  since,
  claimT,
  ...(mv ? { mv } : {}),
});

test("the move bands are the life loop's own", () => {
  const { a } = load();
  assert.deepEqual(plain([...a.BANDS]), plain([['stand', STAND_BANDS], ['sit', SIT_BANDS], ['lie', LIE_BANDS]]));
});

test('with no list for 2.5 s every spot is free and nothing is crowded', () => {
  const { a, heard, at, T0 } = load();
  assert.deepEqual(plain(a.live()), [], 'nothing heard yet');
  a.mine([460, 540, 0, 60], 500, 0);
  at(5000);
  a.mine([460, 540, 0, 60], 500, 0);
  heard([peer('dog-a', 500, { since: T0 - 10000 })]);
  assert.equal(a.free(500, 0), false);
  assert.equal(a.crowded().name, 'dog-a');
  at(2500);
  assert.equal(a.live().length, 1, 'still heard at 2.5 s');
  at(1);
  assert.deepEqual(plain(a.live()), []);
  assert.equal(a.free(500, 0), true);
  assert.equal(a.crowded(), null);
  assert.equal(a.spot(500, 0, 100, 900), 500);
  // Turned off: as if nobody were out.
  heard([peer('dog-a', 500, { since: T0 - 10000 })]);
  a.off = true;
  assert.equal(a.free(500, 0), true);
  assert.equal(a.crowded(), null);
});

test('of two pets at rest on one spot only the later arrival is crowded', async (t) => {
  // [my name, my feet stopped (ms after T0), peer name, peer since (ms after T0), peer x, crowded?, why]
  const rows = [
    ['dog-b', 0, 'dog-a', -1000, 500, true, 'she stopped later'],
    ['dog-b', 0, 'dog-a', 1000, 500, false, 'she was here first'],
    ['dog-b', 0, 'dog-a', 0, 500, true, 'a tie: the name ordered after yields'],
    ['dog-a', 0, 'dog-b', 0, 500, false, 'a tie: the name ordered before stays'],
    ['dog-b', 0, 'dog-a', -1000, 580 + 4 - 0.01, true, 'boxes a quarter margin apart still touch'],
    ['dog-b', 0, 'dog-a', -1000, 584, false, 'a quarter margin apart: clear'],
    ['dog-b', 5000, 'dog-a', -1000, 500, false, 'she moved within 1.5 s'],
    ['dog-b', 0, 'dog-a', 4000, 500, false, 'he moved within 1.5 s (and was there later)'],
    ['dog-a', 0, 'dog-b', 4000, 500, false, 'he moved within 1.5 s: passing, not crowded'],
  ];
  for (const [me, stopped, other, since, x, crowded, why] of rows) {
    await t.test(why, () => {
      const { a, heard, at, T0 } = load(me);
      at(stopped);
      a.mine([460, 540, 0, 60], 500, 0);
      at(5000 - stopped);
      a.mine([460, 540, 0, 60], 501, 0); // a shuffle of a point is no move
      heard([peer(other, x, { since: T0 + since })]);
      const c = a.crowded();
      assert.equal(c ? c.name : null, crowded ? other : null);
    });
  }
  await t.test('without a body box nothing is crowded', () => {
    const { a, heard, at, T0 } = load();
    at(5000);
    heard([peer('dog-a', 500, { since: T0 })]);
    assert.equal(a.crowded(), null);
  });
});

test('a claim lives until she stands on it, it is released, or 20 s pass', async (t) => {
  const rows = [
    [[506, 0], 1000, false, 'within 6 points in x'],
    [[494, 6], 1000, false, 'within 6 points in x and y'],
    [[507, 0], 1000, true, 'further than 6 points'],
    [[300, 0], 19999, true, 'just under 20 s'],
    [[300, 0], 20000, false, '20 s: an abandoned trip'],
  ];
  for (const [[x, y], after, kept, why] of rows) {
    await t.test(why, () => {
      const { a, at, T0 } = load();
      a.claim(500, 0);
      assert.deepEqual(plain(a.goal), [480, 520, 0, 40]);
      assert.equal(a.claimT, T0);
      at(after);
      a.mine([x - 30, x + 30, y, y + 50], x, y);
      assert.equal(a.goal !== null, kept);
    });
  }
  await t.test('a claim of no place is none; release lets go', () => {
    const { a } = load();
    a.claim(NaN, 0);
    assert.equal(a.goal, null);
    a.claim(10, 0);
    a.release();
    assert.equal(a.goal, null);
  });
});

test('goalTaken: an earlier claim wins, ties go by name, a body on the goal takes it', async (t) => {
  // Her claim at (500, 300) at T0 + 1000, as dog-b; her box there is [480, 520, 300, 340].
  const rows = [
    [{ goal: [470, 510, 300, 340], claimT: 500 }, 'x', true, 'an earlier overlapping claim'],
    [{ goal: [470, 510, 300, 340], claimT: 1500 }, 'x', false, 'a later claim'],
    [{ goal: [470, 510, 300, 340], claimT: 1000 }, 'dog-a', true, 'the same time, a name before hers'],
    [{ goal: [470, 510, 300, 340], claimT: 1000 }, 'dog-c', false, 'the same time, a name after hers'],
    [{ goal: [527.9, 600, 300, 340], claimT: 500 }, 'x', true, 'half the margin apart, less a little'],
    [{ goal: [528, 600, 300, 340], claimT: 500 }, 'x', false, 'half the margin apart'],
    [{ rect: [510, 590, 300, 360] }, 'x', true, 'a body on her goal'],
    [{ rect: [510, 590, 300, 360], pass: [310, null] }, 'x', false, 'a body under passBelow is passed'],
    [{ rect: [510, 590, 300, 360], pass: [null, 300] }, 'x', false, 'a body at passAbove is passed'],
    [{ rect: [510, 590, 300, 360], pass: [300, 301] }, 'x', true, 'a body between the two counts'],
    [{ goal: [470, 510, 300, 340], claimT: 500, pass: [310, null] }, 'x', true, 'a pet passed on the floor keeps its earlier claim'],
    [{ goal: [470, 510, 300, 340], claimT: 1500, pass: [310, null] }, 'x', false, 'a pet passed on the floor with a later claim'],
  ];
  for (const [p, name, taken, why] of rows) {
    await t.test(why, () => {
      const { a, heard, at, T0 } = load('dog-b');
      at(1000);
      a.claim(500, 300);
      heard([{ name, rect: p.rect || [900, 980, 0, 60], goal: p.goal || null, claimT: T0 + (p.claimT || 0), since: T0 }]);
      assert.equal(a.goalTaken(...(p.pass || [])), taken);
    });
  }
  await t.test('no goal: never taken', () => {
    const { a, heard } = load();
    heard([peer('dog-a', 500)]);
    assert.equal(a.goalTaken(), false);
  });
});

test('spot: the free x nearest on the stretch, never outside it', async (t) => {
  await t.test('a stretch fully taken has no spot; a partly taken one gives the nearest room', () => {
    const { a, heard } = load();
    heard([peer('dog-a', 300), peer('dog-c', 420)]);
    // Her box is 40 wide, the margin 16: a spot needs x <= 300 - 40 - 16 - 20 or x >= 460 + 36.
    assert.equal(a.spot(350, 0, 250, 480), null);
    assert.equal(a.spot(350, 0, 250, 600), 500);
    assert.equal(a.spot(430, 0, 100, 600), 496);
    assert.equal(a.free(496, 0), true);
    assert.equal(a.free(495.9, 0), false);
  });
  await t.test('never outside [lo, hi], whatever the crowd', () => {
    const { a, heard } = load();
    let s = 7;
    const rnd = () => ((s = (s * 48271) % 2147483647) / 2147483647);
    for (let i = 0; i < 200; i++) {
      heard(Array.from({ length: 1 + Math.floor(rnd() * 5) }, (_, k) => peer(`p${k}`, rnd() * 1000)));
      const lo = rnd() * 800;
      const hi = lo + rnd() * 300;
      const x = rnd() * 1200 - 100;
      const got = a.spot(x, 0, lo, hi);
      if (got !== null) {
        assert.ok(got >= lo && got <= hi, `${got} outside [${lo}, ${hi}]`);
        assert.equal(a.free(got, 0), true);
      }
    }
  });
  await t.test('an x far outside the stretch still finds its room', () => {
    const { a } = load();
    assert.equal(a.spot(-5000, 0, 100, 200), 100);
  });
  await t.test('a non-finite x comes back as it is; no stretch: x when free', () => {
    const { a, heard } = load();
    heard([peer('dog-a', 300)]);
    assert.ok(Number.isNaN(a.spot(NaN, 0, 0, 900)));
    assert.equal(a.spot(Infinity, 0, 0, 900), Infinity);
    assert.equal(a.spot(700, 0, 900, 100), 700);
    assert.equal(a.spot(300, 0, 900, 100), null);
    assert.equal(a.spot(700, 0, NaN, 100), 700);
  });
});

test('vary: with three pets out a roll that clashes with a recent move is drawn again', async (t) => {
  const setup = (peers, draws) => {
    const e = load();
    const now = e.clock.now();
    e.heard(peers(now));
    const seq = [...draws];
    let calls = 0;
    e.a.random = () => {
      calls++;
      return seq.length ? seq.shift() : 0.1;
    };
    return { ...e, now, calls: () => calls };
  };
  const three = (now) => [peer('dog-a', 100, { mv: ['walk', now - 2000] }), peer('dog-c', 900)];
  await t.test('re-drawn until it clashes no more', () => {
    const { a, calls, now } = setup(three, [0.3, 0.5]);
    assert.equal(a.vary('stand', 0.1), 0.5);
    assert.equal(calls(), 2);
    assert.deepEqual(plain(a.mv), ['idle1', now]);
  });
  await t.test('every draw clashes: the first roll is kept, after four draws', () => {
    const { a, calls } = setup(three, []);
    assert.equal(a.vary('stand', 0.2), 0.2);
    assert.equal(calls(), 4);
    assert.deepEqual(plain(a.mv)[0], 'walk');
  });
  await t.test('two pets out: kept, no draw', () => {
    const { a, calls } = setup((now) => [peer('dog-a', 100, { mv: ['walk', now - 2000] })], []);
    assert.equal(a.vary('stand', 0.1), 0.1);
    assert.equal(calls(), 0);
  });
  await t.test('a move begun over 6 s ago, or in the future, is no clash', () => {
    const { a, calls } = setup((now) => [peer('dog-a', 100, { mv: ['walk', now - 6000] }), peer('dog-c', 900, { mv: ['walk', now + 50] })], []);
    assert.equal(a.vary('stand', 0.1), 0.1);
    assert.equal(calls(), 0);
  });
  await t.test('a pose without bands keeps r and its last move', () => {
    const { a, calls } = setup(three, []);
    a.vary('sit', 0.9);
    assert.equal(a.vary('air', 0.1), 0.1);
    assert.equal(calls(), 0);
    assert.equal(plain(a.mv)[0], 'tostand');
  });
  await t.test('only the newest three kinds count', () => {
    const { a } = setup(
      (now) => [
        peer('p1', 100, { mv: ['walk', now - 5000] }),
        peer('p2', 300, { mv: ['sit', now - 1000] }),
        peer('p3', 500, { mv: ['bark', now - 2000] }),
        peer('p4', 700, { mv: ['lie', now - 3000] }),
      ],
      [],
    );
    assert.deepEqual(plain(a.recentKinds()), ['sit', 'bark', 'lie']);
    assert.equal(a.vary('stand', 0.1), 0.1, '"walk" is too old to count among three newer');
  });
});

test('sniffable: every pet while few are out; in a crowd, lone pets not sniffed lately', () => {
  const { a, heard, at } = load();
  a.mine([460, 540, 0, 60], 500, 0);
  // Four others: dog-c stands with two near it (dog-d and dog-e), dog-f alone at the far end.
  const crowd = [peer('dog-c', 300), peer('dog-d', 380), peer('dog-e', 220), peer('dog-f', 1200)];
  heard(crowd.slice(0, 3));
  assert.deepEqual(plain(a.sniffable().map((p) => p.name)), ['dog-c', 'dog-d', 'dog-e']);
  assert.equal(a.crowd(), false);
  heard(crowd);
  assert.equal(a.crowd(), true);
  assert.deepEqual(plain(a.sniffable().map((p) => p.name)), ['dog-d', 'dog-e', 'dog-f']);
  a.sniffed('dog-f');
  assert.deepEqual(plain(a.sniffable()), [], 'no sniff within 25 s of the last');
  at(25000);
  heard(crowd);
  assert.deepEqual(plain(a.sniffable().map((p) => p.name)), ['dog-d', 'dog-e'], 'dog-f was sniffed within 90 s');
  at(65000);
  heard(crowd);
  assert.deepEqual(plain(a.sniffable().map((p) => p.name)), ['dog-d', 'dog-e', 'dog-f']);
});

test('apartPeers keeps valid reports only, names never as object keys', () => {
  const { a, heard, T0 } = load('dog-b');
  heard([peer('dog-a', 100)]);
  heard('not a list');
  heard({ length: 1, 0: peer('x', 1) });
  assert.equal(a.live().length, 1, 'anything but a list is ignored');
  heard([
    null,
    7,
    { name: 'no-box', rect: [10, 5, 0, 60] },
    { name: 'inf', rect: [0, Infinity, 0, 60] },
    { name: 'dog-b', rect: [0, 80, 0, 60] },
    { name: '__proto__', rect: [0, 80, 0, 60], goal: [1, 2], since: 'late', claimT: null, mv: [3, 4] },
    { rect: [100, 180, 0, 60], mv: ['a-very-long-kind-name', T0], since: T0 },
    { name: 'constructor', rect: [200, 280, 0, 60], goal: [200, 240, 0, 40], claimT: T0 },
  ]);
  assert.deepEqual(plain(a.live()), [
    { name: '__proto__', rect: [0, 80, 0, 60], goal: null, since: 0, claimT: 0, mv: null },
    { name: '?', rect: [100, 180, 0, 60], goal: null, since: T0, claimT: 0, mv: ['a-very-long-', T0] },
    { name: 'constructor', rect: [200, 280, 0, 60], goal: [200, 240, 0, 40], since: 0, claimT: T0, mv: null },
  ]);
  a.sniffed('__proto__');
  a.sniffed('constructor');
  a.mine([0, 80, 0, 60], 40, 0);
  assert.deepEqual(plain(a.touching()), ['__proto__']);
  assert.deepEqual(plain(a.sniffable().map((p) => p.name)), ['__proto__', '?', 'constructor']);
});

test('mine: reports the body and the goal, keeps the extent of 30 s, ignores what is no box', () => {
  const { a, posts, host, at, T0 } = load();
  a.mine([400, 520, 0, 90], 440, 0); // 40 behind, 80 ahead, 90 tall
  at(10000);
  a.claim(600, 0);
  a.mine([560, 610, 0, 50], 580, 0);
  assert.deepEqual(plain(a.env), [40, 80, 0, 90]);
  assert.deepEqual(posts.at(-1), ['apart', { rect: [560, 610, 0, 50], goal: [520, 680, 0, 90], since: T0 + 10000, claimT: T0 + 10000, mv: null }]);
  assert.deepEqual(plain(a.box(100, 10)), [20, 180, 10, 100]);
  at(21000);
  a.mine([560, 610, 0, 50], 580, 0);
  assert.deepEqual(plain(a.env), [20, 30, 0, 50], 'the first extent is older than 30 s');
  const n = posts.length;
  for (const bad of [[[1, 0, 0, 5], 1, 1], [[0, 1, 0, 5], NaN, 0], [[0, 1, 0], 0, 0], ['box', 0, 0]]) a.mine(...bad);
  assert.equal(posts.length, n);
  host.post = () => {
    throw new Error('stage gone');
  };
  a.mine([560, 610, 0, 50], 580, 0);
  assert.deepEqual(plain(a.rect), [560, 610, 0, 50]);
});

test('a pet on another with no room on the side it faces makes room on the other side', async () => {
  const { makeSim } = await import('./lib/walker-sim.mjs');
  const sim = makeSim({ seed: 3 });
  const { W } = sim;
  const { a, heard } = load('dog-doberman');
  a.now = () => W.now();
  W.apart = a;
  W.started = true;
  W.pos.x = 300;
  W.face = -1;
  a.mine([240, 360, 0, 100], 300, 0);
  sim.runFor(2);
  // Dog-a was here first, under her; dog-c fills the floor to her left.
  heard([
    { name: 'dog-a', rect: [260, 340, 0, 90], since: W.now() - 60000 },
    { name: 'dog-c', rect: [40, 200, 0, 90], since: W.now() - 60000 },
  ]);
  a.mine([240, 360, 0, 100], 300, 0);
  assert.equal(a.crowded().name, 'dog-a');
  sim.runTask(W.apartRoom(), 'test', 10);
  assert.ok(sim.text().includes('apart: dog-a was here first, the cat makes room (off him)'), sim.text().join('\n'));
  assert.ok(W.pos.x >= 410, `made room at x ${W.pos.x}`);
});

test("until the page names it, the engine goes by the host shim's pet id", () => {
  const { page } = loadPage(['3d/lib/apart.js'], { globals: { __deskHost: { id: 'dog-pug', post() {} } } });
  assert.equal(page.apart.name, 'dog-pug');
  page.apartPeers([{ name: 'dog-pug', rect: [0, 80, 0, 60] }]);
  assert.equal(page.apart.live().length, 0, 'its own report is no peer');
  const bare = loadPage(['3d/lib/apart.js']);
  assert.equal(bare.page.apart.name, '');
});
