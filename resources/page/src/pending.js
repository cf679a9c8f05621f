// Pending edits in the page: the list kept for the unit address, the header's button,
// and the question of what to do with them once the unit is back.
import { ask } from './dialogs.js';
import { $ } from './dom.js';
import { applyLocal } from './edits.js';
import { pollLive } from './live.js';
import { PARAMS } from './params.js';
import { sendLatest } from './sender.js';
import { loadSetHere } from './set_here.js';
import { S } from './state.js';
import { status } from './status.js';
import { store } from './storage.js';
import { keyOf, sync } from './sync.js';
import { clone } from './util.js';
import { queueAdd, readQueue, settles, writeQueue } from './pending_queue.js';

export function savePending() {
  writeQueue(store, S.pending);
  syncPendingButton();
  for (const k of ['gen:', 'aes:0', 'aes:1', `eqbyp:${S.sel}`]) sync(k);
}
export const storedPending = () => readQueue(store, kind => !!PARAMS[kind]);
export function updatePending(fn) { S.pending = storedPending(); fn(S.pending); savePending(); }
// re-adding keeps the list in the order of the last edits
export function addPending(e) { updatePending(m => queueAdd(m, e)); }
export function dropPending(key, value) {
  const p = storedPending().get(key);
  if (settles(p, value)) updatePending(m => m.delete(key));
  else if (S.pending.has(key) && !p) { S.pending.delete(key); syncPendingButton(); }
}
export function loadPending() {
  S.pending = storedPending();
  for (const e of S.pending.values()) applyLocal(e.kind, e.args, e.value);
  syncPendingButton();
}
// Another tab on the same unit address changed the list or the remembered values.
export function watchOtherTabs() {
  window.addEventListener('storage', e => {
    if (e.key === store.key('set-here')) { loadSetHere(); for (const p of S.pending.values()) if (PARAMS[p.kind].unreported) applyLocal(p.kind, p.args, p.value); return; }
    if (e.key !== store.key('pending')) return;
    loadPending();
    S.liveText = null;   // values another tab sent or discarded are read from the unit again
    for (const k of ['gen:', 'aes:0', 'aes:1', `eqbyp:${S.sel}`]) sync(k);
  });
}
export function syncPendingButton() {
  const b = $('#pending'), n = S.pending.size;
  b.hidden = !n;
  b.textContent = `${n} pending edit${n === 1 ? '' : 's'}`;
  b.title = S.live.connected ? 'Edits the unit has not received: send or discard them' : 'Edits made while the unit is away; kept in this browser until the unit is back';
}
let pendingAsk = null;
// Once the unit is back, the user decides: pending edits are never sent or dropped unasked.
export function offerPending(force = false) {
  if (!S.pending.size || !S.live.connected || S.net !== 'ok' || S.mode !== 'unit' || pendingAsk) return;
  if (!force && S.pendingAsked) return;
  S.pendingAsked = true;
  const n = S.pending.size;
  pendingAsk = ask(`${n} edit${n === 1 ? ' was' : 's were'} made while the unit was away and ${n === 1 ? 'is' : 'are'} not on the unit. Send ${n === 1 ? 'it' : 'them'} now, or discard ${n === 1 ? 'it' : 'them'} and show the unit's values?`,
    [{ label: 'Later', value: 'later' }, { label: 'Discard', value: 'discard' }, { label: 'Send', value: 'send', primary: true }])
    .then(async choice => {
      S.pending = storedPending();   // another tab may have dealt with them meanwhile
      if ((choice === 'send' || choice === 'discard') && !S.pending.size) { syncPendingButton(); status('The pending edits were already dealt with in another tab'); return; }
      if (choice === 'send') {
        const list = [...S.pending.values()];
        for (const e of list) sendLatest(keyOf(e.kind, e.args), clone(e));
        status(`Sending ${list.length} pending edit${list.length === 1 ? '' : 's'} to the unit`);
      } else if (choice === 'discard') {
        S.pending.clear(); savePending();
        loadSetHere();
        await pollLive({ force: true });
        status('Pending edits discarded: the page shows the unit');
      }
    })
    .finally(() => { pendingAsk = null; });
}
