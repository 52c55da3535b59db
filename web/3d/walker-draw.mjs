// The walker's drawing: the renderer, its scene, camera and the two shared lights, and the drawn
// patch. The canvas is only the patch round the pet: it is moved by a translation and resized
// only when the patch's size changes. The rest on the line cuts a still pet at its surface with
// a plane in the shader, sparing the tail, chained onto the pet lights' own shader patch.
import { canvasOffset } from './walker-patch.mjs';

export function makeDraw(THREE, makePetLights) {
  const renderer = new THREE.WebGLRenderer({
    alpha: true,
    antialias: true,
    premultipliedAlpha: true,
    powerPreference: 'low-power',
  });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setClearColor(0x000000, 0);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  renderer.setSize(1, 1);
  const canvas = renderer.domElement;
  canvas.style.transformOrigin = '0 0';
  document.body.appendChild(canvas);
  const anisotropy = renderer.capabilities.getMaxAnisotropy();

  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(0, 1, 1, 0, -3000, 3000);
  camera.position.z = 1000;
  const hemi = new THREE.HemisphereLight(0xffffff, 0x302020, 0.3);
  const sun = new THREE.DirectionalLight(0xfff1e0, 4.2);
  sun.position.set(0.4, 1, 0.8);
  scene.add(hemi, sun);
  const lights = makePetLights(scene, [hemi, sun]);

  const size = { w: 0, h: 0 };
  let offset = '';
  let resizes = 0;

  // Sets the canvas to the view (stage points) and draws the scene into it.
  function draw(view, scr, focus) {
    if (view.w !== size.w || view.h !== size.h) {
      size.w = view.w;
      size.h = view.h;
      renderer.setSize(view.w, view.h);
      resizes++;
    }
    const [dx, dy] = canvasOffset(view, scr);
    const t = `translate(${dx}px, ${dy}px)`;
    if (t !== offset) {
      offset = t;
      canvas.style.transform = t;
    }
    camera.left = view.x;
    camera.right = view.x + view.w;
    camera.bottom = view.y;
    camera.top = view.y + view.h;
    camera.updateProjectionMatrix();
    lights.update(camera, focus);
    renderer.render(scene, camera);
  }

  // The line cut: uniforms shared by every patched material.
  const cut = { lineOn: { value: 0 }, lineY: { value: 0 } };
  const cutPatched = new WeakSet();
  function patchLineCut(material) {
    if (!material || cutPatched.has(material)) return;
    cutPatched.add(material);
    const before = material.onBeforeCompile;
    const beforeKey = material.customProgramCacheKey;
    material.onBeforeCompile = function (shader, r) {
      if (typeof before === 'function') before.call(this, shader, r);
      Object.assign(shader.uniforms, cut);
      shader.vertexShader = shader.vertexShader
        .replace('#include <common>', '#include <common>\nattribute float noCut;\nvarying float vNoCut;\nvarying float vLineY;')
        .replace(
          '#include <skinning_vertex>',
          '#include <skinning_vertex>\n\tvNoCut = noCut;\n\tvLineY = ( modelMatrix * vec4( transformed, 1.0 ) ).y;',
        );
      shader.fragmentShader = shader.fragmentShader
        .replace('#include <common>', '#include <common>\nuniform float lineOn;\nuniform float lineY;\nvarying float vNoCut;\nvarying float vLineY;')
        .replace(
          '#include <clipping_planes_fragment>',
          '#include <clipping_planes_fragment>\n\tif ( lineOn > 0.5 && vNoCut <= 0.5 && vLineY < lineY ) discard;',
        );
    };
    material.customProgramCacheKey = function () {
      return `${typeof beforeKey === 'function' ? beforeKey.call(this) : ''}+line`;
    };
    material.needsUpdate = true;
  }

  function setCut(line) {
    cut.lineOn.value = line === null ? 0 : 1;
    cut.lineY.value = line === null ? 0 : line;
  }

  return {
    renderer,
    canvas,
    scene,
    camera,
    lights,
    anisotropy,
    draw,
    patchLineCut,
    setCut,
    get size() {
      return { ...size, resizes };
    },
  };
}
