// The horse's and the lion's page rules without a page: the rig renames, the clip lookup, the
// words they turn down by the pet's state, the hoop orders they refuse, the lion's Tail split by
// its runs, picture names and numbers from designs.json, "Landing_Over", the lion's play rule and
// his roar.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as THREE from 'three';
import {
  clipTable,
  hoopAnswer,
  landingOver,
  makeRoar,
  blobSource,
  refuseHoops,
  ROAR,
  meshBlock,
  normalFile,
  partBlocks,
  refusedWord,
  rigRename,
  tuftSplit,
} from '../../web/3d/walker-big-rules.mjs';
import { makeBigCoat, TUFT_RUNS } from '../../web/3d/walker-big-coat.mjs';
import { makeClips } from '../../web/3d/walker-clips.mjs';

test('rig renames: prefixes, the right side, the tails, and a page name already taken', () => {
  const cases = [
    ['horse', 'bip01_horse_pelvis', 'Spine_base'],
    ['horse', 'bip01_horse_spine1', 'spine_04'],
    ['horse', 'bip01_horse_head', 'head'],
    ['horse', 'bip01_horse_l_upperarm', 'hip_fL'],
    ['horse', 'bip01_horse_r_forearm', 'leg_fR'],
    ['horse', 'bip01_horse_l_finger01', 'claw_fL'],
    ['horse', 'bip01_horse_r_toe01', 'claw_bR'],
    ['horse', 'bip01_horse_r_foot', 'foot_bR'],
    ['horse', 'bip01_horse_tail', 'tail_01'],
    ['horse', 'bip01_horse_tail3', 'tail_04'],
    ['horse', 'bip01_horse_l_finger0', null], // the lion's spelling
    ['horse', 'bip001_pelvis', null],
    ['horse', 'bip01_horse_neck3', null],
    ['lion', 'bip001_pelvis', 'Spine_base'],
    ['lion', 'bip001_neck', 'neck'],
    ['lion', 'bip001_l_finger0', 'claw_fL'],
    ['lion', 'bip001_r_finger0', 'claw_fR'],
    ['lion', 'bip001_r_thigh', 'hip_bR'],
    ['lion', 'bip001_l_toe0', 'claw_bL'],
    ['lion', 'bone003', 'tail_01'],
    ['lion', 'bone006', 'tail_04'],
    ['lion', 'bone001', null], // the jaw keeps its name
    ['lion', 'bip01_horse_pelvis', null],
    ['dog', 'bip001_pelvis', null],
  ];
  for (const [family, from, to] of cases) {
    const map = rigRename(family, [from, 'other']);
    assert.equal(map.has(from) ? map.get(from) : null, to, `${family} ${from}`);
  }
  // A rig that already has a bone of the page's name keeps it; the rig bone keeps its own name.
  const taken = rigRename('lion', ['head', 'bip001_head', 'bip001_neck']);
  assert.deepEqual([...taken], [['bip001_neck', 'neck']]);
  // Two rig bones for one page name: the first takes it.
  assert.deepEqual([...rigRename('horse', ['bip01_horse_pelvis', 'bip01_horse_pelvis'])], [['bip01_horse_pelvis', 'Spine_base']]);
});

// A model carrying only the family's own clips, through the page's clip layer.
function clipsOf(family, own, petJson = {}, extra = {}) {
  const model = new THREE.Object3D();
  const bone = new THREE.Bone();
  bone.name = 'b';
  model.add(bone);
  const track = (n) => new THREE.NumberKeyframeTrack('b.position[x]', [0, n], [0, 1]);
  const anims = own.map((n) => new THREE.AnimationClip(n, -1, [track(1)]));
  const lines = [];
  const clips = makeClips(THREE, model, anims, petJson, {
    log: (t) => lines.push(t),
    guard: () => true,
    label: () => '',
    where: () => '',
    table: clipTable(family),
    ...extra,
  });
  return { clips, lines };
}

