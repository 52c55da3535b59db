// Spacing between pets: no two walking pets stand, sit or land on one spot. This page's side of
// it: it reports where the pet's body is and which spot it is heading for, hears the other pets'
// reports (relayed by the stage four times a second through `apartPeers`), and answers the page
// before it picks a spot to stand or land on, and between tasks (of two pets that came to rest on
// one spot, the later arrival makes room). Nothing here stops a walk: pets pass through each
// other's way; only where one stands and where it lands is chosen clear. Boxes are
// [x0, x1, y0, y1] in stage points, y up; times are wall-clock milliseconds, shared by all pages.
(function (win) {
  'use strict';

  // The page's everyday move kinds by pose, as its life loop draws them.
  const BANDS = new Map([
    [
      'stand',
      [
        [0.42, 'walk'],
        [0.58, 'idle1'],
        [0.62, 'idle3'],
        [0.65, 'bark'],
        [0.71, 'lick'],
        [0.75, 'scratch'],
        [0.9, 'sit'],
        [1, 'lie'],
      ],
    ],
    [
      'sit',
      [
        [0.5, 'sitloop1'],
        [0.65, 'sitloop2'],
        [0.82, 'tolie'],
        [1, 'tostand'],
      ],
    ],
    [
      'lie',
      [
        [0.65, 'lieloop'],
        [1, 'tostand'],
      ],
    ],
  ]);
  const ENV_KEEP = 30000; // the body's extent is the most of this many ms
  const MOVED = 3; // feet that moved more than this have moved
  const ARRIVED = 6; // a claim is let go once the feet stand this near its point
  const CLAIM_MS = 20000; // an abandoned trip's claim
  const FORGET_MS = 2500; // a list older than this counts for nothing

  const finite = (v) => typeof v === 'number' && Number.isFinite(v);
  const isBox = (b) =>
    Array.isArray(b) && b.length === 4 && b.every(finite) && b[1] > b[0] && b[3] > b[2];
  const kindOf = (bands, v) => {
    for (const [bound, kind] of bands) if (v < bound) return kind;
    return bands[bands.length - 1][1];
  };

  function post(name, v) {
    if (win.__deskHost) win.__deskHost.post(name, v);
  }

  const apart = {
    // The page names it at start; until then the host shim's id is the name the stage relays.
    name: win.__deskHost && typeof win.__deskHost.id === 'string' ? win.__deskHost.id : '',
    peers: [],
    peersT: -Infinity,
    rect: null,
    foot: null,
    since: 0,
    goal: null,
    claimT: 0,
    goalFoot: null,
    M: 16,
    env: [0, 0, 0, 0],
    QUIET: 1500,
    SNIFF_CROWD: 5,
    SNIFF_COMPANY: 2,
    SNIFF_SAME: 90000,
    SNIFF_GAP: 25000,
    VARY_CROWD: 3,
    VARY_MS: 6000,
    VARY_LAST: 3,
    VARY_TRIES: 4,
    mv: null,
    off: false,
    BANDS,
    // Injectable: the wall clock, the random source and the post to the stage.
    now: () => Date.now(),
    random: () => Math.random(),
    post,
  };
  const envHistory = []; // [ms, left, right, below, above]
  const sniffs = new Map(); // name -> ms of the last sniff of that pet
  let lastSniff = null;

  // One relayed entry as kept, or null when it is not a pet's report.
  function peerOf(e) {
    if (!e || typeof e !== 'object' || !isBox(e.rect)) return null;
    const name = typeof e.name === 'string' ? e.name : '?';
    if (name === apart.name) return null;
    const mv =
      Array.isArray(e.mv) && typeof e.mv[0] === 'string' && finite(e.mv[1]) ? [e.mv[0].slice(0, 12), e.mv[1]] : null;
    return {
      name,
      rect: e.rect.slice(),
      goal: isBox(e.goal) ? e.goal.slice() : null,
      since: finite(e.since) ? e.since : 0,
      claimT: finite(e.claimT) ? e.claimT : 0,
      mv,
    };
  }

  function apartPeers(list) {
    if (!Array.isArray(list)) return;
    const kept = [];
    for (const e of list) {
      const p = peerOf(e);
      if (p) kept.push(p);
    }
    apart.peers = kept;
    apart.peersT = apart.now();
  }

  apart.live = () => (apart.off || !(apart.now() - apart.peersT <= FORGET_MS) ? [] : apart.peers);

  apart.overlaps = (a, b, m = 0) =>
    isBox(a) && isBox(b) && a[0] - m < b[1] && a[1] + m > b[0] && a[2] - m < b[3] && a[3] + m > b[2];

  apart.area = (a, b) => {
    if (!isBox(a) || !isBox(b)) return 0;
    const w = Math.min(a[1], b[1]) - Math.max(a[0], b[0]);
    const h = Math.min(a[3], b[3]) - Math.max(a[2], b[2]);
    return w > 0 && h > 0 ? w * h : 0;
  };

  apart.mine = (rect, x, y) => {
    if (!isBox(rect) || !finite(x) || !finite(y)) return;
    const now = apart.now();
    const f = apart.foot;
    if (!f || Math.abs(x - f[0]) > MOVED || Math.abs(y - f[1]) > MOVED) {
      apart.foot = [x, y];
      apart.since = now;
    }
    apart.rect = rect.slice();
    const g = apart.goalFoot;
    if (apart.goal && ((g && Math.abs(x - g[0]) <= ARRIVED && Math.abs(y - g[1]) <= ARRIVED) || now - apart.claimT >= CLAIM_MS)) {
      apart.release();
    }
    envHistory.push([now, x - rect[0], rect[1] - x, y - rect[2], rect[3] - y]);
    while (envHistory.length && envHistory[0][0] < now - ENV_KEEP) envHistory.shift();
    const env = [0, 0, 0, 0];
    for (const h of envHistory) for (let i = 0; i < 4; i++) env[i] = Math.max(env[i], h[i + 1]);
    apart.env = env;
    try {
      apart.post('apart', { rect: apart.rect, goal: apart.goal, since: apart.since, claimT: apart.claimT, mv: apart.mv });
    } catch (e) {
      // No stage, or one going away: the next report goes out a tenth of a second later.
    }
  };

  // The body's box if the feet stood at (x, y); either way round, since she may turn.
  apart.box = (x, y) => {
    const e = apart.env;
    const h = Math.max(e[0], e[1], 20);
    return [x - h, x + h, y - Math.max(e[2], 0), y + Math.max(e[3], 40)];
  };

  apart.free = (x, y, m = apart.M) => {
    if (!finite(x) || !finite(y)) return false;
    const b = apart.box(x, y);
    for (const p of apart.live()) {
      if (apart.overlaps(b, p.rect, m)) return false;
      if (p.goal && apart.overlaps(b, p.goal, m)) return false;
    }
    return true;
  };

  // The free x nearest x on the stretch [lo, hi] at height y; null: no room there.
  apart.spot = (x, y, lo, hi) => {
    if (!finite(x)) return x;
    if (!(hi >= lo)) return apart.free(x, y) ? x : null;
    // Searched from x brought into the stretch: a far-off x still finds the stretch's nearest room.
    const c = Math.min(Math.max(x, lo), hi);
    if (apart.free(c, y)) return c;
    for (let d = 6; d <= hi - lo + 6; d += 6) {
      for (const t of [c - d, c + d]) if (t >= lo && t <= hi && apart.free(t, y)) return t;
    }
    return null;
  };

  apart.claim = (x, y) => {
    const ok = finite(x) && finite(y);
    apart.goal = ok ? apart.box(x, y) : null;
    apart.goalFoot = ok ? [x, y] : null;
    apart.claimT = apart.now();
  };

  apart.release = () => {
    apart.goal = null;
    apart.goalFoot = null;
  };

  // Another pet claimed an overlapping goal first, or stands on hers. The bodies of pets whose box
  // bottom is under passBelow or at or over passAbove are passed; their earlier claims still win
  // (a pet on the floor in its run-up holds the wall it claimed).
  apart.goalTaken = (passBelow, passAbove) => {
    const goal = apart.goal;
    if (!goal) return false;
    const half = apart.M / 2;
    for (const p of apart.live()) {
      const first = p.claimT < apart.claimT || (p.claimT === apart.claimT && p.name < apart.name);
      if (p.goal && first && apart.overlaps(goal, p.goal, half)) return true;
      const bottom = p.rect[2];
      if (finite(passBelow) && bottom < passBelow) continue;
      if (finite(passAbove) && bottom >= passAbove) continue;
      if (apart.overlaps(goal, p.rect, half)) return true;
    }
    return false;
  };

  apart.newer = (p) => apart.since > p.since || (apart.since === p.since && apart.name > p.name);
  apart.moving = () => apart.now() - apart.since < apart.QUIET;

  // The pet that was here first, when both have come to rest on one spot; null otherwise.
  apart.crowded = () => {
    if (!apart.rect || apart.moving()) return null;
    const now = apart.now();
    for (const p of apart.live()) {
      if (now - p.since < apart.QUIET) continue;
      if (apart.overlaps(apart.rect, p.rect, apart.M / 4) && apart.newer(p)) return p;
    }
    return null;
  };

  apart.touching = () => apart.live().filter((p) => apart.area(apart.rect, p.rect) > 0).map((p) => p.name);

  // Whom she may walk over to for a sniff.
  apart.sniffable = () => {
    const peers = apart.live();
    if (peers.length + 1 < apart.SNIFF_CROWD) return peers;
    const now = apart.now();
    if (lastSniff !== null && now - lastSniff < apart.SNIFF_GAP) return [];
    const w = 2.5 * Math.max(apart.env[0], apart.env[1], 40);
    const cx = (p) => (p.rect[0] + p.rect[1]) / 2;
    return peers.filter((p) => {
      const at = sniffs.get(p.name);
      if (at !== undefined && now - at < apart.SNIFF_SAME) return false;
      let near = 0;
      for (const o of peers) {
        if (o !== p && Math.abs(cx(o) - cx(p)) <= w && Math.abs(o.rect[2] - p.rect[2]) <= w) near++;
      }
      return near < apart.SNIFF_COMPANY;
    });
  };

  apart.sniffed = (name) => {
    lastSniff = apart.now();
    sniffs.set(String(name), lastSniff);
  };

  apart.crowd = () => apart.live().length + 1 >= apart.SNIFF_CROWD;

  apart.recentKinds = () => {
    const now = apart.now();
    return apart
      .live()
      .filter((p) => p.mv && p.mv[1] <= now && now - p.mv[1] < apart.VARY_MS)
      .sort((a, b) => b.mv[1] - a.mv[1])
      .slice(0, apart.VARY_LAST)
      .map((p) => p.mv[0]);
  };

  // The roll to use for an everyday choice: with a crowd out, a roll whose kind another pet began
  // a moment ago is drawn again; the same moves keep the same chances otherwise.
  apart.vary = (pose, r) => {
    const bands = BANDS.get(pose);
    if (!bands || !finite(r)) return r;
    let use = r;
    if (apart.live().length + 1 >= apart.VARY_CROWD) {
      const recent = apart.recentKinds();
      let roll = r;
      let tries = 0;
      while (recent.includes(kindOf(bands, roll)) && tries < apart.VARY_TRIES) {
        roll = apart.random();
        tries++;
      }
      use = recent.includes(kindOf(bands, roll)) ? r : roll;
    }
    apart.mv = [kindOf(bands, use), apart.now()];
    return use;
  };

  win.apart = apart;
  win.apartPeers = apartPeers;
})(window);
