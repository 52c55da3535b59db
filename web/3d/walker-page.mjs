// The walker page's wiring: its log and posts, the stage's calls, start-up, and the modules that
// make the pet (looks, clips, ground contact, state, tasks, life, frames, engines). A variant page
// (Biscuit, the cats, the horse, the lion) is this page plus its differences, handed in as
// `variant`:
//   moveRules  false: no move rules engine (Biscuit)
//   wallRunDown  false: the wall run takes no way down
//   extend(W, parts)  called once the pet's modules exist, before the engines are installed:
//                     the place for a variant's own clips, tasks and listeners
//   command(word)     a variant's own command words; true when the word was taken
// In `extend` a variant may also set W.hooks.click (its own answer to a click on the pet, after
// the click's log line) or replace W.clickTask (the task a click runs).
//   dressing(ctx)     the looks' additions: {rename(boneNames) -> Map old -> new, unitHeight
//                     (the height the model is scaled to, in model units), placed(model, clips),
//                     load(design) -> Promise, wear(design, loaded, worn)}; `worn`
//                     {tex, files, materials, designsJson}: the design's pictures as worn
//   clipTable         Map page name -> the model's own clip (after the pet's turn clips)
//   shareLoops        a looping name asked while another name holds its action takes it over
//   pawFloor          {clips, label}: the clips the paw floor is measured on, and its log line
//   ways(climb, W)    called after the hoop engine, before the wall run: the variant's own ways
//   petWord(word, action)  a variant's reading of a shared pet word past the quiet and mid-air
//                     gates (action: walker-words.mjs's); true when it took the word
//   dress(ctx)        the pet's looks in place of designs and accessories (makeDress's members)
//   speed             the gaits' speeds in model units a second, in place of pet.json's
//   clips             {plain: only the model's own clip names, looping: the looping clips}
//   catPx(px)         the pet's height in points from the size word's
//   ears              the ear kind the ear spring uses, in place of pet.json's
//   rows              Map page clip name -> the model's clips, the first it has: looked up
//                     after the page's own stand-ins (the cats' rows)
//   loaded(looks)     async, once the looks are loaded and before the pet is shown: the place to
//                     read a variant's own pictures; `looks` {THREE, dress, draw, log}
// A variant's extend may set parts.restore (at the start of each frame) and parts.afterClips(dt)
// (each frame once the clips are applied) to lay its own bends over the clips.
import * as THREE from './lib/three.module.js';
import { GLTFLoader } from './lib/three-gltf-loader.js';
import { MeshoptDecoder } from './lib/meshopt_decoder.mjs';
import { makePetLights, filmCurve } from './petlights.js';
import * as L from './walker-looks.mjs';
import { makeDress } from './walker-dress.mjs';
import { makeDraw } from './walker-draw.mjs';
import { makeClips } from './walker-clips.mjs';
import { makeGround } from './walker-ground.mjs';
import { createWalker } from './walker-state.mjs';
import { installTasks } from './walker-tasks.mjs';
import { installLife } from './walker-life.mjs';
import { makeFrames } from './walker-frame.mjs';
import { installEngines, optional } from './walker-engines.mjs';
import { cleanWindows } from './walker-places.mjs';
import { installCommands } from './walker-commands.mjs';
import { installCarry } from './walker-carry.mjs';
import { installLook } from './walker-look.mjs';
import { installBowl } from './walker-bowl.mjs';
import { installFeed } from './walker-feed.mjs';
import { turnRate, turnStep } from './walker-cliptable.mjs';

const BOX_BONES = ['head', 'Spine_base', 'claw_fL', 'claw_fR', 'claw_bL', 'claw_bR', 'neck'];

