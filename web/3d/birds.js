// A bird flock's page: the pack's five birds drawn in a frame of the stage page. It reads the
// flock list (pack.json beside it) and the shared model once, builds each bird with its own two
// pictures, and draws what the flock's decisions (birds-flock.js) say. Birds take no clicks:
// the page never posts a body box.
import * as THREE from './lib/three.module.js';
import { GLTFLoader } from './lib/three-gltf-loader.js';

const F = window.OrrinvaleBirds;
const T0 = performance.now();
const clock = () => (performance.now() - T0) / 1000;
const FLIGHT_TURN = 0.55;
const FADE = 0.18;
const LOOPED = new Set(['Flying', 'Glide']);

function post(name, v) {
  try {
    if (window.__deskHost) window.__deskHost.post(name, v);
  } catch (e) {
    // No stage, or a stage going away: posts are fire-and-forget.
  }
}

const log = (text) => post('log', 'birds: ' + text);

window.addEventListener('error', (e) => log('page error ' + (e && e.message ? e.message : 'unknown')));
window.addEventListener('unhandledrejection', (e) => {
  const r = e.reason;
  log('page error ' + (r && r.message ? r.message : String(r)));
});

const OPTS = F.parseOptions(window.location.search);
const B = OPTS.B;

// What the stage said before the flock stood: handed over when it does.
let screenSeen = null;
let windowsSeen = null;
let flock = null;

window.BIRDSPOTS = [];

window.birdScreen = function birdScreen(s) {
  if (!s || typeof s !== 'object' || Array.isArray(s)) return;
  screenSeen = Object.assign({}, screenSeen || {}, s);
  if (flock) flock.screen(screenSeen);
};

window.birdWindows = function birdWindows(list) {
  windowsSeen = Array.isArray(list) ? list : [];
  if (flock) flock.windows(windowsSeen);
};

// ---- drawing ----

const renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, premultipliedAlpha: true });
renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
renderer.setClearColor(0x000000, 0);
renderer.toneMapping = THREE.ACESFilmicToneMapping;
renderer.outputColorSpace = THREE.SRGBColorSpace;
renderer.domElement.style.pointerEvents = 'none';
document.body.appendChild(renderer.domElement);

const scene = new THREE.Scene();
scene.add(new THREE.HemisphereLight(0xffffff, 0x8a8070, 2.2));
const key = new THREE.DirectionalLight(0xffffff, 2.4);
key.position.set(0.6, 0.8, 1);
scene.add(key);
const rim = new THREE.DirectionalLight(0xffffff, 1.0);
rim.position.set(-0.7, 0.4, -1);
scene.add(rim);

// Page points, y down from the page top: a bird at page (x, y) sits at (x, -y).
const camera = new THREE.OrthographicCamera(0, 1, 0, -1, -4000, 4000);
let W = 0;
let H = 0;
function fit() {
  W = Math.max(1, window.innerWidth);
  H = Math.max(1, window.innerHeight);
  renderer.setSize(W, H, false);
  renderer.domElement.style.width = W + 'px';
  renderer.domElement.style.height = H + 'px';
  camera.left = 0;
  camera.right = W;
  camera.top = 0;
  camera.bottom = -H;
  camera.updateProjectionMatrix();
}
fit();
window.addEventListener('resize', () => {
  fit();
  if (flock) flock.resize(W, H);
});

// ---- files ----

async function fetchOk(file, as) {
  const res = await fetch(file, { cache: 'no-store' });
  if (!res.ok) throw new Error(file + ': ' + res.status);
  return as === 'json' ? res.json() : res.arrayBuffer();
}

const textures = new THREE.TextureLoader();

function parseModel(bytes) {
  return new Promise((resolve, reject) => new GLTFLoader().parse(bytes.slice(0), './', resolve, reject));
}

// The new picture in the old one's place, with its settings.
function swapPicture(material, picture) {
  const old = material.map;
  picture.colorSpace = old.colorSpace;
  picture.wrapS = old.wrapS;
  picture.wrapT = old.wrapT;
  picture.magFilter = old.magFilter;
  picture.minFilter = old.minFilter;
  picture.channel = old.channel;
  picture.flipY = old.flipY;
  picture.needsUpdate = true;
  material.map = picture;
  material.needsUpdate = true;
  old.dispose();
}

