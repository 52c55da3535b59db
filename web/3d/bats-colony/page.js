// The bat colony's page: six bats drawn in a frame of the stage page. It reads the pack's
// designs.json and bat.glb, hears the screen, the windows and the design word from the stage,
// and draws what the colony's decisions (colony.js, `OrrinvaleBats`) make of them. The bats take
// no clicks: the canvas lets every pointer event through and no body box is ever posted.
import * as THREE from '../lib/three.module.js';
import { GLTFLoader } from '../lib/three-gltf-loader.js';

const B = window.OrrinvaleBats;
const T0 = performance.now();
const clock = () => (performance.now() - T0) / 1000;

function post(name, v) {
  try {
    if (window.__deskHost) window.__deskHost.post(name, v);
  } catch (e) {
    // No stage, or a stage going away: posts are fire-and-forget.
  }
}

const log = (text) => post('log', `bats: ${text}`);

// The blinks' own dice, apart from the colony's (mulberry32 seeded once from the page's).
const blinkRandom = (() => {
  let a = Math.floor(Math.random() * 4294967296) >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
})();
const errorText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

window.addEventListener('error', (e) => log(`page error ${e.message}`));
window.addEventListener('unhandledrejection', (e) => log(`page error ${errorText(e.reason)}`));
window.addEventListener('contextmenu', (e) => e.preventDefault());

function storeGet(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (e) {
    return null;
  }
}

function storeSet(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch (e) {
    // A full or refused store: the page goes on with what it has.
  }
}

// ---- what the stage tells the page ----
const S = B.sizeOf(window.location.search);
let W = window.innerWidth;
let H = window.innerHeight;
const screen = { floor: 0, menu: 0 };
let windows = null; // null until the stage has sent a list
const ctx = { S, W, H, floor: 0, segs: [], haveWindows: false, hang: B.HANG, clips: {}, flyT: 0, square: () => 0 };
let colony = null;
let designs = [];

function edgesNow() {
  ctx.W = W;
  ctx.H = H;
  ctx.floor = screen.floor;
  if (windows === null) return;
  ctx.segs = B.edges(screen, windows, S, W, H);
  ctx.haveWindows = true;
  if (colony) B.edgesChanged(colony, ctx, clock(), Math.random);
}

window.batScreen = (s) => {
  if (!s || typeof s !== 'object') return;
  for (const k of ['floor', 'menu']) if (typeof s[k] === 'number' && Number.isFinite(s[k])) screen[k] = s[k];
  edgesNow();
};
window.batWindows = (list) => {
  windows = Array.isArray(list) ? list : [];
  edgesNow();
};
window.batCommand = (word) => {
  const d = B.designFor(word, designs);
  if (d) wear(d.id, true);
};

// ---- drawing ----
const renderer = new THREE.WebGLRenderer({ alpha: true, antialias: true, premultipliedAlpha: true, powerPreference: 'low-power' });
renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
renderer.setClearColor(0x000000, 0);
renderer.outputColorSpace = THREE.SRGBColorSpace;
renderer.setSize(W, H);
renderer.domElement.style.pointerEvents = 'none';
document.body.appendChild(renderer.domElement);

const scene = new THREE.Scene();
// Page points: x right, y down from the top; the scene's y is the page's, negated.
const camera = new THREE.OrthographicCamera(0, W, 0, -H, -3000, 3000);
camera.position.z = 1000;
const sun = new THREE.DirectionalLight(0xffffff, 2.0);
sun.position.set(0.4, 1, 0.9);
const fill = new THREE.DirectionalLight(0xdde6ff, 0.8);
fill.position.set(-0.8, -0.3, 0.6);
scene.add(new THREE.HemisphereLight(0xffffff, 0x40383a, 2.0), sun, fill);

window.addEventListener('resize', () => {
  W = window.innerWidth;
  H = window.innerHeight;
  renderer.setSize(W, H);
  camera.right = W;
  camera.bottom = -H;
  camera.updateProjectionMatrix();
  edgesNow();
});