test('clip lookup: the turn clips first, then the family column; names it lacks are missing', () => {
  const horseOwn = ['Idle1', 'idle2', 'Lookaround', 'Stand1', 'Stand2', 'Walk1', 'WalkR', 'RunL', 'RunR', 'Play1', 'Eat1'];
  const turn = { rate: 0.8, step: 1, clips: { L: 'Walk1', R: 'Walk1' } };
  const cases = [
    ['horse', horseOwn, turn, 'Walk_L_IP', 'Walk1'],
    ['horse', horseOwn, {}, 'Walk_L_IP', 'RunL'],
    ['horse', horseOwn, {}, 'Walk_R_IP', 'RunR'],
    ['horse', horseOwn, turn, 'Walk_R_RM', 'WalkR'],
    ['horse', horseOwn, turn, 'Idle_1', 'Idle1'],
    ['horse', horseOwn, turn, 'Sit_start', 'Stand2'],
    ['horse', horseOwn, turn, 'Bark', 'Play1'],
    ['horse', horseOwn, turn, 'Eating', 'Eat1'],
    ['horse', horseOwn, turn, 'JumpAir_up', 'Stand1'],
    ['horse', horseOwn, turn, 'Digging_loop', 'Stand1'],
    ['horse', horseOwn, turn, 'Hit_F', null], // Injured1 is not in this model
    ['lion', ['Idle', 'Idle_LR', 'Walk', 'Walk_L', 'Walk_R', 'Run', 'Run_L', 'Run_R', 'Roar'], { clips: { L: 'Run_L', R: 'Run_R' } }, 'Walk_L_IP', 'Run_L'],
    ['lion', ['Idle', 'Idle_LR', 'Walk', 'Walk_L', 'Walk_R', 'Run', 'Roar'], {}, 'Walk_L_IP', 'Walk_L'],
    ['lion', ['Idle', 'Roar'], {}, 'Bark', 'Roar'],
    ['lion', ['Idle', 'Roar'], {}, 'Attack_Bite', 'Roar'],
    ['lion', ['Idle', 'Roar'], {}, 'Eating', 'Idle'],
    ['lion', ['Idle', 'Idle_LR'], {}, 'Lie_Sleep_start', 'Idle_LR'],
  ];
  for (const [family, own, t, name, want] of cases) {
    const { clips } = clipsOf(family, own, { turn: t });
    assert.equal(clips.clipName(name), want, `${family} ${name}`);
  }
  // Every page name of the table has a row in both columns.
  const h = clipTable('horse');
  const l = clipTable('lion');
  assert.deepEqual([...h.keys()], [...l.keys()]);
  assert.ok(h.size >= 70, `${h.size} page names`);
});

test("the lion's play: a looping name asked while another holds its action takes it over, logged and looping", () => {
  for (const shareLoops of [true, false]) {
    const { clips, lines } = clipsOf('lion', ['Idle', 'Walk'], {}, { shareLoops });
    clips.play('Idle_4', 0); // plays Idle once
    clips.update(0.4);
    const act = clips.act('Idle_1');
    clips.play('Idle_1', 0.3); // the same action, looping now
    const logged = lines.filter((l) => l.startsWith('clip Idle_1 '));
    if (shareLoops) {
      assert.equal(logged.length, 1);
      assert.equal(act.loop, THREE.LoopRepeat);
      assert.ok(Math.abs(act.time - 0.4) < 1e-6, `goes on from where it is: ${act.time}`);
      clips.update(2); // past its end: it loops on
      assert.ok(act.isRunning());
      assert.equal(clips.currentName(), 'Idle_1');
    } else {
      assert.equal(logged.length, 0);
      assert.equal(act.loop, THREE.LoopOnce);
    }
  }
});

