// The walker page's decisions about its inputs and looks, as pure functions of plain values:
// the query keys, pack paths, which pictures and design come first, accessories, tints, the
// looks list, bone names, whether a design's own body fits, and the eye split.

export const LIFE_YAW = Math.PI / 2 - 0.35;
export const TILT = (8 * Math.PI) / 180;
export const G = 2600;
export const LOG_KEEP = 2000;
export const EYE_BONES = Object.freeze(['eyeL', 'eyeR']);
export const PICTURE_KINDS = Object.freeze(['albedo', 'metalRough', 'clearcoat', 'sheen', 'glow']);

// size: "s" 0.75, "l" 1.25, else 1. x: a finite number when present and not empty, else null.
export function parseQuery(search) {
  let q;
  try {
    q = new URLSearchParams(String(search || ''));
  } catch (e) {
    q = new URLSearchParams('');
  }
  const size = q.get('size');
  const sizeK = size === 's' ? 0.75 : size === 'l' ? 1.25 : 1;
  const xs = q.get('x');
  let startX = null;
  if (xs !== null && xs.trim() !== '') {
    const n = Number(xs);
    if (Number.isFinite(n)) startX = n;
  }
  return { sizeK, startX, catPx: 100 * sizeK };
}

export function logLine(seconds, text) {
  return `${(Math.round(seconds * 100) / 100).toFixed(2)} ${text}`;
}

