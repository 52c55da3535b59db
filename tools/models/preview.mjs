#!/usr/bin/env node
// Contact sheets of the generated pets, drawn by three.js in headless Chromium: the
// standing pose from the front and the side, then key frames of the walk, run, sit, lie
// and jump clips. Nothing is committed; the sheets' paths are printed.
//
//   node tools/models/preview.mjs [--dir MODELS_DIR] [--only id,id] [--out DIR]
//
// MODELS_DIR is a generator output (default: build/release/models, else build/test/models,
// else a fresh generation into a temporary folder).
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, normalize, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { generate } from './generate.mjs';
import { WALKERS } from './lib/breeds.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');

function args(argv) {
  const a = { dir: null, only: null, out: join(tmpdir(), 'bw-model-preview') };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--dir') a.dir = argv[++i];
    else if (argv[i] === '--only') a.only = argv[++i].split(',');
    else if (argv[i] === '--out') a.out = argv[++i];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  return a;
}

const TYPES = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.html': 'text/html', '.glb': 'model/gltf-binary', '.webp': 'image/webp', '.json': 'application/json' };

// Key frames: [clip, share of its length, label]; the first two cells are the rest pose.
const FRAMES = (cat) => [
  ['@rest-front', 0, 'front'],
  ['@rest-side', 0, 'side'],
  ['Idle_1', 0, 'Idle_1'],
  ['Walk_F_IP', 0, 'walk 0'],
  ['Walk_F_IP', 0.25, 'walk .25'],
  ['Walk_F_IP', 0.5, 'walk .5'],
  ['Walk_F_IP', 0.75, 'walk .75'],
  ['Trot_F_IP', 0.2, 'trot'],
  ['Run_F_IP', 0.1, 'run .1'],
  ['Run_F_IP', 0.35, 'run .35'],
  ['Run_F_IP', 0.6, 'run .6'],
  ['Run_F_IP', 0.85, 'run .85'],
  ['Crouch_F_IP', 0.3, 'stalk'],
  ['Sit_loop_1', 0, 'sit'],
  ['Lie_belly_loop_1', 0, 'lie belly'],
  ['Lie_side_loop_1', 0, 'lie side'],
  [cat ? 'JumpRun_IP' : 'Jump_Run_IP', 0.15, 'jump gather'],
  [cat ? 'JumpRun_IP' : 'Jump_Run_IP', 0.3, 'jump lift'],
  [cat ? 'JumpRun_IP' : 'Jump_Run_IP', 0.55, 'jump air'],
  [cat ? 'JumpRun_IP' : 'Jump_Run_IP', 0.83, 'jump touch'],
  [cat ? 'JumpUp3_end_IP' : 'JumpUp_End_IP', 0.05, 'pull-up hang'],
  [cat ? 'SharpenClaws_Vert' : 'Scratching', cat ? 0.27 : 0.5, cat ? 'claws vert' : 'scratch'],
  ['Idle_7', 0.45, 'yawn'],
  ['JumpAir_low_F', 0, 'air low'],
];

// The horse's and the lion's own clips.
const BIG_FRAMES = {
  horse: ['Idle1', 'idle2', 'Lookaround', 'Idle4', 'Stand2', 'Stand7', 'Stand8', 'Eat1', 'Play1', 'Atk', 'Injured1', 'Jump2', 'Jump4'].map((c) => [c, 0.5, c]).concat(
    [0, 0.25, 0.5, 0.75].map((s) => ['Walk1', s, `Walk1 ${s}`]),
    [0.2, 0.7].map((s) => ['Run1', s, `Run1 ${s}`]),
    [0.1, 0.35, 0.6, 0.85].map((s) => ['Runfast', s, `Runfast ${s}`]),
    [0.05, 0.35, 0.55, 0.8].map((s) => ['BackStand', s, `BackStand ${s}`]),
  ),
  lion: ['Idle', 'Idle_LR', 'Roar'].map((c) => [c, 0.5, c]).concat(
    [0, 0.25, 0.5, 0.75].map((s) => ['Walk', s, `Walk ${s}`]),
    [0.1, 0.35, 0.6, 0.85].map((s) => ['Run', s, `Run ${s}`]),
    [0.3, 0.6].map((s) => ['Run_L', s, `Run_L ${s}`]),
    [0, 0.3, 0.49, 0.55, 0.7, 0.9].map((s) => ['Landing', s, `Landing ${s}`]),
  ),
};

