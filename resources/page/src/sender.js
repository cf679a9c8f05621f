// The latest-value sender: one request in flight per parameter, and the last value
// always goes out.
import { NetError, requestSource } from './api.js';
import { $ } from './dom.js';
import { scheduleLivePoll } from './live.js';
import { PARAMS } from './params.js';
import { addPending, dropPending } from './pending.js';
import { recordSetHere } from './set_here.js';
import { clearProblem, status } from './status.js';
import { sleep } from './util.js';

// Latest-value sender: one request in flight per parameter, at most one every 50 ms,
// and the last value always goes out. An edit that does not reach the unit becomes pending.
export const SEND_GAP_MS = 50;
export const senders = new Map();
export function sendLatest(key, edit) {
  let s = senders.get(key);
  if (!s) { s = { last: -1e9, inflight: false, edit: null, timer: null, doneAt: 0 }; senders.set(key, s); }
  s.edit = edit;
  pump(key, s);
  syncSending();
}
export function pump(key, s) {
  if (!s.edit || s.inflight || s.timer) return;
  const wait = s.last + SEND_GAP_MS - performance.now();
  if (wait > 0) { s.timer = setTimeout(() => { s.timer = null; pump(key, s); }, wait); return; }
  const e = s.edit;
  s.edit = null; s.inflight = true; s.last = performance.now();
  // The request goes out within send's first step, so the source holds for it alone.
  requestSource.via = e.via || 'page';
  let sent;
  try { sent = PARAMS[e.kind].send(...e.args, e.value); } finally { requestSource.via = 'page'; }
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
export function syncSending() {
  const idle = sendersIdle();
  if (document.body.dataset.sending !== (idle ? '0' : '1')) {
    document.body.dataset.sending = idle ? '0' : '1';
    $('#send-state').textContent = idle ? '' : 'Sending…';
  }
  // read back what the unit now holds as soon as the last value went out
  if (idle) scheduleLivePoll(80);
}
export async function waitIdle() { for (let i = 0; i < 100 && !sendersIdle(); i++) await sleep(20); }
