// The unit's parameters read into the page: what is kept back from a read, and loading a
// whole preset into the page.
import { applyLocal, clearHistory } from './edits.js';
import { pollLive } from '../net/polls.js';
import { busy, senders } from '../net/sender.js';
import { chansCovers } from '../rules/channel_groups.js';
import { keyOf } from '../rules/keys.js';
import { defaultUi, normalizeUi } from '../rules/model.js';
import { unreadKeys } from '../rules/unread_keys.js';
import { same } from '../rules/util.js';
import { getIn, linkGroup, PARAMS, reportedKeys } from '../store/params.js';
import { emit, emitValue, emitValues, S } from '../store/state.js';
import { status } from '../store/status.js';

// Takes the unit's parameters from its live preset. Values with an edit on its way, or
// pending, keep the page's value; a read that began before an edit's answer is not used
// for that value, so a control never jumps back.
export function adoptLive(lp, readAt, force = false) {
  if (!lp || !Array.isArray(lp.inputs) || !lp.inputs.length) return;
  const first = !S.unitLive;
  S.unitLive = lp;
  if (first) emit('source');
  if (S.mode !== 'unit') return;
  const text = JSON.stringify(lp);
  if (!force && text === S.liveText && !S.liveHeld) return;
  S.liveText = text;
  const fresh = normalizeUi(lp);
  // the values the program never read keep no value here: none is shown or sent as the unit's
  const wasUnread = S.unreadKeys;
  S.unreadKeys = unreadKeys(lp.unread);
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
    const h = quiet ? '' : held(kind, args);
    // an edit on its way is the page's own value, whatever the read says of it
    if (h) { kept = kept || h === 'later'; if (!wasUnread.has(key)) S.unreadKeys.delete(key); continue; }
    if (S.unreadKeys.has(key) || wasUnread.has(key)) {
      if (S.unreadKeys.has(key) !== wasUnread.has(key)) changed.push([kind, args]);
      if (S.unreadKeys.has(key)) continue;
    }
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
    emit('preset-name');
  }
  emit('source');
  for (const [kind, args] of changed) emitValue(kind, args);
  if (!same([...wasUnread], [...S.unreadKeys])) emit('unread-keys');
}
export function loadUi(preset, mode, file) {
  S.ui = normalizeUi(preset);
  S.mode = mode; S.file = file || null; S.dirty = false;
  // a file's values are all its own; the unit's unread ones come back with its next read
  S.unreadKeys = mode === 'unit' ? unreadKeys(preset && preset.unread) : new Set();
  clearHistory();
  emitValues();
  emit('preset');
  emit('source');
  emit('preset-name', true);
  emit('unread-keys');
}
// The opened file was saved under this name: the page shows it as saved.
export function savedAs(file) {
  S.file = file; S.dirty = false;
  emit('source');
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
