// Biscuit's own command words and her click answer, as plain choices. Her looks words act at
// once, whatever she is doing; her pet words come after the shared page's gates (quiet, mid-air)
// and its own reading of the word (`shared`: walker-words.mjs's action).

export const NO_SLEEP = "clip: no sleeping (the owner's rule)";
export const CLICK_CLIPS = Object.freeze(['Idle_3', 'Attack_F']);

const split = (word) => String(word).trim().split(/\s+/);

// coat <name>, design, acc, hd: {act: 'coat', name} | {act: 'none'} | {act: 'hd', sd, line}, or
// null for a word that is not one of them.
export function looksWord(word) {
  const parts = split(word);
  const [k, a] = parts;
  if (k === 'coat') return { act: 'coat', name: a === undefined ? '' : a };
  if (k === 'design' || k === 'acc') return { act: 'none' };
  if (k === 'hd') return { act: 'hd', sd: a === 'off', line: `${parts.slice(0, 2).join(' ')}: reloading` };
  return null;
}

// The pet words she takes from the shared page: {act: 'pounce'} | {act: 'none', line?}, or null
// when the shared page carries the word out as it would for a dog.
export function petWord(word, shared) {
  const k = split(word)[0];
  const act = shared && shared.act;
  if (act === 'pounce') return { act: 'pounce' };
  if (act === 'sleep' && k === 'clip') return { act: 'none', line: NO_SLEEP };
  if (act === 'sleep' || act === 'sit') return { act: 'none' };
  return null;
}

// The click's answer: lying, she stands up and looks; else she stands and looks or swats.
export function clickAnswer(pose, random) {
  if (pose === 'lie') return 'Idle_3';
  return CLICK_CLIPS[Math.min(CLICK_CLIPS.length - 1, Math.floor(random() * CLICK_CLIPS.length))];
}
