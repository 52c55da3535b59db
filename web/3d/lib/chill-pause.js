// The Chill pause every pet page shares: a menu word that moves a pet while Chill is on holds
// Chill's re-seat for that pet a while, then Chill takes over again. A pause is the clock time it
// ends at. Pure: no page state.

export const CHILL_PAUSE_S = 90;
export const NO_PAUSE = -Infinity;

export const pauseUntil = (now) => now + CHILL_PAUSE_S;

export const chillPaused = (now, until) => Number.isFinite(until) && now < until;

export const endPause = () => NO_PAUSE;

export const pauseStartLine = (pet, word) => `chill: paused for ${pet} by menu word ${word} (${CHILL_PAUSE_S} s)`;

// why: "timeout" or "seat asked".
export const pauseEndLine = (pet, why) => `chill: pause ended for ${pet} (${why})`;
