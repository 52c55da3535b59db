// The lion's mane sway in node, on the generated lion: the stretches of the position arrays sent
// to the GPU each step hold every vertex the sway moves, and the sway's own skinning puts every
// vertex where three's does.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';

import { makeMane, MANE, TUFT, updateRanges } from '../../web/3d/walker-mane.mjs';
import { makeSkin } from '../../web/3d/walker-skin.mjs';
import { CAT_PX, lionRig } from './lib/lion-rig.mjs';

test('update ranges: runs of card vertices, near ones joined, the whole array when mostly filled', () => {
  const cards = (...lists) => lists.map((l) => ({ verts: Int32Array.from(l) }));
  for (const [name, list, count, want] of [
    ['none', [], 100, []],
    ['one run', [[10, 11, 12]], 100, [[30, 9]]],
    ['a gap of the limit is joined', [[10, 11], [44]], 200, [[30, 105]]],
    ['a wider gap splits', [[10, 11], [45]], 200, [[30, 6], [135, 3]]],
    ['cards out of order', [[50], [5, 6]], 200, [[15, 6], [150, 3]]],
    ['four fifths filled: everything', [[0, 1, 2, 3, 4, 5, 6, 7]], 10, [[0, 30]]],
  ]) {
    assert.deepEqual(updateRanges(cards(...list), count), want, name);
  }
});

let rig;
let mane;
before(async () => {
  rig = await lionRig();
  const meshes = [
    { mesh: rig.hair, kind: MANE },
    { mesh: rig.tail, kind: TUFT, use: (t) => t >= rig.tuftFrom },
  ];
  mane = makeMane(rig.THREE, { model: rig.model, body: rig.body, meshes, catPx: CAT_PX, log: () => {} });
});

test('a running lion: every moved vertex is inside the ranges sent, and the tail outside the tuft stays', () => {
  assert.ok(mane.groups[1].ranges.length > 1, 'the tail sends only its tuft stretches');
  rig.play('Run');
  mane.reset();
  const moved = mane.groups.map((g) => new Uint8Array(g.pos.count));
  let t = 3;
  for (let i = 0; i < 40; i++) {
    rig.mixer.update(1 / 30);
    rig.holder.position.x += 5;
    assert.equal(mane.step((t += 1 / 30), rig.holder), true);
    mane.groups.forEach((g, gi) => {
      assert.deepEqual(g.pos.updateRanges.map((r) => [r.start, r.count]), g.ranges);
      for (let v = 0; v < g.pos.count; v++) {
        for (let k = 0; k < 3; k++) if (g.pos.array[v * 3 + k] !== g.base[v * 3 + k]) moved[gi][v] = 1;
      }
    });
  }
  mane.groups.forEach((g, gi) => {
    const inRange = (v) => g.ranges.some(([from, count]) => v * 3 >= from && v * 3 + 3 <= from + count);
    const count = moved[gi].reduce((n, m) => n + m, 0);
    assert.ok(count > 0.5 * g.cards.reduce((n, c) => n + c.verts.length, 0), `group ${gi}: ${count} vertices swayed`);
    for (let v = 0; v < g.pos.count; v++) if (moved[gi][v]) assert.ok(inRange(v), `group ${gi}: vertex ${v} moved outside the ranges`);
  });
  assert.ok(mane.most() > 0.5, `the mane trails: ${mane.most()}`);
});

test("the sway's skinning puts every vertex where three's does, posed and moved", () => {
  const { THREE } = rig;
  rig.play('Roar');
  rig.mixer.update(0.7);
  rig.holder.position.set(40, -3, 7);
  rig.holder.rotation.set(0.1, 2.5, -0.2);
  rig.holder.updateMatrixWorld(true);
  const a = new THREE.Vector3();
  const b = new THREE.Vector3();
  // The body once more bound with a bind matrix of its own (moved and turned).
  const body2 = rig.body.clone();
  body2.name = 'body, bound moved';
  rig.body.parent.add(body2);
  body2.bind(rig.body.skeleton, new THREE.Matrix4().makeRotationY(0.4).setPosition(3, -2, 5));
  rig.holder.updateMatrixWorld(true);
  for (const mesh of [rig.body, rig.hair, rig.tail, body2]) {
    const pos = mesh.geometry.getAttribute('position');
    const rest = Float32Array.from({ length: pos.count * 3 }, (_, i) => pos.getComponent(Math.floor(i / 3), i % 3));
    const skin = makeSkin(THREE, mesh, rest);
    skin.pose();
    let worst = 0;
    let multi = 0;
    const sw = mesh.geometry.getAttribute('skinWeight');
    for (let v = 0; v < pos.count; v++) {
      skin.at(v, a);
      mesh.getVertexPosition(v, b).applyMatrix4(mesh.matrixWorld);
      worst = Math.max(worst, a.distanceTo(b));
      if (sw.getComponent(v, 1) > 0) multi++;
    }
    if (mesh === rig.body) assert.ok(multi > 100, `${mesh.name}: ${multi} vertices follow several bones`);
    assert.ok(worst < 1e-9, `${mesh.name}: ${worst}`);
  }
  body2.removeFromParent();
  rig.holder.position.set(0, 0, 0);
  rig.holder.rotation.set(0, 0, 0);
});
