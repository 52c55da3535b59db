// The stage's settings ("orrinvale.settings.3d"): the reader's checks, writes that keep what a
// later build stored, TimeOut's state and writers, the bar's words, and the Hoop profile.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FakeClock, MemoryStorage, loadPage, plain } from './lib/page.mjs';

const MIN = 60000;
const KEY = 'orrinvale.settings.3d';

function setup(stored) {
  const storage = new MemoryStorage();
  if (stored !== undefined) {
    storage.setItem(KEY, typeof stored === 'string' ? stored : JSON.stringify(stored));
  }
  const { page, clock } = loadPage(['settings3d.js'], { storage, clock: new FakeClock() });
  return { S: page.OrrinvaleSettings3d, storage, clock };
}

const stored = (storage) => JSON.parse(storage.getItem(KEY));

const DEFAULTS = {
  powers: true,
  chill: false,
  chillUntil: 0,
  chillMin: 0,
  together: 'sometimes',
  battery: 'auto',
  screens: 'main',
  stayOff: { overFullscreen: false, hideFromShares: false, apps: [] },
};

test('sanitize gives the defaults for anything that is not a settings object', () => {
  const { S } = setup();
  assert.deepEqual(plain(S.DEFAULTS), DEFAULTS);
  for (const raw of [undefined, null, 3, 'x', [], [{ chill: true }], true]) {
    assert.deepEqual(plain(S.sanitize(raw)), DEFAULTS, JSON.stringify(raw));
  }
});

test('sanitize checks field by field', () => {
  const { S } = setup();
  const got = S.sanitize({
    powers: 'false',
    chill: 'true',
    chillUntil: 1.5e12,
    together: 'often',
    battery: 'always',
    screens: 'all',
    stayOff: { overFullscreen: 1, hideFromShares: true, apps: 'Mail' },
  });
  assert.deepEqual(plain(got), {
    ...DEFAULTS,
    together: 'often',
    screens: 'all',
    stayOff: { overFullscreen: false, hideFromShares: true, apps: [] },
  });
});

test("TimeOut's end and length are kept only with TimeOut on", () => {
  const { S } = setup();
  const cases = [
    [{ chill: true, chillUntil: 1.5e12, chillMin: 20 }, [true, 1.5e12, 0]],
    [{ chill: true, chillUntil: 1.5e12 + 0.9, chillMin: 30 }, [true, 1.5e12, 30]],
    [{ chill: false, chillUntil: 1.5e12, chillMin: 30 }, [false, 0, 0]],
    [{ chill: 1, chillUntil: 1.5e12, chillMin: 30 }, [false, 0, 0]],
    [{ chill: true, chillUntil: -5, chillMin: 15 }, [true, 0, 0]],
    [{ chill: true, chillUntil: Infinity, chillMin: 15 }, [true, 0, 0]],
    [{ chill: true, chillUntil: '1500000000000', chillMin: 15 }, [true, 0, 0]],
    [{ chill: true, chillUntil: 0, chillMin: 60 }, [true, 0, 0]],
    [{ chill: true, chillUntil: 1.5e12, chillMin: '60' }, [true, 1.5e12, 0]],
  ];
  for (const [raw, [chill, chillUntil, chillMin]] of cases) {
    const s = S.sanitize(raw);
    assert.deepEqual([s.chill, s.chillUntil, s.chillMin], [chill, chillUntil, chillMin], JSON.stringify(raw));
  }
});

test('apps are trimmed, de-duplicated, cut and capped', () => {
  const { S } = setup();
  const long = 'a'.repeat(70);
  assert.deepEqual(plain(S.sanitizeApps(['  Mail  ', 'Mail', 7, '', '   ', null, long, ['x']])), [
    'Mail',
    'a'.repeat(64),
  ]);
  // Trimmed first, then cut: blanks in front never eat into the name.
  assert.deepEqual(plain(S.sanitizeApps(['   ' + 'b'.repeat(70)])), ['b'.repeat(64)]);
  // A name that only matches another after the cut counts as taken.
  assert.deepEqual(plain(S.sanitizeApps([long, 'a'.repeat(65)])), ['a'.repeat(64)]);
  const many = Array.from({ length: 40 }, (_, i) => `App ${i}`);
  const kept = S.sanitizeApps(['App 0', ...many]);
  assert.equal(kept.length, S.MAX_APPS);
  assert.equal(kept.length, 32);
  assert.deepEqual(plain(kept), many.slice(0, 32));
  for (const raw of [undefined, 'Mail', { 0: 'Mail' }]) assert.deepEqual(plain(S.sanitizeApps(raw)), []);
  assert.deepEqual(plain(S.sanitize({ stayOff: { apps: [' Term ', 'Term'] } }).stayOff.apps), ['Term']);
});

