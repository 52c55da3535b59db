// Ten simulated minutes of a generated dog's life in node (its clips, ground contact and frame
// loop, no drawing) with windows opening, moving and closing, the pointer coming and going, the
// user away and back, Chill plans and the stage's quiet: every branch of the life loop comes up,
// no frame throws, and the pet stays inside its bounds.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { generated, loadDog } from './lib/walker-dog.mjs';
import { seededRandom } from './lib/page.mjs';

const dir = generated(['dog-doberman']);

// One soak of 10 minutes; answers the life branches it saw.
async function soak(seed) {
  const dog = await loadDog('dog-doberman', { dir, seed });
  const { W } = dog;
  const rnd = seededRandom(seed * 31 + 7);
  dog.start(700);
  let wins = [];
  let nextId = 100;
  const setWins = (list) => {
    wins = list;
    W.wins = list.map((w) => ({ ...w }));
    W.watchWindows();
  };
  const outside = [];
  let lastEvent = 0;
  const C = W.C;
  const events = new Map();
  const did = (k) => events.set(k, (events.get(k) || 0) + 1);
  let quietUntil = -1;
  let chillUntil = -1;
  let awayUntil = -1;
  let idleFrom = -1;

  while (W.clock < 600) {
    dog.frame(1 / 30);
    // Where the pet may be.
    const [lo, hi] = W.moveBounds();
    const x = W.pos.x;
    if (!Number.isFinite(x) || !Number.isFinite(W.pos.y)) outside.push([W.clock, 'not finite']);
    else if (W.quiet) {
      // Out of sight it stands about EDGE_OUT beyond a side, never further than its trot's run-out.
      if (x < W.scr.left - W.EDGE_OUT - 0.6 * C || x > W.scr.right + W.EDGE_OUT + 0.6 * C) outside.push([W.clock, x, 'quiet']);
    } else if (!W.inAir() && W.support.kind === 'floor' && (x < lo - 8.5 || x > hi + 8.5)) outside.push([W.clock, x, lo, hi]);
    W.idle = idleFrom >= 0 ? W.clock - idleFrom + 90 : 0;

    if (W.clock - lastEvent < 3) continue;
    lastEvent = W.clock;
    const r = rnd();
    if (r < 0.2) {
      // A window opens (front of the list), or one moves a little, or a lot, or closes.
      const k = rnd();
      if (k < 0.4 || wins.length === 0) {
        const x0 = Math.round(rnd() * 1000);
        setWins([{ id: nextId++, x0, x1: x0 + 300 + Math.round(rnd() * 300), top: 250 + Math.round(rnd() * 400), bottom: 100, app: '' }, ...wins]);
        did('open');
      } else if (k < 0.7) {
        const i = Math.floor(rnd() * wins.length);
        const dx = Math.round((rnd() - 0.5) * (rnd() < 0.5 ? 150 : 600));
        setWins(wins.map((w, j) => (j === i ? { ...w, x0: w.x0 + dx, x1: w.x1 + dx } : w)));
        did('move');
      } else {
        setWins(wins.filter((_, j) => j !== Math.floor(rnd() * wins.length)));
        did('close');
      }
    } else if (r < 0.3 && W.free() && W.support.kind === 'floor' && wins.length) {
      // Put on a window's top (as a climb would).
      const segs = W.topSegments();
      if (segs.length) {
        const s = segs[0];
        const w = W.winById(s.id);
        W.pos.x = (s.a + s.b) / 2;
        W.pos.y = s.top;
        W.support = { kind: 'win', id: s.id, x0: w.x0, top: w.top };
        W.ledgeSince = W.clock;
        W.run(W.life(), 'life');
        did('onto a window');
      }
    } else if (r < 0.33) {
      // The pointer sweeps in along the floor somewhere.
      const to = 100 + rnd() * 1240;
      for (let i = 0; i <= 10; i++) {
        dog.mouse(W.pos.x + (to - W.pos.x) * (i / 10), 30);
        dog.frame(1 / 30);
      }
      did('pointer');
    } else if (r < 0.35 && W.rect) {
      // A hand strokes the pet.
      for (let i = 0; i < 20; i++) {
        dog.mouse((W.rect.x0 + W.rect.x1) / 2 + (i % 2 ? 30 : -30), (W.rect.y0 + W.rect.y1) / 2);
        dog.frame(1 / 30);
      }
      did('stroke');
    } else if (r < 0.37 && idleFrom < 0) {
      idleFrom = W.clock;
      awayUntil = W.clock + 30 + rnd() * 40;
      did('user away');
    } else if (r < 0.4 && !W.chill.on && wins.length) {
      // Chill for a while: a seat on the front window, a home half the time.
      const seat = wins[0];
      W.chillPlan({ on: true, win: seat.id, x: seat.x0 + 150, home: rnd() < 0.5 });
      chillUntil = W.clock + 10 + rnd() * 20;
      did('chill');
    } else if (r < 0.42 && !W.quiet && W.clock > quietUntil) {
      W.quiet = { phase: 'out', side: rnd() < 0.5 ? -1 : 1 };
      W.away = false;
      W.edgeOpen = null;
      if (!W.locked && !W.inAir()) W.run(W.life(), 'life');
      quietUntil = W.clock + 20;
      did('quiet');
    }
    if (W.chill.on && W.clock > chillUntil) W.chillPlan({ on: false });
    if (idleFrom >= 0 && W.clock > awayUntil) {
      idleFrom = -1;
      did('user back');
    }
    // The stage calls it back in 20 s after it sent it out, whatever phase it got to.
    if (W.quiet && W.quiet.phase !== 'in' && W.clock > quietUntil) {
      W.quiet = { phase: 'in', side: W.quiet.side };
      if (!W.locked && !W.inAir()) W.run(W.life(), 'life');
    }
  }

  const text = dog.text();
  if (process.env.SOAK_DUMP) console.log(dog.lines.filter((l) => !l[1].startsWith("chill report")).map(([t, l]) => t.toFixed(2) + " " + l.slice(0, 140)).join("\n"), JSON.stringify([...events]));
  assert.deepEqual(text.filter((l) => l.startsWith('error')), []);
  assert.deepEqual(outside.slice(0, 5), [], `${outside.length} frames outside its bounds`);
  return { seen: W.seen, text, events };
}

