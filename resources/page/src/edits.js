// Every control change: the page's copy, its link group, the undo list, then the unit.
import { holdEdit, holding } from './busy.js';
import { groupKeys, groupWords } from './channel_groups.js';
import { syncSource } from './connection.js';
import { syncChannelSelect } from './detail.js';
import { ask } from './dialogs.js';
import { $ } from './dom.js';
import { drawTransfer } from './dynamics.js';
import { drawEq } from './eq_plot.js';
import { linkGroup, PARAMS } from './params.js';
import { addPending } from './pending.js';
import { syncMatrixHeads } from './routing.js';
import { sendLatest } from './sender.js';
import { rememberSlope } from './set_here.js';
import { chan, S } from './state.js';
import { status } from './status.js';
import { levelRise, MAX_RISE_DB } from './steps.js';
import { isUnread } from './unread_marks.js';
import { syncLinkTags } from './strips.js';
import { keyOf, sync } from './sync.js';
import { chName, clone, same } from './util.js';

export const history = { undo: [], redo: [] };
export const HISTORY_MAX = 300;
export let gestureSeq = 0;
export const newGesture = () => ++gestureSeq;
// Sets a value in the page, and on the other members of its link group where the unit
// mirrors it, then redraws what shows it.
export function applyLocal(kind, args, value) {
  const P = PARAMS[kind];
  const targets = P.mirror ? linkGroup(args[0]).map(t => [t, ...args.slice(1)]) : [args];
  for (const a of targets) { P.set(...a, clone(value)); sync(keyOf(kind, a)); afterChange(kind, a); }
  S.liveText = null;   // the page differs from the last read: the next one is compared in full
}
// A value typed into a box, as opposed to one moved by a gesture from the value shown.
let typedNow = false;
/** @param {() => void} fn */
export function typed(fn) { typedNow = true; try { fn(); } finally { typedNow = false; } }
// Of a value never read from the unit, only a whole value of its own can be sent: one typed
// or a switch's new state. A step from it, or a part of a record (one field of a band, one
// routing bit), would send the page's stand-in for the rest.
const WHOLE_WHEN_TYPED = new Set(['gain', 'delay', 'mixdb']), WHOLE_ALWAYS = new Set(['mute', 'polarity', 'name']);
function unreadRefusal(kind, args) {
  const key = keyOf(kind, args);
  if (!isUnread(key) || WHOLE_ALWAYS.has(kind) || (typedNow && WHOLE_WHEN_TYPED.has(kind))) return '';
  const what = describe({ kind, args });
  return WHOLE_WHEN_TYPED.has(kind)
    ? `Not sent: ${what} was not read from the unit. Type a value into its box, or Refresh to read the unit again`
    : `Not sent: ${what} was not read from the unit, so the rest of it is unknown. Refresh reads the unit again`;
}
// The keys an edit sets: its own and, where the unit mirrors it, its link group's; a copy's,
// every group of every target.
function coveredKeys(kind, args) {
  if (kind === 'chans') { const [mask, ...targets] = args; return targets.flatMap(t => linkGroup(t).flatMap(u => groupKeys(mask, u, chan(u).eq.length))); }
  return (PARAMS[kind].mirror ? linkGroup(args[0]) : [args[0]]).map(t => keyOf(kind, [t, ...args.slice(1)]));
}
// Every control change comes here: the page's copy, the undo list, then the unit.
export function change(kind, args, value, opts = {}) {
  // while the control program is away nothing changes: the page could not tell the unit
  if (S.net !== 'ok') return;
  const refused = unreadRefusal(kind, args);
  if (refused) { status(refused, 'warn'); sync(keyOf(kind, args)); return; }
  if (holding() && S.mode === 'unit') { holdEdit(kind, args, value); return; }
  const P = PARAMS[kind];
  // an undo cannot bring back what was never read: it is unknown again
  const unread = coveredKeys(kind, args).filter(isUnread);
  const before = unread.length ? null : clone(P.get(...args));
  if (!unread.length && same(before, value)) return;
  for (const k of unread) S.unreadKeys.delete(k);
  applyLocal(kind, args, value);
  if (kind === 'hp' || kind === 'lp') for (const t of linkGroup(args[0])) rememberSlope(kind, t, value);
  const key = keyOf(kind, args);
  if (opts.record !== false) {
    const top = history.undo[history.undo.length - 1];
    const now = performance.now();
    if (top && opts.gesture && top.key === key && top.gesture === opts.gesture && now - top.t < 5000) {
      top.after = clone(value); top.t = now;
    } else {
      history.undo.push({ kind, args, key, before, after: clone(value), gesture: opts.gesture || null, t: now, unread });
      if (history.undo.length > HISTORY_MAX) history.undo.shift();
    }
    history.redo.length = 0;
  }
  if (S.mode === 'file') S.dirty = true;
  push(kind, args, value);
  syncHistoryButtons();
}
export function push(kind, args, value) {
  // An opened file is edited offline; it reaches the unit only through a push.
  if (S.mode !== 'unit' && !PARAMS[kind].local) return;
  const e = { kind, args, value: clone(value) };
  if (!S.live.connected) { addPending(e); return; }
  sendLatest(keyOf(kind, args), e);
}
// An undo or redo that would raise a level by more than a gesture may asks first: one stray
// Ctrl+Z could otherwise bring back a fader pulled down from 0 dB.
export async function stepHistory(from, to, field) {
  if (S.net !== 'ok') return;
  const e = from[from.length - 1];
  if (!e) return;
  const v = e[field];
  const word = field === 'before' ? 'Undo' : 'Redo';
  const rise = levelRise(e.kind, PARAMS[e.kind].get(...e.args), v);
  if (rise > MAX_RISE_DB + 1e-9) {
    if (!await ask(`${word} raises ${describe(e)} by ${rise.toFixed(1)} dB at once. ${word} it?`, word)) return;
    if (S.net !== 'ok' || from[from.length - 1] !== e) return;
  }
  from.pop();
  to.push(e);
  if (S.mode === 'file') S.dirty = true;
  if (v === null && !PARAMS[e.kind].unreported) {
    // nothing to send back: the value before the edit was never read from the unit
    for (const k of e.unread || [e.key]) { S.unreadKeys.add(k); sync(k); }
    afterChange(e.kind, e.args);
    status(`${word}: ${describe(e)} goes back to not read; nothing was sent`);
    syncHistoryButtons();
    return;
  }
  for (const k of coveredKeys(e.kind, e.args)) S.unreadKeys.delete(k);
  applyLocal(e.kind, e.args, v);
  if (v !== null) push(e.kind, e.args, v);
  status(`${word}: ${describe(e)}`);
  syncHistoryButtons();
}
export const undo = () => stepHistory(history.undo, history.redo, 'before');
export const redo = () => stepHistory(history.redo, history.undo, 'after');
export function describe(e) {
  const [a, b] = e.args;
  switch (e.kind) {
    case 'band': return `${chName(a)} EQ band ${b + 1}`;
    case 'matrix': return `routing of Out ${a + 1}`;
    case 'mixdb': return `mix In ${b + 1} → Out ${a + 1}`;
    case 'links': return `${a ? 'output' : 'input'} links`;
    case 'gen': return 'generator';
    case 'aes': return `${a ? 'output' : 'input'} mode`;
    case 'chans': return `${groupWords(a)} of ${e.args.slice(1).map(chName).join(', ')}`;
    case 'hp': return `${chName(a)} high-pass`;
    case 'lp': return `${chName(a)} low-pass`;
    default: return `${chName(a)} ${e.kind}`;
  }
}
export function syncHistoryButtons() {
  $('#btn-undo').disabled = !history.undo.length;
  $('#btn-redo').disabled = !history.redo.length;
}
export function afterChange(kind, args) {
  if (['band', 'hp', 'lp', 'eqbyp'].includes(kind) && args[0] === S.sel) drawEq();
  if (kind === 'name') { syncChannelSelect(); syncMatrixHeads(); }
  if (kind === 'links') syncLinkTags();
  if (kind === 'comp' || kind === 'limiter' || kind === 'gate') drawTransfer();
  if (kind === 'chans') { drawEq(); drawTransfer(); }
  syncSource();
}
