// The page harness itself: later page tests lean on its clock, storage and random source.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import vm from 'node:vm';
import { FakeClock, MemoryStorage, loadPage } from './lib/page.mjs';

const inPage = (page, code) => vm.runInContext(code, page);

test('the fake clock drives Date, performance.now and the timers in due order', () => {
  const clock = new FakeClock(1_000_000);
  const { page } = loadPage([], { clock });
  const seen = [];
  page.seen = seen;
  inPage(
    page,
    `
    setTimeout(() => seen.push(['b', performance.now(), Date.now()]), 20);
    setTimeout(() => seen.push(['a', performance.now(), new Date().getTime()]), 10);
    const every = setInterval(() => { seen.push(['i', performance.now()]); if (seen.length > 4) clearInterval(every); }, 15);
    const gone = setTimeout(() => seen.push(['never']), 5);
    clearTimeout(gone);
  `);
  clock.advance(9);
  assert.equal(seen.length, 0);
  clock.advance(100);
  assert.deepEqual(
    seen.map((s) => s.join(' ')),
    ['a 10 1000010', 'i 15', 'b 20 1000020', 'i 30', 'i 45'],
  );
  assert.equal(clock.pending, 0);
  assert.equal(clock.perf(), 109);
});

test('the random source repeats for a seed and differs between seeds', () => {
  const draw = (seed) => inPage(loadPage([], { seed }).page, 'Array.from({length: 5}, Math.random)');
  const a = draw(7);
  assert.deepEqual([...draw(7)], [...a]);
  assert.notDeepEqual([...draw(8)], [...a]);
  assert.ok(a.every((x) => x >= 0 && x < 1));
});

test('the memory storage keeps text, refuses writes when full and throws on failing keys', () => {
  const s = new MemoryStorage({ a: 1 });
  assert.equal(s.getItem('a'), '1');
  s.setItem('b', { x: 1 });
  assert.equal(s.getItem('b'), '[object Object]');
  assert.equal(s.length, 2);
  s.refuse = true;
  assert.throws(() => s.setItem('c', 'x'), { name: 'QuotaExceededError' });
  assert.equal(s.getItem('c'), null);
  s.failing.add('a');
  assert.throws(() => s.getItem('a'), { name: 'SecurityError' });
});
