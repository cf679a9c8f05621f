// The unit's parameters read into the page: the live poll, what is kept back from a read,
// and loading a whole preset into the page.
import { api, POLL_TIMEOUT_MS } from './api.js';
import { syncSource } from './connection.js';
import { buildDetail, syncChannelSelect } from './detail.js';
import { $ } from './dom.js';
import { drawTransfer } from './dynamics.js';
import { feeding } from './feed.js';
import { chansCovers } from './channel_groups.js';
import { applyLocal, history, syncHistoryButtons } from './edits.js';
import { drawEq } from './eq_plot.js';
import { defaultUi, normalizeUi } from './model.js';
import { getIn, linkGroup, PARAMS, reportedKeys } from './params.js';
import { syncMatrixHeads } from './routing.js';
import { busy, senders } from './sender.js';
import { S } from './state.js';
import { status } from './status.js';
import { syncLinkTags } from './strips.js';
import { keyOf, sync, syncAll } from './sync.js';
import { unreadKeys } from './unread_keys.js';
import { markAll } from './unread_marks.js';
import { same } from './util.js';

// Takes the unit's parameters from its live preset. Values with an edit on its way, or
// pending, keep the page's value; a read that began before an edit's answer is not used
// for that value, so a control never jumps back.
export function adoptLive(lp, readAt, force = false) {
  if (!lp || !Array.isArray(lp.inputs) || !lp.inputs.length) return;
  const first = !S.unitLive;
  S.unitLive = lp;
  if (first) syncSource();
  if (S.mode !== 'unit') return;
  const text = JSON.stringify(lp);
  if (!force && text === S.liveText && !S.liveHeld) return;
  S.liveText = text;
  const fresh = normalizeUi(lp);
  // the values the program never read keep no value here: none is shown or sent as the unit's
  const wasUnread = S.unreadKeys;
  S.unreadKeys = unreadKeys(lp.unread);
  const unreadMoved = !same([...wasUnread], [...S.unreadKeys]);
  // 'pending' stays until the user decides; 'later' is read again at the next turn
  const held = (kind, args) => {
    const keys = PARAMS[kind].mirror ? linkGroup(args[0]).map(t => keyOf(kind, [t, ...args.slice(1)])) : [keyOf(kind, args)];
    // an edit of several channels at once holds every value it sets
    if (PARAMS[kind].mirror) { const m = linkGroup(args[0]); for (const k of [...S.pending.keys(), ...senders.keys()]) if (chansCovers(k, kind, m)) keys.push(k); }
    if (keys.some(k => S.pending.has(k))) return 'pending';
    return !force && keys.some(k => busy(k) || (senders.get(k)?.doneAt || 0) > readAt) ? 'later' : '';
  };
  let kept = false;
  /** @type {[string, number[]][]} */
  const changed = [];
  // nothing pending or on its way (a page's first read): nothing is held back
  const quiet = !S.pending.size && !senders.size;
  for (const [kind, args] of reportedKeys()) {
    const key = keyOf(kind, args);
    if (S.unreadKeys.has(key) || wasUnread.has(key)) {
      if (S.unreadKeys.has(key) !== wasUnread.has(key)) changed.push([kind, args]);
      if (S.unreadKeys.has(key)) continue;
    }
    const h = quiet ? '' : held(kind, args);
    if (h) { kept = kept || h === 'later'; continue; }
    const nv = getIn(fresh, kind, args), cur = PARAMS[kind].get(...args);
    // an off filter has no slope on the unit: keep the one chosen here
    if ((kind === 'hp' || kind === 'lp') && !nv.on) nv.type = S.offSlopes[keyOf(kind, args)] ?? cur.type;
    if (!same(nv, cur)) { PARAMS[kind].set(...args, nv); changed.push([kind, args]); }
  }
  S.liveHeld = kept;
  // an empty name is the unit's too: a recall clears it
  const pname = typeof lp.preset_name === 'string' ? lp.preset_name : '';
  if (pname !== S.ui.preset_name) {
    S.ui.preset_name = pname;
    if (document.activeElement !== $('#wp-name')) $('#wp-name').value = pname;
  }
  syncSource();
  if (unreadMoved) markAll();
  if (!changed.length) return;
  const kinds = new Set();
  for (const [kind, args] of changed) { sync(keyOf(kind, args)); kinds.add(kind); }
  if (['band', 'hp', 'lp'].some(k => kinds.has(k))) drawEq();
  if (kinds.has('name')) { syncChannelSelect(); syncMatrixHeads(); }
  if (kinds.has('links')) syncLinkTags();
  if (['gate', 'comp', 'limiter'].some(k => kinds.has(k))) drawTransfer();
}
// The unit's parameters, read soon after each edit and whenever the state's answers or the
// feed say they changed; without that word from the program, about once a second.
export const LIVE_POLL_MS = 1000, LIVE_BACKSTOP_MS = 5000;
export let liveTimer = null, livePolling = null, liveVersion = null;
export function noteLiveVersion(headers) { noteLive(headers.get('X-Live-Version')); }
// The live version from the state's answer or the feed: a new one is read at once.
export function noteLive(v) {
  if (v === null) { liveVersion = null; return; }
  if (v !== liveVersion) { liveVersion = v; scheduleLivePoll(0); }
}
export function scheduleLivePoll(ms) { clearTimeout(liveTimer); liveTimer = setTimeout(() => pollLive(), ms); }
export async function pollLive({ force = false } = {}) {
  clearTimeout(liveTimer);
  while (livePolling) await livePolling;
  livePolling = (async () => {
    const at = performance.now();
    try {
      const lp = await api('GET', '/api/livestate', undefined, { timeout: POLL_TIMEOUT_MS });
      if (S.net === 'ok') adoptLive(lp, at, force);
    } catch { /* shown by the connection state */ }
  })();
  try { await livePolling; } finally { livePolling = null; liveTimer = setTimeout(backstop, liveVersion === null || S.liveHeld ? LIVE_POLL_MS : LIVE_BACKSTOP_MS); }
}
// The feed names every new version: then only values kept back from the last read are
// read again, and nothing while none were.
function backstop() {
  if (!feeding() || S.liveHeld) pollLive();
}
export function loadUi(preset, mode, file) {
  S.ui = normalizeUi(preset);
  S.mode = mode; S.file = file || null; S.dirty = false;
  // a file's values are all its own; the unit's unread ones come back with its next read
  S.unreadKeys = mode === 'unit' ? unreadKeys(preset && preset.unread) : new Set();
  history.undo.length = 0; history.redo.length = 0;
  syncHistoryButtons();
  syncAll();
  syncChannelSelect();
  syncMatrixHeads();
  syncLinkTags();
  buildDetail();
  syncSource();
  markAll();
  $('#wp-name').value = S.ui.preset_name || '';
}
// Back to the unit after a file: what the unit holds, with any pending edits on top.
export async function showUnit(msg) {
  if (S.mode !== 'unit') {
    loadUi(S.unitLive || defaultUi(), 'unit', null);
    for (const e of S.pending.values()) applyLocal(e.kind, e.args, e.value);
  }
  await pollLive({ force: true });
  if (msg) status(msg);
}
