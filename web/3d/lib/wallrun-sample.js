// The wall run's clip measures taken on the model: every clip is sampled through the climb
// engine's pose sampling, turned into drawn offsets for each facing, and handed to the pure track
// builders. Run once at setup; the idle pose is put back afterwards.
import * as THREE from './three.module.js';
import { FAMILY_CLIPS, PAWS, PAW_STYLE, byFamily, catchTrack, crouchTime, leapTimes, legShort, lowestTime } from './wallrun-measure.js';

const ENDS = ['fL', 'fR', 'bL', 'bR'];

export function measureClips(climb, S, pet, block, px, style = PAW_STYLE) {
  const clips = FAMILY_CLIPS[pet.family];
  const act = (name) => (typeof S.clipAct === 'function' ? S.clipAct(name) : S.act(name));
  const duration = (name) => {
    const a = name ? act(name) : null;
    return a ? a.getClip().duration : 0;
  };
  const bones = new Map();
  S.model.traverse((o) => {
    if (o.isBone) bones.set(o.name, o);
  });
  const local = (b) => S.holder.worldToLocal(b.getWorldPosition(new THREE.Vector3()));
  const chain = (e) => ['claw', 'foot', 'leg', 'hip'].map((k) => bones.get(`${k}_${e}`));
  // Samples a pose and reads the hips and the legs' straight lengths with it.
  const sample = (clip, t) => {
    const pose = climb.samplePose(clip, t);
    const legs = ENDS.map((e) => {
      const c = chain(e);
      if (c.some((b) => !b)) return null;
      const pts = c.map(local);
      let len = 0;
      for (let i = 1; i < pts.length; i++) len += pts[i].distanceTo(pts[i - 1]);
      return { hip: pts[3], len };
    });
    return { ...pose, legs };
  };
  const view = (p, d) => (p ? climb.proj(p, d, 0) : null);
  const mean = (a) => a.reduce((s, v) => s + v, 0) / a.length;
  const out = { ok: false, tracks: {}, sink: 0, crouch: 0, leap: null, headReach: 0, runPelvis: {} };

  // The catch track, per facing.
  const catchDur = duration(clips.catch);
  if (catchDur > 0) {
    const frontUp = (pose, d) => mean([0, 1].map((k) => view(pose.p[k], d).y));
    const end = sample(clips.catch, catchDur);
    const endFront = frontUp(end, 1);
    const t0 = lowestTime((t) => {
      const pose = sample(clips.catch, t);
      return view(pose.spine, 1).y - (frontUp(pose, 1) - endFront);
    }, catchDur);
    const poses = [];
    for (let i = 0; i <= style.track; i++) {
      const t = t0 + ((catchDur - t0) * i) / style.track;
      poses.push([t, sample(clips.catch, t)]);
    }
    for (const d of [1, -1]) {
      const rows = poses.map(([t, pose]) => ({
        t,
        front: frontUp(pose, d),
        hind: Math.min(...[2, 3].map((k) => d * view(pose.p[k], d).x)),
        px: d * view(pose.spine, d).x,
        py: view(pose.spine, d).y,
      }));
      out.tracks[d] = catchTrack(rows, pet, style);
    }
  }

  // The run: the pelvis's mean offset, the sink, the head's reach.
  const runClip = (block.run && block.run.clip) || clips.run;
  const runDur = duration(runClip);
  if (runDur > 0) {
    const cycle = Number(block.run.cycle) > 0 ? Number(block.run.cycle) : runDur;
    for (const d of [1, -1]) {
      const at = [];
      for (let i = 0; i < 8; i++) at.push(view(sample(runClip, (cycle * i) / 8).spine, d));
      out.runPelvis[d] = { x: mean(at.map((p) => d * p.x)), y: mean(at.map((p) => p.y)) };
    }
    let worst = 0;
    PAWS.forEach((paw, k) => {
      const ff = block.run.footfalls && block.run.footfalls[paw];
      if (!Array.isArray(ff)) return;
      const [down, up] = ff;
      const span = up >= down ? up - down : up + 1 - down; // a footfall may wrap past the cycle's end
      const ground = Number((block.run.ground || {})[paw]) * px || 0;
      for (let j = 0; j < 7; j++) {
        const share = (down + (span * j) / 7) % 1;
        const pose = sample(runClip, share * cycle);
        const leg = pose.legs[k];
        if (leg) worst = Math.max(worst, legShort(view(leg.hip, 1).y, leg.len, ground));
      }
    });
    out.sink = Math.min(worst, style.sink * pet.hip);
    let reach = 0;
    for (let i = 0; i < 16; i++) {
      const pose = sample(runClip, (cycle * i) / 16);
      if (pose.head && pose.spine) reach = Math.max(reach, pose.head.distanceTo(pose.spine));
    }
    out.headReach = reach;
  }

  // The start clip's crouch and, for a single leap clip, its times.
  const startDur = duration(clips.start);
  const standing = sample(clips.idle, 0).p.map((p) => (p ? view(p, 1).y : 0));
  const lift = style.offGround * pet.legHind;
  const scan = (clip, dur) => {
    const rows = [];
    for (let t = 0; t <= dur + 1e-9; t += style.scan) {
      const pose = sample(clip, t);
      const hind = pose.p[2] && pose.p[3] ? pose.p[2].clone().add(pose.p[3]).multiplyScalar(0.5) : null;
      rows.push({
        t,
        gap: hind && pose.spine ? pose.spine.distanceTo(hind) : Infinity,
        py: pose.spine ? view(pose.spine, 1).y : 0,
        paws: pose.p.map((p, k) => (p ? view(p, 1).y - standing[k] : 0)),
      });
    }
    return rows;
  };
  if (startDur > 0) {
    const rows = scan(clips.start, startDur);
    const leapClip = clips.air === clips.start || clips.air === null ? null : clips.air;
    const single = pet.family === 'horse' || pet.family === 'lion';
    const off = single ? rows.find((r) => r.paws.every((p) => p > lift)) : null;
    out.crouch = crouchTime(rows, off ? off.t : Infinity);
    if (single) {
      const airRows = leapClip ? scan(leapClip, duration(leapClip)) : rows;
      out.leap = leapTimes(airRows, lift);
    }
  }

  // The idle pose back.
  const idle = act(clips.idle);
  if (idle) {
    idle.reset();
    idle.play();
    idle.setEffectiveWeight(1);
  }
  out.ok = !!out.tracks[1];
  out.standIn = byFamily(style.standIn, pet.family, 0);
  return out;
}
