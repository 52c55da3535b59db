// The walker page: one pack walker drawn in a frame of the stage page. Its folder's pet.json
// gives the pet's measured numbers, the pack's designs.json its body, designs and accessories.
// This module starts the page: inputs from the stage, the model, the looks and what the page
// stores. The engines (climb, move rules, hoop, wall run, Chill pause) join when their files
// are there; without them the pet stands where it started.
import * as THREE from './lib/three.module.js';
import { GLTFLoader } from './lib/three-gltf-loader.js';
import { MeshoptDecoder } from './lib/meshopt_decoder.mjs';
import { makePetLights, filmCurve } from './petlights.js';
import * as L from './walker-looks.mjs';

const T0 = performance.now();
const clock = () => (performance.now() - T0) / 1000;

// ---- the log ----
const LOG = [];

function post(name, v) {
  try {
    if (window.__deskHost) window.__deskHost.post(name, v);
  } catch (e) {
    // No stage, or a stage going away: posts are fire-and-forget.
  }
}

function log(text) {
  const line = L.logLine(clock(), text);
  LOG.push(line);
  if (LOG.length > L.LOG_KEEP) LOG.splice(0, LOG.length - L.LOG_KEEP);
  post('log', line);
}

window.addEventListener('error', (e) => log(`error: ${e.message} line ${e.lineno}`));
window.addEventListener('unhandledrejection', (e) => {
  const r = e.reason;
  log(`error: ${r && r.message ? r.message : String(r)} line ${r && r.lineNumber ? r.lineNumber : 0}`);
});
window.addEventListener('contextmenu', (e) => e.preventDefault());

// ---- page storage (shared by every page of the app; failures leave the defaults) ----
function storeGet(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (e) {
    return undefined;
  }
}

function storeSet(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch (e) {
    // A full or refused store: the page goes on with what it has.
  }
}

// ---- query and constants ----
const QUERY = L.parseQuery(window.location.search);
const SIZE_K = QUERY.sizeK;
const START_X = QUERY.startX;
const CAT_PX = QUERY.catPx;
const { LIFE_YAW, TILT, G } = L;
let U = 1;
let SPEED = {};
let MOVERS = [];

async function readJson(file) {
  const res = await fetch(file, { cache: 'no-store' });
  if (!res.ok) throw new Error(`${file}: ${res.status}`);
  return res.json();
}

// ---- what the stage tells the page ----
let screen = L.defaultScreen(window.innerWidth, window.innerHeight);
let windows = [];
const pointer = { x: -10000, y: -10000, movedAt: -Infinity, history: [] };
let idle = 0;
let started = false;
let isReady = false;
let startAsked = false;

// Later parts of the page (life loop, commands, pick-up, engines) attach here.
const hooks = { windows: [], command: null, letGo: null, chillPlan: null, start: [] };

function pointerTravel(seconds) {
  const since = clock() - seconds;
  const h = pointer.history;
  let d = 0;
  for (let i = 1; i < h.length; i++) if (h[i][0] >= since) d += Math.hypot(h[i][1] - h[i - 1][1], h[i][2] - h[i - 1][2]);
  return d;
}

window.catScreen = (s) => {
  screen = L.mergeScreen(screen, s);
  if (!started) {
    if (isReady) start();
    else startAsked = true;
  }
};
window.catWindows = (list) => {
  windows = Array.isArray(list) ? list : [];
  for (const f of hooks.windows) f(windows);
};
window.catMouse = (x, y) => {
  if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) return;
  const now = clock();
  if (Math.abs(x - pointer.x) + Math.abs(y - pointer.y) > 2) pointer.movedAt = now;
  pointer.x = x;
  pointer.y = y;
  pointer.history.push([now, x, y]);
  while (pointer.history.length && pointer.history[0][0] < now - 1.5) pointer.history.shift();
};
window.catIdle = (s) => {
  if (typeof s === 'number' && Number.isFinite(s)) idle = s;
};
window.catCommand = (word) => {
  if (hooks.command) return hooks.command(String(word));
  lookWord(String(word));
};
window.catLetGo = () => {
  if (hooks.letGo) hooks.letGo();
};
window.chillPlan = (plan) => {
  if (hooks.chillPlan) hooks.chillPlan(plan);
};

