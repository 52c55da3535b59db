// The horse's leap off a window's top on his own page in Chromium (software WebGL) with the
// generated horse, a fake stage host and a fake clock: told "down", he leaps off level and lands
// on the floor with his shoulders never under 90% of their standing height, the lead foreleg
// touching first, the other after it and the hind legs last.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'horse-g10';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const WIN = { id: 7, x0: 300, x1: 700, top: 300, bottom: 20, app: '' };

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 3, name: 'wallrun-horse' });
});

after(async () => {
  if (host) await host.close();
});

const phases = (text) => {
  const from = text.lastIndexOf('command: down');
  return text.slice(from + 1).filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l)).map((l) => l.slice('wall run: '.length));
};

test('told "down" on a top he leaps off propped: shoulders over 90% of standing, the lead foreleg first', async () => {
  const horse = await openWalker(host, ID, { x: 300, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$/ });
  await horse.frame.evaluate((w) => window.catWindows([w]), WIN);
  await horse.advance(2, 250);
  await horse.frame.evaluate((w) => {
    const W = window.OrrinvaleWalker.W;
    W.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
    W.pos.x = 640;
    W.pos.y = w.top;
    W.ledgeSince = W.clock;
    const bones = new Map();
    W.model.traverse((o) => {
      if (o.isBone && !bones.has(o.name)) bones.set(o.name, o);
    });
    const y = (n) => bones.get(n).getWorldPosition(bones.get(n).position.clone()).y;
    window.horseTrack = [];
    const after = W.climb.afterFrame;
    W.climb.afterFrame = (...a) => {
      after(...a);
      const jumps = W.wallRun && W.wallRun.body ? W.wallRun.body.jumps : null;
      window.horseTrack.push({
        phase: W.climb.wallInfo().phase,
        feet: W.pos.y,
        shoulders: (y('hip_fL') + y('hip_fR')) / 2,
        hooves: [y('claw_fL'), y('claw_fR')],
        lead: jumps ? jumps.fore.lead : null,
        hindY: [y('claw_bL'), y('claw_bR')],
        standing: jumps ? jumps.stand.shoulder : null,
      });
    };
  }, WIN);
  await horse.advance(0.5, 100);
  await horse.frame.evaluate(() => window.catCommand('down'));
  await horse.advance(14, 100);
  const ph = phases(await horse.lines());
  assert.deepEqual(horse.errors(), []);
  const want = ['see', 'edge', 'coil', 'spring', 'flight', 'touch', 'runout', 'done'];
  let k = 0;
  for (const p of ph) if (p === want[k]) k++;
  assert.equal(k, want.length, ph.join('\n'));
  const track = await horse.frame.evaluate(() => window.horseTrack);
  const standing = track.find((f) => f.standing > 0).standing;
  assert.ok(standing > 0, 'the shoulders measured at setup');
  const down = track.filter((f) => f.phase === 'flight' || f.phase === 'touch');
  assert.ok(down.length > 5);
  // From the fall to the end of the landing, over the floor.
  const low = Math.min(...down.map((f) => f.shoulders - SCREEN.floor));
  assert.ok(low >= 0.9 * standing - 1, `shoulders at ${low.toFixed(1)}, standing ${standing.toFixed(1)}`);
  // Each hoof's first frame on the floor: the lead's first, the other's later.
  // The hooves' height over what they stand on, standing on the top before the move.
  const ground = Math.min(...track.filter((f) => f.phase === 'none').flatMap((f) => f.hooves.map((h) => h - f.feet)));
  const landing = track.filter((f) => ['flight', 'touch', 'runout'].includes(f.phase));
  const at = [0, 1].map((k) => landing.findIndex((f) => f.hooves[k] - SCREEN.floor <= ground + 1));
  const lead = down.find((f) => f.lead >= 0).lead;
  assert.ok(at[lead] >= 0, `the lead down: ${at}`);
  assert.ok(at[1 - lead] > at[lead], `the lead ${lead} first, the other after: ${at}`);
  // The hind legs after the forelegs.
  const hindGround = Math.min(...track.filter((f) => f.phase === 'none').flatMap((f) => f.hindY.map((h) => h - f.feet)));
  const hindAt = landing.findIndex((f) => Math.min(...f.hindY) - SCREEN.floor <= hindGround + 1);
  assert.ok(hindAt > at[1 - lead], `the hind legs down at ${hindAt}, after the forelegs ${at}`);
  await horse.page.close();
});
