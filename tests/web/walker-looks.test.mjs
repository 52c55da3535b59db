// The walker page's decisions on its inputs and looks: query keys, pack paths, pictures and the
// first design, accessories, tints, the looks list, bone names, the body fit and the eye split.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as L from '../../web/3d/walker-looks.mjs';

test('query keys: size and the start x', () => {
  const cases = [
    ['?size=s', 0.75, null],
    ['?size=l', 1.25, null],
    ['?size=xl', 1, null],
    ['', 1, null],
    ['?size=S', 1, null],
    ['?x=', 1, null],
    ['?x=abc', 1, null],
    ['?x=%20', 1, null],
    ['?x=Infinity', 1, null],
    ['?x=5000&size=s', 0.75, 5000],
    ['?x=-12.5', 1, -12.5],
    ['?x=0', 1, 0],
  ];
  for (const [search, k, x] of cases) {
    const q = L.parseQuery(search);
    assert.equal(q.sizeK, k, search);
    assert.equal(q.catPx, 100 * k, search);
    assert.equal(q.startX, x, search);
  }
});

test('the start x is clamped to the floor bounds; none gives 0.4 of the width', () => {
  const screen = L.mergeScreen(L.defaultScreen(1000, 800), { w: 1440, h: 900, floor: 30, right: 1440, junk: 1, menu: 'x' });
  assert.deepEqual(screen, { w: 1440, h: 900, floor: 30, menu: 25, left: 0, right: 1440 });
  assert.equal(L.startX(screen, null, 95), 576);
  assert.equal(L.startX(screen, 5000, 95), 1345);
  assert.equal(L.startX(screen, -3, 95), 95);
  assert.equal(L.startX(screen, 700, 95), 700);
});

test('log lines carry the seconds with two decimals', () => {
  assert.equal(L.logLine(0, 'a'), '0.00 a');
  assert.equal(L.logLine(12.345678, 'ground fix 1'), '12.35 ground fix 1');
});

test('pack paths are plain names inside the folder', () => {
  for (const ok of ['body.glb', 'designs/red.webp', 'acc/collar.glb', 'a..b.glb'])
    assert.equal(L.safePackPath(ok), ok);
  for (const bad of ['', '../x.glb', 'a/../../x', '/etc/passwd', 'https://x/y.glb', 'data:image/png;base64,AA', 'C:x', 'a//b', './a', 'a\\b', 'a?b', 'a#b', '%2e%2e/x', null, 3])
    assert.equal(L.safePackPath(bad), null, String(bad));
});

test('the picture of each kind for a design', () => {
  const maps = { metalRough: 'm.webp', clearcoat: 'c.webp', sheenColor: 's.webp', normal: 'n.webp' };
  assert.deepEqual(L.designPictures({ id: 'a', coat: 'coat.webp' }, maps), {
    albedo: 'coat.webp',
    metalRough: 'm.webp',
    clearcoat: 'c.webp',
    sheen: 's.webp',
    glow: null,
  });
  const own = { id: 'b', coat: 'coat.webp', textures: { albedo: 'alb.webp', sheen: 'sh.webp', glow: 'g.webp' } };
  assert.deepEqual(L.designPictures(own, maps), {
    albedo: 'alb.webp',
    metalRough: 'm.webp',
    clearcoat: 'c.webp',
    sheen: 'sh.webp',
    glow: 'g.webp',
  });
  // No shared maps and no coat: nothing.
  assert.deepEqual(L.designPictures({ id: 'c' }, undefined), { albedo: null, metalRough: null, clearcoat: null, sheen: null, glow: null });
  // A glow never comes from the shared maps.
  assert.equal(L.pictureFor({ id: 'd' }, 'glow', { glow: 'x.webp' }), null);
});

