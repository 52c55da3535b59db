// The walker's command words: the word table, the toy's refusals, the word kept while mid-air,
// and the words carried out on a walker without a model (tests/web/lib/walker-sim.mjs).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { wordAction, toyRefusal, makeDeferral, sitSeconds, sleepSeconds } from '../../web/3d/walker-words.mjs';
import { installCommands } from '../../web/3d/walker-commands.mjs';
import { makeSim } from './lib/walker-sim.mjs';

const base = {
  designIds: ['brown', 'black', 'tan'],
  worn: 'brown',
  accIds: ['collar', 'scarf'],
  offeredAccIds: ['collar'],
  started: true,
  quiet: null,
  locked: false,
  inAir: false,
};

test('word table: each word and state gives its action and lines', () => {
  const rows = [
    // [word, state changes, expected action (compared on the keys given)]
    ['design 3', {}, { act: 'design', id: 'tan' }],
    ['design 4', {}, { act: 'log', lines: ['design: no design 4'] }],
    ['design 03', {}, { act: 'log', lines: ['design: no design 03'] }],
    ['design 3', { designIds: ['a', 'b', '3', 'c'] }, { act: 'design', id: '3' }],
    ['design 1', {}, { act: 'designAlready', id: 'brown', lines: ['design: already brown'] }],
    ['design black', {}, { act: 'design', id: 'black' }],
    ['design constructor', {}, { act: 'log', lines: ['design: no design constructor'] }],
    ['design __proto__', {}, { act: 'log', lines: ['design: no design __proto__'] }],
    ['design 100', {}, { act: 'log', lines: ['design: no design 100'] }],
    ['acc 1 on', {}, { act: 'acc', id: 'collar', how: 'on' }],
    ['acc 2 off', {}, { act: 'log', lines: ['acc: no accessory 2'] }],
    ['acc scarf off', {}, { act: 'acc', id: 'scarf', how: 'off' }],
    ['acc 1', {}, { act: 'acc', id: 'collar', how: 'toggle' }],
    ['acc toString on', {}, { act: 'log', lines: ['acc: no accessory toString'] }],
    ['glance 10 abc', {}, { act: 'log', lines: ['glance: say glance x y'] }],
    ['glance Infinity 3', {}, { act: 'log', lines: ['glance: say glance x y'] }],
    ['glance 10', {}, { act: 'log', lines: ['glance: say glance x y'] }],
    ['glance 10 20', { started: false }, { act: 'log', lines: ['glance: not now'] }],
    ['glance 10 20', { quiet: { phase: 'out', side: -1 } }, { act: 'log', lines: ['glance: not now'] }],
    ['glance 10.4 19.6', {}, { act: 'glance', x: 10.4, y: 19.6, lines: ['glance: at 10,20'] }],
    ['toy off', {}, { act: 'log', lines: ['toy: a press or a key, she stops'] }],
    ['toy', { locked: true }, { act: 'toy' }],
    ['quiet out', {}, { act: 'log', lines: ['quiet: say out or in, then left or right'] }],
    ['quiet up left', {}, { act: 'log', lines: ['quiet: say out or in, then left or right'] }],
    ['quiet out left', {}, { act: 'quiet', phase: 'out', side: -1 }],
    ['quiet out right', { quiet: { phase: 'out', side: -1 } }, { act: 'log', lines: ['quiet: already out'] }],
    ['quiet out right', { quiet: { phase: 'in', side: -1 } }, { act: 'quiet', phase: 'out', side: 1 }],
    ['quiet in left', {}, { act: 'quietNotOut', side: 'left', lines: ['quiet: not out'] }],
    ['quiet in right', { quiet: { phase: 'out', side: 1 } }, { act: 'quiet', phase: 'in', side: 1 }],
    ['sit', { quiet: { phase: 'out', side: 1 } }, { act: 'log', lines: ['quiet: sit held'] }],
    ['design 2', { locked: true }, { act: 'design', id: 'black' }],
    ['sit', { locked: true }, { act: 'defer' }],
    ['feed', {}, { act: 'feed', food: 'food' }],
    ['water', {}, { act: 'feed', food: 'water' }],
    ['pounce', {}, { act: 'pounce' }],
    ['follow', {}, { act: 'follow' }],
    ['climb', {}, { act: 'climb' }],
    ['jump', {}, { act: 'climb' }],
    ['leap', {}, { act: 'leap' }],
    ['down', {}, { act: 'down' }],
    ['goto 300', {}, { act: 'goto', x: 300 }],
    ['goto abc', {}, { act: 'log', lines: ['goto: say goto x'] }],
    ['goto', {}, { act: 'log', lines: ['goto: say goto x'] }],
    ['goto -Infinity', {}, { act: 'log', lines: ['goto: say goto x'] }],
    ['sleep', {}, { act: 'sleep', seconds: 30 }],
    ['sleep 45', {}, { act: 'sleep', seconds: 45 }],
    ['sleep abc', {}, { act: 'sleep', seconds: 30 }],
    ['sleep -3', {}, { act: 'sleep', seconds: 30 }],
    ['clip Lie_SLEEP_12', {}, { act: 'sleep', seconds: 12 }],
    ['clip Lie_Sleep_loop', {}, { act: 'sleep', seconds: 30 }],
    ['sit', {}, { act: 'sit', seconds: 20 }],
    ['sit 500', {}, { act: 'sit', seconds: 120 }],
    ['sit 0', {}, { act: 'sit', seconds: 20 }],
    ['sit -5', {}, { act: 'sit', seconds: 20 }],
    ['sit 7.5', {}, { act: 'sit', seconds: 7.5 }],
    ['clip Bark', {}, { act: 'clip', name: 'Bark' }],
    ['clip', {}, { act: 'none' }],
    ['wag', {}, { act: 'none' }],
    ['', {}, { act: 'none' }],
  ];
  const petRows = ['feed', 'water', 'pounce', 'follow', 'climb', 'jump', 'leap', 'down', 'goto', 'sleep', 'sit', 'clip', 'wag', ''];
  for (const [word, over, want] of rows) {
    const got = wordAction(word, { ...base, ...over });
    const k = word.split(' ')[0];
    assert.equal(!!got.clearsAway, petRows.includes(k) && !over.quiet && !over.locked, `${JSON.stringify(word)}: clears the away-life`);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, `${JSON.stringify(word)} ${JSON.stringify(over)}: ${k}`);
  }
});

