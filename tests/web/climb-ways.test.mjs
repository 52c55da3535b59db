// The climb engine's way-finding on a fake world: the leaps from the floor and between tops, the
// fit under the screen's top, the pets under an arc, the jumps down and the last-resort jump, the
// hop over a pet, the springs from in front of a window, the low-tops limit of her own ways from
// the floor, and the searches' time budget and kept answers.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { C, MEASURES, SCR, TABLES, pet, place, win, world } from './lib/climb-world.mjs';
import { fakeS, loadClimb } from './lib/climb-fake.mjs';
import { fitCeiling, furTop, leapTime, petsClear, flightOf } from '../../web/3d/lib/climb-flight.js';
import { finalList, leapTargets, leapUpTargets } from '../../web/3d/lib/climb-leap-plan.js';
import { frontTargets, uprightLean } from '../../web/3d/lib/climb-front-plan.js';
import { EDGE_IN, forcedFloorJump, hopPlan, jumpPlan } from '../../web/3d/lib/climb-jump-plan.js';
import { readTables } from '../../web/3d/lib/climb-tables.js';

const { installClimb } = await loadClimb();

const ups = (wins, opts = {}) => {
  const w = world({ wins, peers: opts.peers || [] });
  const p = place({ wins, ...opts.place });
  return finalList(leapUpTargets(w, p, opts.aim || null), frontTargets(w, p), (id) => wins.find((o) => o.id === id));
};

test('leaps from the floor: the least rise, a screen-wide window, the low-tops limit', async (t) => {
  await t.test('a top 0.59 of her height up is no target, 0.6 is', () => {
    assert.deepEqual(ups([win(1, 600, 900, 0.59 * C, -300)]), []);
    const got = ups([win(1, 600, 900, 0.6 * C, -300)]).filter((g) => !g.front);
    assert.deepEqual(got.map((g) => [g.kind, g.dir]), [['leap', 1], ['leap', -1]]);
    for (const g of got) assert.ok(g.lx >= 600 + 0.8 * C && g.lx <= 900 - 0.8 * C, `landing ${g.lx}`);
  });
  await t.test('a window as wide as the screen has no leap from beside it, only the spring in front', () => {
    const got = ups([win(1, 0, SCR.w, 250, 50)]);
    assert.equal(got.length, 1);
    assert.equal(got[0].front, true);
    assert.equal(got[0].mid, got[0].ox);
  });
  await t.test('from the floor a top at twice her wall-run height is hers, a higher one is not', () => {
    const at = (top) => ups([win(1, 600, 900, top, -300)], { place: { lowLimit: 200 } }).length;
    assert.ok(at(200) > 0);
    assert.equal(at(201), 0);
    // Between tops there is no limit.
    const wins = [win(1, 200, 500, 100), win(2, 700, 1000, 700)];
    const w = world({ wins });
    const got = leapTargets(w, place({ wins, on: 1, x: 350, lowLimit: 200 }), null);
    assert.ok(got.some((g) => g.id === 2 && g.H === 600), JSON.stringify(got));
  });
});

test('a grazed side gets a higher peak; with none up to twice her height clearing there is no leap', () => {
  const lipOf = (blocker) => {
    const wins = [...(blocker ? [blocker] : []), win(1, 700, 1000, 300, -300)];
    const got = leapUpTargets(world({ wins }), place({ wins }), { id: 1, x: 800 }).filter((g) => g.dir === 1);
    return got.length ? got[0].lip : null;
  };
  assert.equal(lipOf(null), 0.15);
  assert.equal(lipOf(win(2, 300, 400, 250, 190)), 0.5);
  assert.equal(lipOf(win(2, 400, 600, 450, 390)), null);
});

test('pets: no take-off on a pet, and one under the arc is passed 15 points clear or refused', async (t) => {
  await t.test('the take-off spot a pet stands on is never offered', () => {
    const wins = [win(1, 700, 1000, 300, -300)];
    const clear = ups(wins).find((g) => g.dir === 1);
    const peers = [pet('bo', clear.ox, 0)];
    const got = ups(wins, { peers }).find((g) => g.dir === 1);
    assert.ok(got && got.ox !== clear.ox);
    assert.ok(world({ peers }).free(got.ox, 0));
  });
  await t.test('the feet pass over a pet by at least 15 points, tested at its widened edge', () => {
    const w = world();
    const T = 0.5;
    const { vy } = flightOf(0, 0, T, w.G);
    const L = 0.4 * w.CAT_W;
    // The lowest her feet are over a box [190, 210] widened by M: where her body first meets it.
    const edge = 190 - w.M - L;
    const te = (edge / 400) * T;
    const low = vy * te - (w.G * te * te) / 2;
    const over = (top) => petsClear({ ...w, peers: [pet('bo', 200, 0, { w: 20, h: top })] }, 0, 0, 400, 0, T, { L, M: w.M });
    assert.equal(over(low - 15 - 0.01), true);
    assert.equal(over(low - 15 + 0.01), false);
  });
});