export function startWalker(variant = {}) {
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
  async function readJson(file) {
    const res = await fetch(file, { cache: 'no-store' });
    if (!res.ok) throw new Error(`${file}: ${res.status}`);
    return res.json();
  }

  // ---- query, constants and the pet's state ----
  const QUERY = L.parseQuery(window.location.search);
  const CAT_PX = variant.catPx ? variant.catPx(QUERY.catPx) : QUERY.catPx;
  const W = createWalker({
    C: CAT_PX,
    G: L.G,
    LIFE_YAW: L.LIFE_YAW,
    TILT: L.TILT,
    random: Math.random,
    now: () => Date.now(),
    log,
    post,
    screen: L.defaultScreen(window.innerWidth, window.innerHeight),
  });
  installTasks(W);
  installLife(W);
  let isReady = false;
  let startAsked = false;
  let parts = null;
  let frames = null;
  const hooks = { command: null, letGo: null };

  function pointerTravel(seconds) {
    const since = W.clock - seconds;
    const h = W.pointer.history;
    let d = 0;
    for (let i = 1; i < h.length; i++) if (h[i][0] >= since) d += Math.hypot(h[i][1] - h[i - 1][1], h[i][2] - h[i - 1][2]);
    return d;
  }
  W.pointerTravel = pointerTravel;

  // ---- the stage's calls ----
  window.catScreen = (s) => {
    W.scr = L.mergeScreen(W.scr, s);
    if (!W.started) {
      if (isReady) start();
      else startAsked = true;
    }
  };
  window.catWindows = (list) => {
    W.wins = cleanWindows(list);
    W.watchWindows();
    W.chillReport();
  };
  window.catMouse = (x, y) => {
    if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) return;
    const p = W.pointer;
    const now = W.clock;
    if (Math.abs(x - p.x) + Math.abs(y - p.y) > 2) p.movedAt = now;
    p.x = x;
    p.y = y;
    p.history.push([now, x, y]);
    while (p.history.length && p.history[0][0] < now - 1.5) p.history.shift();
  };
  window.catIdle = (s) => {
    if (typeof s === 'number' && Number.isFinite(s)) W.idle = s;
  };
  window.catCommand = (word) => {
    const w = String(word);
    W.chillPauseWord(w);
    if (hooks.command) return hooks.command(w);
    log(`command: ${w}`);
    if (variant.command && variant.command(w)) return undefined;
    commands.act(w);
    return undefined;
  };
  window.catLetGo = () => {
    if (hooks.letGo) hooks.letGo();
  };
  window.chillPlan = (plan) => W.chillPlan(plan);
  // Hoop orders and layouts can come before the hoop engine is installed: kept until it takes
  // them over.
  const earlyHoop = [];
  window.hoopOrder = Object.assign((m) => earlyHoop.length < 16 && earlyHoop.push(m), { early: earlyHoop });

  // ---- drawing and looks ----
  const draw = makeDraw(THREE, makePetLights);
  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  const dress = (variant.dress || makeDress)({
    THREE,
    loader,
    textureLoader: new THREE.TextureLoader(),
    scene: draw.scene,
    renderer: draw.renderer,
    lights: draw.lights,
    anisotropy: draw.anisotropy,
    catPx: CAT_PX,
    log,
    storeGet,
    storeSet,
    readJson,
    filmCurve,
    variant: variant.dressing ? variant.dressing({ THREE, log, lights: draw.lights, anisotropy: draw.anisotropy, textureLoader: new THREE.TextureLoader() }) : null,
  });
  const commands = installCommands(W, { dress, post, own: variant.petWord || null });
  let petJson = {};

  // ---- start ----
  function groundFix(clips) {
    const { holder, model, body } = dress;
    if (!body) return;
    holder.position.set(0, 0, 0);
    holder.rotation.set(0, 0, 0);
    if (!clips.pose('Idle_1', 0)) log('clip: no Idle_1');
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

  function buildParts() {
    const { model, holder, body } = dress;
    const bones = dress.bones;
    W.model = model;
    W.holder = holder;
    W.U = dress.U;
    W.SPEED = variant.speed ? { ...variant.speed } : petJson.speed && typeof petJson.speed === 'object' ? petJson.speed : {};
    W.petId = typeof petJson.pet === 'string' ? petJson.pet : dress.pet;
    W.turnStep = turnStep(petJson.turn);
    const clips = makeClips(THREE, model, dress.animations, petJson, {
      log,
      guard: (name) => W.climb.guard(name),
      label: () => W.label(),
      where: () => `climb ${W.climb.state} pose ${W.pose} at ${Math.round(W.pos.x)},${Math.round(W.pos.y)}`,
      speed: W.SPEED,
      table: variant.clipTable || null,
      shareLoops: variant.shareLoops === true,
      ...(variant.clips || {}),
      rows: variant.rows || null,
    });
    W.clips = clips;
    const ground = makeGround(THREE, { W, holder, model, body, bones, petJson, clips, turnRate: turnRate(petJson.turn), floor: variant.pawFloor || null });
    W.levelZ = ground.levelZ;
    W.ground = ground;
    for (const m of dress.bodyMaterials()) draw.patchLineCut(m);
    const tail = bones.get('tail_03') || bones.get('tail_02') || null;
    const boxBones = [...BOX_BONES.map((n) => bones.get(n) || null), tail];
    const pts = boxBones.map(() => new THREE.Vector3());
    const carry = installCarry(THREE, W, { holder, model, bones });
    hooks.letGo = () => carry.letGo();
    W.carryParts = carry;
    const look = installLook(THREE, W, { model, bones, petJson: variant.ears ? { ...petJson, ears: { kind: variant.ears } } : petJson });
    const bowl = installBowl(THREE, W, { scene: draw.scene, holder, bones });
    installFeed(W, bowl);
    W.bowlParts = bowl;
    // A rig without the page's bone names (before its variant renames them) is boxed by its
    // meshes' bounds instead.
    const boneBoxed = boxBones.filter(Boolean).length >= 2;
    const meshBox = new THREE.Box3();
    const corners = [new THREE.Vector3(), new THREE.Vector3()];
    return {
      clips,
      ground,
      bones,
      carry,
      look,
      // Put back in the reverse order of laying on.
      restore: () => {
        look.restore();
        bowl.restore();
        carry.restore();
      },
      overlays: (dt) => {
        carry.step(dt);
        bowl.step(dt);
        look.look(dt);
        bowl.headLift(dt);
        look.earSpring(dt);
      },
      bits: (dt) => bowl.stepBits(dt),
      bowlPatch: () => bowl.patch(),
      boxPoints: () => {
        if (boneBoxed) return boxBones.map((b, i) => (b ? b.getWorldPosition(pts[i]) : null));
        meshBox.setFromObject(model);
        corners[0].copy(meshBox.min);
        corners[1].copy(meshBox.max);
        return corners;
      },
      draw: (view) => {
        draw.setCut(ground.cutLine());
        draw.draw(view, W.scr, holder.position);
      },
      now: () => performance.now(),
    };
  }

  async function installAll() {
    const [installClimb, installMoveRules, installHoop, installWallRun] = await Promise.all([
      optional('./lib/climb.js', 'installClimb'),
      optional('./lib/move-rules.js', 'installMoveRules'),
      optional('./lib/hoop.js', 'installHoop'),
      optional('./lib/wallrun.js', 'installWallRun'),
    ]);
    W.apart = window.apart && typeof window.apart === 'object' ? window.apart : null;
    return { installClimb, installMoveRules, installHoop, installWallRun };
  }

  let found = {};

  function start() {
    if (W.started) return;
    W.started = true;
    W.pos.x = L.startX(W.scr, QUERY.startX, 0.95 * CAT_PX);
    W.pos.y = W.scr.floor;
    if (dress.body) {
      parts = buildParts();
      // The spacing engine reports under the pet id, known once the pet is built.
      if (W.apart && W.petId) W.apart.name = W.petId;
      groundFix(parts.clips);
      parts.carry.setup();
      parts.look.setup();
      parts.carry.listen(window);
      if (variant.extend) variant.extend(W, parts, { petJson, dress });
      W.engines = installEngines(W, found, petJson, {
        moveRules: variant.moveRules !== false,
        ways: variant.ways || null,
        wallRunDown: variant.wallRunDown !== false,
      });
      parts.ground.measure();
      try {
        W.climb.setup();
      } catch (e) {
        log(`climb setup failed: ${e && e.message}`);
      }
    }
    for (const line of [].concat(dress.startNote())) log(line);
    log(`started: screen ${W.scr.w}x${W.scr.h} floor ${W.scr.floor} menu ${W.scr.menu} scale ${W.U.toFixed(2)}`);
    if (!parts) return;
    W.run(W.life(), 'life');
    frames = makeFrames(W, parts);
    frames.start((f, ms) => window.setTimeout(f, ms));
  }

  async function load() {
    try {
      petJson = await readJson('pet.json');
    } catch (e) {
      log(`pet.json: ${e.message}`);
    }
    if (!petJson || typeof petJson !== 'object') petJson = {};
    await dress.load(petJson);
    if (variant.loaded) {
      try {
        await variant.loaded({ THREE, dress, draw, log });
      } catch (e) {
        log(`error: ${e && e.message ? e.message : String(e)}`);
      }
    }
    found = await installAll();
    isReady = true;
    post('ready', 1);
    if (startAsked) start();
    else
      setTimeout(() => {
        if (!W.started) start();
      }, 2500);
  }

  // For the page's later parts and for tests: the page's state and its looks operations.
  window.OrrinvaleWalker = Object.freeze({
    setDesign: (id) => dress.setDesign(id),
    setAcc: (id, how) => dress.setAcc(id, how),
    writeLooks: () => dress.writeLooks(),
    hooks,
    W,
    get engines() {
      return W.engines || null;
    },
    get log() {
      return LOG.slice();
    },
    get state() {
      return {
        pet: dress.pet,
        sizeK: QUERY.sizeK,
        catPx: CAT_PX,
        U: W.U,
        G: W.G,
        speed: W.SPEED,
        movers: Object.keys(W.SPEED),
        screen: W.scr,
        windows: W.wins,
        pointer: { x: W.pointer.x, y: W.pointer.y, movedAt: W.pointer.movedAt },
        idle: W.idle,
        started: W.started,
        x: W.pos.x,
        y: W.pos.y,
        face: W.face,
        pose: W.pose,
        support: W.support,
        task: W.label(),
        away: W.away,
        quiet: W.quiet,
        rect: W.rect,
        design: dress.worn ? dress.worn.id : null,
        body: dress.wornBodyFile,
        acc: dress.wornAcc,
        lights: draw.lights.id,
      };
    },
    get frames() {
      return frames ? { ...frames.state, canvas: draw.size } : null;
    },
    pointerTravel,
    three: () => ({
      THREE,
      scene: draw.scene,
      camera: draw.camera,
      renderer: draw.renderer,
      holder: dress.holder,
      model: dress.model,
      body: dress.body,
      clips: W.clips,
      ground: W.ground,
    }),
  });

  load();
}
