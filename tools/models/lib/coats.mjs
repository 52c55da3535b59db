// The coats: the built-in cat's five and each pack pet's designs (the first is its
// default). Colours are sRGB; marks are laid in order: [region, colour, amount].
const WHITE = '#f2efe8';
const BLACK = '#1c1a1a';
const TAN = '#b8743a';

const blackTan = (black, tan) => ({
  base: black,
  colors: { tan, nose: '#151212' },
  marks: [['muzzle', 'tan', 0.95], ['brows', 'tan'], ['sock', 'tan'], ['chest', 'tan', 0.6], ['cheeks', 'tan', 0.6], ['under', 'tan', 0.35]],
  eye: '#5a3418',
});

export const BISCUIT_COATS = {
  tuxedo: {
    file: 'coats/bold_tuxedo.webp',
    size: 2048,
    spec: { base: '#222020', colors: { w: WHITE, nose: '#e0a0a0', inner: '#c98c8c' }, marks: [['under', 'w'], ['chest', 'w'], ['muzzle', 'w'], ['chin', 'w'], ['sock', 'w'], ['blaze', 'w', 0.8]], eye: '#b9c23a' },
  },
  bw_photo: {
    file: 'coats/bold_bw_photo.webp',
    size: 2048,
    spec: { base: WHITE, colors: { b: '#242222', nose: '#e0a0a0', inner: '#e6b0b0' }, patches: [['b', 0.56]], marks: [['ear', 'b'], ['tailTip', 'b']], eye: '#d9a13a' },
  },
  live: {
    file: 'coats/coat_live.webp',
    size: 2048,
    spec: { base: '#d4863e', tabby: true, colors: { stripe: '#9a4e1c', w: '#f3d9b0', nose: '#d98a7a', inner: '#e6a89a' }, marks: [['under', 'w', 0.8], ['muzzle', 'w', 0.7], ['chin', 'w'], ['sock', 'w', 0.4]], eye: '#d8a030' },
  },
  solidwhite: {
    file: 'coats/bold_solidwhite.webp',
    size: 4096,
    spec: { base: '#f4f1ec', colors: { nose: '#eba4a4', inner: '#f0b4b4', pads: '#e8a0a0' }, eye: '#5f9fd8', sheen: 0.03 },
  },
  solidblack: {
    file: 'coats/bold_solidblack.webp',
    size: 4096,
    spec: { base: '#1a1818', colors: { nose: '#111', inner: '#3a2a2a' }, eye: '#d9882a', innerEar: 0.3 },
  },
};
export const BISCUIT_ORDER = ['tuxedo', 'bw_photo', 'live', 'solidwhite', 'solidblack'];