test('words by state: the ones they do not do get the short answer unless quiet, locked or in the air', () => {
  const free = { quiet: null, locked: false, inAir: false, onFloor: true, wallLive: false };
  const cases = [
    ['sit', free, 'horse', 'command: sit: not a horse move'],
    ['sit 10', free, 'lion', 'command: sit: not a lion move'],
    ['sleep', free, 'horse', 'command: sleep: not a horse move'],
    ['jump', free, 'horse', 'command: jump: not a horse move'],
    ['leap', { ...free, onFloor: false }, 'lion', 'command: leap: not a lion move'],
    ['climb', free, 'horse', 'command: climb: not a horse move'],
    ['climb', { ...free, wallLive: true }, 'horse', null],
    ['climb', { ...free, wallLive: true, onFloor: false }, 'horse', 'command: climb: not a horse move'],
    ['clip Lie_side_start', free, 'horse', 'command: clip: not a horse move'],
    ['clip LYING_down', free, 'lion', 'command: clip: not a lion move'],
    ['clip Lie_Sleep_loop', free, 'lion', 'command: clip: not a lion move'],
    ['clip Die', free, 'lion', 'command: clip: not a lion move'],
    ['clip Idle_3', free, 'horse', null],
    ['clip', free, 'horse', null],
    ['goto 300', free, 'horse', null],
    ['sitting', free, 'horse', null],
    ['sit', { ...free, quiet: { phase: 'out', side: 1 } }, 'horse', null],
    ['sit', { ...free, locked: true }, 'horse', null],
    ['sleep', { ...free, inAir: true }, 'lion', null],
  ];
  for (const [word, s, family, line] of cases) {
    const r = refusedWord(word, s, family);
    assert.equal(r ? r.line : null, line, `${family} "${word}"`);
  }
});

test('hoop orders: a whole id of at least 1 is refused at once, other ids ignored, the rest passed', async () => {
  const cases = [
    [{ id: 1, op: 'hoop' }, 'refuse'],
    [{ id: 7, op: 'hoop', chain: true }, 'refuse'],
    [{ id: 0, op: 'hoop' }, 'ignore'],
    [{ id: 2.5, op: 'hoop' }, 'ignore'],
    [{ id: '3', op: 'hoop' }, 'ignore'],
    [{ op: 'hoop' }, 'ignore'],
    [{ id: 3, op: 'end' }, 'pass'],
    [{ layout: [] }, 'pass'],
    [null, 'pass'],
  ];
  for (const [msg, want] of cases) assert.equal(hoopAnswer(msg), want, JSON.stringify(msg));
  // On the page: the engine hears only what passes; a refusal is posted and logged.
  const heard = [];
  const posts = [];
  const lines = [];
  const target = { hoopOrder: (m) => heard.push(m) };
  assert.equal(refuseHoops(target, 'lion', (t) => lines.push(t), (n, v) => posts.push([n, v])), true);
  for (const [msg] of cases) target.hoopOrder(msg);
  assert.deepEqual(heard, [{ id: 3, op: 'end' }, { layout: [] }, null]);
  assert.deepEqual(posts, [['hoop', [1, 'refused']], ['hoop', [7, 'refused']]]);
  assert.deepEqual(lines, ['hoop: refused, the lion stays out of the hoop', 'hoop: refused, the lion stays out of the hoop']);
  assert.equal(refuseHoops({}, 'horse', () => {}, () => {}), false, 'no hoop engine, nothing to wrap');
});

test("the lion's Tail split: runs that fit draw tail then tuft; misfits draw nothing split", () => {
  // Two runs of a strip each: tail (vertices 0..3), tuft (4..7).
  const index = [0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6];
  const fit = tuftSplit([4, 4], index, 8);
  assert.deepEqual(Array.from(fit.index), index);
  assert.equal(fit.tuftStart, 6);
  assert.equal(fit.tuftCount, 6);
  // Tuft triangles first in the mesh come out after the tail's.
  const swapped = tuftSplit([4, 4], [4, 5, 6, 0, 1, 2], 8);
  assert.deepEqual(Array.from(swapped.index), [0, 1, 2, 4, 5, 6]);
  // Three runs: tail, tuft, tail again.
  assert.deepEqual(Array.from(tuftSplit([3, 3, 3], [6, 7, 8, 3, 4, 5, 0, 1, 2], 9).index), [6, 7, 8, 0, 1, 2, 3, 4, 5]);
  assert.equal(tuftSplit([4, 3], index, 8), null, 'the sum is not the vertex count');
  assert.equal(tuftSplit([4, 4], [0, 1, 4], 8), null, 'a triangle across tail and tuft');
  assert.equal(tuftSplit([3, 1, 4], [0, 1, 2, 2, 3, 4], 8), null, 'a triangle across two runs');
  assert.equal(TUFT_RUNS.reduce((a, b) => a + b, 0), 10359);
});

