// Skinning on the CPU from a mesh's rest positions, for pages that follow many vertices a frame:
// the bones' matrices are made once per pose (three's own per-vertex call makes four matrix
// products for every vertex it is asked). A mesh with morph targets is left to three.
//
// makeSkin(THREE, mesh, base): base holds the rest positions (x, y, z per vertex). pose() after
// the world matrices are up to date; at(v, out) is vertex v in the world as posed then;
// bones[i] and toWorld are the posed matrices (bone i's skinning; the bind space to the world).
export function makeSkin(THREE, mesh, base) {
  const g = mesh.geometry;
  const si = g.getAttribute('skinIndex');
  const sw = g.getAttribute('skinWeight');
  const n = si.count;
  const idx = new Uint16Array(n * 4);
  const wt = new Float32Array(n * 4);
  for (let i = 0; i < n; i++)
    for (let k = 0; k < 4; k++) {
      idx[i * 4 + k] = si.getComponent(i, k);
      wt[i * 4 + k] = sw.getComponent(i, k);
    }
  const morphs = !!(g.morphAttributes && g.morphAttributes.position && g.morphAttributes.position.length);
  const bones = mesh.skeleton.bones.map(() => new THREE.Matrix4());
  const toWorld = new THREE.Matrix4();

  function pose() {
    const sk = mesh.skeleton;
    for (let i = 0; i < sk.bones.length; i++) bones[i].multiplyMatrices(sk.bones[i].matrixWorld, sk.boneInverses[i]);
    toWorld.multiplyMatrices(mesh.matrixWorld, mesh.bindMatrixInverse);
  }

  function at(v, out) {
    if (morphs) return mesh.getVertexPosition(v, out).applyMatrix4(mesh.matrixWorld);
    const b = mesh.bindMatrix.elements;
    const x = base[v * 3];
    const y = base[v * 3 + 1];
    const z = base[v * 3 + 2];
    const qx = b[0] * x + b[4] * y + b[8] * z + b[12];
    const qy = b[1] * x + b[5] * y + b[9] * z + b[13];
    const qz = b[2] * x + b[6] * y + b[10] * z + b[14];
    let sx = 0;
    let sy = 0;
    let sz = 0;
    for (let k = 0; k < 4; k++) {
      const w = wt[v * 4 + k];
      if (w === 0) continue;
      const e = bones[idx[v * 4 + k]].elements;
      sx += w * (e[0] * qx + e[4] * qy + e[8] * qz + e[12]);
      sy += w * (e[1] * qx + e[5] * qy + e[9] * qz + e[13]);
      sz += w * (e[2] * qx + e[6] * qy + e[10] * qz + e[14]);
    }
    const e = toWorld.elements;
    return out.set(e[0] * sx + e[4] * sy + e[8] * sz + e[12], e[1] * sx + e[5] * sy + e[9] * sz + e[13], e[2] * sx + e[6] * sy + e[10] * sz + e[14]);
  }

  return { pose, at, bones, toWorld };
}