// A file named by designs.json is a plain relative name inside the pet's folder: no scheme, no
// absolute path, no "..", no empty or "." parts, no backslash, no query or fragment.
export function safePackPath(name) {
  if (typeof name !== 'string' || name === '' || name.length > 512) return null;
  if (/[\\?#%\u0000-\u001f]/.test(name)) return null;
  if (name.startsWith('/') || /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(name)) return null;
  const parts = name.split('/');
  if (parts.some((p) => p === '' || p === '.' || p === '..')) return null;
  return name;
}

const SHARED_MAP = { metalRough: 'metalRough', clearcoat: 'clearcoat', sheen: 'sheenColor' };

// The picture of kind k for a design: its own, else the coat for the albedo, else the shared
// map; a glow only ever from its own pictures.
export function pictureFor(design, kind, maps) {
  const own = design && design.textures && typeof design.textures === 'object' ? design.textures[kind] : undefined;
  if (typeof own === 'string' && own !== '') return own;
  if (kind === 'glow') return null;
  if (kind === 'albedo') return design && typeof design.coat === 'string' && design.coat !== '' ? design.coat : null;
  const shared = maps && typeof maps === 'object' ? maps[SHARED_MAP[kind]] : undefined;
  return typeof shared === 'string' && shared !== '' ? shared : null;
}

export function designPictures(design, maps) {
  const out = {};
  for (const k of PICTURE_KINDS) out[k] = pictureFor(design, k, maps);
  return out;
}

export function designList(dj) {
  return Array.isArray(dj && dj.designs) ? dj.designs.filter((d) => d && typeof d === 'object' && typeof d.id === 'string') : [];
}

export function defaultDesign(dj) {
  const list = designList(dj);
  const id = dj && dj.default !== undefined ? dj.default : dj && dj.defaultDesign;
  return list.find((d) => d.id === id) || list[0] || null;
}

export function designName(d) {
  return d && typeof d.name === 'string' ? d.name : d ? d.id : '';
}

// The design worn at load from the stored id: a listed one is worn; one no longer listed gives
// the default, which is stored in its place with a note.
export function firstDesign(dj, stored) {
  const list = designList(dj);
  const def = defaultDesign(dj);
  const notes = [];
  let store = null;
  let design = def;
  if (typeof stored === 'string' && stored !== '') {
    const found = list.find((d) => d.id === stored);
    if (found) design = found;
    else if (def) {
      store = def.id;
      notes.push(`design: saved design ${stored} is not in the list, ${designName(def)}`);
    }
  }
  return { design, defaultDesign: def, notes, store };
}

export function albedoFallbackNote(file, def) {
  return `design: ${file} would not load, ${designName(def)}`;
}

export function designBody(design, dj) {
  if (design && typeof design.model === 'string' && design.model !== '') return design.model;
  return dj && typeof dj.model === 'string' ? dj.model : null;
}

// An accessory's id: its own, else pet.json's name for its file, else the file's name.
export function accessoryId(acc, petAcc) {
  if (acc && typeof acc.id === 'string' && acc.id !== '') return acc.id;
  const file = acc && typeof acc.file === 'string' ? acc.file : '';
  if (petAcc && typeof petAcc === 'object' && typeof petAcc[file] === 'string' && petAcc[file] !== '') return petAcc[file];
  return file.split('/').pop().replace(/\.glb$/, '');
}

export function accessoryLabel(acc, id) {
  if (acc && typeof acc.label === 'string' && acc.label !== '') return acc.label;
  if (acc && typeof acc.name === 'string' && acc.name !== '') return acc.name;
  const s = String(id);
  return (s.charAt(0).toUpperCase() + s.slice(1)).replace(/[-_]/g, ' ');
}

// The ids worn from acc:<pet>: absent (null) means all; unreadable (undefined) means none.
export function wornAccIds(stored, ids) {
  if (stored === null) return [...ids];
  if (typeof stored !== 'string') return [];
  let list;
  try {
    list = JSON.parse(stored);
  } catch (e) {
    return [];
  }
  if (!Array.isArray(list)) return [];
  return ids.filter((id) => list.includes(id));
}

// Every distinct file an accessory may wear.
export function accessoryFiles(acc) {
  if (acc && acc.byDesign && typeof acc.byDesign === 'object') {
    return [...new Set(Object.values(acc.byDesign).filter((f) => typeof f === 'string' && f !== ''))];
  }
  return acc && typeof acc.file === 'string' && acc.file !== '' ? [acc.file] : [];
}

// The file worn with a design: null when the accessory shows every part (no byDesign), false
// when it shows none.
export function accessoryFileFor(acc, designId, defaultId) {
  if (!acc || !acc.byDesign || typeof acc.byDesign !== 'object') return null;
  const own = acc.byDesign[designId];
  if (typeof own === 'string' && own !== '') return own;
  if (acc.onlyNamed === true) return false;
  const def = acc.byDesign[defaultId];
  return typeof def === 'string' && def !== '' ? def : false;
}

export function accessoryOffered(acc, designId) {
  if (!acc || acc.onlyNamed !== true || !acc.byDesign || typeof acc.byDesign !== 'object') return true;
  const own = acc.byDesign[designId];
  return typeof own === 'string' && own !== '';
}

// A tint: "#rrggbb" (sRGB) or [r, g, b] (linear); anything else is none.
export function parseTint(t) {
  if (typeof t === 'string' && /^#[0-9a-fA-F]{6}$/.test(t)) return { space: 'srgb', hex: parseInt(t.slice(1), 16) };
  if (Array.isArray(t) && t.length === 3 && t.every((v) => typeof v === 'number' && Number.isFinite(v))) {
    return { space: 'linear', rgb: [t[0], t[1], t[2]] };
  }
  return null;
}

export function tintFor(acc, accId, design) {
  const id = design ? design.id : undefined;
  if (acc && acc.tints && typeof acc.tints === 'object' && acc.tints[id] !== undefined) return parseTint(acc.tints[id]);
  const own = design && design.accessoryTints && typeof design.accessoryTints === 'object' ? design.accessoryTints[accId] : undefined;
  return own === undefined ? null : parseTint(own);
}

// looks:<pet>: every design [id, name], and the accessories offered [id, label].
export function looksJson(designs, offered) {
  return JSON.stringify({
    d: designs.map((d) => [d.id, designName(d)]),
    a: offered.map((a) => [a.id, a.label]),
  });
}

// The pack spellings of bones the page names otherwise.
export const BONE_RENAMES = Object.freeze({
  claws_fL: 'claw_fL',
  claws_fR: 'claw_fR',
  claws_bL: 'claw_bL',
  claws_bR: 'claw_bR',
  Spine_04: 'spine_04',
  Ear_01L: 'ear_1L',
  Ear_01R: 'ear_1R',
  Tail_01: 'tail_01',
  Tail_02: 'tail_02',
  Tail_03: 'tail_03',
  Tail_04: 'tail_04',
  Tail_05: 'tail_05',
});

// Old name -> new name for the bones that take the page's names: only where no other bone
// already has the page's name.
export function boneRenameMap(names) {
  const have = new Set(names);
  const out = new Map();
  for (const n of names) {
    const to = BONE_RENAMES[n];
    if (to && !have.has(to)) {
      out.set(n, to);
      have.add(to);
    }
  }
  return out;
}

// A track name "bone.property" following a renamed bone.
export function renameTrack(trackName, map) {
  const dot = trackName.indexOf('.');
  if (dot < 0) return trackName;
  const bone = trackName.slice(0, dot);
  return map.has(bone) ? map.get(bone) + trackName.slice(dot) : trackName;
}

export function clipBaseName(name) {
  const s = String(name);
  return s.slice(s.lastIndexOf('|') + 1);
}

export const EAR_SPRING_CLIPS = Object.freeze(['Idle_3', 'Scratching']);
export const EAR_BONES = Object.freeze(['ear_1L', 'ear_1R', 'Ear_02L', 'Ear_02R', 'ear_2L', 'ear_2R']);

export function dropsEarTrack(clipName, trackName) {
  if (!EAR_SPRING_CLIPS.includes(clipBaseName(clipName))) return false;
  const dot = trackName.indexOf('.');
  return EAR_BONES.includes(dot < 0 ? trackName : trackName.slice(0, dot));
}

function sameArray(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Whether a design's own body can be worn on the worn skeleton. Each side is plain data:
// {vertexCount, skinIndex, skinWeight, uv, index, boneNames, inverseBinds (flat)}; the worn
// side's index is its triangle list as built. Answers null when it fits, else the first reason.
export function bodyMismatch(worn, body) {
  if (!body) return 'no skinned mesh';
  if (worn.vertexCount !== body.vertexCount) return 'vertex count';
  if (!sameArray(worn.skinIndex, body.skinIndex)) return 'skin indices';
  if (!sameArray(worn.skinWeight, body.skinWeight)) return 'skin weights';
  if (!sameArray(worn.uv, body.uv)) return 'uvs';
  if (!sameArray(worn.index, body.index)) return 'triangles';
  if (!sameArray(worn.boneNames, body.boneNames)) return 'bones';
  if (!sameArray(worn.inverseBinds, body.inverseBinds)) return 'inverse binds';
  return null;
}

// The body's triangles in two groups: those whose three corners are each carried most by an eye
// bone go last. Answers the new index and where the eye group starts.
export function eyeSplit(index, skinIndex, skinWeight, itemSize, eyeBoneIndices) {
  const eyes = new Set(eyeBoneIndices);
  const isEye = (v) => {
    let best = -1;
    let bone = -1;
    for (let k = 0; k < itemSize; k++) {
      const w = skinWeight[v * itemSize + k];
      if (w > best) {
        best = w;
        bone = skinIndex[v * itemSize + k];
      }
    }
    return best > 0 && eyes.has(bone);
  };
  return splitTriangles(index, (a, b, c) => isEye(a) && isEye(b) && isEye(c));
}

// The triangles for which isEye(a, b, c) holds go last, the others keep their order.
export function splitTriangles(index, isEye) {
  const body = [];
  const eye = [];
  for (let t = 0; t + 2 < index.length; t += 3) {
    const a = index[t];
    const b = index[t + 1];
    const c = index[t + 2];
    (isEye(a, b, c) ? eye : body).push(a, b, c);
  }
  const out = new Uint32Array(body.length + eye.length);
  out.set(body, 0);
  out.set(eye, body.length);
  return { index: out, eyeStart: body.length, eyeCount: eye.length };
}

// Screen before the first catScreen, and the merge of what the stage sends.
export function defaultScreen(w, h) {
  return { w, h, floor: 0, menu: 25, left: 0, right: w };
}

export function mergeScreen(screen, s) {
  const out = { ...screen };
  if (s && typeof s === 'object') {
    for (const k of ['w', 'h', 'floor', 'menu', 'left', 'right']) {
      if (typeof s[k] === 'number' && Number.isFinite(s[k])) out[k] = s[k];
    }
  }
  return out;
}

export function startX(screen, given, halfWidth) {
  const lo = screen.left + halfWidth;
  const hi = Math.max(lo, screen.right - halfWidth);
  const x = given === null || given === undefined ? screen.w * 0.4 : given;
  return Math.min(hi, Math.max(lo, x));
}