// A lion model of fake meshes for the coat: Hair, Tail (two runs) and Eye.
function fakeLion(tailIndex) {
  const model = new THREE.Object3D();
  const mesh = (name, n, index) => {
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(new Float32Array(n * 3), 3));
    if (index) g.setIndex(index);
    const m = new THREE.SkinnedMesh(g, new THREE.MeshStandardMaterial({ name, alphaTest: 0.4, side: THREE.DoubleSide }));
    m.name = name;
    model.add(m);
    return m;
  };
  const body = mesh('body', 3, [0, 1, 2]);
  mesh('Hair', 3, [0, 1, 2]);
  const tail = mesh('Tail', 8, tailIndex);
  mesh('Eye', 3, [0, 1, 2]);
  return { model, body, tail };
}

function fakeLoader(fail = new Set()) {
  const asked = [];
  return {
    asked,
    loadAsync: (file) => {
      asked.push(file);
      if (fail.has(file)) return Promise.reject(new Error('404'));
      const t = new THREE.Texture();
      t.userData.file = file;
      return Promise.resolve(t);
    },
  };
}

test('the coat: the Tail in two groups when its runs fit, whole on the tail material when not', async () => {
  for (const [index, fits] of [
    [[0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6], true],
    [[0, 1, 4, 4, 5, 6], false],
  ]) {
    const lines = [];
    const loader = fakeLoader();
    const coat = makeBigCoat({ THREE, log: (t) => lines.push(t), lights: null, anisotropy: 1, textureLoader: loader, family: 'lion', runs: [4, 4] });
    const { model, body, tail } = fakeLion(index);
    const material = new THREE.MeshPhysicalMaterial();
    coat.placed(model, [], { body, coat: material });
    const design = { id: 'a', coat: 'designs/a.webp', hair: { albedo: 'designs/a-hair.webp' }, tail: { albedo: 'designs/a-tail.webp' }, tuft: { albedo: 'designs/a-tuft.webp', roughness: 0.3 } };
    const dj = { maps: { eye: 'eye.webp' }, eye: { roughness: 0.1, metalness: Infinity }, designs: [design] };
    coat.wear(design, await coat.load(design, dj));
    if (fits) {
      assert.deepEqual(lines, []);
      assert.deepEqual(tail.geometry.groups.map((g) => [g.start, g.count, g.materialIndex]), [[0, 6, 0], [6, 6, 1]]);
      assert.equal(tail.material.length, 2);
      assert.equal(tail.material[0].map.userData.file, 'designs/a-tail.webp');
      assert.equal(tail.material[1].map.userData.file, 'designs/a-tuft.webp');
      assert.equal(tail.material[1].roughness, 0.3);
      assert.notEqual(tail.material[0].roughness, 0.3);
    } else {
      assert.deepEqual(lines, ['TUFT_RUNS does not fit the Tail']);
      assert.ok(!Array.isArray(tail.material));
      assert.equal(tail.material.map.userData.file, 'designs/a-tail.webp');
      assert.equal(tail.geometry.groups.length, 0);
    }
    const eye = model.getObjectByName('Eye').material;
    assert.equal(eye.map.userData.file, 'eye.webp');
    assert.equal(eye.roughness, 0.1);
    assert.equal(eye.metalness, 0, 'a number that is not finite is absent');
    // The body wears its colour picture as its glow, black without an emissive colour.
    material.map = new THREE.Texture();
    coat.wear(design, await coat.load(design, dj));
    assert.equal(material.emissiveMap, material.map);
    assert.deepEqual(material.emissive.toArray(), [0, 0, 0]);
  }
});

