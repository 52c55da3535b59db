// The clip layer: the pack model's clips played under the page's names, one mixer action per
// model clip, with cross-fades that start from the weight each clip has now (a clip replaced in
// the frame it began fades from where it got to, with no pop). The per-pet edits of pet.json
// (the jaw held shut, the pet's own turn clips and their calming) are made once, here.
// three.js comes in as an argument, so node tests run this without a page.
import { baseName, isSitLie, isTrotRun, LOOPING, ownTurns, resolveClip, STRIKES } from './walker-cliptable.mjs';

const boneOf = (trackName) => trackName.slice(0, trackName.lastIndexOf('.'));

// Holds the jaw shut in every clip but its own, and leaves the tongue as built there.
export function holdMouth(byName, mouth) {
  if (!mouth || typeof mouth !== 'object' || typeof mouth.bone !== 'string') return 0;
  const shut = byName.get(mouth.shut);
  const track = shut && shut.tracks.find((t) => t.name === `${mouth.bone}.quaternion`);
  if (!track) return 0;
  const q = Array.from(track.values.slice(0, 4));
  const open = new Set(Array.isArray(mouth.open) ? mouth.open : []);
  const still = new Set((Array.isArray(mouth.still) ? mouth.still : []).filter((b) => typeof b === 'string'));
  let edited = 0;
  for (const [name, clip] of byName) {
    if (open.has(name)) continue;
    for (const t of clip.tracks) {
      if (t.name !== `${mouth.bone}.quaternion`) continue;
      for (let i = 0; i < t.values.length; i += 4) t.values.set(q, i);
      edited++;
    }
    clip.tracks = clip.tracks.filter((t) => !still.has(boneOf(t.name)));
  }
  return edited;
}

// A turn clip moved toward the first pose of a rest clip by each bone's share.
export function calmClip(THREE, clip, rest, calm) {
  const by = typeof calm.by === 'number' && calm.by >= 0 && calm.by <= 1 ? calm.by : 0;
  const bones = calm.bones && typeof calm.bones === 'object' ? calm.bones : {};
  const out = clip.clone();
  const qa = new THREE.Quaternion();
  const qb = new THREE.Quaternion();
  for (const t of out.tracks) {
    const r = rest.tracks.find((x) => x.name === t.name);
    if (!r) continue;
    const own = bones[boneOf(t.name)];
    const k = typeof own === 'number' && own >= 0 && own <= 1 ? own : by;
    if (k === 0) continue;
    const n = t.getValueSize();
    if (t.name.endsWith('.quaternion')) {
      qb.fromArray(r.values, 0);
      for (let i = 0; i < t.values.length; i += 4) {
        qa.fromArray(t.values, i).slerp(qb, k);
        qa.toArray(t.values, i);
      }
    } else {
      for (let i = 0; i < t.values.length; i++) t.values[i] += (r.values[i % n] - t.values[i]) * k;
    }
  }
  return out;
}