test('seeded soaks of 10 minutes: no frame throws, the pet keeps to its bounds, every life branch comes up', async () => {
  const seen = new Set();
  const text = [];
  // The rarest bands (a bark is 3 in 100 standing choices) need more than one soak's rolls.
  for (const seed of [4, 5, 7]) {
    const run = await soak(seed);
    for (const k of run.seen.keys()) seen.add(k);
    text.push(...run.text);
  }
  const want = [
    'walk', 'idle1', 'idle3', 'bark', 'lick', 'scratch', 'sit', 'lie', 'no purpose',
    'sitloop1', 'sitloop2', 'tolie', 'tostand', 'lieloop',
  ];
  assert.deepEqual(want.filter((k) => !seen.has(k)), [], JSON.stringify([...seen]));
  const away = [...seen].filter((k) => k.startsWith('away '));
  assert.ok(away.length >= 8, away.join());
  const lines = [
    /^follow: pointer at /,
    /^pet: the pointer is stroking the cat$/,
    /^pet: the hand left$/,
    /^pounce: not on this dog \(/,
    /^away: no input for \d+ s, the cat keeps busy$/,
    /^away: the user is back$/,
    /^fall: /,
    /^down: landed on the floor at x /,
    /^quiet: gone at x /,
    /^quiet: back at x /,
    /^chill report /,
    /^clip Sit_loop_1 /,
    /^clip Lie_side_loop_1 /,
  ];
  for (const re of lines) assert.ok(text.some((l) => re.test(l)), `${re} never came up`);
});