// The looks' own command words: "design N" and "acc N on|off" (slots count from 1).
function lookWord(word) {
  let m = /^design (\d+)$/.exec(word);
  if (m) {
    const d = designs[Number(m[1]) - 1];
    if (d) setDesign(d.id);
    else log(`design: no design ${m[1]}`);
    return;
  }
  m = /^acc (\d+)(?: (on|off))?$/.exec(word);
  if (m) {
    const a = offeredAccessories()[Number(m[1]) - 1];
    if (a) setAcc(a.id, m[2]);
    else log(`acc: no accessory ${m[1]}`);
  }
}

// ---- renderer and scene ----
const renderer = new THREE.WebGLRenderer({
  alpha: true,
  antialias: true,
  premultipliedAlpha: true,
  powerPreference: 'low-power',
});
renderer.setPixelRatio(window.devicePixelRatio || 1);
renderer.setClearColor(0x000000, 0);
renderer.outputColorSpace = THREE.SRGBColorSpace;
renderer.setSize(window.innerWidth, window.innerHeight);
document.body.appendChild(renderer.domElement);
const ANISO = renderer.capabilities.getMaxAnisotropy();

const scene = new THREE.Scene();
const camera = new THREE.OrthographicCamera(0, window.innerWidth, window.innerHeight, 0, -3000, 3000);
camera.position.z = 1000;
const hemi = new THREE.HemisphereLight(0xffffff, 0x302020, 0.3);
const sun = new THREE.DirectionalLight(0xfff1e0, 4.2);
sun.position.set(0.4, 1, 0.8);
scene.add(hemi, sun);
const lights = makePetLights(scene, [hemi, sun]);

const loader = new GLTFLoader();
loader.setMeshoptDecoder(MeshoptDecoder);
const textureLoader = new THREE.TextureLoader();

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
  U = height > 0 ? CAT_PX / height : 1;
  const centre = box.getCenter(new THREE.Vector3());
  model.scale.setScalar(U);
  model.position.set(-centre.x * U, -box.min.y * U, -centre.z * U);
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
}

function splitEyes() {
  const g = body.geometry;
  const si = g.getAttribute('skinIndex');
  const sw = g.getAttribute('skinWeight');
  const eyeIdx = body.skeleton.bones.map((b, i) => (L.EYE_BONES.includes(b.name) ? i : -1)).filter((i) => i >= 0);
  const split = L.eyeSplit(builtIndex, si.array, sw.array, si.itemSize, eyeIdx);
  g.setIndex(new THREE.BufferAttribute(split.index, 1));
  g.clearGroups();
  g.addGroup(0, split.eyeStart, 0);
  g.addGroup(split.eyeStart, split.eyeCount, 1);
}

