// The one-time move of the earlier product name's page-storage keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MemoryStorage, loadPage, plain } from './lib/page.mjs';

const OLD_SETTINGS = 'quillfern.settings';
const OLD_DOCK = 'quillfern.teamDock';

test('the script moves the old keys as it loads, before any reader', () => {
  const storage = new MemoryStorage({ [OLD_SETTINGS]: '{"size":"s"}', [OLD_DOCK]: '"left"', other: 'x' });
  const { page } = loadPage(['storage-move.js', 'settings.js'], { storage });
  assert.deepEqual(storage.entries(), {
    other: 'x',
    'orrinvale.settings': '{"size":"s"}',
    'orrinvale.teamDock': '"left"',
  });
  const S = page.OrrinvaleSettings;
  assert.equal(S.sanitizeSettings(JSON.parse(storage.getItem(S.KEY))).size, 's');
  assert.deepEqual(plain(page.OrrinvaleStorageMove.MOVES), [
    [OLD_SETTINGS, 'orrinvale.settings'],
    [OLD_DOCK, 'orrinvale.teamDock'],
  ]);
});

test('each old key is moved, dropped or found malformed, and always removed', () => {
  const cases = [
    {
      name: 'both present: the new value wins',
      before: { [OLD_SETTINGS]: '{"size":"s"}', 'orrinvale.settings': '{"size":"m"}' },
      after: { 'orrinvale.settings': '{"size":"m"}' },
      report: [[OLD_SETTINGS, 'dropped']],
    },
    {
      name: 'a malformed old value is not copied',
      before: { [OLD_SETTINGS]: '{size', [OLD_DOCK]: 'bottom' },
      after: {},
      report: [
        [OLD_SETTINGS, 'malformed'],
        [OLD_DOCK, 'malformed'],
      ],
    },
    {
      name: 'only the second key',
      before: { [OLD_DOCK]: '"top"' },
      after: { 'orrinvale.teamDock': '"top"' },
      report: [[OLD_DOCK, 'moved']],
    },
    { name: 'nothing to move', before: { 'orrinvale.settings': '{}' }, after: { 'orrinvale.settings': '{}' }, report: [] },
  ];
  const { page } = loadPage(['storage-move.js'], { storage: null });
  for (const c of cases) {
    const storage = new MemoryStorage(c.before);
    assert.deepEqual(plain(page.OrrinvaleStorageMove.moveOldKeys(storage)), c.report, c.name);
    assert.deepEqual(storage.entries(), c.after, c.name);
  }
});

test('the move happens once: a second start finds nothing and changes nothing', () => {
  const storage = new MemoryStorage({ [OLD_SETTINGS]: '{"size":"m"}' });
  const first = loadPage(['storage-move.js'], { storage });
  assert.equal(storage.getItem(OLD_SETTINGS), null);
  // The user changes the size afterwards; a later start must not bring the old value back.
  storage.setItem('orrinvale.settings', '{"size":"s"}');
  const second = loadPage(['storage-move.js'], { storage });
  assert.deepEqual(plain(second.page.OrrinvaleStorageMove.moveOldKeys(storage)), []);
  assert.deepEqual(storage.entries(), { 'orrinvale.settings': '{"size":"s"}' });
  assert.deepEqual(plain(first.page.OrrinvaleStorageMove.moveOldKeys(storage)), []);
});

test('a store that throws leaves that pair as it is and goes on', () => {
  const { page } = loadPage(['storage-move.js'], { storage: null });
  const M = page.OrrinvaleStorageMove;

  const throwing = new MemoryStorage({ [OLD_SETTINGS]: '{"size":"s"}', [OLD_DOCK]: '"left"' });
  throwing.failing.add(OLD_SETTINGS);
  assert.deepEqual(plain(M.moveOldKeys(throwing)), [[OLD_DOCK, 'moved']]);
  assert.deepEqual(throwing.entries(), { [OLD_SETTINGS]: '{"size":"s"}', 'orrinvale.teamDock': '"left"' });

  // A full store keeps the old value for the next start rather than losing it.
  const full = new MemoryStorage({ [OLD_SETTINGS]: '{"size":"s"}' });
  full.refuse = true;
  assert.deepEqual(plain(M.moveOldKeys(full)), []);
  assert.deepEqual(full.entries(), { [OLD_SETTINGS]: '{"size":"s"}' });

  assert.deepEqual(plain(M.moveOldKeys(null)), []);
  assert.deepEqual(plain(M.moveOldKeys(undefined)), []);
});

test('a page without storage loads the script without an error', () => {
  const { page } = loadPage(['storage-move.js'], { storage: null });
  assert.equal(typeof page.OrrinvaleStorageMove.moveOldKeys, 'function');
  const denied = loadPage(['storage-move.js'], {
    storage: null,
    globals: {
      get localStorage() {
        throw new DOMException('denied', 'SecurityError');
      },
    },
  });
  assert.equal(typeof denied.page.OrrinvaleStorageMove.moveOldKeys, 'function');
});
