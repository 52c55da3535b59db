// The main settings ("orrinvale.settings"): the size reader and the write-back rule.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain } from './lib/page.mjs';

const { page } = loadPage(['settings.js']);
const S = page.OrrinvaleSettings;

test('sizes and their factors', () => {
  assert.equal(S.KEY, 'orrinvale.settings');
  assert.deepEqual(plain(S.SIZES), { s: 0.75, m: 1, l: 1.25 });
  assert.deepEqual(plain(S.DEFAULTS), { size: 'l' });
});

test('sanitizeSettings keeps a known size only', () => {
  const cases = [
    [{ size: 's' }, 's'],
    [{ size: 'm', zoom: 2 }, 'm'],
    [{ size: 'xl' }, 'l'],
    [{ size: 'toString' }, 'l'], // an inherited name is no size
    [{ size: 0.75 }, 'l'],
    [['s'], 'l'],
    [Object.assign([], { size: 's' }), 'l'],
    ['s', 'l'],
    [null, 'l'],
    [undefined, 'l'],
  ];
  for (const [stored, size] of cases) {
    assert.deepEqual(plain(S.sanitizeSettings(stored)), { size }, JSON.stringify(stored));
  }
});

test('settingsToStore writes what changed or was picked and keeps unknown fields', () => {
  const cases = [
    {
      name: 'a change keeps an unknown field',
      prev: { size: 'l', zoom: 2 },
      shown: { size: 'l' },
      next: { size: 's' },
      chosen: [],
      want: { size: 's', zoom: 2 },
    },
    {
      name: 'an unchanged default stays out of a store that never had it',
      prev: { zoom: 2 },
      shown: { size: 'l' },
      next: { size: 'l' },
      chosen: [],
      want: { zoom: 2 },
    },
    {
      name: 'a pick is written even when unchanged',
      prev: { zoom: 2 },
      shown: { size: 'l' },
      next: { size: 'l' },
      chosen: ['size'],
      want: { zoom: 2, size: 'l' },
    },
    {
      name: 'a bad stored size is left as it was when nothing changed',
      prev: { size: 'xl' },
      shown: { size: 'l' },
      next: { size: 'l' },
      chosen: [],
      want: { size: 'xl' },
    },
    {
      name: 'a stored list keeps nothing of itself',
      prev: ['s'],
      shown: { size: 'l' },
      next: { size: 'm' },
      chosen: ['size'],
      want: { size: 'm' },
    },
  ];
  for (const c of cases) {
    assert.deepEqual(plain(S.settingsToStore(c.prev, c.shown, c.next, c.chosen)), c.want, c.name);
  }
});

test('settingsToStore never writes a "__proto__" field', () => {
  const prev = JSON.parse('{"__proto__": {"polluted": true}, "zoom": 2}');
  const next = JSON.parse('{"__proto__": {"polluted": true}, "size": "s"}');
  const out = S.settingsToStore(prev, { size: 'l' }, next, ['__proto__', 'size']);
  assert.deepEqual(Object.keys(out).sort(), ['size', 'zoom']);
  assert.equal(JSON.stringify(out).includes('polluted'), false);
  assert.equal(out.polluted, undefined);
  assert.equal({}.polluted, undefined);
});
