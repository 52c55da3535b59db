// The landing on a top: the jump's own gravity and the spring that dips exactly as deep as asked.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeJump } from '../../web/3d/lib/wallrun-jump.js';
import { firstDip, jumpGravity, landingPlan, landingSpring, runEntry, springAt } from '../../web/3d/lib/wallrun-land.js';

test('the jump falls in its own time for a pet that runs slowly for its size', () => {
  assert.deepEqual(jumpGravity(2600, 600, 100), { Jg: 2600, slow: 1 });
  const horse = jumpGravity(2600, 300, 100); // 300² / 100 = 900
  assert.equal(horse.Jg, 900);
  assert.ok(Math.abs(horse.slow - Math.sqrt(2600 / 900)) < 1e-12);
  assert.deepEqual(jumpGravity(2600, 0, 100), { Jg: 2600, slow: 1 });
});

test('the first dip equals the asked depth over a table of speeds and depths', () => {
  for (const vT of [-60, -150, -400, -900, -1500]) {
    for (const deep of [3, 8, 15, 30, 45]) {
      for (const damp of [0.5, 0.65]) {
        const s = landingSpring({ vT, deep, damp });
        assert.ok(Math.abs(s.dip.depth - deep) <= 0.5, `vT ${vT} deep ${deep}: ${s.dip.depth}`);
        // It is the first dip: going down until then, and no lower over a fine walk to it.
        let low = 0;
        for (let i = 1; i <= 200; i++) low = Math.min(low, springAt(s, (s.dip.t * i) / 200));
        assert.ok(Math.abs(-low - s.dip.depth) < 1e-6 * Math.max(1, deep) + 1e-9);
        assert.ok(Number.isFinite(s.w) && s.w > 0);
      }
    }
  }
});

test('a touch above the standing height, and the dip never shallower than that offset', () => {
  const s = landingSpring({ A0: 10, vT: -300, deep: 12, damp: 0.55 });
  assert.ok(Math.abs(s.dip.depth - 12) <= 0.5);
  assert.equal(springAt(s, 0), 10);
  const under = landingSpring({ A0: -20, vT: -100, deep: 5, damp: 0.5 });
  assert.equal(under.deep, 20, 'a touch already 20 under dips at least that far');
});

test('a gait-carried landing is stiffened until its dip ends in time, at most 40 times', () => {
  const slow = landingSpring({ vT: -60, deep: 40, damp: 0.55, carried: { landT: 0.4 } });
  assert.ok(slow.stiffened > 0);
  assert.ok(firstDip(slow).t <= 2 * 0.4 + 1e-9 || slow.stiffened === 40);
  const never = landingSpring({ vT: -1, deep: 1e4, damp: 0.55, carried: { landT: 1e-4 } });
  assert.equal(never.stiffened, 40);
  const planted = landingSpring({ vT: -60, deep: 40, damp: 0.55 });
  assert.equal(planted.stiffened, 0);
});

test('the landing\'s timeline: planted it slides to a stop, carried on it eases to the speed out', () => {
  const base = { low: 445, Jg: 2600, slow: 1, merge: 0.12, standY: 45, trot: 200 };
  // Planted (the dog): dips exactly its planted depth, slides vx x brake / 2, then stands still.
  const dog = landingPlan({ ...base, family: 'dog', planted: true, hit: { y: 445, vy: -300 }, vx: 220, vE: 160 });
  assert.equal(dog.tFree, 0);
  assert.equal(dog.vOut, 0);
  assert.equal(dog.brake, 0.24);
  assert.ok(Math.abs(dog.spring.dip.depth - 0.15 * 45) <= 0.5);
  assert.ok(Math.abs(dog.at(dog.brake).along - (220 * 0.24) / 2) < 1e-9);
  assert.equal(dog.at(dog.total).along, dog.at(dog.brake).along, 'no further once stopped');
  assert.equal(dog.at(dog.total).v, 0);
  assert.ok(dog.total >= 0.4 - 1e-12);
  assert.ok(Math.abs(dog.at(dog.total).offset) < 1e-9 && dog.at(dog.total).share === 0, 'the pelvis handed back to the pose');
  // Carried on (the horse), touching 20 points over its standing height: a free fall onto it
  // first, then the spring; the speed eases from vx to the speed out.
  const slow = 1.7;
  const horse = landingPlan({ ...base, family: 'horse', planted: false, hit: { y: 465, vy: -100 }, vx: 250, vE: 160, Jg: 900, slow });
  assert.ok(horse.tFree > 0);
  assert.ok(Math.abs(horse.at(horse.tFree).offset) < 1e-6, 'at its standing height when the spring takes over');
  assert.ok(Math.abs(horse.at(horse.tFree / 2).offset - (20 - 100 * horse.tFree / 2 - (900 * (horse.tFree / 2) ** 2) / 2)) < 1e-9);
  assert.equal(horse.vOut, 160);
  assert.ok(Math.abs(horse.at(horse.total).v - 160) < 1e-9);
  assert.ok(Math.abs(horse.at(horse.total).along - ((250 + 160) / 2) * horse.total) < 1e-9);
  assert.ok(horse.total >= 0.4 * slow - 1e-12);
  assert.ok(horse.spring.stiffened <= 40);
  // Into the run when faster than 1.5 trots, else the trot.
  for (const [vx, run] of [[250, false], [301, true], [600, true]]) {
    assert.equal(landingPlan({ ...base, family: 'horse', planted: false, hit: { y: 445, vy: -300 }, vx, vE: 160 }).run, run, `vx ${vx}`);
  }
  assert.equal(landingPlan({ ...base, family: 'dog', planted: true, hit: { y: 445, vy: -300 }, vx: 600, vE: 160 }).run, false, 'a planted landing stands');
});

