// The latest-value sender: one request in flight per parameter, at most one every 50 ms,
// and the last value always goes out. An edit that does not reach the unit becomes pending.
import { NetError, requestSource } from './api.js';
import { scheduleLivePoll } from './polls.js';
import { SENDS } from './sends.js';
import { addPending, dropPending } from '../store/pending.js';
import { recordSetHere } from '../store/set_here.js';
import { emit, S } from '../store/state.js';
import { clearProblem, status } from '../store/status.js';
import { sleep } from '../rules/util.js';

export const SEND_GAP_MS = 50;
export const senders = new Map();
export function sendLatest(key, edit) {
  let s = senders.get(key);
  if (!s) { s = { last: -1e9, inflight: false, edit: null, timer: null, doneAt: 0 }; senders.set(key, s); }
  s.edit = edit;
  pump(key, s);
  syncSending();
}
function pump(key, s) {
  if (!s.edit || s.inflight || s.timer) return;
  const wait = s.last + SEND_GAP_MS - performance.now();
  if (wait > 0) { s.timer = setTimeout(() => { s.timer = null; pump(key, s); }, wait); return; }
  const e = s.edit;
  s.edit = null; s.inflight = true; s.last = performance.now();
  // The request goes out within the send's first step, so the source holds for it alone.
  requestSource.via = e.via || 'page';
  let sent;
  try { sent = SENDS[e.kind](...e.args, e.value); } finally { requestSource.via = 'page'; }
  sent
    .then(r => {
      if (r && r.ok === false) {
        if (!s.edit) addPending(e);
        status('Not sent: the unit is not connected. The edit is kept as pending.', 'warn');
      } else { clearProblem(); dropPending(key, e.value); recordSetHere(e); }
    })
    .catch(err => {
      if (!s.edit && err instanceof NetError) addPending(e);
      status(`Not sent: ${err.message}`, 'error');
    })
    .finally(() => { s.inflight = false; s.doneAt = performance.now(); pump(key, s); syncSending(); });
}
export const busy = key => { const s = senders.get(key); return !!(s && (s.edit || s.inflight || s.timer)); };
export function sendersIdle() {
  for (const s of senders.values()) if (s.edit || s.inflight || s.timer) return false;
  return true;
}
function syncSending() {
  const idle = sendersIdle();
  if (S.sending === idle) { S.sending = !idle; emit('sending'); }
  // read back what the unit now holds as soon as the last value went out
  if (idle) scheduleLivePoll(80);
}
export async function waitIdle() { for (let i = 0; i < 100 && !sendersIdle(); i++) await sleep(20); }