// A small studio for the eyes' highlights: a dark room with two soft lights.
function studio() {
  const w = 64;
  const h = 32;
  const data = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const o = (y * w + x) * 4;
      const a = Math.hypot((x - 20) / 5, (y - 10) / 3);
      const b = Math.hypot((x - 44) / 7, (y - 12) / 2.5);
      const v = Math.min(255, 20 + 235 * Math.max(0, 1 - a) + 150 * Math.max(0, 1 - b));
      data.set([v, v, v, 255], o);
    }
  const t = new THREE.DataTexture(data, w, h);
  t.mapping = THREE.EquirectangularReflectionMapping;
  t.colorSpace = THREE.SRGBColorSpace;
  t.needsUpdate = true;
  return t;
}

// ---- coats ----
const textureLoader = new THREE.TextureLoader();
const pictures = new Map(); // address -> Promise<Texture>; a failed load is dropped
let asked = 0; // the newest coat request; an older one that finishes later is dropped
let wornId = null;
let wornMap = null; // the coat's picture, or null for the model's own
const bats = []; // {rec, root, mixer, actions, body: [materials], own: [their own maps]}

function loadPicture(address) {
  if (pictures.has(address)) return pictures.get(address);
  const p = textureLoader.loadAsync(address).then((tex) => {
    tex.flipY = false;
    tex.colorSpace = THREE.SRGBColorSpace;
    tex.anisotropy = Math.min(8, renderer.capabilities.getMaxAnisotropy());
    tex.needsUpdate = true;
    return tex;
  });
  pictures.set(address, p);
  p.catch(() => pictures.delete(address));
  return p;
}

function applyCoat() {
  for (const bat of bats) {
    bat.body.forEach((m, i) => {
      m.map = wornMap || bat.own[i];
      m.needsUpdate = true;
    });
  }
}

// Wears a design. Only the newest request applies: answers "worn", "failed" (its picture is
// refused or would not load; the coat worn stays) or "dropped" (a newer pick came meanwhile).
async function wear(id, save) {
  const ticket = ++asked;
  const d = designs.find((x) => x.id === id);
  if (!d) return 'failed';
  let map = null;
  if (d.coat !== undefined) {
    const address = B.coatAddress(d.coat);
    if (address === null) {
      log(`coat ${JSON.stringify(String(d.coat))} refused: not a plain name in the pet's folder`);
      return 'failed';
    }
    try {
      map = await loadPicture(address);
    } catch (e) {
      log(`${address} would not load`);
      return 'failed';
    }
  }
  if (ticket !== asked) return 'dropped';
  wornId = id;
  wornMap = map;
  applyCoat();
  if (save) storeSet(`design:${B.ID}`, id);
  return 'worn';
}

// ---- the model ----
async function readDesigns() {
  try {
    const res = await fetch('designs.json', { cache: 'no-store' });
    if (!res.ok) throw new Error(String(res.status));
    return B.designsOf(await res.json());
  } catch (e) {
    log('designs.json unreadable');
    return B.designsOf(null);
  }
}

// The eyelid tracks belong to "blink" alone, and "blink" holds nothing else.
function splitLids(clips) {
  const lid = (t) => /^lid_[LR]\./.test(t.name);
  for (const c of clips) c.tracks = c.name === 'blink' ? c.tracks.filter(lid) : c.tracks.filter((t) => !lid(t));
  return clips;
}

const HANG_Q = new THREE.Quaternion().setFromRotationMatrix(
  new THREE.Matrix4().makeBasis(new THREE.Vector3(-1, 0, 0), new THREE.Vector3(0, 0, -1), new THREE.Vector3(0, -1, 0)),
);
const _e = new THREE.Euler();
const _q = new THREE.Quaternion();
const _z = new THREE.Vector3(0, 0, 1);

// Flight: facing yaw (about the page's vertical), nose up by pitch, back leant toward the viewer.
function flightQ(yaw, pitch, out = new THREE.Quaternion()) {
  _e.set(-pitch, 0, B.TILT_FLY * Math.sin(yaw), 'XYZ');
  out.setFromAxisAngle(new THREE.Vector3(0, 1, 0), yaw);
  return out.multiply(_q.setFromEuler(_e));
}