// env: {log, guard (name) -> bool, label () -> text, where () -> text, speed: pet.json speed,
// table: Map page name -> own clip (optional), shareLoops: bool, plain: play only the model's
// own clip names (no stand-ins, own turns or mouth hold), looping: the clips that loop, in place
// of the shared list, rows: a variant page's own clip rows (Map), looked up after the page's
// stand-ins}
export function makeClips(THREE, model, animations, petJson, env) {
  const byName = new Map();
  for (const c of animations || []) {
    const n = baseName(c.name);
    if (!byName.has(n)) byName.set(n, c);
  }
  const plain = env.plain === true;
  const looping = env.looping instanceof Set ? env.looping : LOOPING;
  const pj = petJson && typeof petJson === 'object' && !plain ? petJson : {};
  holdMouth(byName, pj.mouth);
  const own = ownTurns(pj.turn);
  const calm = pj.turn && typeof pj.turn === 'object' && pj.turn.calm && typeof pj.turn.calm === 'object' ? pj.turn.calm : null;
  if (calm && byName.has(calm.to)) {
    for (const clipName of new Set(own.values())) {
      const c = byName.get(clipName);
      if (c) byName.set(clipName, calmClip(THREE, c, byName.get(calm.to), calm));
    }
  }
  // A variant's own clip table comes after the pet's turn clips (only those are calmed).
  if (env.table) for (const [page, clipName] of env.table) if (!own.has(page)) own.set(page, clipName);
  const speed = env.speed || {};
  const mixer = new THREE.AnimationMixer(model);
  const entries = new Map(); // model clip name -> entry
  let t = 0;
  let current = null;

  function entry(clipName) {
    let e = entries.get(clipName);
    if (!e) {
      const clip = byName.get(clipName);
      const action = mixer.clipAction(clip);
      e = { name: clipName, clip, action, weight: 0, fade: null, page: clipName, ts: 1 };
      entries.set(clipName, e);
    }
    return e;
  }

  const resolve = (name) => (plain ? (typeof name === 'string' && byName.has(name) ? name : null) : resolveClip(name, byName, own, env.rows));
  const setWeight = (e, w) => {
    e.weight = w;
    e.action.setEffectiveWeight(w);
  };

  function play(name, fade = 0.3, timeScale = 1) {
    if (!env.guard(name)) return 0.3;
    const clipName = resolve(name);
    if (!clipName) {
      env.log(`missing clip ${name}`);
      return 0.5;
    }
    const e = entry(clipName);
    const loop = looping.has(name);
    const len = e.clip.duration / Math.max(1e-6, Math.abs(timeScale));
    if (loop && current === e && e.weight > 0 && !(e.fade && e.fade.to === 0)) {
      if (env.shareLoops && e.page !== name) {
        // Another name holds this clip's action: the asked name takes it over where it is.
        e.action.setLoop(THREE.LoopRepeat, Infinity);
        e.action.clampWhenFinished = false;
        e.action.timeScale = timeScale;
        e.ts = timeScale;
        e.action.enabled = true;
        e.action.paused = false;
        if (!e.action.isRunning()) e.action.play();
        e.page = name;
        env.log(`clip ${name}  [${env.label()}] ${env.where()}`);
        return len;
      }
      e.action.timeScale = timeScale;
      e.ts = timeScale;
      e.page = name;
      return len;
    }
    for (const o of entries.values()) {
      if (o === e || o.weight <= 0) continue;
      if (fade === 0 || o.weight < 0.002) {
        o.action.stop();
        setWeight(o, 0);
        o.fade = null;
      } else o.fade = { from: o.weight, to: 0, t0: t, dur: fade };
    }
    const fadingLoop = loop && e.weight > 0 && e.fade && e.fade.to === 0;
    const from = e.weight > 0 ? e.weight : 0;
    if (!fadingLoop) {
      e.action.stop();
      e.action.reset();
    }
    e.action.setLoop(loop ? THREE.LoopRepeat : THREE.LoopOnce, Infinity);
    e.action.clampWhenFinished = !loop;
    e.action.timeScale = timeScale;
    e.ts = timeScale;
    e.action.enabled = true;
    e.action.play();
    if (current && fade > 0) {
      setWeight(e, from);
      e.fade = { from, to: 1, t0: t, dur: fade };
    } else {
      setWeight(e, 1);
      e.fade = null;
    }
    current = e;
    e.page = name;
    env.log(`clip ${name}  [${env.label()}] ${env.where()}`);
    return len;
  }

  // Advances the fades and the mixer by dt.
  function update(dt) {
    t += dt;
    for (const e of entries.values()) {
      if (!e.fade) continue;
      const k = e.fade.dur > 0 ? Math.min(1, (t - e.fade.t0) / e.fade.dur) : 1;
      setWeight(e, e.fade.from + (e.fade.to - e.fade.from) * k);
      if (k >= 1) {
        if (e.fade.to === 0) e.action.stop();
        e.fade = null;
      }
    }
    mixer.update(dt);
  }

  const isMover = (e) => Object.prototype.hasOwnProperty.call(speed, e.page);
  // Whether some clip with weight over `min` passes `test`; no list is made per frame.
  const any = (min, test) => {
    for (const e of entries.values()) if (e.weight > min && test(e)) return true;
    return false;
  };
  const moverList = [];

  const api = {
    mixer,
    byName,
    plain,
    play,
    update,
    resolve,
    has: (name) => byName.has(name),
    clipName: (name) => resolve(name),
    act: (name) => {
      const n = resolve(name);
      return n ? entry(n).action : null;
    },
    current: () => current,
    currentName: () => (current ? current.page : null),
    weightOf: (name) => {
      const n = resolve(name);
      const e = n && entries.get(n);
      return e ? e.weight : 0;
    },
    // The summed weight of the clips whose page name or model clip name passes `test`.
    weightWhere: (test) => {
      let sum = 0;
      for (const e of entries.values()) if (e.weight > 0 && (test(e.page) || test(e.name))) sum += e.weight;
      return sum;
    },
    // Called after each pose for the measures at start: a variant page lays its own changes over
    // the posed clip there too.
    onPose: null,
    // A moving clip runs with weight over 0.05.
    moving: () => any(0.05, isMover),
    // The moving clips with weight over 0.05 (one list, refilled on each call).
    movers: () => {
      moverList.length = 0;
      for (const e of entries.values()) if (e.weight > 0.05 && isMover(e)) moverList.push(e);
      return moverList;
    },
    // Points per second of the moving clips now running, each at its own weight and pace.
    pace: (U) => {
      let sum = 0;
      for (const e of entries.values()) if (e.weight > 0 && isMover(e)) sum += speed[e.page] * e.weight * e.ts;
      return sum * U;
    },
    gripping: () => any(0.05, (e) => STRIKES.has(e.page)),
    trotting: () => any(0.05, (e) => isTrotRun(e.page)),
    sitLie: () => (!!current && isSitLie(current.page)) || any(0.002, (e) => isSitLie(e.page)),
    settled: (name) => !!current && current.page === name && !current.fade && !any(0.02, (e) => e !== current),
    // Stops every clip and poses one at weight 1 from time s (for measures at start).
    pose: (name, s) => {
      const n = resolve(name);
      if (!n) return false;
      for (const e of entries.values()) {
        e.action.stop();
        setWeight(e, 0);
        e.fade = null;
      }
      const e = entry(n);
      e.action.reset();
      e.action.setLoop(THREE.LoopOnce, 1);
      e.action.clampWhenFinished = true;
      e.action.play();
      setWeight(e, 1);
      e.action.time = s;
      mixer.update(0);
      if (typeof api.onPose === 'function') api.onPose();
      return true;
    },
    reset: () => {
      for (const e of entries.values()) {
        e.action.stop();
        setWeight(e, 0);
        e.fade = null;
      }
      current = null;
    },
  };
  return api;
}