const TOE = /^Rig[LR]LegDigit\d+$/;

function lowestToe(root, toes) {
  root.updateMatrixWorld(true);
  let low = Infinity;
  const v = new THREE.Vector3();
  for (const t of toes) low = Math.min(low, t.getWorldPosition(v).y);
  return low;
}

// Poses the model at time t of a clip alone.
function poseAt(mixer, clip, t) {
  mixer.stopAllAction();
  const a = mixer.clipAction(clip);
  a.reset().play();
  mixer.setTime(t);
}

async function buildBird(id, bytes) {
  const gltf = await parseModel(bytes);
  const root = gltf.scene;
  const materials = new Set();
  root.traverse((o) => {
    if (o.isMesh) for (const m of Array.isArray(o.material) ? o.material : [o.material]) materials.add(m);
  });
  const list = [...materials];
  const wings = list.filter((m) => m.name === 'open_wings');
  const body = list.filter((m) => m.name !== 'open_wings');
  if (list.length !== 2 || wings.length !== 1 || body.length !== 1 || !wings[0].map || !body[0].map) {
    throw new Error('bird.glb: the two pictures are not where they were');
  }
  const clips = new Map(gltf.animations.map((c) => [c.name, c]));
  if (!F.FLIGHT_MOVES.every((n) => clips.has(n))) throw new Error('bird.glb: a flying move is missing');
  const name = encodeURIComponent(id);
  const [bodyPic, wingPic] = await Promise.all([textures.loadAsync(name + '-body.webp'), textures.loadAsync(name + '-wings.webp')]);
  swapPicture(body[0], bodyPic);
  swapPicture(wings[0], wingPic);

  const toes = [];
  let head = null;
  let pelvis = null;
  root.traverse((o) => {
    if (TOE.test(o.name)) toes.push(o);
    if (o.name === 'RigHead') head = o;
    if (o.name === 'RigPelvis') pelvis = o;
    if (o.isMesh) o.frustumCulled = false;
  });
  const mixer = new THREE.AnimationMixer(root);
  const moves = F.MOVES.filter((m) => clips.has(m));
  // The standing foot level: the median of the lowest toe at the start of each perch move.
  const lows = moves.map((m) => (poseAt(mixer, clips.get(m), 0), lowestToe(root, toes))).sort((a, b) => a - b);
  const ground = lows.length ? lows[Math.floor(lows.length / 2)] : toes.length ? lowestToe(root, toes) : 0;
  // The beak's way: from the pelvis to the head, level.
  const v = new THREE.Vector3();
  const beak = head && pelvis ? head.getWorldPosition(v).clone().sub(pelvis.getWorldPosition(new THREE.Vector3())) : new THREE.Vector3(0, 0, 1);
  const beakYaw = Math.atan2(beak.x, beak.z);
  const box = new THREE.Box3().setFromObject(root, true);
  const height = Math.max(1e-6, box.max.y - ground);
  const scale = B / height;
  // Where the body sits at touch-down, from the landing move's pose.
  poseAt(mixer, clips.get('Trans_Landing'), Math.min(F.LANDING, clips.get('Trans_Landing').duration));
  const touchDy = toes.length ? ((lowestToe(root, toes) - ground) * scale) / B : 0;
  mixer.stopAllAction();

  const holder = new THREE.Group();
  root.position.y = -ground;
  holder.add(root);
  holder.scale.setScalar(scale);
  holder.visible = false;
  scene.add(holder);
  const durations = {};
  for (const m of moves) durations[m] = clips.get(m).duration;
  return { id, holder, mixer, clips, durations, beakYaw, touchDy, yaw: null, shown: { move: null, at: -1 }, action: null };
}

