// What makes the walker page Biscuit's: her speeds, her clips played by their own names, her
// looks (biscuit-dress.mjs), her words, her pounce, a life with windows in it and no sleep. The
// engines are the page's: the climb engine's ways stay hers (no move rules), and the wall run
// takes her up but never down.
import { LOOPING } from './walker-cliptable.mjs';
import { pickOne } from './walker-choices.mjs';
import { makeBiscuitDress } from './biscuit-dress.mjs';
import { clickAnswer, looksWord, petWord } from './biscuit-words.mjs';
import { installPounce } from './biscuit-pounce.mjs';

// Her own speeds, model units a second (pet.json repeats them; they are not read from there).
export const SPEED = Object.freeze({
  Walk_F_IP: 0.47,
  Walk_L_IP: 0.47,
  Walk_R_IP: 0.47,
  Trot_F_IP: 1.18,
  Crouch_F_IP: 0.394,
  Run_F_IP: 2.406,
});

export const LOOPING_CLIPS = new Set([...LOOPING].filter((n) => n !== 'Lie_Sleep_loop' && n !== 'Digging_loop'));

// Standing idle: no bark.
export const STAND_BANDS = Object.freeze([
  [0.42, 'walk'],
  [0.58, 'idle1'],
  [0.65, 'idle3'],
  [0.71, 'lick'],
  [0.75, 'scratch'],
  [0.9, 'sit'],
  [1, 'lie'],
]);

// Away: no nap, no bark; on the floor climbing comes first.
export const AWAY_TABLES = Object.freeze({
  onWindow: Object.freeze([
    ['explore', 2],
    ['perch', 4],
    ['groom', 1.5],
    ['bat', 1],
    ['look', 1.5],
    ['climb', 2],
  ]),
  onFloor: Object.freeze([
    ['explore', 2.5],
    ['trot', 1.5],
    ['climb', 5],
    ['groom', 1.5],
    ['claws', 1.5],
    ['bat', 1.5],
    ['look', 1],
    ['perch', 1],
  ]),
});

// Her height in whole points.
export const catPx = (px) => Math.round(px);

// In the shake of a pick-up her ears flop a beat behind the head: the turn of each ear about the
// head's forward axis at t seconds into the shake, with the shake's envelope.
export const earFlop = (t, envelope) => 0.35 * Math.sin(2 * Math.PI * 7.5 * t - 1.2) * envelope;

// env: {reload(), later(f, ms), removeStored(key)} (the page's by default).
export function biscuitVariant(env = {}) {
  const reload = env.reload || (() => window.location.reload());
  const later = env.later || ((f, ms) => window.setTimeout(f, ms));
  const removeStored =
    env.removeStored ||
    ((key) => {
      try {
        window.localStorage.removeItem(key);
      } catch (e) {
        // A refused store: the next start reads what is there.
      }
    });
  let W = null;
  let dress = null;
  let ctx = null;

  const idleInLife = () => !!W && W.label() === 'life' && !W.locked && !W.inAir();

  async function wearCoat(name) {
    const answer = await dress.wear(name);
    if (answer === 'already' && idleInLife()) W.run(W.deadEnd('coat'), 'cmd coat');
  }

  return {
    moveRules: false,
    wallRunDown: false,
    speed: SPEED,
    clips: { plain: true, looping: LOOPING_CLIPS },
    catPx,
    ears: 'cat',
    dress(c) {
      ctx = c;
      dress = makeBiscuitDress(c);
      return dress;
    },
    extend(w) {
      W = w;
      W.ownDraws = true;
      W.standBands = STAND_BANDS;
      W.awayTables = AWAY_TABLES;
      // A click: lying she stands up and looks; else she stands and looks or swats (no bark).
      W.hooks.click = () => {
        if (W.locked || (W.chillOn() && !W.chill.home)) return;
        W.away = false;
        const answer = clickAnswer(W.pose, W.random);
        W.run(
          (function* click() {
            yield* W.toStand();
            yield* W.halt();
            yield* W.once(answer);
          })(),
          'cmd click',
        );
      };
      W.earFlop = earFlop;
      installPounce(W);
      // She never sleeps: a nap asked of her by any path is a short sit.
      W.nap = function* nap() {
        W.log('nap: she never sleeps');
        yield* W.sitFor(4);
      };
      const shared = W.awayAct;
      W.awayAct = function* awayAct(act) {
        if (act === 'bat') yield* W.batAct(pickOne(W.random, ['Attack_down', 'Attack_F']));
        else yield* shared(act);
      };
    },
    command(word) {
      const a = looksWord(word);
      if (String(word).trim() === 'toy off' && W) W.toyOffAt = W.clock;
      if (!a) return false;
      if (a.act === 'coat') wearCoat(a.name);
      else if (a.act === 'hd') {
        if (a.sd) ctx.storeSet('sd', '1');
        else removeStored('sd');
        ctx.log(a.line);
        later(reload, 50);
      }
      return true;
    },
    petWord(word, shared) {
      const a = petWord(word, shared);
      if (!a || !W) return false;
      if (a.line) W.log(a.line);
      if (a.act === 'pounce') W.run(W.menuPounce(), 'pounce');
      return true;
    },
  };
}
