// A design's own light rig: key and fill lights fixed to the camera, a sky and ground bounce,
// and a rim drawn as a thin silhouette edge. While a rig is on, the page's shared lights are
// off. Lights from behind the pet fade over its face, and the rim stays off the face too, so a
// back light reads on the neck and back without lighting the face from the wrong side.
import * as THREE from './lib/three.module.js';

const UP = new THREE.Vector3(0, 1, 0);
const DEG = Math.PI / 180;

function colorOf(c) {
  // Rig colours are linear values as given: no conversion from sRGB.
  const out = new THREE.Color();
  if (typeof c === 'number' && Number.isFinite(c)) out.setHex(c, THREE.LinearSRGBColorSpace);
  else if (typeof c === 'string' && /^#[0-9a-f]{6}$/i.test(c)) out.setHex(parseInt(c.slice(1), 16), THREE.LinearSRGBColorSpace);
  else out.setRGB(1, 1, 1, THREE.LinearSRGBColorSpace);
  return out;
}

const num = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : d);

// The direction toward a light in the camera's frame: from the camera (+z), or away from it for
// a back light, turned about up by az and raised by el.
export function lightDirection(spec) {
  const back = spec && spec.back === true;
  const az = num(spec && spec.az, 0) * DEG;
  const el = num(spec && spec.el, 0) * DEG;
  const d = new THREE.Vector3(0, 0, back ? -1 : 1);
  d.applyAxisAngle(UP, back ? -az : az);
  const axis = new THREE.Vector3().crossVectors(UP, d);
  if (axis.lengthSq() > 1e-12) d.applyAxisAngle(axis.normalize(), -el);
  return d.normalize();
}

// The film curve a design asks for: the first of its rig and its material naming one decides.
export function filmCurve(renderer, design) {
  const from = [design && design.lights, design && design.material].find(
    (o) => o && typeof o === 'object' && o.toneMapping !== undefined,
  );
  const curve = from && typeof from.toneMapping === 'string' ? from.toneMapping.toLowerCase() : '';
  renderer.toneMapping = curve === 'aces' ? THREE.ACESFilmicToneMapping : THREE.NoToneMapping;
  renderer.toneMappingExposure = from ? num(from.exposure, 1) : 1;
}

const FRAGMENT_HEAD = /* glsl */ `
uniform mat4 plFaceMatrix;
uniform vec3 plFaceCentre;
uniform vec3 plFaceHalf;
uniform float plFaceSoft;
uniform float plFaceOn;
uniform vec3 plRimColor;
uniform vec3 plRimDir;
uniform vec2 plRimEdge;
uniform float plRimOn;
float plFaceMask(vec3 viewPos) {
  if (plFaceOn < 0.5) return 0.0;
  vec3 p = (plFaceMatrix * vec4(viewPos, 1.0)).xyz;
  vec3 d = max(abs(p - plFaceCentre) - plFaceHalf, vec3(0.0));
  float s = max(plFaceSoft, 1e-5);
  return (1.0 - smoothstep(0.0, s, d.x)) * (1.0 - smoothstep(0.0, s, d.y)) * (1.0 - smoothstep(0.0, s, d.z)) * plFaceOn;
}
`;