const sideDownQ = (yaw) => new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), yaw).multiply(new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), Math.PI / 2));
const ease = (t) => (t <= 0 ? 0 : t >= 1 ? 1 : t * t * (3 - 2 * t));

function orient(rec, q) {
  if (rec.state === 'hang') {
    q.copy(HANG_Q).premultiply(_q.setFromAxisAngle(_z, rec.sway));
  } else if (rec.state === 'flip') {
    const side = Math.sin(rec.from.yaw) >= 0 ? Math.PI / 2 : -Math.PI / 2;
    const q0 = flightQ(rec.from.yaw, rec.from.pitch);
    const q1 = flightQ(side, (35 * Math.PI) / 180);
    const q2 = sideDownQ(side);
    const u = rec.u;
    if (u < 0.3) q.slerpQuaternions(q0, q1, ease(u / 0.3));
    else if (u < 0.75) q.slerpQuaternions(q1, q2, ease((u - 0.3) / 0.45));
    else q.slerpQuaternions(q2, HANG_Q, ease((u - 0.75) / 0.25));
  } else if (rec.state === 'drop') {
    const q2 = sideDownQ(rec.yaw);
    if (rec.u < 0.35) q.slerpQuaternions(HANG_Q, q2, ease(rec.u / 0.35));
    else q.slerpQuaternions(q2, flightQ(rec.yaw, 0), ease((rec.u - 0.35) / 0.65));
  } else flightQ(rec.yaw, rec.pitch, q);
}

// Plays a bat's move: the decided one at the decided time, the last one fading out.
function playMoves(bat, rec, dt) {
  const want = bat.actions[rec.move];
  if (want && want !== bat.current) {
    if (bat.current) bat.fading = bat.current;
    bat.current = want;
    bat.fade = 0;
    want.reset().play();
    want.timeScale = 0;
  }
  const a = bat.current;
  if (a) {
    const dur = a.getClip().duration;
    a.time = rec.move === 'fly' ? rec.phase * dur : rec.moveLoop ? rec.moveT % dur : Math.min(rec.moveT, dur);
    bat.fade = Math.min(1, bat.fade + dt / 0.2);
    a.setEffectiveWeight(bat.fading ? bat.fade : 1);
  }
  if (bat.fading) {
    bat.fading.setEffectiveWeight(1 - bat.fade);
    if (bat.fade >= 1) {
      bat.fading.stop();
      bat.fading = null;
    }
  }
  const now = clock();
  if (now >= rec.blinkAt) {
    rec.blinkAt = B.nextBlink(now, blinkRandom);
    bat.blink.reset().play();
  }
  bat.mixer.update(dt);
}

// Where the feet hang from, measured on the hanging pose: how far the body's top reaches above
// its origin when hung head-down, in model units (wingspan 1).
function measureHang(gltf) {
  const root = gltf.scene;
  const mixer = new THREE.AnimationMixer(root);
  const hangClip = gltf.animations.find((c) => c.name === 'hang');
  if (hangClip) mixer.clipAction(hangClip).play();
  mixer.update(0);
  root.quaternion.copy(HANG_Q);
  root.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(root, true);
  mixer.stopAllAction();
  root.quaternion.identity();
  const top = box.max.y * 0.97;
  return Number.isFinite(top) && top > 0 ? top : B.HANG;
}

function shoulderSpread(bat) {
  const l = bat.upperL.getWorldPosition(new THREE.Vector3());
  const r = bat.upperR.getWorldPosition(new THREE.Vector3());
  return Math.abs(l.x - r.x) / (B.SH_SHOULDERS * bat.root.scale.x);
}

