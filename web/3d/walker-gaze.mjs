// The pet's look at the user as plain numbers: its timers (the glance while moving, the look
// away while still), the weight the look is given, and the turn of the neck and head toward it.

const NO_LOOK = /^(Lick|Scratching|SharpenClaws|Attack|Eat|Drink|EatDrink|Caress|Crouch|Jump)/;

const between = (random, a, b) => a + (b - a) * random();

export function makeGaze(clock, random) {
  return {
    weight: 0,
    neck: 0,
    head: 0,
    glanceAt: clock + between(random, 2, 5),
    glanceUntil: -Infinity,
    awayAt: clock + between(random, 6, 14),
    awayUntil: -Infinity,
  };
}

// Moves the timers on: a glance every 3 to 7 s of 1 to 2 s (only while moving), a look away every
// 8 to 16 s of 1 to 2.5 s.
export function gazeTimers(g, clock, moving, random) {
  if (clock >= g.glanceAt) {
    g.glanceAt = clock + between(random, 3, 7);
    if (moving) g.glanceUntil = clock + between(random, 1, 2);
  }
  if (clock >= g.awayAt) {
    g.awayAt = clock + between(random, 8, 16);
    g.awayUntil = clock + between(random, 1, 2.5);
  }
}

// The weight the look wants. s: {moving, pose, clip, clock, windowGlance}
export function lookWeight(g, s) {
  if (s.pose === 'air' || s.pose === 'crouch' || NO_LOOK.test(s.clip || '')) return 0;
  let w;
  if (s.moving) w = s.clock < g.glanceUntil ? 0.8 : 0;
  else if (s.pose === 'lie') w = 0.7;
  else w = 1;
  if (!s.moving && s.clock < g.awayUntil) w = 0.15;
  if (s.windowGlance) w = Math.max(w, 0.9);
  return w;
}

// Moves v toward `to` by at most rate x dt.
export function approach(v, to, rate, dt) {
  const step = rate * Math.max(0, dt);
  return to > v ? Math.min(to, v + step) : Math.max(to, v - step);
}

// The look's weight eases at rate 3 per s.
export const easeWeight = (w, to, dt) => w + (to - w) * Math.min(1, 3 * Math.max(0, dt));

const clamp = (v, m) => Math.max(-m, Math.min(m, v));

// The applied neck and head turns this frame, from where the clip points them (their turns from
// the viewer) and the aim (0: the viewer). The head rides on the neck: its own turn is what is
// left once the neck has turned.
export function gazeTurns(g, neckFrom, headFrom, aim, dt) {
  g.neck = approach(g.neck, clamp(aim - neckFrom, 1.3) * 0.45 * g.weight, 2.5, dt);
  g.head = approach(g.head, clamp(aim - (headFrom + g.neck), 0.9) * g.weight, 4, dt);
  return g;
}
