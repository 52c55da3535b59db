// The horse's and the lion's pages: the walker page with their rigs renamed to the page's bones,
// the model scaled to the pack dogs' height (the wall run told the scale), their clip table, the
// coat of several meshes, the mouth node, the paw floor from the walks, the lion's catch clip,
// the ways they have (none of their own: the wall run is their way up and down), the words and
// hoop orders they turn down, and the lion's mane and roar.
import * as THREE from './lib/three.module.js';
import { startWalker } from './walker-page.mjs';
import { makeBigCoat } from './walker-big-coat.mjs';
import { makeMane, MANE, TUFT } from './walker-mane.mjs';
import {
  FAMILIES,
  clipTable,
  floorClips,
  floorLabel,
  hoopAnswer,
  landingOver,
  closeWays,
  makeRoar,
  blobSource,
  refuseHoops,
  refusedWord,
  rigRename,
} from './walker-big-rules.mjs';

export const UNIT_HEIGHT = 0.7;

// The mouth: a node on the head bone at the head-led body vertex furthest from the neck's top, in
// the pose as built.
export function placeMouth(model, body, neckTopName) {
  const head = body.skeleton.bones.find((b) => b.name === 'head');
  let neckTop = null;
  model.traverse((o) => {
    if (o.isBone && o.name === neckTopName) neckTop = o;
  });
  if (!head || !neckTop) return null;
  model.updateMatrixWorld(true);
  body.skeleton.update();
  const hi = body.skeleton.bones.indexOf(head);
  const g = body.geometry;
  const si = g.getAttribute('skinIndex');
  const sw = g.getAttribute('skinWeight');
  const top = neckTop.getWorldPosition(new THREE.Vector3());
  const v = new THREE.Vector3();
  const best = new THREE.Vector3();
  let far = -1;
  for (let i = 0; i < si.count; i++) {
    let lead = -1;
    let most = 0;
    for (let k = 0; k < si.itemSize; k++) {
      const w = sw.getComponent(i, k);
      if (w > most) {
        most = w;
        lead = si.getComponent(i, k);
      }
    }
    if (lead !== hi) continue;
    body.getVertexPosition(i, v);
    v.applyMatrix4(body.matrixWorld);
    const d = v.distanceToSquared(top);
    if (d > far) {
      far = d;
      best.copy(v);
    }
  }
  if (far < 0) return null;
  const mouth = new THREE.Object3D();
  mouth.name = 'mouth';
  head.add(mouth);
  mouth.position.copy(head.worldToLocal(best));
  return mouth;
}

export function startBig(family) {
  const fam = FAMILIES[family];
  const lion = family === 'lion';
  let coat = null;
  let log = () => {};
  let k = 1;
  let landing = null;
  let mane = null;

  const dressing = (ctx) => {
    log = ctx.log;
    coat = makeBigCoat({ ...ctx, family });
    return {
      rename: (names) => rigRename(family, names),
      unitHeight: UNIT_HEIGHT,
      placed(model, clips, env) {
        coat.placed(model, clips, env);
        const mouth = placeMouth(model, env.body, fam.neckTop);
        if (!mouth) log('mouth: no head-led vertex');
        else if (!env.bones.has('mouth')) env.bones.set('mouth', mouth);
        if (lion) {
          const clip = clips.find((c) => c.name === 'Landing' || c.name.endsWith('|Landing'));
          if (clip && !clips.some((c) => c.name === 'Landing_Over')) clips.push((landing = landingOver(THREE, clip)));
        }
      },
      load: (d, dj) => coat.load(d, dj),
      wear: (d, loaded) => coat.wear(d, loaded),
    };
  };

  // The mane and the tuft sway once per drawn frame, before the draw.
  function swayMane(W, parts, dress) {
    const p = coat.parts;
    const meshes = [];
    if (p.hair) meshes.push({ mesh: p.hair.mesh, kind: MANE });
    if (p.tuft) meshes.push({ mesh: p.tail.mesh, kind: TUFT, use: (t) => t >= p.tail.tuftFrom });
    if (!meshes.length || !dress.body) return;
    mane = makeMane(THREE, { model: dress.model, body: dress.body, meshes, catPx: W.C, log: (t) => W.log(t) });
    W.log(`mane: ${mane.cards} cards sway`);
    const draw = parts.draw;
    parts.draw = (view) => {
      mane.step(performance.now() / 1000, dress.holder);
      draw(view);
    };
  }

  function refuseEarly(w, m) {
    w.log(`hoop: refused, the ${family} stays out of the hoop`);
    w.post('hoop', [m.id, 'refused']);
  }

  // The short answer to a word they do not do: a look about and a short rest, standing.
  function* shortAnswer(W, word) {
    yield* W.toStand();
    yield* W.halt();
    yield* W.once('Idle_3');
    yield* W.wait(0.8);
    W.log(`${word}: answered with a look, standing`);
  }

  let W = null;
  const variant = {
    dressing,
    clipTable: clipTable(family),
    shareLoops: lion,
    pawFloor: { clips: floorClips(family), label: floorLabel(family) },
    extend(w, parts, { petJson, dress }) {
      W = w;
      k = dress.k;
      petJson.wallrunUnit = k;
      // Hoop orders that came before the hoop engine: refused now, the rest left for it.
      const early = window.hoopOrder && Array.isArray(window.hoopOrder.early) ? window.hoopOrder.early : null;
      if (early) {
        const kept = early.filter((m) => hoopAnswer(m) === 'pass');
        for (const m of early) if (hoopAnswer(m) === 'refuse') refuseEarly(W, m);
        early.splice(0, early.length, ...kept);
      }
      // Away, where another pet would nap, they look about.
      const awayAct = W.awayAct;
      W.awayAct = function* bigAway(act) {
        yield* awayAct(act === 'nap' ? 'look' : act);
      };
      if (lion) {
        W.cry = makeRoar(() => new Audio(), (t) => W.log(t), blobSource(fetch, URL));
        swayMane(W, parts, dress);
      }
    },
    ways(climb, w) {
      closeWays(climb);
      if (w.hoop) refuseHoops(window, family, (t) => w.log(t), (n, v) => w.post(n, v));
    },
    command(word) {
      if (!W) return false;
      const info = W.climb && typeof W.climb.wallInfo === 'function' ? W.climb.wallInfo() : null;
      const r = refusedWord(word, { quiet: !!W.quiet, locked: !!W.locked, inAir: W.inAir(), onFloor: !W.onWindow(), wallLive: !!(info && info.live) }, family);
      if (!r) return false;
      W.log(r.line);
      W.away = false;
      W.run(shortAnswer(W, r.word), `cmd ${r.word}`);
      return true;
    },
  };
  startWalker(variant);
  // For tests: the scale, the meshes' coat and the lion's catch clip.
  window.OrrinvaleBig = Object.freeze({
    get k() {
      return k;
    },
    get coat() {
      return coat;
    },
    get landing() {
      return landing;
    },
    get mane() {
      return mane;
    },
  });
}