async function start() {
  designs = await readDesigns();
  storeSet(`looks:${B.ID}`, B.looksValue(designs));
  const first = B.wornAtStart(designs, storeGet(`design:${B.ID}`));
  let bytes;
  const loader = new GLTFLoader();
  const models = [];
  try {
    const res = await fetch('bat.glb', { cache: 'no-store' });
    if (!res.ok) throw new Error(`bat.glb: ${res.status}`);
    bytes = await res.arrayBuffer();
    // Each bat is its own parse of the file: its own bones, materials and moves.
    for (let i = 0; i <= B.N; i++) models.push(await loader.parseAsync(bytes, ''));
  } catch (e) {
    log(`bat.glb would not load: ${errorText(e)}`);
    return;
  }
  // A coat whose picture will not load gives way to the first design without one, unless the
  // user has picked another meanwhile.
  if ((await wear(first, false)) === 'failed') {
    const plain = designs.find((x) => x.coat === undefined);
    if (plain && wornId === null) await wear(plain.id, false);
  }
  ctx.hang = measureHang(models[0]);
  const lengths = {};
  for (const c of models[0].animations) lengths[c.name] = c.duration;
  ctx.clips = lengths;
  ctx.flyT = lengths.fly || 0;
  const env = studio();
  colony = B.newColony(S, Math.random);
  for (const rec of colony.bats) {
    const gltf = models[rec.i + 1];
    const root = gltf.scene;
    const body = [];
    const own = [];
    root.traverse((o) => {
      if (!o.isMesh) return;
      o.frustumCulled = false;
      const m = o.material.clone();
      m.side = THREE.DoubleSide;
      if (/^eye/.test(m.name)) {
        m.envMap = env;
        m.envMapIntensity = 0.9;
      } else {
        body.push(m);
        own.push(m.map);
      }
      o.material = m;
    });
    const mixer = new THREE.AnimationMixer(root);
    const actions = {};
    for (const clip of splitLids(gltf.animations)) actions[clip.name] = mixer.clipAction(clip);
    const blink = actions.blink;
    if (blink) {
      blink.setLoop(THREE.LoopOnce, 1);
      blink.clampWhenFinished = false;
    }
    root.visible = false;
    scene.add(root);
    const bat = { rec, root, mixer, actions, blink: blink || { reset: () => ({ play() {} }) }, body, own, current: null, fading: null, fade: 1 };
    bat.upperL = root.getObjectByName('upperarm_L');
    bat.upperR = root.getObjectByName('upperarm_R');
    rec.blinkAt = B.nextBlink(clock(), blinkRandom);
    bats.push(bat);
  }
  ctx.square = (i) => (bats[i] && bats[i].upperL && bats[i].upperR ? shoulderSpread(bats[i]) : 0);
  applyCoat();
  edgesNow();
  post('ready', 1);
  log(`${bats.length} up, coat ${wornId === null ? 'none' : wornId}`);
  last = clock();
  setTimeout(frame, 0);
}

let last = 0;
let drawnLast = false;

function frame() {
  const now = clock();
  const dt = Math.min(0.05, Math.max(0, now - last));
  last = now;
  B.step(colony, ctx, now, dt, Math.random);
  let any = false;
  for (const bat of bats) {
    const rec = bat.rec;
    bat.root.visible = rec.visible;
    if (!rec.visible) continue;
    any = true;
    bat.root.position.set(rec.x, -rec.y, 0);
    bat.root.scale.setScalar(rec.scale);
    orient(rec, bat.root.quaternion);
    playMoves(bat, rec, dt);
  }
  if (any || drawnLast) renderer.render(scene, camera);
  drawnLast = any;
  setTimeout(frame, 1000 / 30);
}

window.OrrinvaleBatsPage = Object.freeze({
  state: () => ({
    colony: colony && colony.state,
    worn: wornId,
    // What the first bat's body wears: the coat picture's address, or "own" for the model's.
    wearing: bats.length ? (bats[0].body[0].map === bats[0].own[0] ? 'own' : new URL(bats[0].body[0].map.image.src).pathname) : null,
    designs: designs.map((d) => d.id),
    bats: colony ? colony.bats.map((b) => ({ state: b.state, x: b.x, y: b.y, spot: b.spot && { x: b.spot.x, y: b.spot.y }, move: b.move })) : [],
    segs: ctx.segs,
    hang: ctx.hang,
  }),
});

start();