const PAGE = `<!doctype html><html><head><style>html,body{margin:0;background:#f4f2ee}canvas{display:block}</style>
<script type="importmap">{"imports":{"three":"/three/build/three.module.js","three/addons/":"/three/examples/jsm/"}}</script></head>
<body><script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
window.draw = async (spec) => {
  const { file, coat, frames, cols, cell } = spec;
  const rows = Math.ceil(frames.length / cols);
  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setSize(cols * cell, rows * cell + 24);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  document.body.appendChild(renderer.domElement);
  const gltf = await new GLTFLoader().loadAsync(file);
  const model = gltf.scene;
  let body = null;
  model.traverse((o) => { if (o.isSkinnedMesh && !body) body = o; });
  if (coat) {
    const tex = await new THREE.TextureLoader().loadAsync(coat);
    tex.flipY = false;
    tex.colorSpace = THREE.SRGBColorSpace;
    body.material.map = tex;
    body.material.color.set(0xffffff);
  }
  body.material.roughness = 0.7;
  body.frustumCulled = false;
  const scene = new THREE.Scene();
  scene.add(model);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x504040, 1.4));
  const sun = new THREE.DirectionalLight(0xfff1e0, 2.6);
  sun.position.set(0.6, 1, 0.8);
  scene.add(sun);
  const ground = new THREE.Mesh(new THREE.PlaneGeometry(6, 6), new THREE.MeshBasicMaterial({ color: 0xdcd8d0 }));
  ground.rotation.x = -Math.PI / 2;
  ground.position.y = -0.0005;
  scene.add(ground);
  const mixer = new THREE.AnimationMixer(model);
  const clips = new Map(gltf.animations.map((c) => [c.name, c]));
  renderer.setScissorTest(true);
  renderer.setClearColor(0xf4f2ee);
  renderer.clear();
  const labels = [];
  frames.forEach(([clip, share, label], i) => {
    mixer.stopAllAction();
    let yaw = Math.PI / 2 - 0.35;
    if (clip === '@rest-front') yaw = 0.25;
    else if (clip === '@rest-side') yaw = Math.PI / 2;
    else {
      const c = clips.get(clip);
      if (!c) { labels.push([i, label + ' (missing)']); return; }
      const a = mixer.clipAction(c);
      a.play();
      mixer.setTime(share * c.duration);
    }
    model.rotation.y = yaw;
    model.updateMatrixWorld(true);
    const cam = new THREE.OrthographicCamera(-0.75, 0.75, 1.05, -0.45, -10, 10);
    cam.position.set(0, 0.35, 3);
    cam.rotation.x = -0.12;
    const x = (i % cols) * cell;
    const y = (rows - 1 - Math.floor(i / cols)) * cell;
    renderer.setViewport(x, y, cell, cell);
    renderer.setScissor(x, y, cell, cell);
    renderer.render(scene, cam);
    labels.push([i, label]);
  });
  const c2 = document.createElement('canvas');
  c2.width = cols * cell;
  c2.height = rows * cell + 24;
  const g = c2.getContext('2d');
  g.drawImage(renderer.domElement, 0, 24);
  g.fillStyle = '#f4f2ee';
  g.fillRect(0, 0, c2.width, 24);
  g.fillStyle = '#222';
  g.font = '15px sans-serif';
  g.fillText(spec.title, 6, 17);
  g.font = '12px sans-serif';
  for (const [i, l] of labels) g.fillText(l, (i % cols) * cell + 4, 24 + Math.floor(i / cols) * cell + 14);
  return c2.toDataURL('image/png');
};
window.ready = true;
</script></body></html>`;

async function main() {
  const a = args(process.argv.slice(2));
  let dir = a.dir;
  if (!dir) {
    for (const d of ['build/release/models', 'build/test/models']) if (existsSync(join(repo, d, 'generated.stamp'))) dir = join(repo, d);
  }
  const ids = a.only ?? ['cat-biscuit', 'dog-beagle', 'cat-mau', 'dog-doberman', 'dog-pug'];
  if (!dir) {
    dir = mkdtempSync(join(tmpdir(), 'bw-preview-models-'));
    await generate({ out: dir, only: ids.filter((id) => WALKERS.includes(id)), jobs: 4 });
  }
  const server = createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = null;
    if (url === '/') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(PAGE);
      return;
    }
    if (url.startsWith('/three/')) file = join(repo, 'node_modules', 'three', normalize(url.slice(7)));
    else if (url.startsWith('/files/')) file = join(dir, normalize(url.slice(7)));
    if (!file || !existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const port = server.address().port;
  const profile = mkdtempSync(join(tmpdir(), 'bw-preview-chromium-'));
  // A fresh profile each time; software WebGL (no GPU here).
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  mkdirSync(a.out, { recursive: true });
  try {
    for (const id of ids) {
      const page = await browser.newPage();
      page.on('pageerror', (e) => console.error(`${id}: ${e.message}`));
      await page.goto(`http://127.0.0.1:${port}/`);
      await page.waitForFunction(() => window.ready === true);
      const builtin = id === 'cat-biscuit';
      let coat = null;
      let file = `/files/web/3d/${id}/catsimple_fur.glb`;
      if (!builtin) {
        file = `/files/packs/${id}/body.glb`;
        const d = JSON.parse(readFileSync(join(dir, 'packs', id, 'designs.json'), 'utf8'));
        coat = `/files/packs/${id}/${d.designs.find((x) => x.id === d.default).coat}`;
      } else coat = `/files/web/3d/${id}/coats/bold_tuxedo.webp`;
      const big = id.split('-')[0];
      const frames = BIG_FRAMES[big] ? [['@rest-front', 0, 'front'], ['@rest-side', 0, 'side'], ...BIG_FRAMES[big]] : FRAMES(id.startsWith('cat-'));
      const url = await page.evaluate((spec) => window.draw(spec), { file, coat, frames, cols: 6, cell: 220, title: id });
      const png = Buffer.from(url.split(',')[1], 'base64');
      const outFile = join(a.out, `${id}.png`);
      writeFileSync(outFile, png);
      console.log(`preview: ${outFile}`);
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`preview: ${e.stack || e}`);
  process.exit(1);
});
