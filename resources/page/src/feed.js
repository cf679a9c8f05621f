// @ts-check
// The program's live feed (GET /api/stream, server-sent events): the state with its meters,
// the live version, the connection's word, the unit list and the read-back's list, each
// when it changes, so an open page sends no request of its own at rest. Without a feed (an
// older program, or one that broke) the page polls as before.
import { chosen, forUnit } from './api.js';

/** @typedef {import('./types').Answer} Answer */

// The program beats twice a second when nothing else moves: a silence of three beats is a
// program gone or frozen.
export const FEED_SILENCE_MS = 1500;
// A feed that broke before its first event (none there) is tried again after this long.
export const FEED_RETRY_MS = 30000;

/** What the page does with each event; set once at start. */
export const feedHooks = {
  /** @type {(state: Answer) => void} */ state: () => {},
  /** @type {(version: string) => void} */ live: () => {},
  /** @type {(link: Answer) => void} */ link: () => {},
  /** @type {(units: Answer) => void} */ units: () => {},
  /** @type {(verify: Answer) => void} */ verify: () => {},
  // The feed ended; silent: it had spoken, then fell silent (the program is away).
  /** @type {(silent: boolean) => void} */ broke: () => {},
};

/** @type {EventSource | null} */
let source = null;
let heard = false, heardAt = 0, brokeAt = -Infinity;
/** @type {ReturnType<typeof setTimeout> | undefined} */
let watch;

/** Whether the feed is open: the polls rest meanwhile. */
export const feeding = () => source !== null;
/** Whether a feed may be opened now. */
export const feedDue = () => typeof EventSource === 'function' && source === null && performance.now() - brokeAt >= FEED_RETRY_MS;

export function openFeed() {
  const src = new EventSource(forUnit('GET', '/api/stream', undefined, chosen.unit).path);
  source = src; heard = false; heardAt = performance.now();
  /** @param {string} name @param {(data: Answer) => void} take */
  const on = (name, take) => src.addEventListener(name, e => {
    if (source !== src) return;
    heard = true; heardAt = performance.now();
    let data;
    try { data = JSON.parse(/** @type {MessageEvent} */ (e).data); } catch { return; }
    take(data);
  });
  on('state', d => feedHooks.state(d));
  on('live', d => feedHooks.live(String(d)));
  on('link', d => feedHooks.link(d));
  on('units', d => feedHooks.units(d));
  on('verify', d => feedHooks.verify(d));
  on('beat', () => {});
  src.onerror = () => { if (source === src) broke(false); };
  watch = setTimeout(check, FEED_SILENCE_MS);
}

function check() {
  if (!source) return;
  const quiet = performance.now() - heardAt;
  if (quiet >= FEED_SILENCE_MS) broke(true); else watch = setTimeout(check, FEED_SILENCE_MS - quiet);
}

/** @param {boolean} silent */
function broke(silent) {
  source?.close();
  source = null;
  clearTimeout(watch);
  if (!heard) brokeAt = performance.now();
  feedHooks.broke(silent && heard);
}
