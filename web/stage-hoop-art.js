// Draws the hoops on the stage page: a slim ring on a thin stand, in two SVG layers so that a pet
// passes through the ring (the stand, foot and far half under the pet frames; the near half and
// the knob over them), with its look, the settle wobble, the clip rock, the streak glows, the
// course count-down, the banner and the blip when a hoop is placed. It decides nothing: a hand on
// a hoop becomes four plain reports to the stage page. Every attribute is set one at a time and
// positions go through style properties: the page's policy refuses style attributes.
(function (global) {
  'use strict';

  const SVG = 'http://www.w3.org/2000/svg';
  const doc = global.document;
  const H = global.OrrinvaleHoop;
  if (!doc || typeof doc.createElementNS !== 'function' || !H) {
    global.OrrinvaleHoopArt = Object.freeze({ create: () => null });
    return;
  }

  const { R, RX, HANDLE } = H;
  const LOOK = Object.freeze({
    classic: { ring: '#b8201a', stripe: '#fff4e6', glint: 'rgba(255,236,214,0.85)', stand: '#2a2430' },
    twig: { ring: '#6b4423', stripe: null, glint: 'rgba(255,224,170,0.6)', stand: '#4a2f18' },
    neon: { ring: '#12d6f0', stripe: '#ff2fb3', glint: 'rgba(255,255,255,0.9)', stand: '#2a2430' },
    gold: { ring: 'url(#hp-gold)', stripe: null, glint: 'rgba(255,255,230,0.95)', stand: '#5a4210' },
  });
  const GLOW_CLASS = Object.freeze({ fire: 'hp-fire', sparkle: 'hp-sparkle', gold: 'hp-gold-glow' });
  const WOBBLE_MS = 900;
  const ROCK_MS = 700;

  const lookOf = (name) => (Object.prototype.hasOwnProperty.call(LOOK, name) ? LOOK[name] : LOOK.classic);
  const n1 = (v) => (Math.round(v * 10) / 10).toFixed(1);

  function el(name, attrs, parent) {
    const e = doc.createElementNS(SVG, name);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, String(v));
    if (parent) parent.appendChild(e);
    return e;
  }

  // Half of the ring, from the top (0, -R) to the bottom (0, R), bulging left (far) or right (near).
  const halfPath = (rx, ry, near) => `M 0 ${n1(-ry)} A ${n1(rx)} ${n1(ry)} 0 0 ${near ? 1 : 0} 0 ${n1(ry)}`;

  function paintHalf(g, look, near, hit) {
    const d = halfPath(RX, R, near);
    el('path', { d, fill: 'none', stroke: 'rgba(0,0,0,0.16)', 'stroke-width': 7.5, 'stroke-linecap': 'round', transform: 'translate(1.5 2)' }, g);
    if (look === LOOK.neon) el('path', { d, fill: 'none', stroke: look.ring, 'stroke-width': 9, opacity: 0.22 }, g);
    el('path', { d, fill: 'none', stroke: look.ring, 'stroke-width': 5, 'stroke-linecap': 'round', class: 'hp-ring' }, g);
    if (look.stripe) {
      el('path', { d, fill: 'none', stroke: look.stripe, 'stroke-width': 1.5, 'stroke-dasharray': '6 7', 'stroke-linecap': 'round' }, g);
    }
    if (look === LOOK.twig) {
      for (let k = 0; k < 4; k++) {
        const a = ((k + 0.5) / 4) * Math.PI;
        const x = (near ? 1 : -1) * RX * Math.sin(a);
        const y = -R * Math.cos(a);
        const turn = (near ? 1 : -1) * 40 + 30 * k;
        el('ellipse', { cx: n1(x), cy: n1(y), rx: 4, ry: 1.8, fill: '#2f7d32', transform: `rotate(${turn} ${n1(x)} ${n1(y)})` }, g);
      }
    }
    el('path', {
      d: halfPath(RX - 0.6, R - 1.8, near),
      fill: 'none',
      stroke: look.glint,
      'stroke-width': 1.1,
      'stroke-linecap': 'round',
      'stroke-dasharray': near ? '38 200' : '24 200',
      'stroke-dashoffset': near ? -10 : -30,
      transform: `translate(${near ? 0.8 : -0.8} -0.4)`,
    }, g);
    // The ring takes the pointer on its stroke only: a click in the opening goes through.
    const h = el('path', { d, fill: 'none', stroke: 'transparent', 'stroke-width': 16, 'pointer-events': 'stroke' }, g);
    hit(h, 'ring');
  }

  function create(host, screenHeight, hooks) {
    if (!host || typeof host.insertBefore !== 'function') return null;
    const heightOf = () => {
      try {
        const v = typeof screenHeight === 'function' ? screenHeight() : NaN;
        return Number.isFinite(v) && v > 0 ? v : 800;
      } catch (e) {
        return 800;
      }
    };
    const call = (name, ...args) => {
      const f = hooks && hooks[name];
      if (typeof f !== 'function') return;
      try {
        f(...args);
      } catch (e) {
        // the stage page's own trouble stays there
      }
    };

    function layer(z) {
      const s = el('svg', { class: 'hp-layer', width: '100%', height: '100%' });
      s.style.position = 'absolute';
      s.style.left = '0';
      s.style.top = '0';
      s.style.width = '100%';
      s.style.height = '100%';
      s.style.pointerEvents = 'none';
      s.style.overflow = 'visible';
      s.style.zIndex = String(z);
      return s;
    }
    const back = layer(0);
    const front = layer(30);
    const defs = el('defs', {}, back);
    const grad = el('linearGradient', { id: 'hp-gold', x1: 0, y1: 0, x2: 1, y2: 1 }, defs);
    el('stop', { offset: 0, 'stop-color': '#ffe27a' }, grad);
    el('stop', { offset: 0.5, 'stop-color': '#e0a400' }, grad);
    el('stop', { offset: 1, 'stop-color': '#a86e00' }, grad);
    host.insertBefore(back, host.firstChild);
    host.appendChild(front);
    const countEl = doc.createElement('div');
    countEl.className = 'hp-count';
    host.appendChild(countEl);
    const bannerEl = doc.createElement('div');
    bannerEl.className = 'hp-banner';
    host.appendChild(bannerEl);

    const drawn = new Map(); // hoop id -> its drawing
    let drag = null;
    let frameAsked = false;
    let bannerTimer = null;
    let audio = null;

    function pointOf(e) {
      return [e.clientX, heightOf() - e.clientY];
    }

    function listen(shape, id, part) {
      shape.addEventListener('pointerdown', (e) => {
        if (e.button === 2) return;
        e.preventDefault();
        e.stopPropagation();
        const [x, y] = pointOf(e);
        drag = { id, part };
        const move = (m) => {
          const [mx, my] = pointOf(m);
          call('move', id, part, mx, my);
        };
        const up = (u) => {
          global.removeEventListener('pointermove', move, true);
          global.removeEventListener('pointerup', up, true);
          global.removeEventListener('pointercancel', up, true);
          const was = drag;
          drag = null;
          if (!was) return;
          const [ux, uy] = pointOf(u);
          call('up', id, part, ux, uy);
        };
        global.addEventListener('pointermove', move, true);
        global.addEventListener('pointerup', up, true);
        global.addEventListener('pointercancel', up, true);
        call('down', id, part, x, y);
      });
      shape.addEventListener('contextmenu', (e) => {
        e.preventDefault();
        e.stopPropagation();
        const [x, y] = pointOf(e);
        call('menu', id, x, y);
      });
    }

    function build(hoop) {
      const look = lookOf(hoop.look);
      const d = { look: hoop.look, wobbleAt: 0, rockAt: 0, hoop, glow: null };
      d.b = el('g', { class: 'hp-b' }, back);
      d.stand = el('line', { stroke: look.stand, 'stroke-width': 2.2, 'stroke-linecap': 'round' }, d.b);
      d.foot = el('ellipse', { rx: 15, ry: 4.5, fill: look.stand, opacity: 0.92 }, d.b);
      d.footHit = el('ellipse', { rx: 17, ry: 8, fill: 'transparent', 'pointer-events': 'all' }, d.b);
      listen(d.footHit, hoop.id, 'foot');
      d.far = el('g', {}, d.b);
      paintHalf(d.far, look, false, (s, part) => listen(s, hoop.id, part));
      d.f = el('g', { class: 'hp-f' }, front);
      d.near = el('g', {}, d.f);
      paintHalf(d.near, look, true, (s, part) => listen(s, hoop.id, part));
      d.knob = el('g', {}, d.f);
      el('line', { x1: 0, y1: 0, x2: HANDLE - 5, y2: 0, stroke: look.stand, 'stroke-width': 1.6, 'stroke-linecap': 'round' }, d.knob);
      el('circle', { cx: HANDLE, cy: 0, r: 5.2, fill: look.stand, stroke: 'rgba(255,255,255,0.7)', 'stroke-width': 1 }, d.knob);
      el('circle', { cx: HANDLE - 1.6, cy: -1.6, r: 1.5, fill: 'rgba(255,255,255,0.75)' }, d.knob);
      const knobHit = el('circle', { cx: HANDLE, cy: 0, r: 9, fill: 'transparent', 'pointer-events': 'all' }, d.knob);
      listen(knobHit, hoop.id, 'knob');
      d.spk = el('g', { class: 'hp-spk' }, d.f);
      for (let k = 0; k < 4; k++) {
        const x = (k % 2 === 0 ? -1 : 1) * (6 + 3 * k);
        el('circle', { cx: x, cy: n1(-0.9 * R + 0.55 * R * k), r: 1.8, fill: '#fff6c8', class: `hp-tw hp-tw${k}` }, d.spk);
      }
      return d;
    }

    function unbuild(d) {
      d.b.remove();
      d.f.remove();
    }

    const motion = (d, now) => {
      let a = 0;
      const w = (now - d.wobbleAt) / WOBBLE_MS;
      if (d.wobbleAt && w >= 0 && w < 1) a += 7 * Math.exp(-4 * w) * Math.sin(22 * w);
      const r = (now - d.rockAt) / ROCK_MS;
      if (d.rockAt && r >= 0 && r < 1) a += 11 * Math.exp(-4.5 * r) * Math.sin(26 * r);
      return a;
    };
    const moving = (d, now) =>
      (d.wobbleAt && now - d.wobbleAt < WOBBLE_MS) || (d.rockAt && now - d.rockAt < ROCK_MS);

    function placeOne(d, now) {
      const hoop = d.hoop;
      const screenH = heightOf();
      const c = H.ringCentre(hoop);
      const cx = c.x;
      const cy = screenH - c.y;
      const footY = screenH - hoop.y;
      const angle = (Number.isFinite(hoop.tilt) ? hoop.tilt : 0) + motion(d, now);
      const rad = (angle * Math.PI) / 180;
      const ring = `translate(${n1(cx)} ${n1(cy)}) rotate(${n1(angle)})`;
      d.far.setAttribute('transform', ring);
      d.near.setAttribute('transform', ring);
      d.knob.setAttribute('transform', `translate(${n1(cx + RX + 2)} ${n1(cy)}) rotate(${n1(0.4 * angle)})`);
      d.stand.setAttribute('x1', n1(cx - R * Math.sin(rad)));
      d.stand.setAttribute('y1', n1(cy + R * Math.cos(rad)));
      d.stand.setAttribute('x2', n1(cx));
      d.stand.setAttribute('y2', n1(footY));
      for (const f of [d.foot, d.footHit]) {
        f.setAttribute('cx', n1(cx));
        f.setAttribute('cy', n1(footY));
      }
      d.spk.setAttribute('transform', `translate(${n1(cx)} ${n1(cy)})`);
      const glow = d.glow && Object.prototype.hasOwnProperty.call(GLOW_CLASS, d.glow.kind) ? GLOW_CLASS[d.glow.kind] : null;
      for (const [g, base] of [[d.b, 'hp-b'], [d.f, 'hp-f']]) {
        const cls = [base];
        if (glow) cls.push(glow);
        if (d.look === 'neon') cls.push('hp-neon');
        g.setAttribute('class', cls.join(' '));
      }
    }

    function animate() {
      frameAsked = false;
      const now = Date.now();
      let more = false;
      for (const d of drawn.values()) {
        placeOne(d, now);
        if (moving(d, now)) more = true;
      }
      if (more) askFrame();
    }

    function askFrame() {
      if (frameAsked || typeof global.requestAnimationFrame !== 'function') return;
      frameAsked = true;
      global.requestAnimationFrame(animate);
    }

    function draw(hoops, glows) {
      const list = Array.isArray(hoops) ? hoops : [];
      const seen = new Set();
      const now = Date.now();
      for (const hoop of list) {
        if (!hoop || typeof hoop.id !== 'string') continue;
        seen.add(hoop.id);
        let d = drawn.get(hoop.id);
        if (d && d.look !== hoop.look) {
          const keep = { wobbleAt: d.wobbleAt, rockAt: d.rockAt };
          unbuild(d);
          d = Object.assign(build(hoop), keep);
        }
        if (!d) d = build(hoop);
        d.hoop = hoop;
        d.look = hoop.look;
        const g = glows instanceof Map ? glows.get(hoop.id) : glows && glows[hoop.id];
        d.glow = g && g.kind ? g : null;
        drawn.set(hoop.id, d);
        placeOne(d, now);
      }
      for (const [id, d] of [...drawn]) {
        if (seen.has(id)) continue;
        unbuild(d);
        drawn.delete(id);
      }
    }

    function blip() {
      try {
        const Ctx = global.AudioContext || global.webkitAudioContext;
        if (!Ctx) return;
        if (!audio) audio = new Ctx();
        const t = audio.currentTime;
        const osc = audio.createOscillator();
        const gain = audio.createGain();
        osc.type = 'sine';
        osc.frequency.setValueAtTime(520, t);
        osc.frequency.exponentialRampToValueAtTime(330, t + 0.12);
        gain.gain.setValueAtTime(0.0001, t);
        gain.gain.exponentialRampToValueAtTime(0.05, t + 0.01);
        gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.16);
        osc.connect(gain);
        gain.connect(audio.destination);
        osc.start(t);
        osc.stop(t + 0.18);
      } catch (e) {
        // no sound is silence
      }
    }

    return {
      draw,
      wobble(id, sound) {
        const d = drawn.get(id);
        if (d) {
          d.wobbleAt = Date.now();
          askFrame();
        }
        if (sound) blip();
      },
      rock(id) {
        const d = drawn.get(id);
        if (!d) return;
        d.rockAt = Date.now();
        askFrame();
      },
      count(n) {
        countEl.classList.remove('go');
        countEl.textContent = n ? String(n) : '';
        if (!n) return;
        void countEl.offsetWidth; // restart the pop
        countEl.classList.add('go');
      },
      banner(text, ms) {
        if (bannerTimer !== null) global.clearTimeout(bannerTimer);
        bannerTimer = null;
        if (!text) {
          bannerEl.classList.remove('on');
          return;
        }
        bannerEl.textContent = String(text);
        bannerEl.classList.add('on');
        bannerTimer = global.setTimeout(() => {
          bannerTimer = null;
          bannerEl.classList.remove('on');
        }, Number.isFinite(ms) && ms > 0 ? ms : 3500);
      },
      get dragging() {
        return drag ? { id: drag.id, part: drag.part } : null;
      },
      cancelDrag() {
        drag = null;
      },
      layers: Object.freeze({ back, front }),
    };
  }

  global.OrrinvaleHoopArt = Object.freeze({ create });
})(globalThis);