test('picture names and numbers from designs.json: plain names in the folder only, finite numbers only', async () => {
  const cases = [
    ['designs/a-hair.webp', 'designs/a-hair.webp'],
    ['../other/a.webp', null],
    ['/etc/a.webp', null],
    ['http://example.com/a.webp', null],
    ['designs\\a.webp', null],
    ['a.webp?x=1', null],
    ['', null],
    [7, null],
  ];
  for (const [name, want] of cases) {
    const b = meshBlock({ albedo: name, glow: name });
    assert.equal(b.albedo, want, JSON.stringify(name));
    assert.deepEqual(b.refused, want === null ? [name, name] : [], JSON.stringify(name));
  }
  assert.deepEqual(normalFile({ textures: { normal: 'n.webp' } }), { file: 'n.webp', refused: null });
  assert.deepEqual(normalFile({ textures: { normal: '../n.webp' } }), { file: null, refused: '../n.webp' });
  assert.deepEqual(normalFile({}), { file: null, refused: null });
  const nums = meshBlock({ roughness: 0.4, metalness: NaN, sheen: Infinity, sheenRoughness: '0.5', specularIntensity: -Infinity, emissive: [1, NaN, 0], sheenColor: [0.1, 0.2, 0.3] });
  assert.deepEqual(nums.numbers, { roughness: 0.4 });
  assert.equal(nums.emissive, null);
  assert.deepEqual(nums.sheenColor, [0.1, 0.2, 0.3]);
  // Fallbacks: the lion's tail from hair, his tuft from tail then hair; the horse has hair only.
  const h = { albedo: 'h.webp' };
  const t = { albedo: 't.webp' };
  assert.deepEqual(partBlocks({ hair: h }, 'lion'), { hair: h, tail: h, tuft: h });
  assert.deepEqual(partBlocks({ hair: h, tail: t }, 'lion'), { hair: h, tail: t, tuft: t });
  assert.deepEqual(partBlocks({ hair: h, tail: 'x', tuft: t }, 'lion'), { hair: h, tail: h, tuft: t });
  assert.deepEqual(partBlocks({ hair: h, tail: t }, 'horse'), { hair: h });
  // On the page: refused names are logged and never asked for; a failed picture is logged, the
  // rest worn, and it is asked again next time.
  const lines = [];
  const loader = fakeLoader(new Set(['designs/b-tail.webp']));
  const coat = makeBigCoat({ THREE, log: (x) => lines.push(x), lights: null, anisotropy: 1, textureLoader: loader, family: 'lion', runs: [4, 4] });
  const { model, body } = fakeLion([0, 1, 2, 4, 5, 6]);
  coat.placed(model, [], { body, coat: new THREE.MeshPhysicalMaterial() });
  const d = { id: 'b', hair: { albedo: '../../secret.webp' }, tail: { albedo: 'designs/b-tail.webp' }, textures: { normal: 'file:///n.webp' } };
  coat.wear(d, await coat.load(d, {}));
  await coat.load(d, {});
  assert.deepEqual(loader.asked, ['designs/b-tail.webp', 'designs/b-tail.webp']);
  assert.deepEqual(lines.filter((l) => !l.startsWith('design: refused')), ['design: could not load designs/b-tail.webp', 'design: could not load designs/b-tail.webp']);
  assert.ok(lines.includes('design: refused file "../../secret.webp": not a plain name in the pet\'s folder'));
  assert.ok(lines.includes('design: refused file "file:///n.webp": not a plain name in the pet\'s folder'));
});

test('"Landing_Over": every track starts with its value at 0.95 s and keeps its later keys, shifted back', () => {
  const q0 = new THREE.Quaternion();
  const q1 = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), 1);
  const q2 = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), 0.5);
  const landing = new THREE.AnimationClip('Landing', 2, [
    new THREE.QuaternionKeyframeTrack('a.quaternion', [0, 0.5, 1.5, 2], [...q0.toArray(), ...q1.toArray(), ...q2.toArray(), ...q0.toArray()]),
    new THREE.VectorKeyframeTrack('b.position', [0, 0.95, 1.2], [0, 0, 0, 1, 2, 3, 4, 5, 6]),
    new THREE.NumberKeyframeTrack('c.x', [0, 0.5], [1, 2]),
  ]);
  const over = landingOver(THREE, landing);
  assert.equal(over.name, 'Landing_Over');
  assert.ok(Math.abs(over.duration - 1.05) < 1e-9);
  const [qa, pb, nc] = over.tracks;
  assert.deepEqual(Array.from(qa.times).map((t) => +t.toFixed(6)), [0, 0.55, 1.05]);
  const want = new THREE.Quaternion().slerpQuaternions(q1, q2, 0.45);
  assert.ok(new THREE.Quaternion().fromArray(qa.values, 0).angleTo(want) < 1e-3, 'slerped at 0.95 s');
  assert.deepEqual(Array.from(qa.values.slice(4)).map((v) => +v.toFixed(6)), [...q2.toArray(), ...q0.toArray()].map((v) => +v.toFixed(6)));
  // A key exactly at 0.95 s starts the track once.
  assert.deepEqual(Array.from(pb.times).map((t) => +t.toFixed(6)), [0, 0.25]);
  assert.deepEqual(Array.from(pb.values).map((v) => +v.toFixed(5)), [1, 2, 3, 4, 5, 6]);
  // A track whose keys end before 0.95 s holds its last value.
  assert.deepEqual(Array.from(nc.times), [0]);
  assert.deepEqual(Array.from(nc.values), [2]);
  assert.equal(landing.tracks[0].times.length, 4, 'the Landing clip itself is left as it was');
});