// The horse's measured run: the left front paw comes down 0.463 of the way round, the right
// 0.104 later; both before the hind ones.
const HORSE_RUN = Object.freeze({ cycle: 0.42, footfalls: { FL: [0.463, 0.758], FR: [0.567, 0.858], HL: [0.996, 0.304], HR: [0.104, 0.4] } });

test('the run is entered at its leading front paw\'s touch-down', () => {
  const rows = [
    ['the horse: the left leads', HORSE_RUN, 0.463 * 0.42],
    ['the right leads', { cycle: 1, footfalls: { FL: [0.6, 0.9], FR: [0.5, 0.8] } }, 0.5],
    ['the lead counted round the cycle\'s end', { cycle: 2, footfalls: { FL: [0.05, 0.3], FR: [0.95, 0.2] } }, 0.95 * 2],
    ['one front footfall', { cycle: 0.5, footfalls: { FR: [0.2, 0.6] } }, 0.1],
    ['no front footfalls', { cycle: 0.5, footfalls: { HL: [0, 0.3] } }, null],
    ['no cycle', { cycle: 0, footfalls: HORSE_RUN.footfalls }, null],
    ['no run block', undefined, null],
  ];
  for (const [name, run, want] of rows) {
    const got = runEntry(run);
    if (want === null) assert.equal(got, null, name);
    else assert.ok(Math.abs(got - want) < 1e-12, `${name}: ${got}`);
  }
});

// The landing's first frame with a fake clip layer: which clips were played and where each stands.
function firstFrameOfLanding({ family, vx, run, stand = null }) {
  const acts = new Map();
  const played = [];
  const actOf = (n) => {
    if (!acts.has(n)) acts.set(n, { time: 0, timeScale: 1 });
    return acts.get(n);
  };
  const S = {
    dt: 1 / 60,
    pos: { x: 0, y: 0 },
    scr: { floor: 40 },
    play(n, fade, ts = 1) {
      played.push(n);
      Object.assign(actOf(n), { time: 0, timeScale: ts });
    },
    clipAct: actOf,
    speedOf: (n) => (n === 'Run_F_IP' ? 600 : 200),
  };
  const env = {
    S,
    climb: { pitch: 0 },
    runner: { phase() {}, *giveUp() { return false; } },
    clips: { run: 'Run_F_IP', trot: 'Trot_F_IP', idle: 'Idle_1' },
    block: { height: 1, run },
    measures: () => ({ stand }),
  };
  const m = { check: () => null, origin: () => 0, dir: 1, f: 1, plan: { topY: 400, winId: 1 }, paws: null };
  const j = { low: 450, vx, vE: 160, Jg: 2600, slow: 1 };
  const sh = { family, standY: 50, trot: 200, speed: 600, pelvisX: 5, pelvisY: 50, height: 100 };
  const g = makeJump(env).touch(m, j, sh, { x: 0, y: 450, vy: -300 }, 0.12);
  assert.equal(g.next().done, false, 'the landing takes frames');
  return { played, time: (n) => actOf(n).time };
}

test('a gait-carried landing hands over to the run at its front paw\'s touch-down, the trot from the touch', () => {
  // Faster than 1.5 trots: the run, entered where its leading front paw comes down.
  const fast = firstFrameOfLanding({ family: 'horse', vx: 500, run: HORSE_RUN });
  assert.deepEqual(fast.played, ['Run_F_IP']);
  assert.ok(Math.abs(fast.time('Run_F_IP') - 0.463 * 0.42) < 1e-12, `run at ${fast.time('Run_F_IP')}`);
  // Slower: the trot, from its start; the run untouched.
  const slow = firstFrameOfLanding({ family: 'horse', vx: 250, run: HORSE_RUN });
  assert.deepEqual(slow.played, ['Trot_F_IP']);
  assert.equal(slow.time('Trot_F_IP'), 0);
  // A run without footfalls plays from the touch.
  assert.equal(firstFrameOfLanding({ family: 'horse', vx: 500, run: { cycle: 0.42 } }).time('Run_F_IP'), 0);
  // A planted landing stands: the idle clip, no gait at all.
  const dog = firstFrameOfLanding({ family: 'dog', vx: 500, run: HORSE_RUN, stand: { y: 50, paws: [40, 30, -40, -30] } });
  assert.deepEqual(dog.played, ['Idle_1']);
});
