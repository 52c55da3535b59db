// The move rules and the Chill pause on the walker page in Chromium (software WebGL) with a
// generated dog, a fake stage host, a fake clock and a seeded random source: installed over the
// climb engine, a pet on a top with both sides covered stays up on its own and steps off the
// nearer end in a crouch when asked down, and a moving menu word holds its Chill seat life.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const SCREEN = { w: 1000, h: 700, floor: 40, menu: 25, left: 0, right: 1000 };

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 5, name: 'move-rules' });
});

after(async () => {
  if (host) await host.close();
});

const startDog = () => openWalker(host, ID, { x: 300, screen: SCREEN, optional: /\/3d\/lib\/(apart|hoop|wallrun)\.js$/ });

// Window 7 with both ends of its top covered by windows in front; the dog put on its top at x,
// standing. Answers the stretch left open.
async function onCoveredTop(dog, x) {
  return dog.frame.evaluate((px) => {
    const W = window.OrrinvaleWalker.W;
    const C = W.C;
    const top = 300;
    const wins = [
      { id: 2, x0: 0, x1: 200, top: top + 2 * C, bottom: top - C, app: '' },
      { id: 3, x0: 200 + 5 * C, x1: 1000, top: top + 2 * C, bottom: top - C, app: '' },
      { id: 7, x0: 100, x1: 900, top, bottom: 100, app: '' },
    ];
    window.catWindows(wins);
    W.support = { kind: 'win', id: 7, x0: 100, top };
    W.pos.x = px;
    W.pos.y = top;
    W.run(W.life(), 'life');
    const seg = W.topSegments().find((s) => s.id === 7);
    return { a: seg.a, b: seg.b, C };
  }, x);
}

test('installed over the climb engine; on a covered top it stays up, and asked down steps off the nearer end in a crouch', async () => {
  const dog = await startDog();
  await dog.advance(1);
  let text = await dog.lines();
  assert.ok(text.includes('moves: installed'), text.join('\n'));
  const installed = await dog.frame.evaluate(() => window.OrrinvaleWalker.engines.installed);
  assert.deepEqual(installed.slice(0, 2), ['climb', 'move rules']);

  const seg = await onCoveredTop(dog, 0);
  const x = seg.a + 1.6 * seg.C; // nearer the left end
  await dog.frame.evaluate((px) => (window.OrrinvaleWalker.W.pos.x = px), x);
  await dog.advance(40);
  let s = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
  assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', 7, 300], 'its own life never took it down');
  text = await dog.lines();
  assert.ok(!text.some((l) => l.startsWith('moves: step off') || l.startsWith('drop:')), text.slice(-20).join('\n'));

  // The menu's "down": the way the page is handed for a word that is not its own thinking.
  const mark = text.length;
  await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.run(
      (function* down() {
        yield* W.climb.down(W.climb.gapFor(W.support.id));
      })(),
      'down',
    );
  });
  // Where she comes down: read as she lands (her own life may take her off again after).
  for (let i = 0; i < 32; i++) {
    await dog.advance(0.25, 250);
    s = await dog.frame.evaluate(() => window.OrrinvaleWalker.state);
    if (s.support.kind === 'floor' && s.y === SCREEN.floor) break;
  }
  text = (await dog.lines()).slice(mark);
  assert.equal(s.support.kind, 'floor');
  assert.equal(s.y, SCREEN.floor);
  assert.ok(s.x < seg.a, `stepped off the left end: x ${s.x}, stretch from ${seg.a}`);
  assert.ok(text.some((l) => l.startsWith('moves: step off {"win":7')), text.join('\n'));
  const clips = text.filter((l) => l.startsWith('clip '));
  assert.ok(!clips.some((l) => /^clip Jump/.test(l)), clips.join('\n'));
  assert.ok(clips.some((l) => /^clip Crouch/.test(l)), clips.join('\n'));
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('a moving word during Chill holds its seat life for the pause, then the seat life comes back', async () => {
  const dog = await startDog();
  await dog.advance(1);
  const seg = await onCoveredTop(dog, 0);
  const seatX = (seg.a + seg.b) / 2;
  await dog.frame.evaluate((x) => {
    const W = window.OrrinvaleWalker.W;
    W.pos.x = x;
    window.seatLife = [];
    const chillLife = W.chillLife;
    W.chillLife = function* counted() {
      window.seatLife.push(W.clock);
      yield* chillLife();
    };
    window.chillPlan({ on: true, win: 7, x, mode: 'win' });
  }, seatX);
  await dog.advance(10);
  assert.ok((await dog.frame.evaluate(() => window.seatLife.length)) > 0, 'the seat life ran');
  const at = await dog.frame.evaluate(() => {
    window.catCommand('feed');
    return window.OrrinvaleWalker.W.clock;
  });
  await dog.advance(89);
  let text = await dog.lines();
  assert.ok(text.includes('chill: paused for dog-doberman by menu word feed (90 s)'), text.slice(-20).join('\n'));
  assert.ok(!text.some((l) => l.startsWith('chill: pause ended')));
  let seat = await dog.frame.evaluate(() => window.seatLife);
  assert.deepEqual(
    seat.filter((t) => t > at + 2),
    [],
  );
  await dog.advance(20);
  text = await dog.lines();
  assert.ok(text.includes('chill: pause ended for dog-doberman (timeout)'), text.slice(-20).join('\n'));
  seat = await dog.frame.evaluate(() => window.seatLife);
  assert.ok(
    seat.some((t) => t >= at + 90),
    'the seat life runs again',
  );
  // The word was carried out meanwhile: the meal took her down off the seat window.
  assert.ok(text.some((l) => l.startsWith('feed: ')), text.filter((l) => l.startsWith('feed')).join('\n'));
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});