test('read survives a missing key, bad text and a store that throws', () => {
  const { S, storage } = setup('{not json');
  assert.deepEqual(plain(S.read(storage)), DEFAULTS);
  assert.deepEqual(plain(S.read(new MemoryStorage())), DEFAULTS);
  assert.deepEqual(plain(S.read(null)), DEFAULTS);
  storage.failing.add(KEY);
  assert.deepEqual(plain(S.read(storage)), DEFAULTS);
});

test('a write keeps fields it does not know, at the top and inside stayOff', () => {
  const { S, storage } = setup({ future: 1, stayOff: { x: true, apps: ['Mail'] }, together: 'off' });
  assert.equal(S.write(storage, { together: 'often' }), true);
  const after = stored(storage);
  assert.equal(after.future, 1);
  assert.equal(after.stayOff.x, true);
  assert.deepEqual(after.stayOff.apps, ['Mail']);
  assert.equal(after.together, 'often');
  assert.deepEqual(plain(S.read(storage)), {
    ...DEFAULTS,
    together: 'often',
    stayOff: { ...DEFAULTS.stayOff, apps: ['Mail'] },
  });

  // A stayOff change is merged into the stored stayOff, not put in its place.
  assert.equal(S.write(storage, { stayOff: { hideFromShares: true } }), true);
  assert.deepEqual(stored(storage).stayOff, {
    x: true,
    apps: ['Mail'],
    overFullscreen: false,
    hideFromShares: true,
  });
  assert.equal(stored(storage).future, 1);
});

test('a write checks the change and never stores "__proto__"', () => {
  const { S, storage } = setup(
    '{"__proto__": {"evil": 1}, "stayOff": {"__proto__": {"evil": 2}}, "keep": 3}',
  );
  const change = JSON.parse(
    '{"__proto__": {"together": "off"}, "together": "nonsense", "screens": "all",' +
      ' "stayOff": {"apps": [" A ", "A"]}}',
  );
  assert.equal(S.write(storage, change), true);
  const text = storage.getItem(KEY);
  assert.equal(text.includes('__proto__'), false);
  assert.equal(text.includes('evil'), false);
  const after = JSON.parse(text);
  assert.equal(after.keep, 3);
  assert.equal(after.together, 'sometimes');
  assert.equal(after.screens, 'all');
  assert.deepEqual(after.stayOff.apps, ['A']);
  const out = S.toStore(JSON.parse(text.replace('"keep"', '"__proto__": {"evil": 1}, "keep"')), change);
  assert.equal(out.evil, undefined);
  assert.equal(out.stayOff.evil, undefined);
  assert.equal(Object.getPrototypeOf(out), Object.getPrototypeOf(S.sanitize(null)));
});

test('toStore over a stored value that is not an object starts from nothing', () => {
  const { S } = setup();
  assert.deepEqual(plain(S.toStore([1, 2], { battery: 'on' })), { ...DEFAULTS, battery: 'on' });
  assert.deepEqual(plain(S.toStore({ stayOff: [1] }, {})), DEFAULTS);
});

test('a refused write changes nothing and answers false', () => {
  const before = { chill: true, chillUntil: 0, future: 1 };
  const { S, storage, clock } = setup(before);
  const text = storage.getItem(KEY);
  storage.refuse = true;
  assert.equal(S.write(storage, { together: 'off' }), false);
  assert.equal(S.startChill(storage, 15, clock.now()), false);
  assert.equal(S.stopChill(storage), false);
  assert.equal(S.writeHoop(storage, { level: 2 }), false);
  assert.equal(storage.getItem(KEY), text);
  assert.equal(storage.getItem(S.HOOP_KEY), null);

  // A store that cannot even be read is not written over: the fields it holds would be lost.
  const unreadable = {
    written: [],
    getItem() {
      throw new Error('cannot read');
    },
    setItem(k, v) {
      this.written.push([k, v]);
    },
  };
  assert.equal(S.write(unreadable, { together: 'off' }), false);
  assert.equal(S.stopChill(unreadable), false);
  assert.deepEqual(unreadable.written, []);
  assert.equal(S.write(null, { together: 'off' }), false);
});

