// The panther's page: the shared cat page (without the planted hind paw) whose eyes are drawn
// from designs.json `eyes`: an iris mask picking the eye triangles by their texture coordinates,
// a wet glint on each eye treated as a ball round its eye bone, and the irises' own glow.
import { catVariant } from './walker-cat.mjs';
import { eyesOf, maskEyeTest } from './walker-cattable.mjs';

// The mask's pixels, four bytes each, as drawn with no colour conversion. null: no picture.
async function readMask(file) {
  try {
    const res = await fetch(file, { cache: 'no-store' });
    if (!res.ok) return null;
    const bitmap = await createImageBitmap(await res.blob(), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const g = canvas.getContext('2d', { willReadFrequently: true });
    g.drawImage(bitmap, 0, 0);
    const img = g.getImageData(0, 0, bitmap.width, bitmap.height);
    bitmap.close();
    return img.width > 0 && img.height > 0 ? { width: img.width, height: img.height, data: img.data } : null;
  } catch (e) {
    return null;
  }
}

// The glint on the eye material: its own programme (cache key) so no other material shares it.
export function patchGlint(material, eyes, centres) {
  const uniforms = {
    glintL: { value: centres[0] },
    glintR: { value: centres[1] },
    glintSize: { value: eyes.glint },
    glintStrength: { value: eyes.glintStrength },
  };
  const before = material.onBeforeCompile;
  const beforeKey = material.customProgramCacheKey;
  material.onBeforeCompile = function (shader, r) {
    if (typeof before === 'function') before.call(this, shader, r);
    Object.assign(shader.uniforms, uniforms);
    shader.fragmentShader = shader.fragmentShader
      .replace('#include <common>', '#include <common>\nuniform vec3 glintL;\nuniform vec3 glintR;\nuniform float glintSize;\nuniform float glintStrength;')
      .replace(
        '#include <opaque_fragment>',
        [
          '{',
          '\tvec3 glintP = - vViewPosition;',
          '\tvec3 glintN = normalize( glintP - ( distance( glintP, glintL ) <= distance( glintP, glintR ) ? glintL : glintR ) );',
          '\tvec3 glintH = normalize( normalize( vec3( -0.45, 0.55, 1.0 ) ) + normalize( vViewPosition ) );',
          '\toutgoingLight += glintStrength * smoothstep( 1.0 - glintSize, 1.0 - 0.55 * glintSize, dot( glintN, glintH ) ) * vec3( 1.0, 0.98, 0.95 );',
          '}',
          '#include <opaque_fragment>',
        ].join('\n'),
      );
  };
  material.customProgramCacheKey = function () {
    return `${typeof beforeKey === 'function' ? beforeKey.call(this) : ''}+glint`;
  };
  material.needsUpdate = true;
  // For the page's tests: the glint's numbers as drawn.
  material.userData.glint = uniforms;
  return uniforms;
}

// three.js comes in as an argument, so node tests run this without a page.
export function pantherVariant(THREE) {
  const cat = catVariant(THREE, { plantHind: false });
  return {
    ...cat,
    async loaded({ dress, log }) {
      const eyes = eyesOf(dress.designsJson);
      const body = dress.body;
      if (!body) return;
      if (eyes.mask !== null && dress.packPath(eyes.mask, 'eyes') !== null) {
        const mask = await readMask(eyes.mask);
        const uv = body.geometry.getAttribute('uv');
        if (mask && uv) {
          // Read through the attribute: a packed file keeps them as scaled integers.
          const uvs = new Float32Array(uv.count * 2);
          for (let i = 0; i < uv.count; i++) {
            uvs[i * 2] = uv.getX(i);
            uvs[i * 2 + 1] = uv.getY(i);
          }
          dress.splitEyes(maskEyeTest(mask, uvs));
          const groups = body.geometry.groups;
          log(`eyes: mask ${eyes.mask} ${mask.width}x${mask.height}, ${groups.length > 1 ? groups[1].count / 3 : 0} eye triangles`);
        } else log(`eyes: could not load ${eyes.mask}, the eyes are the eye bones'`);
      }
      if (eyes.glint !== null && eyes.glint > 0) {
        const bones = ['eyeL', 'eyeR'].map((n) => dress.bones.get(n) || null);
        if (bones.every(Boolean)) {
          const centres = [new THREE.Vector3(), new THREE.Vector3()];
          const material = dress.eyeMaterial;
          patchGlint(material, eyes, centres);
          // Each eye's centre in the camera's space, before every draw.
          material.onBeforeRender = (renderer, scene, camera) => {
            for (let i = 0; i < 2; i++) bones[i].getWorldPosition(centres[i]).applyMatrix4(camera.matrixWorldInverse);
          };
          log(`eyes: glint ${eyes.glint} strength ${eyes.glintStrength}`);
        } else log('eyes: no eye bones, no glint');
      }
    },
    // The irises glow in their own colour: the coat picture at the glow's strength.
    dressing: () => ({
      wear(design, more, worn) {
        const eyes = eyesOf(worn.designsJson);
        const m = worn.materials.eyes;
        if (eyes.glow === null || worn.files.glow || !worn.tex.albedo) return;
        m.emissiveMap = worn.tex.albedo;
        m.emissive.setRGB(eyes.glow, eyes.glow, eyes.glow, THREE.LinearSRGBColorSpace);
        m.emissiveIntensity = 1;
        m.needsUpdate = true;
      },
    }),
  };
}
