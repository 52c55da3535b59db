// The walker's looks at run time: its pictures, designs.json, the body and its placing, the
// designs worn (and a design's own body when it fits the skeleton), the accessories and the looks
// list the page stores. The decisions are walker-looks.mjs's; this is the three.js side.
import * as L from './walker-looks.mjs';

// ctx: {THREE, loader, textureLoader, scene, renderer, lights, anisotropy, catPx, log, storeGet,
// storeSet, readJson, filmCurve, variant (a variant page's additions, see walker-page.mjs)}
export function makeDress(ctx) {
  const { THREE, loader, textureLoader, scene, renderer, lights, log, storeGet, storeSet, filmCurve } = ctx;
  const ANISO = ctx.anisotropy;
  const variant = ctx.variant || null;
  const CAT_PX = ctx.catPx;
  let U = 1;
  let k = 1;
  // ---- pack paths ----
  function packPath(file, what) {
    const ok = L.safePackPath(file);
    if (ok === null) log(`${what}: refused file ${JSON.stringify(String(file))}: not a plain name in the pet's folder`);
    return ok;
  }

  // ---- pictures ----
  const pictures = new Map(); // file -> Promise<Texture|null>
  const SRGB_KINDS = new Set(['albedo', 'sheen', 'glow']);

  function loadPicture(file, kind) {
    if (!file) return Promise.resolve(null);
    if (pictures.has(file)) return pictures.get(file);
    if (packPath(file, 'design') === null) return Promise.resolve(null);
    const p = textureLoader.loadAsync(file).then(
      (tex) => {
        tex.flipY = false;
        tex.channel = 0;
        tex.wrapS = tex.wrapT = THREE.RepeatWrapping;
        tex.anisotropy = ANISO;
        tex.colorSpace = SRGB_KINDS.has(kind) ? THREE.SRGBColorSpace : THREE.NoColorSpace;
        tex.needsUpdate = true;
        tex.userData.file = file;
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

  async function loadDesignPictures(d) {
    const files = L.designPictures(d, maps);
    const tex = {};
    await Promise.all(
      L.PICTURE_KINDS.map(async (k) => {
        tex[k] = await loadPicture(files[k], k);
      }),
    );
    return { files, tex, albedoFailed: files.albedo !== null && tex.albedo === null };
  }

  function disposePicture(file) {
    const p = pictures.get(file);
    pictures.delete(file);
    if (p) p.then((t) => t && t.dispose());
  }

  // ---- designs.json and the model ----
  let dj = {};
  let pet = '';
  let designs = [];
  let maps = {};
  let defaultDesign = null;
  let worn = null; // the design worn
  let wornBodyFile = null;
  let holder = null;
  let model = null;
  let body = null; // the first skinned mesh
  let builtIndex = null; // its triangle list as built
  let clips = [];
  let normalMap = null;
  let sharedNormal = false;
  const bonesByName = new Map();
  const notes = { bones: null, design: [] };

  const coat = new THREE.MeshPhysicalMaterial({ side: THREE.DoubleSide });
  const eyes = new THREE.MeshPhysicalMaterial({
    roughness: 0.12,
    metalness: 0,
    clearcoat: 1,
    clearcoatRoughness: 0.08,
    side: THREE.FrontSide,
  });
  const flatBody = new THREE.MeshBasicMaterial({ side: THREE.DoubleSide, toneMapped: false });
  const flatEyes = new THREE.MeshBasicMaterial({ side: THREE.FrontSide, toneMapped: false });

  function skinnedMeshes(root) {
    const out = [];
    root.traverse((o) => {
      if (o.isSkinnedMesh) out.push(o);
    });
    return out;
  }

  // Pack spellings of bones take the page's names, and their clip tracks follow. Answers how many
  // bones changed.
  function renameBones(root, animations) {
    const bones = [];
    root.traverse((o) => {
      if (o.isBone) bones.push(o);
    });
    const map = L.boneRenameMap(bones.map((b) => b.name));
    if (variant && variant.rename) for (const [from, to] of variant.rename(bones.map((b) => b.name))) map.set(from, to);
    for (const b of bones) if (map.has(b.name)) b.name = map.get(b.name);
    for (const clip of animations || []) for (const t of clip.tracks) t.name = L.renameTrack(t.name, map);
    return map.size;
  }

  function disposeMaterial(m, keep) {
    if (!m) return;
    for (const k of ['map', 'metalnessMap', 'roughnessMap', 'clearcoatMap', 'clearcoatRoughnessMap', 'sheenColorMap', 'normalMap', 'emissiveMap', 'aoMap']) {
      if (m[k] && m[k] !== keep) m[k].dispose();
    }
    m.dispose();
  }

  // Plain data of a skinned body for the fit comparison.
  function bodyData(skin, index) {
    const g = skin.geometry;
    const arr = (name) => {
      const a = g.getAttribute(name);
      return a ? Array.from(a.array) : null;
    };
    const inv = [];
    for (const m of skin.skeleton.boneInverses) inv.push(...m.elements);
    return {
      vertexCount: g.getAttribute('position').count,
      skinIndex: arr('skinIndex'),
      skinWeight: arr('skinWeight'),
      uv: arr('uv'),
      index: index ? Array.from(index) : g.index ? Array.from(g.index.array) : null,
      boneNames: skin.skeleton.bones.map((b) => b.name),
      inverseBinds: inv,
    };
  }

  async function loadBody(file) {
    if (packPath(file, 'design') === null) return null;
    try {
      return await loader.loadAsync(file);
    } catch (e) {
      return null;
    }
  }

  function placeModel(gltf, file) {
    model = gltf.scene;
    clips = gltf.animations || [];
    const renamed = renameBones(model, clips);
    if (renamed > 0) notes.bones = `bones: ${renamed} renamed to the page's names`;
    for (const clip of clips) {
      clip.tracks = clip.tracks.filter((t) => !L.dropsEarTrack(clip.name, t.name));
    }
    holder = new THREE.Group();
    holder.add(model);
    scene.add(holder);
    model.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(model);
    const height = box.max.y - box.min.y;
    // A variant may scale its model to a height of its own (k), its lengths then in those units.
    k = variant && variant.unitHeight > 0 && height > 0 ? variant.unitHeight / height : 1;
    U = height > 0 ? CAT_PX / (height * k) : 1;
    const centre = box.getCenter(new THREE.Vector3());
    const s = U * k;
    model.scale.setScalar(s);
    model.position.set(-centre.x * s, -box.min.y * s, -centre.z * s);
    model.traverse((o) => {
      if (o.isMesh) o.frustumCulled = false;
      if (o.isBone && !bonesByName.has(o.name)) bonesByName.set(o.name, o);
    });
    body = skinnedMeshes(model)[0] || null;
    wornBodyFile = file;
    if (!body) {
      log('model: no skinned mesh');
      return;
    }
    const g = body.geometry;
    if (!g.index) {
      const n = g.getAttribute('position').count;
      g.setIndex(Array.from({ length: n }, (_, i) => i));
    }
    builtIndex = Uint32Array.from(g.index.array);
    splitEyes();
    const own = body.material;
    const given = maps.normal ? null : own && own.normalMap ? own.normalMap : null;
    if (given) normalMap = given;
    disposeMaterial(own, normalMap);
    body.material = [coat, eyes];
    lights.patch(coat);
    lights.patch(eyes);
    lights.head(body);
    if (variant && variant.placed) variant.placed(model, clips, { body, coat, bones: bonesByName });
  }

  // The eye group: by the eye bones, or by a variant's own test of a triangle's corners.
  function splitEyes(isEye = null) {
    const g = body.geometry;
    const si = g.getAttribute('skinIndex');
    const sw = g.getAttribute('skinWeight');
    const eyeIdx = body.skeleton.bones.map((b, i) => (L.EYE_BONES.includes(b.name) ? i : -1)).filter((i) => i >= 0);
    const split = isEye ? L.splitTriangles(builtIndex, isEye) : L.eyeSplit(builtIndex, si.array, sw.array, si.itemSize, eyeIdx);
    g.setIndex(new THREE.BufferAttribute(split.index, 1));
    g.clearGroups();
    g.addGroup(0, split.eyeStart, 0);
    g.addGroup(split.eyeStart, split.eyeCount, 1);
  }

  function normalScale() {
    const m = (worn && worn.material) || {};
    const finite = (x) => typeof x === 'number' && Number.isFinite(x);
    const s = finite(m.normalScale) ? m.normalScale : finite(maps.normalScale) ? maps.normalScale : 1;
    const noTangents = !body || !body.geometry.getAttribute('tangent');
    return new THREE.Vector2(s, noTangents ? -s : s);
  }

  function linear(c) {
    return Array.isArray(c) && c.length === 3 && c.every((v) => typeof v === 'number' && Number.isFinite(v))
      ? new THREE.Color().setRGB(c[0], c[1], c[2], THREE.LinearSRGBColorSpace)
      : null;
  }

  // Puts a design on the body, its pictures already loaded.
  function wearDesign(d, pics) {
    worn = d;
    const m = d.material && typeof d.material === 'object' ? d.material : {};
    for (const k of ['roughness', 'metalness', 'sheenRoughness', 'clearcoat', 'clearcoatRoughness', 'ior', 'specularIntensity']) {
      if (typeof m[k] === 'number' && Number.isFinite(m[k])) coat[k] = m[k];
    }
    coat.sheen = typeof m.sheen === 'number' && Number.isFinite(m.sheen) ? m.sheen : 1;
    const sc = linear(m.sheenColor);
    if (sc) coat.sheenColor.copy(sc);
    coat.normalMap = normalMap;
    coat.normalScale.copy(normalScale());
    const t = pics.tex;
    coat.map = t.albedo;
    eyes.map = t.albedo;
    coat.roughnessMap = coat.metalnessMap = t.metalRough;
    coat.clearcoatMap = coat.clearcoatRoughnessMap = t.clearcoat;
    coat.sheenColorMap = t.sheen;
    const emissive = linear(m.emissive) || new THREE.Color(1, 1, 1);
    const intensity = typeof m.emissiveIntensity === 'number' && Number.isFinite(m.emissiveIntensity) ? m.emissiveIntensity : 1;
    for (const mat of [coat, eyes]) {
      if (t.glow) {
        mat.emissiveMap = t.glow;
        mat.emissive.copy(emissive);
      } else {
        mat.emissiveMap = null;
        mat.emissive.setRGB(0, 0, 0);
      }
      mat.emissiveIntensity = t.glow ? intensity : 1;
      mat.needsUpdate = true;
    }
    flatBody.map = flatEyes.map = t.albedo;
    flatBody.needsUpdate = flatEyes.needsUpdate = true;
    if (body) body.material = d.flat === true ? [flatBody, flatEyes] : [coat, eyes];
    lights.set(d.lights && typeof d.lights === 'object' ? d.lights : null, d.id);
    filmCurve(renderer, d);
    const keep = new Set(Object.values(pics.files).filter(Boolean));
    for (const k of ['metalRough', 'clearcoat', 'sheenColor', 'normal']) if (typeof maps[k] === 'string') keep.add(maps[k]);
    for (const file of [...pictures.keys()]) if (!keep.has(file)) disposePicture(file);
  }

  // A design's own body: worn only when it fits the worn skeleton exactly.
  function fitBody(gltf) {
    if (!gltf || !body) return null;
    renameBones(gltf.scene, gltf.animations);
    const skin = skinnedMeshes(gltf.scene)[0];
    if (!skin) return null;
    const mismatch = L.bodyMismatch(bodyData(body, builtIndex), bodyData(skin, null));
    return mismatch === null ? skin : null;
  }

  function wearBody(skin, file) {
    const g = body.geometry;
    for (const name of ['position', 'normal']) {
      const from = skin.geometry.getAttribute(name);
      const to = g.getAttribute(name);
      if (from && to && from.array.length === to.array.length) {
        to.array.set(from.array);
        to.needsUpdate = true;
      }
    }
    g.computeBoundingBox();
    g.computeBoundingSphere();
    const own = skin.material;
    if (!maps.normal && own && own.normalMap) {
      if (normalMap && normalMap !== own.normalMap) normalMap.dispose();
      normalMap = own.normalMap;
      disposeMaterial(own, normalMap);
    } else {
      disposeMaterial(own, null);
    }
    skin.geometry.dispose();
    wornBodyFile = file;
    lights.head(body);
  }

  // What a variant's wear sees of the design just put on.
  function wornNow(pics) {
    return { tex: pics.tex, files: pics.files, materials: { coat, eyes, flatBody, flatEyes }, designsJson: dj };
  }

  let pick = 0; // the newest design pick; an older one still loading is dropped

  async function setDesign(id) {
    const d = designs.find((x) => x.id === id);
    if (!d) {
      log(`design: no design ${id}`);
      return false;
    }
    const mine = ++pick;
    for (;;) {
      const bodyFile = L.designBody(d, dj);
      const bodyBefore = wornBodyFile;
      const [pics, gltf, more] = await Promise.all([
        loadDesignPictures(d),
        bodyFile !== wornBodyFile ? loadBody(bodyFile) : null,
        variant && variant.load ? variant.load(d, dj) : null,
      ]);
      if (mine !== pick) {
        log(`design: ${id} dropped, a newer pick came first`);
        return false;
      }
      if (pics.albedoFailed) return false;
      if (wornBodyFile !== bodyBefore && bodyFile !== wornBodyFile) continue;
      if (bodyFile !== wornBodyFile) {
        const skin = fitBody(gltf);
        if (!skin) {
          log(`design: ${id}'s body ${bodyFile} would not load or does not fit this skeleton, ${worn ? worn.id : 'none'} kept`);
          return false;
        }
        wearBody(skin, bodyFile);
        log(`design: body ${bodyFile}`);
      }
      wearDesign(d, pics);
      if (variant && variant.wear) variant.wear(d, more, wornNow(pics));
      fitAccessories();
      writeLooks();
      storeSet(`design:${pet}`, d.id);
      log(`design: ${d.id} (${L.designName(d)}) lights ${lights.id}`);
      return true;
    }
  }

  // ---- accessories ----
  let accessories = []; // {id, label, spec, parts: [{file, object, materials}]}
  let wornAcc = [];

  function cloneMaterials(root) {
    const mats = [];
    root.traverse((o) => {
      if (!o.isMesh) return;
      const one = (m) => {
        const c = m.clone();
        if (c.color) c.userData.base = c.color.clone();
        lights.patch(c);
        mats.push(c);
        return c;
      };
      o.material = Array.isArray(o.material) ? o.material.map(one) : one(o.material);
    });
    return mats;
  }

  const boneFor = (name) => bonesByName.get(name) || bonesByName.get(L.BONE_RENAMES[name]) || null;

  function placeAccessory(a, file, gltf) {
    const parts = [];
    const root = gltf.scene;
    const skins = skinnedMeshes(root);
    if (skins.length > 0) {
      for (const sm of skins) {
        const names = sm.skeleton.bones.map((b) => b.name);
        const missing = names.filter((n) => !boneFor(n));
        if (missing.length > 0) {
          log(`acc: ${a.id}: no bone ${missing.join(', ')}`);
          continue;
        }
        const materials = cloneMaterials(sm);
        sm.frustumCulled = false;
        sm.removeFromParent();
        model.add(sm);
        sm.bind(new THREE.Skeleton(names.map(boneFor), sm.skeleton.boneInverses), sm.bindMatrix);
        parts.push({ file, object: sm, materials });
      }
      return parts;
    }
    const named = root.children.filter((n) => n.userData && typeof n.userData.bone === 'string');
    if (named.length > 0) {
      for (const node of [...named]) {
        const bone = boneFor(node.userData.bone);
        if (!bone) {
          log(`acc: ${a.id}: no bone ${node.userData.bone}`);
          continue;
        }
        const materials = cloneMaterials(node);
        node.traverse((o) => (o.frustumCulled = false));
        bone.add(node);
        parts.push({ file, object: node, materials });
      }
      return parts;
    }
    const spec = a.spec;
    const bone = boneFor(spec.bone);
    if (!bone) {
      log(`acc: ${a.id}: no bone ${spec.bone}`);
      return parts;
    }
    const v3 = (v, d) => (Array.isArray(v) && v.length === 3 && v.every(Number.isFinite) ? v : [d, d, d]);
    const materials = cloneMaterials(root);
    root.traverse((o) => (o.frustumCulled = false));
    root.position.fromArray(v3(spec.offset, 0));
    root.rotation.fromArray(v3(spec.rotation, 0));
    root.scale.setScalar(typeof spec.scale === 'number' && Number.isFinite(spec.scale) ? spec.scale : 1);
    bone.add(root);
    parts.push({ file, object: root, materials });
    return parts;
  }

  async function loadAccessories(petJson) {
    const list = Array.isArray(dj.accessories) ? dj.accessories.filter((x) => x && typeof x === 'object') : [];
    const all = list.map((spec) => {
      const id = L.accessoryId(spec, petJson.acc);
      return { id, label: L.accessoryLabel(spec, id), spec, parts: [] };
    });
    wornAcc = L.wornAccIds(storeGet(`acc:${pet}`), all.map((a) => a.id));
    if (!model) return;
    await Promise.all(
      all.map(async (a) => {
        for (const file of L.accessoryFiles(a.spec)) {
          if (packPath(file, `acc: ${a.id}`) === null) continue;
          let gltf = null;
          try {
            gltf = await loader.loadAsync(file);
          } catch (e) {
            gltf = null;
          }
          if (!gltf) {
            log(`acc: ${a.id}: ${file} would not load`);
            continue;
          }
          a.parts.push(...placeAccessory(a, file, gltf));
        }
      }),
    );
    accessories = all.filter((a) => a.parts.length > 0);
    wornAcc = wornAcc.filter((id) => accessories.some((a) => a.id === id));
    fitAccessories();
  }

  function fitAccessories() {
    for (const a of accessories) {
      const file = L.accessoryFileFor(a.spec, worn && worn.id, defaultDesign && defaultDesign.id);
      const on = wornAcc.includes(a.id);
      const tint = L.tintFor(a.spec, a.id, worn);
      for (const part of a.parts) {
        part.object.visible = on && (file === null || part.file === file);
        for (const m of part.materials) {
          if (!m.color) continue;
          if (!tint) {
            if (m.userData.base) m.color.copy(m.userData.base);
          } else if (tint.space === 'srgb') m.color.setHex(tint.hex, THREE.SRGBColorSpace);
          else m.color.setRGB(tint.rgb[0], tint.rgb[1], tint.rgb[2], THREE.LinearSRGBColorSpace);
        }
      }
    }
  }

  function offeredAccessories() {
    return accessories.filter((a) => L.accessoryOffered(a.spec, worn && worn.id));
  }

  function setAcc(id, how) {
    const a = accessories.find((x) => x.id === id);
    if (!a) {
      log(`acc: no accessory ${id}`);
      return;
    }
    const on = how === 'on' ? true : how === 'off' ? false : !wornAcc.includes(id);
    wornAcc = accessories.map((x) => x.id).filter((x) => (x === id ? on : wornAcc.includes(x)));
    storeSet(`acc:${pet}`, JSON.stringify(wornAcc));
    fitAccessories();
    log(`acc: ${id} ${on ? 'on' : 'off'}`);
  }

  function writeLooks() {
    if (!pet) return;
    storeSet(`looks:${pet}`, L.looksJson(designs, offeredAccessories()));
  }

  // Reads designs.json, wears the first design, loads the body and the accessories.
  async function load(petJson) {
    try {
      dj = await ctx.readJson('designs.json');
    } catch (e) {
      log(`designs.json: ${e.message}`);
      dj = {};
    }
    if (!dj || typeof dj !== 'object') dj = {};
    pet = typeof dj.pet === 'string' ? dj.pet : '';
    designs = L.designList(dj);
    maps = dj.maps && typeof dj.maps === 'object' ? dj.maps : {};
    sharedNormal = typeof maps.normal === 'string';

    const first = L.firstDesign(dj, storeGet(`design:${pet}`));
    defaultDesign = first.defaultDesign;
    notes.design.push(...first.notes);
    if (first.store) storeSet(`design:${pet}`, first.store);
    let design = first.design;
    let pics = design ? await loadDesignPictures(design) : null;
    if (design && pics.albedoFailed && design !== defaultDesign && defaultDesign) {
      notes.design.push(L.albedoFallbackNote(pics.files.albedo, defaultDesign));
      design = defaultDesign;
      pics = await loadDesignPictures(design);
    }
    const bodyFile = L.designBody(design, dj);
    const [gltf, shared, more] = await Promise.all([
      bodyFile ? loadBody(bodyFile) : null,
      sharedNormal ? loadPicture(maps.normal, 'normal') : null,
      design && variant && variant.load ? variant.load(design, dj) : null,
    ]);
    if (shared) normalMap = shared;
    if (gltf) placeModel(gltf, bodyFile);
    else log(`model: ${bodyFile} would not load`);
    if (design) wearDesign(design, pics);
    if (design && variant && variant.wear) variant.wear(design, more, wornNow(pics));
    await loadAccessories(petJson);
    writeLooks();
  }

  // The start note: what the pet wears and how it is drawn.
  function startNote() {
    const albedo = coat.map && coat.map.image ? coat.map.image.width : 'none';
    const normal = normalMap && normalMap.image ? normalMap.image.width : 'none';
    let line =
      `design: ${worn ? worn.id : 'none'} (${L.designName(worn)}) coat ${albedo} normal ${normal} aniso ${ANISO}` +
      ` dpr ${renderer.getPixelRatio()} lights ${lights.id} acc ${wornAcc.length ? wornAcc.join(',') : 'none'}`;
    if (notes.bones) line += `; ${notes.bones}`;
    for (const n of notes.design) line += `; ${n}`;
    return line;
  }

  // The looks' own command words: "design N" and "acc N on|off" (slots count from 1).
  return {
    load,
    startNote,
    designIds: () => designs.map((d) => d.id),
    accIds: () => accessories.map((a) => a.id),
    offeredAccIds: () => offeredAccessories().map((a) => a.id),
    setDesign,
    setAcc,
    writeLooks,
    // Every material drawn on the body, for patches that reach all of them.
    bodyMaterials: () => [coat, eyes, flatBody, flatEyes],
    eyeMaterial: eyes,
    // For a variant's own pictures: the same rule for names as the designs' (null: refused, logged).
    packPath,
    // Splits the eyes again by a test of a triangle's three corners (vertex indices).
    splitEyes: (isEye) => {
      if (body && builtIndex) splitEyes(isEye);
    },
    get designsJson() {
      return dj;
    },
    get U() {
      return U;
    },
    // The model's scale to the page's units (1 unless a variant gives its own height).
    get k() {
      return k;
    },
    get model() {
      return model;
    },
    get holder() {
      return holder;
    },
    get body() {
      return body;
    },
    get animations() {
      return clips;
    },
    get bones() {
      return bonesByName;
    },
    get pet() {
      return pet;
    },
    get worn() {
      return worn;
    },
    get wornBodyFile() {
      return wornBodyFile;
    },
    get wornAcc() {
      return wornAcc.slice();
    },
  };
}
