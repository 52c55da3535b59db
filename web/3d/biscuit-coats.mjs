// Biscuit's coats: the table, the coat she starts in, and the wardrobe that loads a pick and puts
// it on (the newest pick wins). Pictures come through the loader handed in, so node tests drive
// this with fake loaders; the three.js side is biscuit-dress.mjs.

export const COATS = Object.freeze({
  tuxedo: Object.freeze({ file: 'coats/bold_tuxedo.webp', normal: 'coats/normal.webp', name: 'Tuxedo', menu: 'coat-tuxedo' }),
  bw_photo: Object.freeze({ file: 'coats/bold_bw_photo.webp', normal: 'coats/normal.webp', name: 'Black and white', menu: 'coat-bw' }),
  live: Object.freeze({ file: 'coats/coat_live.webp', normal: 'coats/normal.webp', name: 'Orange', menu: 'coat-orange' }),
  solidwhite: Object.freeze({ file: 'coats/bold_solidwhite.webp', normal: 'coats/normal_smooth.webp', name: 'Solid White', menu: 'coat-white' }),
  solidblack: Object.freeze({ file: 'coats/bold_solidblack.webp', normal: 'coats/normal_smooth.webp', name: 'Solid Black', menu: 'coat-black' }),
});
export const DEFAULT_COAT = 'tuxedo';
export const FALLBACK_COAT = 'live';
export const COAT_KEY = 'coat';

export const coatOf = (key) => (typeof key === 'string' && Object.prototype.hasOwnProperty.call(COATS, key) ? COATS[key] : null);

// The stored value she starts in: a value not in the table (or none) is Tuxedo; an unknown one
// is noted and replaced in storage.
export function firstCoat(stored) {
  if (stored === null || stored === undefined) return { key: DEFAULT_COAT, note: null, store: null };
  if (coatOf(stored)) return { key: stored, note: null, store: null };
  return { key: DEFAULT_COAT, note: `coat: saved coat ${stored} is not in the list, Tuxedo`, store: DEFAULT_COAT };
}

// env: {load(file, kind) -> Promise<picture|null> (kind 'coat' or 'normal'), put({key, picture,
// normal}) (normal undefined: unchanged), release(picture), storeGet, storeSet, log, sd (low
// detail: nothing is loaded at start, no surface map is ever loaded)}
export function makeWardrobe(env) {
  const { load, put, release, storeGet, storeSet, log } = env;
  const sd = env.sd === true;
  let worn = null; // the stored value worn
  let picture = null; // its picture (null: the model's own)
  let normal = null; // the surface map worn and its file
  let normalFile = null;
  let pick = 0; // the newest pick; an older one finishing later is thrown away
  const notes = [];

  const drop = (...pics) => {
    for (const p of pics) if (p && p !== picture && p !== normal) release(p);
  };

  // The coat at start: the stored one, else Orange when its picture will not load.
  async function start() {
    const first = firstCoat(storeGet(COAT_KEY));
    if (first.note) notes.push(first.note);
    if (first.store) storeSet(COAT_KEY, first.store);
    worn = first.key;
    if (sd) return { key: worn, picture: null, normal: null, sd: true };
    const asked = COATS[worn];
    let [pic, map] = await Promise.all([load(asked.file, 'coat'), load(asked.normal, 'normal')]);
    if (!pic) {
      notes.push(`coat: ${asked.file} would not load, Orange`);
      storeSet(COAT_KEY, FALLBACK_COAT);
      const orange = COATS[FALLBACK_COAT];
      const fallback = worn === FALLBACK_COAT;
      worn = FALLBACK_COAT;
      if (!fallback) {
        const want = [load(orange.file, 'coat')];
        if (orange.normal !== asked.normal) want.push(load(orange.normal, 'normal'));
        const [p2, m2] = await Promise.all(want);
        pic = p2;
        if (want.length > 1) {
          if (map) release(map);
          map = m2;
        }
      }
    }
    picture = pic || null;
    normal = map || null;
    normalFile = normal ? COATS[worn].normal : null;
    return { key: worn, picture, normal, sd: false };
  }

  // "coat <name>": 'unknown', 'already', 'dropped', 'failed' or 'worn'.
  async function wear(name) {
    const coat = coatOf(name);
    if (!coat) {
      log(`coat: no skin ${name}`);
      return 'unknown';
    }
    if (name === worn) {
      pick++;
      log(`coat: already ${name}`);
      return 'already';
    }
    const mine = ++pick;
    const wantNormal = !sd && coat.normal !== normalFile;
    const [pic, map] = await Promise.all([load(coat.file, 'coat'), wantNormal ? load(coat.normal, 'normal') : null]);
    if (mine !== pick) {
      drop(pic, map);
      return 'dropped';
    }
    const failed = !pic ? coat.file : wantNormal && !map ? coat.normal : null;
    if (failed) {
      log(`coat: could not load ${failed}`);
      drop(pic, map);
      return 'failed';
    }
    const oldPicture = picture;
    const oldNormal = wantNormal ? normal : null;
    picture = pic;
    if (wantNormal) {
      normal = map;
      normalFile = coat.normal;
    }
    put({ key: name, picture: pic, normal: wantNormal ? map : undefined });
    if (oldPicture) release(oldPicture);
    if (oldNormal) release(oldNormal);
    worn = name;
    storeSet(COAT_KEY, name);
    log(`coat: ${coat.file}${wantNormal ? ` surface ${coat.normal}` : ''}`);
    return 'worn';
  }

  return {
    start,
    wear,
    notes: () => notes.slice(),
    get worn() {
      return worn;
    },
    get picture() {
      return picture;
    },
    get normal() {
      return normal;
    },
    get normalFile() {
      return normalFile;
    },
  };
}