test('the first design and its notes', () => {
  const dj = {
    pet: 'dog-x',
    default: 'b',
    defaultDesign: 'a',
    designs: [{ id: 'a', name: 'Aa' }, { id: 'b', name: 'Bb' }, { id: 'c' }],
  };
  let r = L.firstDesign(dj, null);
  assert.equal(r.design.id, 'b', '"default" wins over "defaultDesign"');
  assert.deepEqual([r.notes, r.store], [[], null]);
  r = L.firstDesign(dj, 'c');
  assert.equal(r.design.id, 'c');
  assert.deepEqual([r.notes, r.store], [[], null]);
  r = L.firstDesign(dj, 'gone');
  assert.equal(r.design.id, 'b');
  assert.deepEqual(r.notes, ['design: saved design gone is not in the list, Bb']);
  assert.equal(r.store, 'b');
  r = L.firstDesign({ defaultDesign: 'a', designs: dj.designs }, undefined);
  assert.equal(r.design.id, 'a');
  assert.equal(L.albedoFallbackNote('designs/c.webp', r.defaultDesign), 'design: designs/c.webp would not load, Aa');
  assert.equal(L.designBody({ id: 'x', model: 'own.glb' }, { model: 'body.glb' }), 'own.glb');
  assert.equal(L.designBody({ id: 'x' }, { model: 'body.glb' }), 'body.glb');
});

test('accessory ids and labels', () => {
  const petAcc = { 'acc/hat.glb': 'party-hat' };
  const cases = [
    [{ id: 'collar', file: 'acc/collar.glb' }, 'collar', 'Collar'],
    [{ file: 'acc/hat.glb' }, 'party-hat', 'Party hat'],
    [{ file: 'acc/bow_tie.glb' }, 'bow_tie', 'Bow tie'],
    [{ file: 'scarf.glb', name: 'Warm scarf' }, 'scarf', 'Warm scarf'],
    [{ file: 'scarf.glb', name: 'Warm scarf', label: 'Scarf' }, 'scarf', 'Scarf'],
  ];
  for (const [acc, id, label] of cases) {
    assert.equal(L.accessoryId(acc, petAcc), id);
    assert.equal(L.accessoryLabel(acc, id), label);
  }
});

test('the accessories worn from storage', () => {
  const ids = ['collar', 'hat'];
  assert.deepEqual(L.wornAccIds(null, ids), ids, 'absent: all');
  assert.deepEqual(L.wornAccIds('[]', ids), []);
  assert.deepEqual(L.wornAccIds('["hat","gone"]', ids), ['hat']);
  assert.deepEqual(L.wornAccIds('{', ids), []);
  assert.deepEqual(L.wornAccIds(undefined, ids), [], 'unreadable storage: none');
});

test('by-design accessories: the file worn and whether it is offered', () => {
  const acc = { id: 'hat', byDesign: { a: 'hat-a.glb', b: 'hat-b.glb', c: 'hat-a.glb' } };
  assert.deepEqual(L.accessoryFiles(acc), ['hat-a.glb', 'hat-b.glb']);
  assert.equal(L.accessoryFileFor(acc, 'b', 'a'), 'hat-b.glb');
  assert.equal(L.accessoryFileFor(acc, 'z', 'a'), 'hat-a.glb', 'unnamed design wears the default design\'s file');
  assert.equal(L.accessoryFileFor({ ...acc, onlyNamed: true }, 'z', 'a'), false);
  assert.equal(L.accessoryFileFor({ id: 'collar', file: 'c.glb' }, 'z', 'a'), null, 'no byDesign: every part');
  assert.equal(L.accessoryOffered(acc, 'z'), true);
  assert.equal(L.accessoryOffered({ ...acc, onlyNamed: true }, 'z'), false);
  assert.equal(L.accessoryOffered({ ...acc, onlyNamed: true }, 'b'), true);
});

test('tints: sRGB text, linear list, else none; the accessory\'s own before the design\'s', () => {
  assert.deepEqual(L.parseTint('#a3201C'), { space: 'srgb', hex: 0xa3201c });
  assert.deepEqual(L.parseTint([0.1, 0.2, 1]), { space: 'linear', rgb: [0.1, 0.2, 1] });
  for (const bad of ['a3201c', '#abc', '#gg0000', [1, 2], [1, 'x', 2], null, 7, {}]) assert.equal(L.parseTint(bad), null);
  const acc = { tints: { a: '#ff0000' } };
  assert.deepEqual(L.tintFor(acc, 'collar', { id: 'a', accessoryTints: { collar: [0, 0, 1] } }), { space: 'srgb', hex: 0xff0000 });
  assert.deepEqual(L.tintFor(acc, 'collar', { id: 'b', accessoryTints: { collar: [0, 0, 1] } }), { space: 'linear', rgb: [0, 0, 1] });
  assert.equal(L.tintFor(acc, 'collar', { id: 'b' }), null);
});

