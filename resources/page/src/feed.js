// @ts-check
// The program's live feed (GET /api/stream, server-sent events): the state with its meters,
// the live version, the connection's word, the unit list and the read-back's list, each
// when it changes, so an open page sends no request of its own at rest. Without a feed (an
// older program, or one that broke) the page polls as before.
//
// A browser opens at most six connections to one program, and a feed holds one for as long
// as it runs: six tabs with a feed each left none for anything else, and every request of
// every tab waited while they still said "Connected". So the tabs of one browser share a
// unit's feed: the tab holding that unit's lock reads it and passes each event on, the
// others listen, and one of them takes over when that tab goes. At most FEED_SLOTS feeds
// run at once; a page that finds none free polls meanwhile.
import { chosen, forUnit } from './api.js';

/** @typedef {import('./types').Answer} Answer */

// The program beats twice a second when nothing else moves: a silence of three beats is a
// program gone or frozen.
export const FEED_SILENCE_MS = 1500;
// A feed that broke before its first event (none there), or found no free slot, is tried
// again after this long.
export const FEED_RETRY_MS = 30000;
// Feeds open at once in one browser, each under a lock of its own: two connections stay
// free for the pages' requests.
export const FEED_SLOTS = 4;

/** What the page does with each event; set once at start. */
export const feedHooks = {
  /** @type {(state: Answer) => void} */ state: () => {},
  /** @type {(version: string) => void} */ live: () => {},
  /** @type {(link: Answer) => void} */ link: () => {},
  /** @type {(units: Answer) => void} */ units: () => {},
  /** @type {(verify: Answer) => void} */ verify: () => {},
  /** @type {(access: Answer) => void} */ access: () => {},
  // The feed ended; silent: it had spoken, then fell silent (the program is away).
  /** @type {(silent: boolean) => void} */ broke: () => {},
};

/** @type {Record<string, (data: any) => void>} */
const EVENTS = {
  state: d => feedHooks.state(d),
  live: d => feedHooks.live(String(d)),
  link: d => feedHooks.link(d),
  units: d => feedHooks.units(d),
  verify: d => feedHooks.verify(d),
  access: d => feedHooks.access(d),
  beat: () => {},
};
// What a reading tab passes on besides the events: its feed broke, or it found no slot.
const BROKE = 'broke', NO_SLOT = 'no-slot', HELLO = 'hello';

/** @typedef {{ close: () => void }} Feed */
/** @type {Feed | null} */
let source = null;
let heard = false, heardAt = 0, brokeAt = -Infinity;
/** @type {ReturnType<typeof setTimeout> | undefined} */
let watch;

/** Whether the feed is open: the polls rest meanwhile. */
export const feeding = () => source !== null;
/** Whether a feed may be opened now. */
export const feedDue = () => typeof EventSource === 'function' && source === null && performance.now() - brokeAt >= FEED_RETRY_MS;
const canShare = () => typeof BroadcastChannel === 'function' && !!globalThis.navigator?.locks;

export function openFeed() {
  const path = forUnit('GET', '/api/stream', undefined, chosen.unit).path;
  /** @type {Feed} */
  const feed = { close: () => {} };
  source = feed; heard = false; heardAt = performance.now();
  if (canShare()) share(feed, path); else read(feed, path, () => {});
  watch = setTimeout(check, FEED_SILENCE_MS);
}

/**
 * One event for this page.
 * @param {Feed} feed @param {string} name @param {string} text
 */
function take(feed, name, text) {
  if (source !== feed || !(name in EVENTS)) return;
  heard = true; heardAt = performance.now();
  let data;
  try { data = JSON.parse(text); } catch { return; }
  EVENTS[name](data);
}

/**
 * Reads the feed in this page; `pass` hands each event on to the other tabs.
 * @param {Feed} feed @param {string} path @param {(name: string, text: string) => void} pass
 */
function read(feed, path, pass) {
  const src = new EventSource(path);
  for (const name of Object.keys(EVENTS))
    src.addEventListener(name, e => {
      const text = /** @type {MessageEvent} */ (e).data;
      pass(name, text);
      take(feed, name, text);
    });
  src.onerror = () => {
    pass(BROKE, '');
    if (source === feed) broke(false);
  };
  const close = feed.close;
  feed.close = () => { src.close(); close(); };
}

/**
 * The unit's feed shared with the other tabs.
 * @param {Feed} feed @param {string} path
 */
function share(feed, path) {
  const key = `d73 feed ${new URL(path, location.href).href}`;
  const channel = new BroadcastChannel(key);
  const waiting = new AbortController();
  /** @type {Map<string, string>} the last of each event, for a tab that comes later */
  const last = new Map();
  let reading = false;
  /** @type {() => void} */
  let done = () => {};
  feed.close = () => { waiting.abort(); done(); channel.close(); };
  /** @param {string} name @param {string} text */
  const pass = (name, text) => { last.set(name, text); channel.postMessage({ name, text }); };
  channel.onmessage = e => {
    const { name, text } = e.data || {};
    if (name === HELLO) { if (reading) for (const [n, t] of last) channel.postMessage({ name: n, text: t }); return; }
    if (name === BROKE || name === NO_SLOT) { if (source === feed) broke(false, name === NO_SLOT); return; }
    take(feed, name, text);
  };
  channel.postMessage({ name: HELLO });
  navigator.locks.request(key, { signal: waiting.signal }, async () => {
    if (source !== feed) return;
    const slot = await takeSlot();
    if (source !== feed) { slot?.(); return; }
    if (!slot) {
      channel.postMessage({ name: NO_SLOT });
      broke(false, true);
      return;
    }
    reading = true;
    read(feed, path, pass);
    await new Promise(resolve => { done = () => resolve(undefined); });
    slot();
  }).catch(() => { /* given up while waiting */ });
}

/** One of the feed slots, held until the returned function runs; null when all are taken. */
async function takeSlot() {
  for (let i = 0; i < FEED_SLOTS; i++) {
    /** @type {(() => void) | null} */
    const release = await new Promise(answer => {
      navigator.locks.request(`d73 feed slot ${i}`, { ifAvailable: true }, lock => {
        if (!lock) return answer(null);
        return new Promise(r => answer(() => r(undefined)));
      });
    });
    if (release) return release;
  }
  return null;
}

function check() {
  if (!source) return;
  const quiet = performance.now() - heardAt;
  if (quiet >= FEED_SILENCE_MS) broke(true); else watch = setTimeout(check, FEED_SILENCE_MS - quiet);
}

/** @param {boolean} silent @param {boolean} [later] tried again only after the retry time */
function broke(silent, later = false) {
  source?.close();
  source = null;
  clearTimeout(watch);
  if (!heard || later) brokeAt = performance.now();
  feedHooks.broke(silent && heard);
}
