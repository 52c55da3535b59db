// Biscuit's looks at run time: her one model, its coat and eye materials, her coats (the choice
// and loading are biscuit-coats.mjs's), her whiskers drawn as lines and the house light. She has
// no designs or accessories: their members answer empty.
import * as L from './walker-looks.mjs';
import { COATS, makeWardrobe } from './biscuit-coats.mjs';
import { makeWhiskers } from './biscuit-whiskers.mjs';

export const MODEL_FILE = 'catsimple_fur.glb';
export const PET_ID = 'cat-biscuit';

// Her light, set once under the name "house" and never changed.
export const HOUSE_RIG = Object.freeze({
  ev: 0.1,
  base: 3.9,
  lights: Object.freeze([
    Object.freeze({ color: '#fff4ec', rel: 1.0, az: -40, el: 35 }),
    Object.freeze({ color: '#eef2ff', rel: 0.3, az: 0, el: 5 }),
  ]),
  bounce: Object.freeze({ sky: '#f4f6ff', ground: '#6a4a50', rel: 0.4 }),
});

const PLACEMENT = ['flipY', 'wrapS', 'wrapT', 'channel'];

// ctx: as makeDress's (walker-dress.mjs), plus sd: low detail.
export function makeBiscuitDress(ctx) {
  const { THREE, loader, textureLoader, scene, renderer, lights, log } = ctx;
  const ANISO = ctx.anisotropy;
  const CAT_PX = ctx.catPx;
  const sd = ctx.storeGet('sd') === '1';
  let U = 1;
  let holder = null;
  let model = null;
  let body = null;
  let clips = [];
  let own = null; // the model's own coat picture
  let whiskers = null;
  const bonesByName = new Map();

  const coat = new THREE.MeshPhysicalMaterial({
    roughness: 0.6,
    metalness: 0,
    sheen: 0.4,
    sheenRoughness: 0.45,
    sheenColor: new THREE.Color('#161616'),
    specularIntensity: 0.5,
    specularColor: new THREE.Color('#909090'),
  });
  const eyes = new THREE.MeshPhysicalMaterial({
    roughness: 0.12,
    metalness: 0,
    clearcoat: 1,
    clearcoatRoughness: 0.08,
    side: THREE.FrontSide,
  });

  // A loaded picture takes the model's own coat placement.
  function place(tex, kind) {
    const from = own;
    if (from) {
      for (const k of PLACEMENT) tex[k] = from[k];
      tex.offset.copy(from.offset);
      tex.repeat.copy(from.repeat);
      tex.rotation = from.rotation;
      tex.center.copy(from.center);
    }
    tex.colorSpace = kind === 'coat' ? THREE.SRGBColorSpace : THREE.NoColorSpace;
    tex.anisotropy = ANISO;
    tex.needsUpdate = true;
    return tex;
  }

  const wardrobe = makeWardrobe({
    sd,
    log,
    storeGet: ctx.storeGet,
    storeSet: ctx.storeSet,
    load: (file, kind) =>
      textureLoader.loadAsync(file).then(
        (tex) => {
          tex.userData.file = file;
          return place(tex, kind);
        },
        () => null,
      ),
    release: (tex) => tex && tex !== own && tex.dispose(),
    put: ({ picture, normal }) => wearPicture(picture, normal),
  });

  function normalScale() {
    const s = 0.8 * (own && coat.userData.ownScale ? coat.userData.ownScale : 1);
    const noTangents = !body || !body.geometry.getAttribute('tangent');
    return new THREE.Vector2(s, noTangents ? -s : s);
  }

  function wearPicture(picture, normal) {
    const map = picture || own;
    coat.map = map;
    eyes.map = map;
    if (normal !== undefined) {
      coat.normalMap = normal;
      coat.normalScale.copy(normalScale());
    }
    coat.needsUpdate = eyes.needsUpdate = true;
  }

  function splitEyes() {
    const g = body.geometry;
    const si = g.getAttribute('skinIndex');
    const sw = g.getAttribute('skinWeight');
    const eyeIdx = body.skeleton.bones.map((b, i) => (L.EYE_BONES.includes(b.name) ? i : -1)).filter((i) => i >= 0);
    const split = L.eyeSplit(g.index.array, si.array, sw.array, si.itemSize, eyeIdx);
    g.setIndex(new THREE.BufferAttribute(split.index, 1));
    g.clearGroups();
    g.addGroup(0, split.eyeStart, 0);
    g.addGroup(split.eyeStart, split.eyeCount, 1);
  }

  function placeModel(gltf) {
    model = gltf.scene;
    clips = gltf.animations || [];
    for (const clip of clips) clip.tracks = clip.tracks.filter((t) => !L.dropsEarTrack(clip.name, t.name));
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
    model.traverse((o) => {
      if (!body && o.isSkinnedMesh) body = o;
    });
    if (!body) {
      log('model: no skinned mesh');
      return;
    }
    const g = body.geometry;
    if (!g.index) g.setIndex(Array.from({ length: g.getAttribute('position').count }, (_, i) => i));
    const m = body.material;
    own = m && m.map ? m.map : null;
    if (own) own.anisotropy = sd ? 1 : ANISO;
    coat.alphaTest = m ? m.alphaTest : 0;
    coat.side = m ? m.side : THREE.FrontSide;
    coat.userData.ownScale = m && m.normalScale ? Math.abs(m.normalScale.x) || 1 : 1;
    if (m) m.dispose();
    whiskers = makeWhiskers(THREE, body);
    splitEyes();
    body.material = [coat, eyes];
    if (whiskers.lines) {
      whiskers.lines.renderOrder = 40;
      scene.add(whiskers.lines);
      // Skinned after the scene's matrices are brought up to date, before anything is drawn.
      const before = scene.onBeforeRender;
      scene.onBeforeRender = function onBeforeRender(...a) {
        before.apply(this, a);
        whiskers.update();
      };
    }
    lights.patch(coat);
    lights.patch(eyes);
    lights.head(body);
  }

  let started = null;
  let loaded;
  const ready = new Promise((resolve) => {
    loaded = resolve;
  });

  async function load() {
    let gltf = null;
    try {
      gltf = await loader.loadAsync(MODEL_FILE);
    } catch (e) {
      gltf = null;
    }
    if (gltf) placeModel(gltf);
    else log(`model: ${MODEL_FILE} would not load`);
    // Her light is the house rig from the start, with no film curve.
    lights.set(HOUSE_RIG, 'house');
    renderer.toneMapping = THREE.NoToneMapping;
    renderer.toneMappingExposure = 1;
    started = await wardrobe.start();
    if (!started.sd && !started.picture && own) own.anisotropy = ANISO;
    wearPicture(started.picture, started.normal);
    loaded();
  }

  // The first lines: the coat, surface map, sizes, anisotropy and pixel ratio, then the notes.
  function startNote() {
    const pic = coat.map && coat.map.image ? `${coat.map.image.width}x${coat.map.image.height}` : 'none';
    const file = wardrobe.picture ? wardrobe.picture.userData.file : 'the model\'s own';
    const n = coat.normalMap;
    const normal = n && n.image ? `${n.userData.file} ${n.image.width}x${n.image.height}` : 'none';
    const aniso = coat.map ? coat.map.anisotropy : 1;
    const line =
      `coat: ${wardrobe.worn} (${COATS[wardrobe.worn].name}) ${file} ${pic} surface ${normal}` +
      ` aniso ${aniso} dpr ${renderer.getPixelRatio()}${sd ? ' sd' : ''} lights ${lights.id}`;
    return [line, ...wardrobe.notes()];
  }

  return {
    load,
    startNote,
    // A coat asked for while she is still dressing waits for her first coat.
    wear: async (name) => {
      await ready;
      return wardrobe.wear(name);
    },
    get coat() {
      return wardrobe.worn;
    },
    get sd() {
      return sd;
    },
    whiskers: () => whiskers,
    designIds: () => [],
    accIds: () => [],
    offeredAccIds: () => [],
    setDesign: async () => false,
    setAcc: () => {},
    writeLooks: () => {},
    bodyMaterials: () => [coat, eyes],
    materials: () => ({ coat, eyes }),
    get U() {
      return U;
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
      return PET_ID;
    },
    get worn() {
      return null;
    },
    get wornBodyFile() {
      return MODEL_FILE;
    },
    get wornAcc() {
      return [];
    },
  };
}