test('chillState: off, until stopped, timed, and its picked length', () => {
  const { S, storage, clock } = setup();
  const t0 = clock.now();
  assert.deepEqual(plain(S.chillState(storage, t0)), {
    on: false,
    timed: false,
    left: 0,
    until: 0,
    expired: false,
    picked: null,
  });

  assert.equal(S.startChill(storage, 0, t0), true);
  assert.deepEqual(plain(S.chillState(storage, t0 + 999 * MIN)), {
    on: true,
    timed: false,
    left: 0,
    until: 0,
    expired: false,
    picked: '0',
  });

  assert.equal(S.startChill(storage, 30, t0), true);
  assert.deepEqual(stored(storage), { ...DEFAULTS, chill: true, chillUntil: t0 + 30 * MIN, chillMin: 30 });
  assert.deepEqual(plain(S.chillState(storage, t0 + 10 * MIN)), {
    on: true,
    timed: true,
    left: 20 * MIN,
    until: t0 + 30 * MIN,
    expired: false,
    picked: '30',
  });
  // Without a stored length the smallest choice that holds what is left is shown.
  const cases = [
    [14 * MIN, '15'],
    [15 * MIN, '15'],
    [15 * MIN + 1, '30'],
    [45 * MIN, '60'],
    [60.5 * MIN, '60'],
  ];
  for (const [left, picked] of cases) {
    storage.setItem(KEY, JSON.stringify({ chill: true, chillUntil: t0 + left }));
    const st = S.chillState(storage, t0);
    assert.equal(st.picked, picked, `left ${left}`);
    assert.equal(st.on, true);
    assert.equal(st.left, left);
  }
});

test('a TimeOut that ended, or ends more than 61 minutes ahead, reads as expired', () => {
  const { S, storage, clock } = setup();
  const t0 = clock.now();
  S.startChill(storage, 30, t0);
  const expired = (until) => ({ on: false, timed: true, left: 0, until, expired: true, picked: null });
  assert.deepEqual(plain(S.chillState(storage, t0 + 31 * MIN)), expired(t0 + 30 * MIN));
  assert.deepEqual(plain(S.chillState(storage, t0 + 30 * MIN)), expired(t0 + 30 * MIN));

  // A clock set back (or a corrupt store) must not hold the pets for hours.
  const cases = [
    [61 * MIN, true],
    [61 * MIN + 1, false],
    [3 * 24 * 60 * MIN, false],
  ];
  for (const [ahead, on] of cases) {
    storage.setItem(KEY, JSON.stringify({ chill: true, chillUntil: t0 + ahead, chillMin: 60 }));
    const st = S.chillState(storage, t0);
    assert.equal(st.on, on, `${ahead} ms ahead`);
    assert.equal(st.expired, !on, `${ahead} ms ahead`);
    assert.equal(st.until, t0 + ahead);
  }
  assert.equal(S.CHILL_MAX_LEFT, 61 * MIN);
});

test('chillState reads the clock when no time is given', () => {
  const { S, storage, clock } = setup();
  S.startChill(storage, 15);
  assert.equal(stored(storage).chillUntil, clock.now() + 15 * MIN);
  clock.advance(5 * MIN);
  assert.equal(S.chillState(storage).left, 10 * MIN);
  clock.advance(11 * MIN);
  assert.equal(S.chillState(storage).expired, true);
});

test('startChill takes 0, 15, 30 or 60 minutes; stopChill clears the end too', () => {
  const { S, storage, clock } = setup({ future: 'x' });
  const t0 = clock.now();
  for (const bad of [10, '15', -15, NaN, undefined]) {
    assert.equal(S.startChill(storage, bad, t0), false, String(bad));
  }
  assert.deepEqual(stored(storage), { future: 'x' });
  assert.equal(S.startChill(null, 15, t0), false);

  assert.equal(S.startChill(storage, 60, t0), true);
  assert.equal(S.startChill(storage, 15, t0 + MIN), true);
  assert.equal(stored(storage).chillUntil, t0 + 16 * MIN);
  assert.equal(stored(storage).chillMin, 15);

  assert.equal(S.stopChill(storage), true);
  const after = stored(storage);
  assert.deepEqual([after.chill, after.chillUntil, after.chillMin, after.future], [false, 0, 0, 'x']);
  assert.equal(S.stopChill(null), false);
});