test('sit and sleep seconds: only a positive finite number counts', () => {
  const sits = [[undefined, 20], ['0', 20], ['-5', 20], ['abc', 20], ['NaN', 20], ['Infinity', 20], ['12', 12], ['120', 120], ['121', 120]];
  for (const [a, want] of sits) assert.equal(sitSeconds(a), want, `sit ${a}`);
  const sleeps = [[undefined, undefined, 30], ['abc', undefined, 30], ['-1', 'Lie_Sleep_40', 40], ['8', 'Lie_Sleep_40', 8], [undefined, 'Sleep', 30], [undefined, 'a_b_-4', 30]];
  for (const [a, clip, want] of sleeps) assert.equal(sleepSeconds(a, clip), want, `sleep ${a} ${clip}`);
});

test('toy refusals: one row per reason, the first that holds wins', () => {
  const ok = {
    quiet: null,
    locked: false,
    inAir: false,
    chillRests: false,
    away: false,
    pressed: false,
    pointerOver: false,
    label: 'life',
    pose: 'stand',
    onWindow: false,
    inFloorZone: true,
    dx: 300,
    dy: 0,
    C: 100,
  };
  // Each row also sets everything of the rows below it, so only the order can pick the reason.
  const rows = [
    [{ quiet: { phase: 'out', side: 1 } }, 'quiet'],
    [{ locked: true }, 'mid-air'],
    [{ inAir: true }, 'mid-air'],
    [{ chillRests: true }, 'chill'],
    [{ away: true }, 'away'],
    [{ pressed: true }, 'pressed'],
    [{ pointerOver: true }, 'pointer on her'],
    [{ label: 'cmd sit' }, 'busy: cmd sit'],
    [{ label: 'follow' }, 'busy: follow'],
    [{ pose: 'lie' }, 'pose lie'],
    [{ inFloorZone: false }, 'wrong level'],
    [{ onWindow: true, dy: -230 }, 'wrong level'],
    [{ dx: 50 }, 'out of range'],
    [{ dx: -950 }, 'out of range'],
  ];
  for (let i = 0; i < rows.length; i++) {
    const s = { ...ok };
    for (let j = rows.length - 1; j >= i; j--) {
      // The two level rows and the two range rows are alternatives: keep the row's own.
      if (j !== i && rows[j][1] === rows[i][1]) continue;
      Object.assign(s, rows[j][0]);
    }
    assert.equal(toyRefusal(s), rows[i][1], `row ${i}`);
  }
  assert.equal(toyRefusal(ok), null);
  assert.equal(toyRefusal({ ...ok, onWindow: true, inFloorZone: false, dy: 219 }), null, 'on a window the floor zone does not matter');
  assert.equal(toyRefusal({ ...ok, pose: 'sit', dx: -100 }), null, 'exactly one body away is in range');
});

