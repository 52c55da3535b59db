// The horse's and the lion's coat of several meshes: the body wearing its colour picture as its
// glow (and the horse's as its specular colour), the design's own surface map, the hair (and the
// lion's tail and tuft, his Tail drawn as two groups by its runs) and the eyes, each on its own
// pictures, lit or flat. Pictures load once each, apart from the body's, and go when neither the
// design worn nor the one last asked for needs them.
import { finite, meshBlock, normalFile, partBlocks, pictureName, tuftSplit } from './walker-big-rules.mjs';

// The lion's Tail mesh in vertex runs, alternately tail and tuft, starting with tail.
export const TUFT_RUNS = Object.freeze([3175, 6, 18, 65, 10, 937, 58, 18, 60, 15, 10, 8, 24, 3328, 16, 6, 2605]);

// ctx: {THREE, log, lights, anisotropy, textureLoader, family, runs (optional, the Tail's runs)}
export function makeBigCoat(ctx) {
  const { THREE, log, lights, family } = ctx;
  const runs = ctx.runs || TUFT_RUNS;
  const SRGB = new Set(['albedo', 'glow', 'eye']);
  const pictures = new Map(); // file -> Promise<Texture|null>
  let dj = {};
  let asked = null; // the design last asked for
  let worn = null;
  let body = null;
  let coat = null;
  const parts = {}; // part -> {mesh, lit, flat} (hair, tail, tuft, eye)

  function loadPicture(file, kind) {
    if (pictures.has(file)) return pictures.get(file);
    const p = ctx.textureLoader.loadAsync(file).then(
      (tex) => {
        tex.flipY = false;
        tex.wrapS = tex.wrapT = THREE.RepeatWrapping;
        tex.anisotropy = ctx.anisotropy;
        tex.colorSpace = SRGB.has(kind) ? THREE.SRGBColorSpace : THREE.NoColorSpace;
        tex.needsUpdate = true;
        return tex;
      },
      () => {
        log(`design: could not load ${file}`);
        pictures.delete(file);
        return null;
      },
    );
    pictures.set(file, p);
    return p;
  }

  // The picture files a design needs: kind -> file, and the names refused.
  function filesOf(d) {
    const want = [];
    const refused = [];
    const blocks = partBlocks(d, family);
    for (const [part, block] of Object.entries(blocks)) {
      const b = meshBlock(block);
      refused.push(...b.refused);
      if (b.albedo) want.push([`${part}.albedo`, b.albedo, 'albedo']);
      if (b.glow) want.push([`${part}.glow`, b.glow, 'glow']);
    }
    const n = normalFile(d);
    if (n.refused !== null) refused.push(n.refused);
    if (n.file) want.push(['normal', n.file, 'normal']);
    const maps = dj.maps && typeof dj.maps === 'object' ? dj.maps : {};
    if (maps.eye !== undefined) {
      const eye = pictureName(maps.eye);
      if (eye) want.push(['eye', eye, 'eye']);
      else refused.push(maps.eye);
    }
    return { want, refused };
  }

  // Loads a design's mesh pictures (each once); answers them by key.
  async function load(d, designsJson) {
    if (designsJson && typeof designsJson === 'object') dj = designsJson;
    asked = d;
    const { want, refused } = filesOf(d);
    for (const r of refused) log(`design: refused file ${JSON.stringify(String(r))}: not a plain name in the pet's folder`);
    const tex = {};
    await Promise.all(
      want.map(async ([key, file, kind]) => {
        tex[key] = await loadPicture(file, kind);
      }),
    );
    return { design: d, tex };
  }

  const linear = (c) => (c ? new THREE.Color().setRGB(c[0], c[1], c[2], THREE.LinearSRGBColorSpace) : new THREE.Color(0, 0, 0));

  function flatOf(m) {
    const f = new THREE.MeshBasicMaterial({
      side: m.side,
      alphaTest: m.alphaTest,
      vertexColors: m.vertexColors,
      transparent: m.transparent,
      depthWrite: m.depthWrite,
      alphaToCoverage: m.alphaToCoverage,
      toneMapped: false,
    });
    f.name = `${m.name || 'mesh'} flat`;
    return f;
  }

  // The meshes as loaded: their own materials kept, the Tail split in two by its runs.
  function placed(model, clips, env) {
    body = env.body;
    coat = env.coat;
    const byName = new Map();
    model.traverse((o) => {
      if (o.isSkinnedMesh && o !== body && !byName.has(o.name)) byName.set(o.name, o);
    });
    const own = (mesh) => (Array.isArray(mesh.material) ? mesh.material[0] : mesh.material);
    const add = (part, mesh, lit) => {
      if (lights && lights.patch) lights.patch(lit);
      parts[part] = { mesh, lit, flat: flatOf(lit) };
    };
    const hair = byName.get('Hair');
    if (hair) add('hair', hair, own(hair));
    const eye = byName.get('Eye');
    if (eye) add('eye', eye, own(eye));
    const tail = family === 'lion' ? byName.get('Tail') : null;
    if (tail) {
      const g = tail.geometry;
      const n = g.getAttribute('position').count;
      const index = g.index ? g.index.array : Uint32Array.from({ length: n }, (_, i) => i);
      const split = tuftSplit(runs, index, n);
      const lit = own(tail);
      add('tail', tail, lit);
      if (!split) {
        log('TUFT_RUNS does not fit the Tail');
      } else {
        g.setIndex(new THREE.BufferAttribute(split.index, 1));
        g.clearGroups();
        g.addGroup(0, split.tuftStart, 0);
        g.addGroup(split.tuftStart, split.tuftCount, 1);
        const tuft = lit.clone();
        tuft.name = 'Tuft';
        add('tuft', tail, tuft);
        parts.tail.tuftFrom = split.tuftStart / 3;
      }
    }
  }

  function dress(mat, b, tex, key) {
    const map = tex[`${key}.albedo`] || null;
    const glow = tex[`${key}.glow`] || null;
    if (map) mat.map = map;
    mat.emissiveMap = glow;
    if (mat.emissive) mat.emissive.copy(linear(b.emissive));
    for (const [k, v] of Object.entries(b.numbers)) if (k in mat && typeof mat[k] === 'number') mat[k] = v;
    if (b.sheenColor && mat.sheenColor) mat.sheenColor.copy(linear(b.sheenColor));
    mat.needsUpdate = true;
  }

  // Wears a design on the meshes: its pictures as loaded for it.
  function wear(d, loaded) {
    worn = d;
    const tex = loaded && loaded.design === d ? loaded.tex : {};
    const m = d.material && typeof d.material === 'object' ? d.material : {};
    const flat = d.flat === true;
    if (coat) {
      coat.emissiveMap = coat.map;
      coat.emissive.copy(linear(meshBlock({ emissive: m.emissive }).emissive));
      coat.emissiveIntensity = 1;
      if (family === 'horse') coat.specularColorMap = coat.map;
      if (tex.normal) coat.normalMap = tex.normal;
      coat.needsUpdate = true;
    }
    const blocks = partBlocks(d, family);
    for (const key of ['hair', 'tail', 'tuft']) {
      const p = parts[key];
      if (!p) continue;
      const b = meshBlock(blocks[key]);
      dress(p.lit, b, tex, key);
      p.flat.map = p.lit.map;
      p.flat.needsUpdate = true;
    }
    const eye = parts.eye;
    if (eye) {
      if (tex.eye) eye.lit.map = tex.eye;
      const e = dj.eye && typeof dj.eye === 'object' ? dj.eye : {};
      for (const k of ['roughness', 'metalness']) if (finite(e[k]) !== undefined && k in eye.lit) eye.lit[k] = e[k];
      const sc = meshBlock({ sheenColor: e.specularColor }).sheenColor;
      if (sc && eye.lit.specularColor) eye.lit.specularColor.copy(linear(sc));
      eye.lit.needsUpdate = true;
      eye.flat.map = eye.lit.map;
      eye.flat.needsUpdate = true;
    }
    for (const key of ['hair', 'eye']) if (parts[key]) parts[key].mesh.material = flat ? parts[key].flat : parts[key].lit;
    if (parts.tail) {
      const mats = (p) => (flat ? p.flat : p.lit);
      parts.tail.mesh.material = parts.tuft ? [mats(parts.tail), mats(parts.tuft)] : mats(parts.tail);
    }
    release();
  }

  // Drops the pictures neither the design worn nor the one last asked for needs.
  function release() {
    const keep = new Set();
    for (const d of [worn, asked]) if (d) for (const [, file] of filesOf(d).want) keep.add(file);
    for (const [file, p] of [...pictures]) {
      if (keep.has(file)) continue;
      pictures.delete(file);
      p.then((t) => t && t.dispose());
    }
  }

  return {
    placed,
    load,
    wear,
    get parts() {
      return parts;
    },
    get pictures() {
      return [...pictures.keys()];
    },
  };
}
