// The butterflies' fairy dust: at most NP specks in page points, a new one replacing the oldest.
// Each has a colour, a cell of the dust picture (a star one time in ten, else a mote), a size
// in pixels and a life; it drifts back and a little down with curl and drag, twinkles, shrinks
// and fades.
import * as THREE from './lib/three.module.js';

const VERT = `
attribute vec3 tint;
attribute vec2 look; // size in pixels, cell
attribute float fade;
uniform float ratio;
varying vec3 vTint;
varying float vFade;
varying float vCell;
void main() {
  vTint = tint;
  vFade = fade;
  vCell = look.y;
  gl_PointSize = look.x * ratio;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;

const FRAG = `
uniform sampler2D sprites;
varying vec3 vTint;
varying float vFade;
varying float vCell;
void main() {
  if (vFade <= 0.0) discard;
  float col = mod(vCell, 4.0);
  float row = floor(vCell / 4.0);
  vec2 uv = vec2((col + gl_PointCoord.x) / 4.0, 1.0 - (row + gl_PointCoord.y) / 2.0);
  vec4 t = texture2D(sprites, uv);
  float a = t.a * vFade;
  if (a < 0.01) discard;
  gl_FragColor = vec4(vTint * t.rgb, a);
}`;

export function makeDust(NP, spritesTexture) {
  const pos = new Float32Array(NP * 3);
  const tint = new Float32Array(NP * 3);
  const look = new Float32Array(NP * 2);
  const fade = new Float32Array(NP);
  const vel = new Float32Array(NP * 2);
  const age = new Float32Array(NP);
  const life = new Float32Array(NP);
  const size = new Float32Array(NP);
  const seed = new Float32Array(NP);
  const geo = new THREE.BufferGeometry();
  geo.setAttribute('position', new THREE.BufferAttribute(pos, 3));
  geo.setAttribute('tint', new THREE.BufferAttribute(tint, 3));
  geo.setAttribute('look', new THREE.BufferAttribute(look, 2));
  geo.setAttribute('fade', new THREE.BufferAttribute(fade, 1));
  const mat = new THREE.ShaderMaterial({
    uniforms: { sprites: { value: spritesTexture }, ratio: { value: 1 } },
    vertexShader: VERT,
    fragmentShader: FRAG,
    transparent: true,
    depthWrite: false,
    depthTest: false,
  });
  const points = new THREE.Points(geo, mat);
  points.frustumCulled = false;
  points.renderOrder = 10;
  let next = 0;
  let alive = 0;
  const colour = new THREE.Color();

  return {
    points,
    get alive() {
      return alive;
    },
    setRatio(r) {
      mat.uniforms.ratio.value = r;
    },
    // One speck at page point (x, y) with velocity (vx, vy), in one of the colours.
    emit(x, y, vx, vy, colours, rand, lifeMin = 0.45, lifeMax = 1.3) {
      const i = next;
      next = (next + 1) % NP;
      pos[i * 3] = x;
      pos[i * 3 + 1] = -y;
      pos[i * 3 + 2] = 200;
      vel[i * 2] = vx;
      vel[i * 2 + 1] = vy;
      colour.set(colours[Math.floor(rand() * colours.length) % colours.length]);
      tint[i * 3] = colour.r;
      tint[i * 3 + 1] = colour.g;
      tint[i * 3 + 2] = colour.b;
      const star = rand() < 0.1;
      size[i] = star ? 22 + rand() * 8 : 11 + rand() * 5;
      look[i * 2 + 1] = star ? Math.floor(rand() * 4) : 4 + Math.floor(rand() * 4);
      life[i] = lifeMin + (lifeMax - lifeMin) * rand();
      age[i] = 0;
      seed[i] = rand() * 100;
      fade[i] = 1;
    },
    step(dt, t) {
      let n = 0;
      for (let i = 0; i < NP; i++) {
        if (fade[i] <= 0) continue;
        age[i] += dt;
        const k = age[i] / life[i];
        if (k >= 1) {
          fade[i] = 0;
          continue;
        }
        n++;
        // Curl: a slow turning push; drag slows the drift; a little fall.
        const c = Math.sin(seed[i] + t * 3.1) * 18;
        vel[i * 2] += (c - vel[i * 2] * 1.6) * dt;
        vel[i * 2 + 1] += (Math.cos(seed[i] * 1.7 + t * 2.3) * 12 + 14 - vel[i * 2 + 1] * 1.6) * dt;
        pos[i * 3] += vel[i * 2] * dt;
        pos[i * 3 + 1] -= vel[i * 2 + 1] * dt;
        const twinkle = 0.75 + 0.25 * Math.sin(seed[i] * 5 + t * 14);
        fade[i] = (1 - k) * (1 - k * 0.3) * twinkle;
        look[i * 2] = size[i] * (1 - 0.6 * k);
      }
      alive = n;
      geo.attributes.position.needsUpdate = true;
      geo.attributes.tint.needsUpdate = true;
      geo.attributes.look.needsUpdate = true;
      geo.attributes.fade.needsUpdate = true;
    },
  };
}
