// The four bird packs: each pack's name, its five birds in flock order, and the colours each
// species' two pictures are painted from. Keys a species leaves out fall back to the ones
// named in the comment beside them.
export const BIRD_PACKS = Object.freeze({
  'birds-backyard': {
    name: 'Backyard America',
    birds: [
      ['americanrobin', 'American Robin', { back: '#5c5650', head: '#2c2a29', breast: '#c8602a', belly: '#ece6dc', wing: '#4e4a46', tail: '#34302e', beak: '#e2b232', legs: '#6a5a4a', eyeRing: '#f4f0e8' }],
      ['americangoldfinch', 'American Goldfinch', { back: '#f0d01c', head: '#f2d41e', cap: '#141414', breast: '#f4d820', belly: '#f6e070', wing: '#1c1c1c', wingbar: '#f2f0ea', tail: '#222222', beak: '#e8a070', legs: '#c8a080' }],
      ['housefinch', 'House Finch', { back: '#8a6a55', head: '#d0343a', breast: '#d43c3e', belly: '#ebe0cc', streaks: '#7a5a46', wing: '#6a5040', wingbar: '#d8c8b0', tail: '#5e4a3c', beak: '#9a8a80', legs: '#8a7060' }],
      ['blackcappedchickadee', 'Black-capped Chickadee', { back: '#8c8c8a', head: '#f4f2ee', cap: '#151515', throat: '#151515', breast: '#f0ece4', belly: '#dcbc94', wing: '#5a5a5a', wingbar: '#e8e8e4', tail: '#555555', beak: '#222222', legs: '#3a3a44' }],
      ['yellowwarbler', 'Yellow Warbler', { back: '#d2c032', head: '#f2dc3a', breast: '#f2da36', belly: '#f4e25a', streaks: '#c05a30', wing: '#b4a030', wingbar: '#f0e060', tail: '#b8a434', beak: '#4a4634', legs: '#c8b060' }],
    ],
  },
  'birds-bluebirds': {
    name: 'Bluebirds & Buntings',
    birds: [
      ['birdflat', 'Eastern Bluebird', { back: '#2a5fc8', head: '#2c62ca', throat: '#c8743a', breast: '#c8743a', belly: '#f0ece4', wing: '#2a58c0', tail: '#2050b0', beak: '#222222', legs: '#333333' }],
      ['westernbluebird', 'Western Bluebird', { back: '#9c5a34', head: '#2a4fc0', throat: '#2a4fc0', breast: '#c0683a', belly: '#9aa8c0', wing: '#3060d0', tail: '#2a56c4', beak: '#222222', legs: '#333333' }],
      ['mountainbluebird', 'Mountain Bluebird', { back: '#6cb0e8', head: '#7ab8ec', breast: '#a8d2f2', belly: '#dcecf8', wing: '#5aa0e8', wingtip: '#3a6aa8', tail: '#4a90d8', beak: '#222222', legs: '#333333' }],
      ['indigobunting', 'Indigo Bunting', { back: '#2a40b8', head: '#2c44c4', breast: '#2e48c0', belly: '#3a52c4', wing: '#1e2e90', tail: '#1c2a86', beak: '#8a9098', legs: '#3a3a3a' }],
      ['paintedbunting', 'Painted Bunting', { back: '#78be30', head: '#2a40c8', throat: '#e0302a', breast: '#e0302a', belly: '#e23a30', eyeRing: '#e0302a', wing: '#3a8a30', tail: '#5a3a60', beak: '#555555', legs: '#6a5a5a' }],
    ],
  },
  'birds-bright': {
    name: 'Bright Colours',
    birds: [
      ['scarlettanager', 'Scarlet Tanager', { back: '#dc1e1e', head: '#e22222', breast: '#e42424', belly: '#e22a26', wing: '#141414', tail: '#141414', beak: '#b8b090', legs: '#5a5a5a' }],
      ['baltimoreoriole', 'Baltimore Oriole', { back: '#141414', head: '#141414', breast: '#f08a1a', belly: '#f4a030', wing: '#161616', wingbar: '#f2f0ea', shoulder: '#f08a1a', tail: '#e07a18', beak: '#5a6070', legs: '#5a6070' }],
      ['redwingedblackbird', 'Red-winged Blackbird', { back: '#121212', head: '#141414', breast: '#131313', belly: '#121212', wing: '#121212', shoulder: '#e02828', wingbar: '#f0d040', tail: '#101010', beak: '#111111', legs: '#222222' }],
      ['rosebreastedgrosbeak', 'Rose-breasted Grosbeak', { back: '#141414', head: '#141414', throat: '#141414', breast: '#d82848', belly: '#f4f2ee', wing: '#161616', wingbar: '#f4f2ee', tail: '#181818', beak: '#f0e8d8', legs: '#5a5a6a' }],
      ['westerntanager', 'Western Tanager', { back: '#1e1e1e', head: '#e04a28', breast: '#f2d83a', belly: '#f2dc40', wing: '#1a1a1a', wingbar: '#f2d83a', tail: '#202020', beak: '#c8a860', legs: '#5a5a5a' }],
    ],
  },
  'birds-europe': {
    name: 'European Garden',
    birds: [
      ['europeanrobin', 'European Robin', { back: '#7a6a4a', head: '#7c6c4c', face: '#e0702a', throat: '#e0702a', breast: '#e0702a', belly: '#efe9e0', border: '#a8b0b8', wing: '#6e5e44', tail: '#6a5a42', beak: '#222222', legs: '#6a5a50' }],
      ['bluetit', 'Blue Tit', { back: '#8aa040', head: '#f6f4f0', cap: '#3a80d8', stripe: '#1a2a50', throat: '#1a2a50', breast: '#f0d830', belly: '#f0dc44', wing: '#3a78c8', wingbar: '#f4f2ee', tail: '#3a70c0', beak: '#222222', legs: '#4a5a6a' }],
      ['goldcrest', 'Goldcrest', { back: '#8a9a50', head: '#8e9e54', cap: '#f0b820', stripe: '#202020', breast: '#d8d8b8', belly: '#dcdcc0', wing: '#6a7a40', wingbar: '#f2f2e0', tail: '#6a7640', beak: '#222222', legs: '#8a7a60' }],
      ['europeanstarling', 'European Starling', { back: '#1e2226', head: '#22262c', breast: '#1e2228', belly: '#20242a', sheen: '#5a3a7a', spots: '#e8e4d8', wing: '#24282c', tail: '#1c2024', beak: '#e0c030', legs: '#c08070' }],
      ['songthrush', 'Song Thrush', { back: '#8a6a44', head: '#8c6c46', breast: '#e0c890', belly: '#efe6d0', spots: '#4a3420', wing: '#7a5e3e', wingbar: '#c8a878', tail: '#7e6040', beak: '#5a4a3a', legs: '#d0a890' }],
    ],
  },
});

export const BIRD_PACK_IDS = Object.freeze(Object.keys(BIRD_PACKS));

// The colours every picture is painted with: a species' own keys over these derived ones.
export function fullColours(c) {
  return {
    cap: c.head,
    face: c.head,
    throat: c.breast,
    stripe: null,
    border: null,
    eyeRing: null,
    wingbar: null,
    wingtip: c.wing,
    shoulder: null,
    streaks: null,
    spots: null,
    sheen: null,
    ...c,
  };
}