test('extendChill adds at most 5 minutes, and only to the end it was given', () => {
  const { S, storage, clock } = setup();
  const t0 = clock.now();
  S.startChill(storage, 30, t0);
  const was = t0 + 30 * MIN;

  assert.equal(S.extendChill(storage, was, 20 * MIN), true);
  assert.equal(stored(storage).chillUntil, was + 5 * MIN);
  assert.equal(stored(storage).chillMin, 30);

  // The end has moved: a second credit for the same pause is refused.
  assert.equal(S.extendChill(storage, was, 2 * MIN), false);
  assert.equal(stored(storage).chillUntil, was + 5 * MIN);

  assert.equal(S.extendChill(storage, was + 5 * MIN, 2 * MIN), true);
  assert.equal(stored(storage).chillUntil, was + 7 * MIN);

  // A TimeOut started anew meanwhile is not stretched.
  S.startChill(storage, 15, t0 + MIN);
  const before = storage.getItem(KEY);
  assert.equal(S.extendChill(storage, was + 7 * MIN, MIN), false);
  for (const [w, g] of [
    [0, MIN],
    [t0 + 16 * MIN, 0],
    [t0 + 16 * MIN, -MIN],
    [t0 + 16 * MIN, NaN],
    ['x', MIN],
  ]) {
    assert.equal(S.extendChill(storage, w, g), false, `${w} ${g}`);
  }
  assert.equal(storage.getItem(KEY), before);

  // Nor is one that was stopped, or one without an end.
  S.stopChill(storage);
  assert.equal(S.extendChill(storage, t0 + 16 * MIN, MIN), false);
  S.startChill(storage, 0, t0);
  assert.equal(S.extendChill(storage, 0, MIN), false);
  assert.equal(stored(storage).chillUntil, 0);

  // The write is refused: nothing changes, false.
  S.startChill(storage, 15, t0);
  storage.refuse = true;
  assert.equal(S.extendChill(storage, t0 + 15 * MIN, MIN), false);
  storage.refuse = false;
  assert.equal(stored(storage).chillUntil, t0 + 15 * MIN);
});

test("the bar's words and lines", () => {
  const { S } = setup();
  const cases = [
    [S.TOGETHER, 'sometimes', 'Now and then'],
    [S.TOGETHER, 'often', 'Often'],
    [S.BATTERY, 'auto', 'Auto'],
    [S.SCREENS, 'main', 'This one'],
    [S.SCREENS, 'all', 'All'],
    [S.CHILL_FOR, '60', '1 hour'],
    [S.CHILL_FOR, '0', 'Until I stop'],
    [S.CHILL_FOR, 'off', 'Off'],
    [S.CHILL_FOR, 60, ''],
    [S.SCREENS, 'often', ''],
    [null, 'main', ''],
  ];
  for (const [list, value, word] of cases) assert.equal(S.wordOf(list, value), word, String(value));
  assert.deepEqual(
    plain(S.CHILL_FOR).map((r) => r[0]),
    ['off', '15', '30', '60', '0'],
  );

  assert.deepEqual([0, 1, 2, 32].map(S.appsLine), ['No apps', '1 app', '2 apps', '32 apps']);
  assert.deepEqual(
    [
      [0, false],
      [3, false],
      [0, true],
      [1, true],
      [4, true],
    ].map(([n, sharing]) => S.stayOffLine(n, sharing)),
    ['No apps', '3 apps', 'When sharing', 'Sharing, 1 app', 'Sharing, 4 apps'],
  );
});

test('the cast is the 32 pets in stage order', () => {
  const { S } = setup();
  assert.equal(S.CAST.length, 32);
  assert.equal(new Set(S.CAST).size, 32);
  assert.equal(S.CAST[0], 'cat-biscuit');
  assert.equal(S.CAST[10], 'dog-beagle');
  assert.equal(S.CAST[22], 'lion-c2');
  assert.equal(S.CAST[27], 'bats-colony');
  assert.equal(S.CAST[31], 'bfly-electric');
  assert.ok(S.CAST.every((id) => /^[a-z0-9-]+$/.test(id)));
});

test('the Hoop profile is stored and read back raw', () => {
  const { S, storage } = setup();
  assert.equal(S.HOOP_KEY, 'orrinvale.hoop.3d');
  assert.equal(S.readHoop(storage), null);
  assert.equal(S.writeHoop(storage, { skill: [1, 2], v: 3 }), true);
  assert.deepEqual(plain(S.readHoop(storage)), { skill: [1, 2], v: 3 });
  storage.setItem(S.HOOP_KEY, '{broken');
  assert.equal(S.readHoop(storage), null);
  storage.failing.add(S.HOOP_KEY);
  assert.equal(S.readHoop(storage), null);
  assert.equal(S.writeHoop(storage, {}), false);
  assert.equal(S.readHoop(null), null);
  assert.equal(S.writeHoop(null, {}), false);
});
