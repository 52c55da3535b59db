// A toy skinned body for the wall run's drawn-vertex work: bones placed by their world points
// (no rotations, so a bone's local position is the step from its parent), and vertices given in
// the bind pose, each led wholly by one bone.
//
// bones: [[name, parent name or null, x, y, z]]; verts: [[bone name, x, y, z]].
export function toyRig(THREE, bones, verts) {
  const model = new THREE.Group();
  const byName = new Map();
  const at = new Map();
  for (const [name, parent, x, y, z] of bones) {
    const b = new THREE.Bone();
    b.name = name;
    const p = parent ? at.get(parent) : [0, 0, 0];
    b.position.set(x - p[0], y - p[1], z - p[2]);
    (parent ? byName.get(parent) : model).add(b);
    byName.set(name, b);
    at.set(name, [x, y, z]);
  }
  const list = [...byName.values()];
  const index = new Map(list.map((b, i) => [b.name, i]));
  const pos = new Float32Array(verts.length * 3);
  const si = new Uint16Array(verts.length * 4);
  const sw = new Float32Array(verts.length * 4);
  verts.forEach(([bone, x, y, z], i) => {
    pos.set([x, y, z], i * 3);
    si[i * 4] = index.get(bone);
    sw[i * 4] = 1;
  });
  const g = new THREE.BufferGeometry();
  g.setAttribute('position', new THREE.BufferAttribute(pos, 3));
  g.setAttribute('skinIndex', new THREE.Uint16BufferAttribute(si, 4));
  g.setAttribute('skinWeight', new THREE.BufferAttribute(sw, 4));
  const mesh = new THREE.SkinnedMesh(g, new THREE.MeshBasicMaterial());
  const roots = list.filter((b) => !(b.parent && b.parent.isBone));
  for (const r of roots) mesh.add(r);
  model.add(mesh);
  model.updateMatrixWorld(true);
  mesh.bind(new THREE.Skeleton(list));
  return { model, mesh, bones: byName };
}

// Points evenly along a segment, n + 1 of them, led by one bone.
export function along(bone, a, b, n) {
  const out = [];
  for (let i = 0; i <= n; i++) {
    const u = i / n;
    out.push([bone, a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u]);
  }
  return out;
}