function normalScale() {
  const m = (worn && worn.material) || {};
  const s = typeof m.normalScale === 'number' ? m.normalScale : typeof maps.normalScale === 'number' ? maps.normalScale : 1;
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
    const [pics, gltf] = await Promise.all([loadDesignPictures(d), bodyFile !== wornBodyFile ? loadBody(bodyFile) : null]);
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

// ---- start ----
const place = { x: 0, y: 0, face: 1 };
let mixer = null;

function groundFix() {
  if (!body) return;
  holder.position.set(0, 0, 0);
  holder.rotation.set(0, 0, 0);
  const idle = clips.find((c) => L.clipBaseName(c.name) === 'Idle_1');
  if (idle) {
    mixer = new THREE.AnimationMixer(model);
    const act = mixer.clipAction(idle);
    act.setEffectiveWeight(1);
    act.play();
    mixer.update(0);
  } else {
    log('clip: no Idle_1');
  }
  holder.updateMatrixWorld(true);
  body.skeleton.update();
  const v = new THREE.Vector3();
  const n = body.geometry.getAttribute('position').count;
  let low = Infinity;
  for (let i = 0; i < n; i++) {
    body.getVertexPosition(i, v);
    v.applyMatrix4(body.matrixWorld);
    if (v.y < low) low = v.y;
  }
  if (Number.isFinite(low)) {
    model.position.y -= low;
    log(`ground fix ${low.toFixed(2)}`);
  }
}

function pose() {
  holder.position.set(place.x, place.y, 0);
  holder.rotation.set(TILT, place.face * LIFE_YAW, 0, 'XYZ');
}

function start() {
  if (started) return;
  started = true;
  place.x = L.startX(screen, START_X, 0.95 * CAT_PX);
  place.y = screen.floor;
  groundFix();
  const albedo = coat.map && coat.map.image ? coat.map.image.width : 'none';
  const normal = normalMap && normalMap.image ? normalMap.image.width : 'none';
  let line =
    `design: ${worn ? worn.id : 'none'} (${L.designName(worn)}) coat ${albedo} normal ${normal} aniso ${ANISO}` +
    ` dpr ${renderer.getPixelRatio()} lights ${lights.id} acc ${wornAcc.length ? wornAcc.join(',') : 'none'}`;
  if (notes.bones) line += `; ${notes.bones}`;
  for (const n of notes.design) line += `; ${n}`;
  log(line);
  for (const f of hooks.start) f();
  log(`started: screen ${screen.w}x${screen.h} floor ${screen.floor} menu ${screen.menu} scale ${U.toFixed(2)}`);
  setTimeout(frame, 0);
}

// Draws the whole frame in stage points (origin bottom-left, y up).
function frame() {
  try {
    const w = window.innerWidth;
    const h = window.innerHeight;
    const size = renderer.getSize(new THREE.Vector2());
    if (size.x !== w || size.y !== h) renderer.setSize(w, h);
    camera.left = 0;
    camera.right = w;
    camera.top = h;
    camera.bottom = 0;
    camera.updateProjectionMatrix();
    if (holder) pose();
    lights.update(camera, holder ? holder.position : new THREE.Vector3());
    renderer.render(scene, camera);
  } catch (e) {
    log(`error: ${e.message} line 0`);
  }
  setTimeout(frame, 1000 / 30);
}

// Engines join when their files are there.
async function optional(path) {
  try {
    return await import(path);
  } catch (e) {
    return null;
  }
}

async function load() {
  let petJson = {};
  try {
    petJson = await readJson('pet.json');
  } catch (e) {
    log(`pet.json: ${e.message}`);
  }
  if (!petJson || typeof petJson !== 'object') petJson = {};
  SPEED = petJson.speed && typeof petJson.speed === 'object' ? petJson.speed : {};
  MOVERS = Object.keys(SPEED);
  try {
    dj = await readJson('designs.json');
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
  const [gltf, shared] = await Promise.all([
    bodyFile ? loadBody(bodyFile) : null,
    sharedNormal ? loadPicture(maps.normal, 'normal') : null,
  ]);
  if (shared) normalMap = shared;
  if (gltf) placeModel(gltf, bodyFile);
  else log(`model: ${bodyFile} would not load`);
  if (design) wearDesign(design, pics);
  await loadAccessories(petJson);
  writeLooks();

  const [climb, moveRules, hoop, wallRun, chill] = await Promise.all([
    optional('./lib/climb.js'),
    optional('./lib/move-rules.js'),
    optional('./lib/hoop.js'),
    optional('./lib/wallrun.js'),
    optional('./lib/chill-pause.js'),
  ]);
  engines.climb = climb && climb.installClimb ? climb.installClimb : null;
  engines.moveRules = moveRules && moveRules.installMoveRules ? moveRules.installMoveRules : null;
  engines.hoop = hoop && hoop.installHoop ? hoop.installHoop : null;
  engines.wallRun = wallRun && wallRun.installWallRun ? wallRun.installWallRun : null;
  engines.chill = chill;
  engines.petJson = petJson;

  isReady = true;
  post('ready', 1);
  if (startAsked) start();
  else
    setTimeout(() => {
      if (!started) start();
    }, 2500);
}

const engines = {};

// For the page's later parts and for tests: the page's state and its looks operations.
window.OrrinvaleWalker = Object.freeze({
  setDesign,
  setAcc,
  writeLooks,
  hooks,
  engines,
  get log() {
    return LOG.slice();
  },
  get state() {
    return {
      pet,
      sizeK: SIZE_K,
      catPx: CAT_PX,
      U,
      G,
      speed: SPEED,
      movers: MOVERS,
      screen,
      windows,
      pointer: { x: pointer.x, y: pointer.y, movedAt: pointer.movedAt },
      idle,
      started,
      x: place.x,
      y: place.y,
      design: worn ? worn.id : null,
      body: wornBodyFile,
      acc: wornAcc.slice(),
      lights: lights.id,
    };
  },
  pointerTravel,
  three: () => ({ THREE, scene, camera, renderer, holder, model, body }),
});

load();
