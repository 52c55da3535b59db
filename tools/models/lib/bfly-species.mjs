// The butterfly packs and each species' wings: outline tweaks and the layers its picture is
// painted from. Wing coordinates are the wing's own: x outward from the root, z toward the
// head, in model units before the whole model is scaled to a span of 2.
//
// Layers, painted in this order (later ones cover earlier ones):
//   ground   one colour, or [inner, outer, r0, r1]: a blend with the distance from the root
//   patches  [{c, x, z, rx, rz}] soft-edged ellipses
//   bands    [{c, r0, r1, a0, a1}] rings about the root between r0 and r1, from angle a0 to a1
//            (degrees; 0 is straight out, 90 toward the head)
//   stripes  [{c, x0, z0, x1, z1, w}] straight strokes of width w
//   veins    {c, w}: ribs from the root and one cross rib
//   margin   {c, w}: the outer border
//   dots     {c, n, inset, size}: a row of dots inside the border
//   eyes     [{x, z, r, c: [outer, middle, centre]}]
// `glass` paints the ground the flat panel grey the page draws see-through.
export const BFLY_PACKS = Object.freeze({
  'bfly-electric': Object.freeze(['ulysses', 'malachite', 'bluepansy', 'clipper', 'crimsonrose']),
  'bfly-garden': Object.freeze(['monarch', 'swallowtail', 'redadmiral', 'peacock', 'commonblue']),
  'bfly-rainforest': Object.freeze(['bluemorpho', 'rajah', 'cairns', 'sunsetmoth', 'postman']),
  'bfly-tails': Object.freeze(['zebraswallow', 'emeraldswallow', 'glasswing', 'oakleaf', 'dragontail']),
});

// The flat grey of see-through panels: the page tests texels against exactly this.
export const GLASS_GREY = [128, 128, 128];

const BLACK = '#141214';
const veins = (c = BLACK, w = 0.012) => ({ c, w });