export function makePetLights(scene, shared) {
  const uniforms = {
    plFaceMatrix: { value: new THREE.Matrix4() },
    plFaceCentre: { value: new THREE.Vector3() },
    plFaceHalf: { value: new THREE.Vector3() },
    plFaceSoft: { value: 0 },
    plFaceOn: { value: 0 },
    plRimColor: { value: new THREE.Vector3() },
    plRimDir: { value: new THREE.Vector3(0, 0, 1) },
    plRimEdge: { value: new THREE.Vector2(0.6, 1) },
    plRimOn: { value: 0 },
  };
  const sharedLights = Array.isArray(shared) ? shared : [];
  let key = null;
  let worn = false; // no rig set yet: the first set always applies
  let added = []; // {light, dir} for directional lights, {light} for the bounce
  let rimSpec = null;
  let rimDirCamera = new THREE.Vector3(0, 0, 1);
  let headBone = null;
  let measuredSkin = null;
  const patched = new WeakSet();

  function set(rig, k) {
    const newKey = k === undefined ? null : k;
    if (worn && newKey === key) return;
    worn = true;
    for (const a of added) {
      scene.remove(a.light);
      if (a.light.target) scene.remove(a.light.target);
      if (a.light.dispose) a.light.dispose();
    }
    added = [];
    key = newKey;
    const on = !!rig && typeof rig === 'object';
    for (const l of sharedLights) l.visible = !on;
    rimSpec = null;
    uniforms.plRimOn.value = 0;
    if (!on) return;
    const gain = num(rig.base, 1) * Math.pow(2, num(rig.ev, 0));
    const lights = Array.isArray(rig.lights) ? rig.lights : [];
    for (const spec of lights) {
      if (!spec || typeof spec !== 'object') continue;
      const rel = num(spec.rel, 1);
      if (Array.isArray(spec.edge)) {
        if (rimSpec) continue;
        rimSpec = spec;
        const c = colorOf(spec.color).multiplyScalar(rel * gain);
        uniforms.plRimColor.value.set(c.r, c.g, c.b);
        uniforms.plRimEdge.value.set(num(spec.edge[0], 0.6), num(spec.edge[1], 1));
        rimDirCamera = lightDirection(spec);
        uniforms.plRimDir.value.copy(rimDirCamera);
        uniforms.plRimOn.value = 1;
        continue;
      }
      const light = new THREE.DirectionalLight(colorOf(spec.color), rel * gain);
      light.target = new THREE.Object3D();
      scene.add(light);
      scene.add(light.target);
      added.push({ light, dir: lightDirection(spec) });
    }
    const b = rig.bounce;
    if (b && typeof b === 'object') {
      const light = new THREE.HemisphereLight(colorOf(b.sky), colorOf(b.ground), num(b.rel, 1) * gain);
      scene.add(light);
      added.push({ light, dir: null });
    }
  }

  const scratch = new THREE.Vector3();
  const quat = new THREE.Quaternion();

  function update(camera, target) {
    if (added.length === 0 && !rimSpec) return;
    camera.updateMatrixWorld();
    if (headBone) {
      headBone.updateMatrixWorld();
      uniforms.plFaceMatrix.value.copy(headBone.matrixWorld).invert().multiply(camera.matrixWorld);
    }
    // Directions are held in the camera's frame: in view space they are the same vectors.
    uniforms.plRimDir.value.copy(rimDirCamera);
    camera.getWorldQuaternion(quat);
    for (const a of added) {
      if (!a.dir) continue;
      scratch.copy(a.dir).applyQuaternion(quat).multiplyScalar(500);
      a.light.position.copy(target).add(scratch);
      a.light.target.position.copy(target);
      a.light.target.updateMatrixWorld();
    }
  }

  function patch(material) {
    if (!material || patched.has(material)) return;
    if (!material.isMeshStandardMaterial) return; // physical materials are standard ones too
    patched.add(material);
    material.onBeforeCompile = (shader) => {
      Object.assign(shader.uniforms, uniforms);
      const begin = THREE.ShaderChunk.lights_fragment_begin.replace(
        'getDirectionalLightInfo( directionalLight, directLight );',
        'getDirectionalLightInfo( directionalLight, directLight );\n' +
          '\t\tdirectLight.color *= 1.0 - plMask * smoothstep( 0.0, 0.2, - directLight.direction.z );',
      );
      shader.fragmentShader = shader.fragmentShader
        .replace('#include <common>', '#include <common>\n' + FRAGMENT_HEAD)
        .replace(
          '#include <lights_fragment_begin>',
          'float plMask = plFaceMask( - vViewPosition );\n' + begin,
        )
        .replace(
          '#include <lights_fragment_end>',
          '#include <lights_fragment_end>\n' +
            '{\n' +
            '\tfloat plF = 1.0 - clamp( dot( normal, geometryViewDir ), 0.0, 1.0 );\n' +
            '\tfloat plW = smoothstep( plRimEdge.x, plRimEdge.y, plF ) * clamp( dot( normal, normalize( plRimDir ) ), 0.0, 1.0 );\n' +
            '\treflectedLight.directSpecular += plRimColor * plW * 0.35 * plRimOn * ( 1.0 - plMask );\n' +
            '}\n',
        );
    };
    // One compiled program for every patched material of a kind.
    material.customProgramCacheKey = () => 'petlights';
    material.needsUpdate = true;
  }

  // The face box: every vertex carried mostly by the head and the bones under it, in the head
  // bone's bind space.
  function head(skin) {
    if (!skin || !skin.isSkinnedMesh || !skin.skeleton) return false;
    if (measuredSkin === skin) return headBone !== null;
    measuredSkin = skin;
    const bones = skin.skeleton.bones;
    const hi = bones.findIndex((b) => b.name === 'head');
    if (hi < 0) {
      headBone = null;
      uniforms.plFaceOn.value = 0;
      return false;
    }
    const under = new Set();
    bones[hi].traverse((o) => {
      const i = bones.indexOf(o);
      if (i >= 0) under.add(i);
    });
    const geo = skin.geometry;
    const pos = geo.getAttribute('position');
    const si = geo.getAttribute('skinIndex');
    const sw = geo.getAttribute('skinWeight');
    if (!pos || !si || !sw) {
      headBone = null;
      uniforms.plFaceOn.value = 0;
      return false;
    }
    const toHead = new THREE.Matrix4().copy(skin.skeleton.boneInverses[hi]).multiply(skin.bindMatrix);
    const box = new THREE.Box3();
    const v = new THREE.Vector3();
    let n = 0;
    for (let i = 0; i < pos.count; i++) {
      let w = 0;
      for (let k = 0; k < si.itemSize; k++) if (under.has(si.getComponent(i, k))) w += sw.getComponent(i, k);
      if (w <= 0.5) continue;
      box.expandByPoint(v.fromBufferAttribute(pos, i).applyMatrix4(toHead));
      n++;
    }
    if (n === 0) {
      headBone = null;
      uniforms.plFaceOn.value = 0;
      return false;
    }
    headBone = bones[hi];
    const size = box.getSize(new THREE.Vector3());
    box.getCenter(uniforms.plFaceCentre.value);
    uniforms.plFaceHalf.value.copy(size).multiplyScalar(0.5);
    uniforms.plFaceSoft.value = 0.15 * Math.max(size.x, size.y, size.z);
    uniforms.plFaceOn.value = 1;
    return true;
  }

  return {
    set,
    update,
    patch,
    head,
    get id() {
      return key;
    },
  };
}