// Pack designs: [id, name, spec].
export const DESIGNS = {
  'dog-doberman': [
    ['black-tan', 'Black and Tan', blackTan('#1e1b1b', '#a8612c')],
    ['red-tan', 'Red', blackTan('#6e3220', '#c4834a')],
    ['blue-tan', 'Blue', blackTan('#5a6068', '#c08a5a')],
  ],
  'dog-rottweiler': [
    ['black-mahogany', 'Black and Mahogany', blackTan('#1b1818', '#8a4a22')],
    ['red', 'Red', blackTan('#6a3a22', '#b77a48')],
  ],
  'dog-dalmatian': [
    ['black-spots', 'Black Spots', { base: WHITE, spots: { scale: 3.2, r: 0.18, belly: 0.5 }, colors: { spot: BLACK, nose: '#201c1c' }, marks: [['ear', 'spot', 0.6]], eye: '#5a3418' }],
    ['liver-spots', 'Liver Spots', { base: WHITE, spots: { scale: 3.2, r: 0.18, belly: 0.5 }, colors: { spot: '#6b3a24', nose: '#6b3a24' }, eye: '#a8742e' }],
    ['lemon-spots', 'Lemon Spots', { base: WHITE, spots: { scale: 3.0, r: 0.17, belly: 0.5 }, colors: { spot: '#d8a85a', nose: '#6b4a34' }, eye: '#8a5a2a' }],
  ],
  'dog-pitbull': [
    ['blue', 'Blue', { base: '#6c7078', colors: { w: WHITE, nose: '#4a4a52' }, marks: [['chest', 'w'], ['sock', 'w', 0.7]], eye: '#8a7a4a' }],
    ['fawn', 'Fawn', { base: '#c49a6a', colors: { w: WHITE, nose: '#3a2a22' }, marks: [['chest', 'w'], ['sock', 'w', 0.6], ['blaze', 'w', 0.6]], eye: '#6a4020' }],
    ['brindle', 'Brindle', { base: '#8a5a34', brindle: 0.8, colors: { brindle: '#2a1e18', w: WHITE, nose: '#1e1818' }, marks: [['chest', 'w']], eye: '#5a3418' }],
  ],
  'dog-bullterrier': [
    ['white-patch', 'White with a Patch', { base: WHITE, colors: { b: '#3a2c24', nose: '#201a1a', inner: '#e8b0b0' }, marks: [['brows', 'b', 0.9]], eye: '#2a1a10' }],
    ['brindle-white', 'Brindle and White', { base: '#7a5030', brindle: 0.7, colors: { brindle: '#2a1a12', w: WHITE, nose: '#1e1818' }, marks: [['muzzle', 'w'], ['blaze', 'w'], ['chest', 'w'], ['under', 'w'], ['sock', 'w']], eye: '#2a1a10' }],
    ['tricolour', 'Tricolour', { base: '#241e1c', colors: { w: WHITE, tan: TAN, nose: '#1e1818' }, marks: [['cheeks', 'tan'], ['brows', 'tan'], ['muzzle', 'w'], ['blaze', 'w'], ['chest', 'w'], ['under', 'w'], ['sock', 'w']], eye: '#2a1a10' }],
  ],
  'dog-jrterrier': [
    ['tan-white', 'Tan and White', { base: WHITE, patches: [['tan', 0.6]], colors: { tan: '#b87a40', nose: '#1e1818' }, marks: [['ear', 'tan'], ['cheeks', 'tan', 0.7]], eye: '#4a2a14' }],
    ['tricolour', 'Tricolour', { base: WHITE, patches: [['b', 0.6]], colors: { b: '#221c1c', tan: '#b87a40', nose: '#1e1818' }, marks: [['ear', 'tan'], ['cheeks', 'tan', 0.8]], eye: '#4a2a14' }],
    ['black-white', 'Black and White', { base: WHITE, patches: [['b', 0.58]], colors: { b: '#221c1c', nose: '#1e1818' }, marks: [['ear', 'b'], ['cheeks', 'b', 0.7]], eye: '#4a2a14' }],
  ],
  'dog-boxer': [
    ['fawn', 'Fawn', { base: '#c48a4e', colors: { m: '#201a18', w: WHITE, nose: '#151212' }, marks: [['muzzle', 'm'], ['chest', 'w'], ['sock', 'w', 0.8]], eye: '#4a2a14' }],
    ['brindle', 'Brindle', { base: '#9a6436', brindle: 0.75, colors: { brindle: '#2a1c14', m: '#201a18', w: WHITE, nose: '#151212' }, marks: [['muzzle', 'm'], ['chest', 'w']], eye: '#4a2a14' }],
    ['white', 'White', { base: WHITE, colors: { nose: '#d09090', inner: '#e8b0b0' }, marks: [['brows', '#c48a4e', 0.7]], eye: '#4a2a14' }],
  ],
  'dog-pug': [
    ['fawn', 'Fawn', { base: '#d6b07a', colors: { m: '#1e1a18', nose: '#151212' }, marks: [['muzzle', 'm'], ['ear', 'm'], ['nose', 'm']], eye: '#2a1a10' }],
    ['black', 'Black', { base: '#1e1b1b', colors: { nose: '#151212' }, eye: '#2a1a10' }],
    ['apricot', 'Apricot', { base: '#d69a5a', colors: { m: '#231c18', nose: '#151212' }, marks: [['muzzle', 'm'], ['ear', 'm']], eye: '#2a1a10' }],
  ],
  'dog-toyterrier': [
    ['black-tan', 'Black and Tan', blackTan('#1e1b1b', '#b87036')],
    ['chocolate-tan', 'Chocolate and Tan', blackTan('#4a2c1e', '#c08448')],
    ['red', 'Red', { base: '#b8703a', colors: { nose: '#2a1c18', inner: '#d8a090' }, eye: '#4a2a14' }],
  ],
  'dog-beagle': [
    ['tricolour', 'Tricolour', { base: '#b8783a', colors: { b: '#221c1a', w: WHITE, nose: '#1e1818' }, marks: [['saddle', 'b', 0.95], ['muzzle', 'w'], ['blaze', 'w'], ['chest', 'w'], ['under', 'w'], ['sock', 'w'], ['tailTip', 'w']], eye: '#4a2a14' }],
    ['lemon-white', 'Lemon and White', { base: '#e0c08a', colors: { w: WHITE, nose: '#3a2a22' }, marks: [['muzzle', 'w'], ['blaze', 'w'], ['chest', 'w'], ['under', 'w'], ['sock', 'w'], ['tailTip', 'w']], eye: '#6a4020' }],
    ['red-white', 'Red and White', { base: '#a85a2a', colors: { w: WHITE, nose: '#2a1c18' }, marks: [['muzzle', 'w'], ['blaze', 'w'], ['chest', 'w'], ['under', 'w'], ['sock', 'w'], ['tailTip', 'w']], eye: '#4a2a14' }],
  ],
  'dog-labrador': [
    ['yellow', 'Yellow', { base: '#e2c48e', colors: { nose: '#3a2a22' }, eye: '#5a3418' }],
    ['black', 'Black', { base: '#1f1c1c', colors: { nose: '#151212' }, eye: '#5a3418' }],
    ['chocolate', 'Chocolate', { base: '#5a3624', colors: { nose: '#3a2218' }, eye: '#a8742e' }],
  ],
  'dog-frenchie': [
    ['fawn', 'Fawn', { base: '#c9a06a', colors: { m: '#2a201c', nose: '#151212', inner: '#d8a0a0' }, marks: [['muzzle', 'm', 0.8]], eye: '#2a1a10' }],
    ['brindle', 'Brindle', { base: '#5a3a28', brindle: 0.8, colors: { brindle: '#1e1612', w: WHITE, nose: '#151212', inner: '#c89090' }, marks: [['chest', 'w', 0.9]], eye: '#2a1a10' }],
    ['cream', 'Cream', { base: '#eadcc0', colors: { nose: '#2a201c', inner: '#e8b0b0' }, eye: '#2a1a10' }],
  ],
  'cat-sphynx': [
    ['pink', 'Pink', { base: '#e8b8a6', wrinkles: 0.18, colors: { nose: '#d88a86', inner: '#e6a0a0' }, sheen: 0.02, eye: '#7ab04a' }],
    ['cream', 'Cream', { base: '#ead0b0', wrinkles: 0.18, colors: { nose: '#d89a8a', inner: '#e8b0a8' }, sheen: 0.02, eye: '#5a9ad0' }],
    ['grey', 'Grey Skin', { base: '#a8a0a4', wrinkles: 0.2, colors: { nose: '#9a7a7a', inner: '#c8a0a8' }, sheen: 0.02, eye: '#c8b040' }],
  ],
  'cat-abyssinian': [
    ['ruddy', 'Ruddy', { base: '#b06a34', ticked: true, colors: { w: '#e8c494', nose: '#b85a4a', inner: '#d89a84' }, marks: [['under', 'w', 0.5], ['chin', 'w']], eye: '#c0a030' }],
    ['sorrel', 'Sorrel', { base: '#c8804a', ticked: true, colors: { w: '#ecd0a8', nose: '#c86a5a', inner: '#e0a890' }, marks: [['under', 'w', 0.5], ['chin', 'w']], eye: '#b8a038' }],
    ['blue', 'Blue', { base: '#8a8e98', ticked: true, colors: { w: '#d8ccbc', nose: '#b07878', inner: '#d0a8a8' }, marks: [['under', 'w', 0.5], ['chin', 'w']], eye: '#b8a840' }],
  ],
  'cat-mau': [
    ['silver', 'Silver', { base: '#c6c4c0', spots: { scale: 4.5, r: 0.2, belly: 0.2 }, colors: { spot: '#2e2c2c', w: '#ecebe6', nose: '#c88a8a' }, marks: [['under', 'w', 0.6], ['chin', 'w'], ['tailTip', 'spot']], eye: '#8ac04a' }],
    ['bronze', 'Bronze', { base: '#b8874e', spots: { scale: 4.5, r: 0.2, belly: 0.2 }, colors: { spot: '#3a2616', w: '#e8d2a8', nose: '#b86a5a' }, marks: [['under', 'w', 0.6], ['chin', 'w'], ['tailTip', 'spot']], eye: '#8ac04a' }],
    ['smoke', 'Smoke', { base: '#4a4848', spots: { scale: 4.5, r: 0.2, belly: 0.2 }, colors: { spot: '#1a1818', w: '#8a8686', nose: '#3a3030' }, marks: [['under', 'w', 0.4]], eye: '#8ac04a' }],
  ],
  'cat-bombay': [
    ['jet', 'Jet Black', { base: '#141212', colors: { nose: '#0c0a0a', inner: '#2a2020' }, sheen: 0.12, eye: '#c8822a', innerEar: 0.4 }],
    ['sable', 'Sable', { base: '#3a2a22', colors: { nose: '#1e1612', inner: '#4a3028' }, sheen: 0.1, eye: '#c8882a', innerEar: 0.4 }],
  ],
  'cat-russianblue': [
    ['blue', 'Blue', { base: '#8c96a2', ticked: true, colors: { nose: '#5a5a66', inner: '#b8a0a8' }, eye: '#5ab04a' }],
    ['silver-blue', 'Silver Blue', { base: '#aab2bc', ticked: true, colors: { nose: '#6a6a76', inner: '#c8b0b8' }, eye: '#6ac050' }],
  ],
  'cat-bobtail': [
    ['calico', 'Calico', { base: WHITE, patches: [['o', 0.52], ['b', 0.62]], colors: { o: '#d08a3e', b: '#2a2424', nose: '#e0a0a0', inner: '#e8b0b0' }, eye: '#d8a030' }],
    ['red-white', 'Red and White', { base: WHITE, patches: [['o', 0.54]], colors: { o: '#d08a3e', nose: '#e0a0a0', inner: '#e8b0b0' }, marks: [['ear', 'o'], ['tailTip', 'o']], eye: '#d8a030' }],
    ['black-white', 'Black and White', { base: WHITE, patches: [['b', 0.54]], colors: { b: '#2a2424', nose: '#e0a0a0', inner: '#e8b0b0' }, marks: [['ear', 'b']], eye: '#6aa8d8' }],
  ],
  'cat-panther': [
    ['black', 'Black', { base: '#121111', rosettes: 0.35, colors: { spot: '#050505', nose: '#0a0808', inner: '#221a1a' }, sheen: 0.14, eye: '#e0b020', innerEar: 0.3 }],
    ['midnight', 'Midnight', { base: '#1a1a22', rosettes: 0.5, colors: { spot: '#08080c', nose: '#0a0808', inner: '#22202a' }, sheen: 0.16, eye: '#d8c838', innerEar: 0.3 }],
  ],
  'cat-donskoy': [
    ['grey-pink', 'Grey Pink', { base: '#c8a8a4', wrinkles: 0.22, patches: [['g', 0.58]], colors: { g: '#8a8088', nose: '#c88a86', inner: '#e0a8a8' }, sheen: 0.02, eye: '#6aa84a' }],
    ['cream', 'Cream', { base: '#e4ccb4', wrinkles: 0.2, colors: { nose: '#d89a8a', inner: '#e8b0a8' }, sheen: 0.02, eye: '#5a9ad0' }],
    ['dark', 'Dark Skin', { base: '#5a4c50', wrinkles: 0.22, colors: { nose: '#4a3a3a', inner: '#8a6a70' }, sheen: 0.02, eye: '#c0b040' }],
  ],
  // The horse's and the lion's designs also colour their hair (and the lion's tail and tuft).
  'horse-g10': [
    ['bay', 'Bay', { base: '#7a4426', colors: { b: '#1e1715', h: '#2a2422', nose: '#2a2020' }, marks: [['sockHigh', 'b'], ['hoof', 'h'], ['muzzle', 'b', 0.55], ['ear', 'b', 0.6]], eye: '#3a2414', hair: '#1e1816' }],
    ['chestnut', 'Chestnut', { base: '#a0522a', colors: { w: WHITE, h: '#3a302a', nose: '#3a2a24' }, marks: [['blaze', 'w'], ['sock', 'w', 0.8], ['hoof', 'h']], eye: '#3a2414', hair: '#8a4020' }],
    ['grey', 'Dapple Grey', { base: '#9e9c98', spots: { scale: 4.2, r: 0.2, belly: 0.2 }, colors: { spot: '#d6d4cf', h: '#3a3836', nose: '#4a4444' }, marks: [['hoof', 'h'], ['muzzle', 'h', 0.5]], eye: '#2a2020', hair: '#e2e0da' }],
    ['black', 'Black', { base: '#221e1e', colors: { w: WHITE, h: '#1a1818', nose: '#1a1616' }, marks: [['blaze', 'w', 0.7], ['hoof', 'h']], eye: '#2a1a10', hair: '#151313' }],
  ],
  'lion-c2': [
    ['golden', 'Golden', { base: '#c89a5a', colors: { w: '#ecd8b0', e: '#3a2a1e', n: '#6a4236' }, marks: [['under', 'w', 0.6], ['muzzle', 'w', 0.8], ['chin', 'w'], ['ear', 'e', 0.5], ['nose', 'n']], eye: '#c8902a', hair: '#8a5a2a', tail: '#c49656', tuft: '#3a2418' }],
    ['pale', 'Pale', { base: '#e6d9c0', colors: { w: '#f6efe2', n: '#c09a8a' }, marks: [['under', 'w', 0.6], ['muzzle', 'w', 0.8], ['nose', 'n']], eye: '#6a9ac0', hair: '#d8c6a2', tail: '#e2d4ba', tuft: '#a88a66' }],
    ['dark-mane', 'Dark Mane', { base: '#b47e48', colors: { w: '#e4cca4', e: '#2a1e16', n: '#5a3a30' }, marks: [['under', 'w', 0.5], ['muzzle', 'w', 0.7], ['ear', 'e', 0.7], ['nose', 'n']], eye: '#c08a2a', hair: '#2e1e14', tail: '#ae7a46', tuft: '#1e140e' }],
  ],
};