function play(view, name) {
  const clip = name ? view.clips.get(name) : null;
  const next = clip ? view.mixer.clipAction(clip) : null;
  if (next === view.action && next) {
    next.reset().play();
    return;
  }
  if (view.action) view.action.fadeOut(FADE);
  if (next) {
    next.reset();
    next.setLoop(LOOPED.has(name) ? THREE.LoopRepeat : THREE.LoopOnce, Infinity);
    next.clampWhenFinished = true;
    next.fadeIn(FADE).play();
  }
  view.action = next;
}

// ---- the frame loop ----

const views = [];
let visibleLast = false;
let last = null;

function targetYaw(view, b) {
  // Standing, and in the second half of a landing, the bird faces the viewer.
  if (b.state === 'perch' || (b.state === 'land' && b.land && b.land.t > 0.5)) return -view.beakYaw + b.face.perch;
  const side = b.face.fly < 0 ? -1 : 1;
  return side * (Math.PI / 2 - FLIGHT_TURN) - view.beakYaw;
}

function show(dt) {
  let any = false;
  flock.birds.forEach((b, i) => {
    const view = views[i];
    const on = b.state !== 'away';
    view.holder.visible = on;
    if (!on) return;
    any = true;
    if (b.move !== view.shown.move || b.moveAt !== view.shown.at) {
      view.shown = { move: b.move, at: b.moveAt };
      play(view, b.move);
    }
    view.mixer.update(dt);
    const want = targetYaw(view, b);
    if (view.yaw === null) view.yaw = want;
    let d = want - view.yaw;
    d = Math.atan2(Math.sin(d), Math.cos(d));
    view.yaw += d * (1 - Math.exp(-10 * dt));
    view.holder.rotation.y = view.yaw;
    // Nearer birds in front: lower on the page is nearer.
    view.holder.position.set(b.p[0], -b.p[1], b.p[1] * 0.01 + i * 0.001);
  });
  return any;
}

function frame() {
  const now = clock();
  const dt = last === null ? 0 : Math.min(0.1, Math.max(0, now - last));
  last = now;
  flock.step(now, dt, F.siblingSpots(window));
  window.BIRDSPOTS = flock.spots();
  const visible = show(dt);
  if (visible || visibleLast) renderer.render(scene, camera);
  visibleLast = visible;
  setTimeout(frame, 1000 / 30);
}

// What the page shows, as plain values (for looking in from outside).
Object.defineProperty(window, 'OrrinvaleBirdsPage', {
  value: Object.freeze({
    birds() {
      if (!flock) return [];
      return flock.birds.map((b) => {
        const r = b.target ? flock.where(b.target) : null;
        return { id: b.id, state: b.state, mode: b.mode, off: b.off, move: b.move, p: [b.p[0], b.p[1]], spot: r ? [r[0], r[1]] : null, win: b.target ? b.target.win : null };
      });
    },
    segments() {
      return flock ? flock.segments.map((s) => ({ win: s.win, x0: s.x0, x1: s.x1, y: s.y })) : [];
    },
  }),
});

// ---- start ----

async function start() {
  let pack;
  try {
    pack = await fetchOk('pack.json', 'json');
  } catch (e) {
    log('pack.json unreadable');
    return;
  }
  const ids = F.flockIds(pack, OPTS.n);
  let bytes;
  try {
    bytes = await fetchOk('bird.glb');
  } catch (e) {
    log('bird.glb unreadable');
    return;
  }
  const failed = [];
  for (const id of ids) {
    try {
      views.push(await buildBird(id, bytes));
      if (views.length === 1) post('ready', 1);
    } catch (e) {
      failed.push(id);
      log(id + ' failed: ' + (e && e.message ? e.message : String(e)));
    }
  }
  log(views.length + ' of ' + ids.length + ' up' + (failed.length ? ', failed ' + failed.join(' ') : ''));
  if (!views.length) return;
  const clips = Object.assign({}, views[0].durations);
  flock = F.createFlock({
    ids: views.map((v) => v.id),
    W,
    H,
    B,
    rand: Math.random,
    clips,
    touch: [0, views[0].touchDy],
    line: OPTS.line,
  });
  if (screenSeen) flock.screen(screenSeen);
  if (windowsSeen) flock.windows(windowsSeen);
  setTimeout(frame, 0);
}

start();
