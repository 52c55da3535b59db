// Up the screen's edge on the lion's page in Chromium (software WebGL) with the generated lion, a
// fake stage host and a fake clock: a window flush with the left edge and no free side of its own
// is reached by the kick off the edge, and all the way up no drawn paw, leg or tail vertex (the
// outermost strays and the hairs left out) is past the edge by more than its slack.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'lion-c2';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 3, name: 'wallrun-edge' });
});

after(async () => {
  if (host) await host.close();
});

const phases = (text) => text.filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l)).map((l) => l.slice('wall run: '.length));

test('up the screen\'s edge nothing of him is drawn past it beyond its slack', async () => {
  const lion = await openWalker(host, ID, { x: 700, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$|roar\.m4a/ });
  await lion.advance(2, 250);
  const target = { id: 7, x0: 0, x1: 460, top: 420, bottom: 20, app: '' };
  const front = { id: 8, x0: 480, x1: 940, top: 600, bottom: 200, app: '' };
  await lion.frame.evaluate((ws) => window.catWindows(ws), [front, target]);
  await lion.frame.evaluate(async () => {
    const W = window.OrrinvaleWalker.W;
    const { findDrawn, makeExtent } = await import('/3d/lib/wallrun-edge.js');
    const drawn = findDrawn(W.model);
    const extent = makeExtent();
    const edge = { x: W.scr.left, out: -1 };
    window.pastEdge = [];
    window.drawnCounts = { tail: drawn.tail.length, legs: drawn.legs.filter((l) => l.length).length };
    const prev = W.climb.afterFrame;
    W.climb.afterFrame = (...a) => {
      const r = prev(...a);
      const phase = W.climb.wallInfo().phase;
      W.model.updateMatrixWorld(true);
      const of = (lists) => (lists.length ? extent(lists, edge) : -Infinity);
      window.pastEdge.push({ phase, t: W.clock, paws: drawn.paws.map(of), legs: drawn.legs.map(of), tail: of(drawn.tail) });
      return r;
    };
    window.catCommand('climb');
  });
  await lion.advance(24, 250);
  const ph = phases(await lion.lines());
  assert.deepEqual(lion.errors(), []);
  const want = ['see', 'runup', 'plant', 'wall', 'coil', 'spring', 'flight', 'touch', 'settle', 'done'];
  let k = 0;
  for (const p of ph) if (p === want[k]) k++;
  assert.equal(k, want.length, ph.join('\n'));
  const counts = await lion.frame.evaluate(() => window.drawnCounts);
  assert.ok(counts.tail > 0 && counts.legs === 4, JSON.stringify(counts));
  const up = (await lion.frame.evaluate(() => window.pastEdge)).filter((f) => ['plant', 'wall', 'coil', 'spring', 'flight'].includes(f.phase));
  assert.ok(up.length > 20, 'frames up the edge');
  // Held paws may stand 1.5 past (their toes on the edge), a held hind leg 3, the tail 0; in the
  // jump 4 of slack counting the whole leg.
  const worst = { paw: -Infinity, leg: -Infinity, tail: -Infinity, jumpLeg: -Infinity };
  for (const f of up) {
    const jump = ['coil', 'spring', 'flight'].includes(f.phase);
    if (jump) worst.jumpLeg = Math.max(worst.jumpLeg, ...f.legs);
    else {
      worst.paw = Math.max(worst.paw, ...f.paws);
      worst.leg = Math.max(worst.leg, f.legs[2], f.legs[3]);
    }
    worst.tail = Math.max(worst.tail, f.tail);
  }
  const slack = 0.5; // the claw reach stops within 0.15 point; a frame's swing adds a little
  assert.ok(worst.paw <= 1.5 + slack, `paws ${worst.paw}`);
  assert.ok(worst.leg <= 3 + slack, `hind legs ${worst.leg}`);
  assert.ok(worst.jumpLeg <= 4 + slack, `legs in the jump ${worst.jumpLeg}`);
  assert.ok(worst.tail <= slack, `tail ${worst.tail}`);
  await lion.page.close();
});