test('deferral: kept, replaced by a newer word, dropped after 10 s of wall time', () => {
  const rows = [
    // [steps, expected lines, expected take]
    [[['offer', 'sit', 0], ['take', 9000]], ['command deferred: mid-air, runs on landing: sit'], { run: 'sit' }],
    [
      [['offer', 'sit', 0], ['offer', 'climb', 4000], ['take', 13000]],
      ['command deferred: mid-air, runs on landing: sit', 'command replaced: sit by climb', 'command deferred: mid-air, runs on landing: climb'],
      { run: 'climb' },
    ],
    [[['offer', 'sit', 0], ['take', 10001]], ['command deferred: mid-air, runs on landing: sit'], { dropped: 'sit', line: 'command dropped: mid-air too long: sit' }],
    [[['offer', 'sit', 0], ['offer', 'down', 9000], ['take', 15000]], null, { run: 'down' }],
    [[['take', 0]], [], null],
  ];
  for (const [steps, lines, want] of rows) {
    const d = makeDeferral();
    const got = [];
    let took;
    for (const [op, w, t] of steps) {
      if (op === 'offer') got.push(...d.offer(w, t));
      else took = d.take(w);
    }
    if (lines) assert.deepEqual(got, lines);
    assert.deepEqual(took, want, JSON.stringify(steps));
    assert.equal(d.take(1e9), null, 'taken once');
  }
});

function commandSim() {
  const sim = makeSim();
  const { W } = sim;
  const worn = [];
  const dress = {
    designIds: () => ['brown', 'black'],
    accIds: () => ['collar'],
    offeredAccIds: () => ['collar'],
    worn: { id: 'brown' },
    setDesign: (id) => worn.push(['design', id]),
    setAcc: (id, how) => worn.push(['acc', id, how]),
  };
  const wall = { ms: 0 };
  const cmd = installCommands(W, { dress, post: W.post, wallMs: () => wall.ms });
  sim.start(600);
  sim.runFor(0.5);
  return { sim, W, cmd, worn, wall };
}

test('words carried out: sit, sleep, goto and their refusals on a walker', () => {
  const rows = [
    ['sit', 'cmd sit', 'sit: sitting for 20 s'],
    ['sit 500', 'cmd sit', 'sit: sitting for 120 s'],
    ['sit -5', 'cmd sit', 'sit: sitting for 20 s'],
    ['sleep', 'cmd sleep', 'nap: asleep for 30 s'],
    ['sleep abc', 'cmd sleep', 'nap: asleep for 30 s'],
    ['goto 900', 'cmd goto', null],
    ['goto abc', 'life', 'goto: say goto x'],
    ['down', 'down', 'down: already on the floor'],
  ];
  for (const [word, label, line] of rows) {
    const { sim, W, cmd } = commandSim();
    cmd.act(word);
    assert.equal(W.label(), label, word);
    if (line) assert.ok(sim.runFor(15, () => sim.text().includes(line)), `${word}: ${line} in ${sim.text().slice(-4)}`);
    if (word === 'goto 900') {
      sim.runFor(15, () => W.label() !== 'cmd goto');
      assert.ok(Math.abs(W.pos.x - 900) <= 6, `went to ${W.pos.x}`);
    }
    if (word === 'down') assert.ok(sim.runFor(15, () => sim.text().includes('down: answered with a look and a short sit')));
  }
});

test('words carried out: looks, quiet posts, and a word deferred while locked runs or is dropped', () => {
  const { sim, W, cmd, worn, wall } = commandSim();
  cmd.act('design 2');
  cmd.act('acc 1 off');
  cmd.act('acc 2 on');
  assert.deepEqual(worn, [['design', 'black'], ['acc', 'collar', 'off']]);
  assert.ok(sim.text().includes('acc: no accessory 2'));

  cmd.act('quiet in left');
  assert.deepEqual(sim.posts.filter((p) => p[1] === 'quiet').map((p) => p[2]), [['back', 'left']]);

  W.locked = true;
  cmd.act('sit 5');
  cmd.act('sit 7');
  assert.notEqual(W.label(), 'cmd sit');
  wall.ms = 3000;
  W.locked = false;
  W.hooks.deferred();
  assert.equal(W.label(), 'cmd sit');
  assert.ok(sim.runFor(3, () => sim.text().includes('sit: sitting for 7 s')));
  const t = sim.text();
  assert.ok(t.includes('command replaced: sit 5 by sit 7'));

  W.locked = true;
  cmd.act('goto 200');
  wall.ms += 10_500;
  W.locked = false;
  W.hooks.deferred();
  assert.ok(sim.text().includes('command dropped: mid-air too long: goto 200'));
  assert.equal(W.label(), 'cmd sit');
});