test('the screen top: a top close under it is reached, the flight shortened to keep the fur under it', () => {
  const w = world();
  const p = TABLES.hf.get('JumpAir_up_F');
  // Room for the fur: the flight is fitted under the top.
  const T = leapTime(w, 300, 0, 650, 0.15, 'JumpAir_up_F');
  assert.ok(furTop(0, 650, T, p, w.G) <= SCR.h + 1e-6);
  const slow = fitCeiling(0, 650, 1.2, p, SCR.h, w.G);
  assert.ok(slow < 1.2 && furTop(0, 650, slow, p, w.G) <= SCR.h + 1e-6);
  // No room at all: still reached, no slower than to the top itself.
  const got = ups([win(1, 600, 900, SCR.h - 20, 300)]);
  assert.ok(got.length > 0);
});

test('jumps down: the take-off in from the end, the lower tops, the floor', async (t) => {
  await t.test('the take-off is 0.52 of her height in from each end', () => {
    const wins = [win(1, 500, 900, 300)];
    const got = jumpPlan(world({ wins }), place({ wins, on: 1, x: 700 }), { all: true });
    assert.deepEqual([...new Set(got.map((g) => g.ox))].sort((a, b) => a - b), [500 + EDGE_IN * C, 900 - EDGE_IN * C]);
    assert.ok(got.every((g) => g.on === 'floor' && g.score > 10));
  });
  await t.test('a stretch too short for a take-off gives none', () => {
    const len = (n) => {
      const wins = [win(1, 500, 500 + n, 300)];
      return jumpPlan(world({ wins }), place({ wins, on: 1, x: 500 + n / 2 }), { all: true }).length;
    };
    assert.equal(len(2 * EDGE_IN * C - 2.5), 0);
    assert.ok(len(2 * EDGE_IN * C) > 0);
  });
  await t.test('a top 0.39 of her height lower is no landing, 0.4 is and beats the floor', () => {
    const best = (drop) => {
      const wins = [win(1, 500, 800, 500), win(2, 840, 1300, 500 - drop * C, 0)];
      return jumpPlan(world({ wins }), place({ wins, on: 1, x: 650 }));
    };
    assert.equal(best(0.39).on, 'floor');
    const g = best(0.4);
    assert.equal(g.on, 'win');
    assert.equal(g.id, 2);
    assert.ok(g.score < 10);
  });
  await t.test('the forced jump off a window wider than the floor lands 1.2 of her height back in', () => {
    const wins = [win(1, 60, 1380, 400)];
    const right = forcedFloorJump(world({ wins }), place({ wins, on: 1, x: 1000 }));
    assert.deepEqual([right.mode, right.dir, right.lx, right.score], ['forced', -1, 1380 - 1.2 * C, 99]);
    const left = forcedFloorJump(world({ wins }), place({ wins, on: 1, x: 300 }));
    assert.deepEqual([left.dir, left.lx], [1, 60 + 1.2 * C]);
    // With room beside it, the first spot out on the floor, no clearance asked.
    const narrow = [win(1, 400, 700, 400), win(2, 650, 1200, 500)];
    const g = forcedFloorJump(world({ wins: narrow }), place({ wins: narrow, on: 1, x: 500 }));
    assert.deepEqual([g.dir, g.lx], [-1, 400 + EDGE_IN * C - C]);
  });
});

test('the hop over a pet: one too close gives none; the lowest arc over it wins', () => {
  const hop = (x) => {
    const bo = pet('bo', 600, 0);
    const w = world({ peers: [bo] });
    return hopPlan(w, place({ x }), bo, { air: false, busy: false, face: 1, bounds: [95, 1345], reach: 40 });
  };
  // Closer than its half width + M + 0.4 of her width: none.
  const near = 600 - (40 + 16 + 0.4 * 120);
  assert.equal(hop(near + 1), null);
  const g = hop(near - 60);
  assert.ok(g, 'a hop from further back');
  assert.equal(g.kind, 'over');
  assert.equal(g.A, 60 + 15);
  assert.ok(g.lx > 640 + 16 && g.apex > g.A);
  // Nothing while she is in the air or a move runs.
  const bo = pet('bo', 600, 0);
  assert.equal(hopPlan(world({ peers: [bo] }), place({ x: 300 }), bo, { air: true, busy: false, face: 1, bounds: [95, 1345], reach: 40 }), null);
});