export const WINGS = {
  ulysses: {
    body: ['#1a1a22', '#2a3a5a'],
    fore: { ground: ['#1aa0ff', BLACK, 0.42, 0.62], margin: { c: BLACK, w: 0.08 }, veins: veins(BLACK, 0.01) },
    hind: { ground: ['#1aa0ff', BLACK, 0.5, 0.7], margin: { c: BLACK, w: 0.1 }, tail: 0.22 },
  },
  malachite: {
    body: ['#3a3024', '#8adf9a'],
    fore: {
      ground: '#8af0a8',
      stripes: [{ c: '#4a3220', x0: 0.55, z0: 0.3, x1: 0.45, z1: -0.4, w: 0.08 }],
      patches: [{ c: '#4a3220', x: 0.92, z: 0.12, rx: 0.2, rz: 0.2 }],
      veins: veins('#4a3220', 0.008),
      margin: { c: '#4a3220', w: 0.06 },
      dots: { c: '#c8ffd0', n: 5, inset: 0.1, size: 0.03 },
    },
    hind: { ground: '#8af0a8', margin: { c: '#4a3220', w: 0.1 }, dots: { c: '#c8ffd0', n: 6, inset: 0.06, size: 0.025 }, tail: 0.1 },
  },
  bluepansy: {
    body: ['#1a1616', '#2a2a3a'],
    fore: { ground: BLACK, patches: [{ c: '#ffffff', x: 0.78, z: 0.14, rx: 0.09, rz: 0.06 }], eyes: [{ x: 0.55, z: -0.12, r: 0.07, c: ['#ff8a3a', '#1a1a1a', '#3a7bff'] }], margin: { c: '#2a2a2a', w: 0.03 } },
    hind: { ground: ['#1e2a6a', '#3a7bff', 0.1, 0.55], eyes: [{ x: 0.3, z: -0.32, r: 0.08, c: ['#ff8a3a', '#1a1a1a', '#7aa8ff'] }], margin: { c: BLACK, w: 0.06 } },
  },
  clipper: {
    body: ['#2a2a2a', '#5fd6a8'],
    fore: {
      ground: '#1f3a34',
      patches: [
        { c: '#ffffff', x: 0.5, z: -0.05, rx: 0.12, rz: 0.1 },
        { c: '#ffffff', x: 0.66, z: 0.06, rx: 0.08, rz: 0.07 },
        { c: '#ffffff', x: 0.78, z: 0.16, rx: 0.06, rz: 0.05 },
      ],
      margin: { c: BLACK, w: 0.04 },
      dots: { c: '#5fd6a8', n: 6, inset: 0.07, size: 0.02 },
    },
    hind: { ground: '#1f3a34', bands: [{ c: '#ffd27a', r0: 0.28, r1: 0.42, a0: -150, a1: 10 }], margin: { c: BLACK, w: 0.05 }, dots: { c: '#5fd6a8', n: 6, inset: 0.08, size: 0.025 } },
  },
  crimsonrose: {
    body: ['#1a1214', '#ff2b4a'],
    fore: { ground: BLACK, patches: [{ c: '#f4f0ea', x: 0.55, z: -0.1, rx: 0.16, rz: 0.1 }], veins: veins('#0a0808', 0.01) },
    hind: { ground: BLACK, dots: { c: '#ff2b4a', n: 6, inset: 0.12, size: 0.045 }, patches: [{ c: '#f4f0ea', x: 0.25, z: -0.2, rx: 0.1, rz: 0.12 }], tail: 0.32 },
  },
  monarch: {
    body: ['#1a1412', '#f0f0f0'],
    fore: { ground: ['#f08a1a', '#ffa83a', 0.1, 0.8], veins: veins(BLACK, 0.018), margin: { c: BLACK, w: 0.08 }, dots: { c: '#fff6e0', n: 8, inset: 0.04, size: 0.015 }, patches: [{ c: BLACK, x: 0.9, z: 0.18, rx: 0.16, rz: 0.14 }] },
    hind: { ground: ['#e07a14', '#ffa83a', 0.1, 0.7], veins: veins(BLACK, 0.016), margin: { c: BLACK, w: 0.08 }, dots: { c: '#fff6e0', n: 8, inset: 0.04, size: 0.014 } },
  },
  swallowtail: {
    body: ['#1a1a12', '#ffe14a'],
    fore: {
      ground: '#ffd83a',
      stripes: [
        { c: BLACK, x0: 0.12, z0: 0.18, x1: 0.12, z1: -0.2, w: 0.07 },
        { c: BLACK, x0: 0.34, z0: 0.26, x1: 0.3, z1: 0.0, w: 0.06 },
        { c: BLACK, x0: 0.56, z0: 0.3, x1: 0.52, z1: 0.05, w: 0.06 },
      ],
      margin: { c: BLACK, w: 0.12 },
      dots: { c: '#fff6c0', n: 8, inset: 0.05, size: 0.018 },
    },
    hind: { ground: '#ffd83a', stripes: [{ c: BLACK, x0: 0.0, z0: -0.05, x1: 0.2, z1: -0.6, w: 0.07 }], margin: { c: BLACK, w: 0.14 }, dots: { c: '#7fb8ff', n: 6, inset: 0.08, size: 0.025 }, tail: 0.26 },
  },
  redadmiral: {
    body: ['#1a1414', '#3a2a24'],
    fore: { ground: '#1e1614', stripes: [{ c: '#ff5a3a', x0: 0.3, z0: 0.24, x1: 0.62, z1: -0.3, w: 0.09 }], patches: [{ c: '#ffffff', x: 0.84, z: 0.16, rx: 0.05, rz: 0.04 }, { c: '#ffffff', x: 0.7, z: 0.22, rx: 0.04, rz: 0.03 }] },
    hind: { ground: '#1e1614', bands: [{ c: '#ff5a3a', r0: 0.58, r1: 0.7, a0: -120, a1: 5 }], dots: { c: '#1e1614', n: 5, inset: 0.1, size: 0.02 } },
  },
  peacock: {
    body: ['#2a1a14', '#4a2a20'],
    fore: { ground: ['#8a2a1a', '#c0301e', 0.1, 0.6], eyes: [{ x: 0.8, z: 0.12, r: 0.13, c: ['#ffe07a', '#3a2a3a', '#6ab8ff'] }], patches: [{ c: '#1e1410', x: 0.45, z: 0.24, rx: 0.08, rz: 0.05 }], margin: { c: '#3a2a24', w: 0.04 } },
    hind: { ground: ['#6a2414', '#b02a1a', 0.1, 0.6], eyes: [{ x: 0.45, z: -0.38, r: 0.16, c: ['#1a1a24', '#6ab8ff', '#0a0a10'] }], margin: { c: '#3a2a24', w: 0.05 } },
  },
  commonblue: {
    body: ['#2a2a3a', '#8fa8ff'],
    fore: { ground: ['#7a90ff', '#a8b8ff', 0.1, 0.8], margin: { c: '#2a2a3a', w: 0.02 }, veins: veins('#5a6acc', 0.006) },
    hind: { ground: ['#7a90ff', '#a8b8ff', 0.1, 0.8], margin: { c: '#2a2a3a', w: 0.02 }, dots: { c: '#3a3a4a', n: 5, inset: 0.05, size: 0.015 } },
  },
  bluemorpho: {
    body: ['#1a1410', '#3a2a1a'],
    fore: { ground: ['#2aa8ff', '#1a6adf', 0.2, 0.8], margin: { c: BLACK, w: 0.14 }, dots: { c: '#ffffff', n: 5, inset: 0.07, size: 0.022 } },
    hind: { ground: ['#2aa8ff', '#1a6adf', 0.2, 0.8], margin: { c: BLACK, w: 0.08 }, dots: { c: '#9fe0ff', n: 5, inset: 0.05, size: 0.016 } },
  },
  rajah: {
    body: ['#141212', '#ff3a3a'],
    fore: { ground: BLACK, bands: [{ c: '#3dff7a', r0: 0.5, r1: 0.72, a0: -60, a1: 70 }], veins: veins(BLACK, 0.03) },
    hind: { ground: BLACK, bands: [{ c: '#3dff7a', r0: 0.2, r1: 0.5, a0: -140, a1: 0 }], veins: veins(BLACK, 0.028) },
  },
  cairns: {
    body: ['#141412', '#ffe23a'],
    fore: { ground: BLACK, stripes: [{ c: '#4dff6a', x0: 0.05, z0: 0.22, x1: 0.9, z1: 0.26, w: 0.08 }, { c: '#4dff6a', x0: 0.2, z0: -0.2, x1: 0.6, z1: -0.32, w: 0.08 }] },
    hind: { ground: ['#4dff6a', '#2ad84a', 0.1, 0.6], margin: { c: BLACK, w: 0.08 }, dots: { c: '#ffe23a', n: 4, inset: 0.14, size: 0.04 } },
  },
  sunsetmoth: {
    body: ['#141414', '#ff7a1a'],
    fore: { ground: BLACK, stripes: [{ c: '#3dffb0', x0: 0.1, z0: 0.0, x1: 0.9, z1: 0.15, w: 0.04 }, { c: '#3dffb0', x0: 0.2, z0: -0.2, x1: 0.75, z1: -0.08, w: 0.035 }, { c: '#3dffb0', x0: 0.2, z0: 0.17, x1: 0.7, z1: 0.27, w: 0.03 }], margin: { c: '#f0f0f0', w: 0.012 } },
    hind: { ground: ['#ff7a1a', '#ff3ad0', 0.25, 0.65], stripes: [{ c: BLACK, x0: 0.1, z0: -0.1, x1: 0.5, z1: -0.6, w: 0.04 }], margin: { c: BLACK, w: 0.08 }, dots: { c: '#3dffb0', n: 5, inset: 0.06, size: 0.02 }, tail: 0.3 },
  },
  postman: {
    body: ['#1a1212', '#ffe0a0'],
    fore: { ground: BLACK, patches: [{ c: '#ff3a3a', x: 0.42, z: 0.0, rx: 0.2, rz: 0.12 }], stripes: [{ c: '#fff4e0', x0: 0.68, z0: 0.22, x1: 0.8, z1: 0.02, w: 0.04 }] },
    hind: { ground: BLACK, stripes: [{ c: '#ff3a3a', x0: 0.12, z0: -0.05, x1: 0.5, z1: -0.28, w: 0.05 }], dots: { c: '#ffb0a0', n: 5, inset: 0.05, size: 0.015 } },
  },
  zebraswallow: {
    body: ['#1a1a1a', '#f0f0f0'],
    fore: {
      ground: '#f0f4f0',
      stripes: [
        { c: BLACK, x0: 0.08, z0: 0.18, x1: 0.08, z1: -0.15, w: 0.05 },
        { c: BLACK, x0: 0.25, z0: 0.24, x1: 0.2, z1: -0.25, w: 0.04 },
        { c: BLACK, x0: 0.44, z0: 0.28, x1: 0.34, z1: -0.36, w: 0.045 },
        { c: BLACK, x0: 0.64, z0: 0.3, x1: 0.56, z1: 0.0, w: 0.04 },
      ],
      margin: { c: BLACK, w: 0.1 },
    },
    hind: { ground: '#f0f4f0', stripes: [{ c: BLACK, x0: 0.02, z0: -0.05, x1: 0.3, z1: -0.7, w: 0.06 }], patches: [{ c: '#ff4a3a', x: 0.22, z: -0.62, rx: 0.05, rz: 0.04 }], margin: { c: BLACK, w: 0.1 }, tail: 0.5 },
  },
  emeraldswallow: {
    body: ['#141a16', '#2dff9a'],
    fore: { ground: ['#1a2a22', BLACK, 0.1, 0.7], stripes: [{ c: '#2dff9a', x0: 0.5, z0: 0.28, x1: 0.36, z1: -0.34, w: 0.12 }] },
    hind: { ground: ['#1a2a22', BLACK, 0.1, 0.7], stripes: [{ c: '#2dff9a', x0: 0.05, z0: -0.12, x1: 0.6, z1: -0.28, w: 0.12 }], dots: { c: '#a8ffd8', n: 5, inset: 0.05, size: 0.015 }, tail: 0.16 },
  },
  glasswing: {
    body: ['#2a1a14', '#6a4a3a'],
    glass: true,
    fore: { ground: '#808080', veins: veins('#3a2418', 0.014), margin: { c: '#3a2418', w: 0.05 }, stripes: [{ c: '#f4f4f4', x0: 0.72, z0: 0.26, x1: 0.7, z1: 0.08, w: 0.04 }], bands: [{ c: '#ffb36b', r0: 0.0, r1: 0.12, a0: -180, a1: 180 }] },
    hind: { ground: '#808080', veins: veins('#3a2418', 0.014), margin: { c: '#3a2418', w: 0.05 }, bands: [{ c: '#ffb36b', r0: 0.0, r1: 0.1, a0: -180, a1: 180 }] },
  },
  oakleaf: {
    body: ['#1a1a2a', '#3a6bff'],
    fore: { ground: ['#3a6bff', '#ff9a1f', 0.3, 0.4], patches: [{ c: BLACK, x: 0.88, z: 0.14, rx: 0.22, rz: 0.2 }], stripes: [{ c: '#ffe0a0', x0: 0.62, z0: 0.26, x1: 0.74, z1: -0.02, w: 0.05 }], margin: { c: BLACK, w: 0.03 } },
    hind: { ground: ['#3a6bff', '#2a4acc', 0.2, 0.7], margin: { c: BLACK, w: 0.05 }, tail: 0.08 },
  },
  dragontail: {
    body: ['#1a2a22', '#7dffc8'],
    fore: {
      ground: '#d8fff0',
      stripes: [
        { c: BLACK, x0: 0.2, z0: 0.22, x1: 0.2, z1: -0.2, w: 0.07 },
        { c: BLACK, x0: 0.5, z0: 0.3, x1: 0.4, z1: -0.36, w: 0.06 },
      ],
      margin: { c: BLACK, w: 0.16 },
      veins: veins('#3a5a4a', 0.006),
    },
    hind: { ground: ['#7dffc8', '#d8fff0', 0.1, 0.6], margin: { c: BLACK, w: 0.08 }, tail: 0.85 },
  },
};
