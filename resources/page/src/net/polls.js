// The polls that stand in for the program's feed while it is not open: the state with its
// meters, the connection's word, and the unit's parameters (these also soon after each edit).
// What they bring goes where the feed's events go (feedHooks).
import { api, POLL_TIMEOUT_MS } from './api.js';
import { feedDue, feedHooks, feeding, openFeed } from './feed.js';
import { updateConn } from '../store/conn.js';
import { S } from '../store/state.js';

// The unit answers about four meter frames a second; polling faster only costs. The
// state carries the meters, so one request a turn serves both.
export const METER_POLL_MS = 250;
// One turn of the poll; while the program answers, its feed takes over when it can.
export async function pollMeters() {
  if (S.net === 'ok' && feedDue()) { openFeed(); return; }
  try {
    feedHooks.state(await api('GET', '/api/state', undefined, { timeout: POLL_TIMEOUT_MS, onHeaders: noteLiveVersion }));
  } catch { /* shown by the connection state */ }
  if (S.net === 'ok') await pollLink();
  updateConn();
  setTimeout(pollMeters, S.net === 'ok' ? METER_POLL_MS : 1000);
}

// The program's word on the connection: read every turn while not connected (for the
// handshake's progress), now and then while connected. A program without the route leaves
// the page to its own guess.
export const LINK_POLL_MS = 2000;
let linkReadAt = -Infinity;
export async function pollLink() {
  if (S.live.connected && performance.now() - linkReadAt < LINK_POLL_MS) return;
  linkReadAt = performance.now();
  try { feedHooks.link(await api('GET', '/api/connection', undefined, { timeout: POLL_TIMEOUT_MS })); } catch { /* shown by the connection state */ }
}

// The unit's parameters, read soon after each edit and whenever the state's answers or the
// feed say they changed; without that word from the program, about once a second.
export const LIVE_POLL_MS = 1000, LIVE_BACKSTOP_MS = 5000;
let liveTimer = null, livePolling = null, liveVersion = null;
/** @param {Headers} headers */
function noteLiveVersion(headers) { noteLive(headers.get('X-Live-Version')); }
// The live version from the state's answer or the feed: a new one is read at once.
export function noteLive(v) {
  if (v === null) { liveVersion = null; return; }
  if (v !== liveVersion) { liveVersion = v; scheduleLivePoll(0); }
}
export function scheduleLivePoll(ms) { clearTimeout(liveTimer); liveTimer = setTimeout(() => pollLive(), ms); }
// A read that began before an edit's answer is not used for that value: it comes with the
// time it began.
export async function pollLive({ force = false } = {}) {
  clearTimeout(liveTimer);
  while (livePolling) await livePolling;
  livePolling = (async () => {
    const at = performance.now();
    try {
      const lp = await api('GET', '/api/livestate', undefined, { timeout: POLL_TIMEOUT_MS });
      if (S.net === 'ok') feedHooks.preset(lp, at, force);
    } catch { /* shown by the connection state */ }
  })();
  try { await livePolling; } finally { livePolling = null; liveTimer = setTimeout(backstop, liveVersion === null || S.liveHeld ? LIVE_POLL_MS : LIVE_BACKSTOP_MS); }
}
// The feed names every new version: then only values kept back from the last read are
// read again, and nothing while none were.
function backstop() {
  if (!feeding() || S.liveHeld) pollLive();
}