test('the looks list', () => {
  const text = L.looksJson(
    [{ id: 'a', name: 'Aa' }, { id: 'b' }],
    [{ id: 'collar', label: 'Collar' }],
  );
  assert.deepEqual(JSON.parse(text), { d: [['a', 'Aa'], ['b', 'b']], a: [['collar', 'Collar']] });
});

test('bone renames: only where the page\'s name is free; tracks follow', () => {
  const map = L.boneRenameMap(['claws_fL', 'claw_fR', 'claws_fR', 'Spine_04', 'Ear_01L', 'Tail_01', 'Tail_05', 'head']);
  assert.deepEqual(Object.fromEntries(map), {
    claws_fL: 'claw_fL',
    Spine_04: 'spine_04',
    Ear_01L: 'ear_1L',
    Tail_01: 'tail_01',
    Tail_05: 'tail_05',
  });
  assert.equal(L.renameTrack('Spine_04.quaternion', map), 'spine_04.quaternion');
  assert.equal(L.renameTrack('claws_fR.position', map), 'claws_fR.position');
  assert.equal(L.boneRenameMap(['head', 'neck']).size, 0);
});

test('ear tracks leave the ear-spring clips only', () => {
  assert.equal(L.dropsEarTrack('Armature|Idle_3', 'ear_1L.quaternion'), true);
  assert.equal(L.dropsEarTrack('Scratching', 'Ear_02R.quaternion'), true);
  assert.equal(L.dropsEarTrack('Idle_3', 'head.quaternion'), false);
  assert.equal(L.dropsEarTrack('Idle_1', 'ear_1L.quaternion'), false);
});

test('the body fit compares every part of the skin', () => {
  const worn = {
    vertexCount: 3,
    skinIndex: [0, 1, 0, 0],
    skinWeight: [1, 0.5, 0.5, 0],
    uv: [0, 0, 1, 1],
    index: [0, 1, 2],
    boneNames: ['root', 'head'],
    inverseBinds: [1, 0, 0, 1],
  };
  assert.equal(L.bodyMismatch(worn, structuredClone(worn)), null);
  const changes = [
    ['vertex count', (b) => (b.vertexCount = 4)],
    ['skin indices', (b) => (b.skinIndex[1] = 0)],
    ['skin weights', (b) => (b.skinWeight[0] = 0.9)],
    ['uvs', (b) => (b.uv = null)],
    ['triangles', (b) => (b.index = [0, 2, 1])],
    ['bones', (b) => (b.boneNames[1] = 'Head')],
    ['bones', (b) => b.boneNames.push('extra')],
    ['inverse binds', (b) => (b.inverseBinds[3] = 1.0000001)],
  ];
  for (const [why, change] of changes) {
    const b = structuredClone(worn);
    change(b);
    assert.equal(L.bodyMismatch(worn, b), why);
  }
  assert.equal(L.bodyMismatch(worn, null), 'no skinned mesh');
});

test('the eye split puts triangles carried most by the eyes last', () => {
  // Bones: 0 head, 1 eyeL, 2 eyeR. Vertices 0-2 on the head, 3-5 on eyeL, 6 mostly eyeR, 7 half.
  const skinIndex = [0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 2, 0, 0, 1];
  const skinWeight = [1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0.7, 0.3, 0.5, 0.5];
  // Two-weight skin (item size 2) to show the item size is honoured.
  const index = [3, 4, 5, 0, 1, 2, 3, 4, 6, 0, 3, 4, 7, 3, 4];
  const r = L.eyeSplit(index, skinIndex, skinWeight, 2, [1, 2]);
  // Vertex 7 ties 0.5/0.5 on head first: the head carries it most.
  assert.deepEqual(Array.from(r.index), [0, 1, 2, 0, 3, 4, 7, 3, 4, 3, 4, 5, 3, 4, 6]);
  assert.equal(r.eyeStart, 9);
  assert.equal(r.eyeCount, 6);
  const none = L.eyeSplit([0, 1, 2], skinIndex, skinWeight, 2, []);
  assert.deepEqual([none.eyeStart, none.eyeCount], [3, 0]);
});
