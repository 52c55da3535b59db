// The horse and the lion measured as their pages play them: bones under the page's names,
// each page name playing its own clip (the pet's turn clips first, calmed as the page calms
// them).
import * as THREE from 'three';
import { RIG_NAMES, PAGE_CLIPS, TURNS } from './bignames.mjs';

// A copy of a clip with every track moved toward `to`'s first value of that track by its
// share (per bone, else `by`); rotations slerped, other values blended.
export function calmClip(clip, to, by, shareOf) {
  const first = new Map(to.tracks.map((t) => [t.name, t.values.slice(0, t.getValueSize())]));
  const q = new THREE.Quaternion();
  const r = new THREE.Quaternion();
  const tracks = clip.tracks.map((t) => {
    const c = t.clone();
    const target = first.get(t.name);
    const share = shareOf(t.name.split('.')[0]) ?? by;
    if (!target || !(share > 0)) return c;
    const n = t.getValueSize();
    for (let i = 0; i < c.times.length; i++) {
      if (n === 4) {
        q.fromArray(c.values, i * 4);
        r.fromArray(target, 0);
        q.slerp(r, share);
        q.toArray(c.values, i * 4);
      } else for (let k = 0; k < n; k++) c.values[i * n + k] += (target[k] - c.values[i * n + k]) * share;
    }
    return c;
  });
  return new THREE.AnimationClip(clip.name, clip.duration, tracks);
}

// Renames a loaded model's bones and tracks to the page's names and adds each page name's
// clip. Answers the model.
export function pageView(m, family) {
  const back = new Map(Object.entries(RIG_NAMES[family]).map(([page, own]) => [own, page]));
  const rename = (n) => back.get(n) ?? n;
  for (const j of m.joints) j.name = rename(j.name);
  m.bones.clear();
  for (const b of m.joints) m.bones.set(b.name, b);
  for (const clip of m.clips.values())
    for (const t of clip.tracks) {
      const dot = t.name.indexOf('.');
      t.name = rename(t.name.slice(0, dot)) + t.name.slice(dot);
    }
  const own = new Map(m.clips);
  for (const [page, name] of Object.entries(PAGE_CLIPS[family])) m.clips.set(page, own.get(name));
  const turn = TURNS[family];
  for (const side of ['L', 'R']) {
    let clip = own.get(turn.clips[side]);
    if (turn.calm && own.has(turn.calm.to)) {
      const shares = turn.calm.bones || {};
      clip = calmClip(clip, own.get(turn.calm.to), turn.calm.by, (bone) => shares[RIG_NAMES[family][bone] ?? bone]);
    }
    m.clips.set(`Walk_${side}_IP`, clip);
  }
  return m;
}