test('springs: a rise of exactly three heights is a clean spring, a little more a catch', async (t) => {
  const spring = (top, bottom) => {
    const wins = [win(1, 0, SCR.w, top, bottom)];
    return frontTargets(world({ wins }), place({ wins }));
  };
  await t.test('the clean spring and the catch', () => {
    const [clean] = spring(3 * C, 50);
    assert.deepEqual([clean.kind, clean.front, clean.lx - clean.ox], ['leap', true, 0.3 * C]);
    const [grab] = spring(3 * C + 1, 50);
    assert.equal(grab.kind, 'front');
    assert.equal(grab.grabY, 3 * C + 1 - 0.35 * C);
    assert.equal(grab.edgeX, grab.hx + 30);
    assert.equal(grab.landX, grab.edgeX + 0.45 * 120);
  });
  await t.test('a face too short under the lip for the hind paws gives the clean spring', () => {
    // The hanging hind paws: grabY less the drop, 8 points over the bottom at the least.
    const top = 4 * C;
    const hang = top - 0.35 * C - 60;
    assert.equal(spring(top, hang - 8)[0].kind, 'front');
    const [g] = spring(top, hang - 7);
    assert.deepEqual([g.kind, g.front], ['leap', true]);
  });
});

test('the upright lean: the front paws over the hind paws, well above them', () => {
  // A body of 100 points from hind to front paws turned by q: the front paws straight over the
  // hind ones at q = pi / 2 - 0.87.
  const pawsAt = (q) => ({ front: { x: 100 * Math.cos(q + 0.87), y: 100 * Math.sin(q + 0.87) }, hind: { x: 0, y: 0 } });
  assert.ok(Math.abs(uprightLean(pawsAt, 100) - 0.7) < 0.005);
  // None qualifies: 0.
  assert.equal(uprightLean(() => ({ front: { x: 0, y: 10 }, hind: { x: 0, y: 0 } }), 100), 0);
});

test('measured tables: read and scaled to her height, none without the block', () => {
  const half = readTables(MEASURES, 50);
  assert.equal(half.hf.get('JumpAir_up').max, 50);
  assert.equal(half.leap.up, 50 + 6);
  assert.equal(readTables(null, 100), null);
  assert.equal(readTables({ ...MEASURES, leapReach: { rise: [[0, 'x', 1]], fall: [] } }, 100), null);
});

// ---- the engine's searches ----

function engine({ wins, now, wallInfo = null }) {
  const f = fakeS({ wins });
  const climb = installClimb(f.S, { petJson: { climb: MEASURES }, now });
  if (wallInfo) climb.wallInfo = wallInfo;
  return { ...f, climb };
}

test('a search on its budget answers what it found and logs the cut once; an unchanged repeat does not search', async (t) => {
  const wins = Array.from({ length: 4 }, (_, i) => win(i + 1, 100 + i * 330, 320 + i * 330, 120 + i * 60, -300));
  await t.test('the cut', () => {
    let ms = 0;
    const { climb, lines } = engine({ wins, now: () => (ms += 0.02) });
    const cut = climb.leapUpTargets();
    const full = installClimb(fakeS({ wins }).S, { petJson: { climb: MEASURES }, now: () => 0 }).leapUpTargets();
    assert.ok(cut.length > 0 && cut.length < full.length, `${cut.length} of ${full.length}`);
    for (const g of cut) assert.ok(full.some((h) => h.id === g.id && h.dir === g.dir && h.ox === g.ox));
    assert.equal(climb.stats.cut, 1);
    climb.forget();
    climb.leapUpTargets();
    assert.equal(climb.stats.cut, 2);
    assert.deepEqual(lines.filter((l) => l.includes(' cut at ')), ['climb: leapUpTargets cut at 4 ms, answering what it found']);
  });
  await t.test('the kept answer', () => {
    const { climb, S } = engine({ wins, now: () => 0 });
    const first = climb.leapUpTargets();
    const arcs = climb.stats.arcs;
    assert.equal(climb.leapUpTargets(), first);
    assert.equal(climb.stats.arcs, arcs);
    assert.equal(climb.stats.searches, 1);
    // Her spot, a window or a pet changes: searched again.
    S.pos.x += 50;
    climb.leapUpTargets();
    assert.equal(climb.stats.searches, 2);
    wins[0].top += 10;
    climb.leapUpTargets();
    assert.equal(climb.stats.searches, 3);
    S.apart = { live: () => [pet('bo', 900, 0)], M: 16, env: [40, 40, 0, 40], free: () => true };
    climb.leapUpTargets();
    assert.equal(climb.stats.searches, 4);
    climb.leapUpTargets();
    assert.equal(climb.stats.searches, 4);
  });
});

test('while her wall run is live her own ways from the floor stop at twice its height', () => {
  const wins = [win(1, 300, 600, 180), win(2, 800, 1100, 260)];
  const { climb } = engine({ wins, now: () => 0, wallInfo: () => ({ live: true, pet: { height: 100 } }) });
  assert.deepEqual([...new Set(climb.leapUpTargets().map((g) => g.id))], [1]);
  const off = engine({ wins, now: () => 0, wallInfo: () => ({ live: false, pet: { height: 100 } }) }).climb;
  assert.deepEqual([...new Set(off.leapUpTargets().map((g) => g.id))].sort(), [1, 2]);
});