const tick = () => new Promise((r) => setTimeout(r, 0));

// Media elements that record what they were told; `reject` makes play() refuse.
function fakeAudio(reject) {
  const made = [];
  const make = () => {
    const a = { src: null, volume: 1, on: {}, plays: [] };
    a.addEventListener = (k, f) => (a.on[k] = f);
    a.play = () => {
      a.plays.push(a.src);
      return reject ? Promise.reject(Object.assign(new Error('no'), { name: 'NotAllowedError' })) : Promise.resolve();
    };
    made.push(a);
    return a;
  };
  return { made, make };
}

test('the roar: once at 0.6 for the call, nothing for other names, a failure is silence', async () => {
  assert.deepEqual(ROAR, { file: 'roar.m4a', volume: 0.6 });
  const lines = [];
  const { made, make } = fakeAudio(false);
  const roar = makeRoar(make, (t) => lines.push(t));
  assert.equal(roar('Idle_1'), false);
  assert.equal(made.length, 0);
  assert.equal(roar('Bark'), true);
  await tick();
  assert.deepEqual(made.map((a) => [a.volume, a.plays]), [[0.6, ['roar.m4a']]]);
  made[0].on.ended();
  assert.deepEqual(lines, ['roar: playing', 'roar: ended']);
  // A file it cannot decode: the media error's code and text, never an end.
  for (const [error, line] of [
    [{ code: 4, message: 'no decoder' }, 'roar: no sound (media error 4: no decoder)'],
    [{ code: 3, message: '' }, 'roar: no sound (media error 3)'],
    [null, 'roar: no sound (media error ?)'],
  ]) {
    roar('Bark');
    made.at(-1).error = error;
    made.at(-1).on.error();
    assert.equal(lines.at(-1), line);
  }
  assert.equal(lines.filter((l) => l === 'roar: ended').length, 1);

  const refused = fakeAudio(true);
  makeRoar(refused.make, (t) => lines.push(t))('Bark');
  await tick();
  assert.equal(lines.at(-1), 'roar: no sound (NotAllowedError)');
  const broken = makeRoar(() => {
    throw new Error('no audio here');
  }, (t) => lines.push(t));
  assert.equal(broken('Bark'), false);
  assert.equal(lines.at(-1), 'roar: no sound (no audio here)');
});

test('the roar from a blob: fetched once, played from its blob address; a failed fetch is silence and asked again', async () => {
  const fetched = [];
  const blobs = [];
  let status = 404;
  const fetchFn = async (file) => {
    fetched.push(file);
    return { ok: status === 200, status, blob: async () => ({ bytes: file }) };
  };
  const urls = { createObjectURL: (b) => (blobs.push(b), `blob:app/${blobs.length}`) };
  const lines = [];
  const { made, make } = fakeAudio(false);
  const roar = makeRoar(make, (t) => lines.push(t), blobSource(fetchFn, urls));
  roar('Bark');
  await tick();
  assert.deepEqual(lines, ['roar: playing', 'roar: no sound (roar.m4a: HTTP 404)']);
  assert.deepEqual(made[0].plays, [], 'nothing played');
  status = 200;
  roar('Bark');
  await tick();
  roar('Bark');
  await tick();
  assert.deepEqual(fetched, ['roar.m4a', 'roar.m4a'], 'asked again after the failure, then kept');
  assert.deepEqual(blobs, [{ bytes: 'roar.m4a' }]);
  assert.deepEqual(made.slice(1).map((a) => a.plays), [['blob:app/1'], ['blob:app/1']]);
  const thrown = makeRoar(make, (t) => lines.push(t), blobSource(async () => {
    throw new TypeError('Load failed');
  }, urls));
  thrown('Bark');
  await tick();
  assert.equal(lines.at(-1), 'roar: no sound (TypeError)');
});
