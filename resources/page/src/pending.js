// Pending edits in the page: the list kept for the unit address, the header's button,
// and the question of what to do with them once the unit is back.
import { ask } from './dialogs.js';
import { $ } from './dom.js';
import { applyLocal, describe } from './edits.js';
import { pollLive } from './live.js';
import { linkGroup, PARAMS } from './params.js';
import { sendLatest, waitIdle } from './sender.js';
import { loadSetHere } from './set_here.js';
import { S } from './state.js';
import { status } from './status.js';
import { knownHooks, store } from './known.js';
import { keyOf, sync } from './sync.js';
import { chName, clone } from './util.js';
import { linkReach, queueAdd, readQueue, settles, writeQueue } from './pending_queue.js';

export function savePending() {
  writeQueue(store, S.pending);
  syncPendingButton();
  for (const k of ['gen:', 'aes:0', 'aes:1', `eqbyp:${S.sel}`]) sync(k);
}
export const storedPending = () => readQueue(store, kind => !!PARAMS[kind]);
// A change of the list made on the list as the program keeps it, so that an edit another
// page added meanwhile stays.
export function updatePending(fn) {
  store.update('pending', list => {
    const m = readQueue({ key: w => w, get: (_, def) => list ?? def, set: () => {} }, kind => !!PARAMS[kind]);
    fn(m);
    return m.size ? [...m.values()] : null;
  });
  S.pending = storedPending();
  syncPendingButton();
  for (const k of ['gen:', 'aes:0', 'aes:1', `eqbyp:${S.sel}`]) sync(k);
}
// re-adding keeps the list in the order of the last edits
// a linked edit remembers the group it was made for, to be checked against the unit's links
export function addPending(e) {
  const group = PARAMS[e.kind]?.mirror ? linkGroup(e.args[0]) : null;
  updatePending(m => queueAdd(m, group && group.length > 1 ? { ...e, group } : e));
}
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
// Another page (a tab, a browser, the window) or a new address changed the list or the
// remembered values.
export function watchOtherTabs() {
  knownHooks.changed = sections => {
    if (sections.includes('set-here') || sections.includes('off-slopes')) { loadSetHere(); for (const p of S.pending.values()) if (PARAMS[p.kind].unreported) applyLocal(p.kind, p.args, p.value); }
    if (!sections.includes('pending')) return;
    loadPending();
    S.liveText = null;   // values another page sent or discarded are read from the unit again
    for (const k of ['gen:', 'aes:0', 'aes:1', `eqbyp:${S.sel}`]) sync(k);
  };
  knownHooks.failed = error => status(error, 'warn');
}
// A value as the list of pending edits names it.
export const valueText = v => (typeof v === 'boolean' ? (v ? 'on' : 'off') : typeof v === 'number' ? String(v)
  : typeof v === 'string' ? `"${v}"` : JSON.stringify(v).replace(/[{}"]/g, '').replace(/,/g, ', ').replace(/:/g, ' '));
// Controls that hold a value the unit has not received carry data-pending until it is sent
// or discarded.
function markPending() {
  for (const m of document.querySelectorAll('[data-pending]')) if (!S.pending.has(m.getAttribute('data-pending-key') || '')) { m.removeAttribute('data-pending'); }
  for (const key of S.pending.keys()) {
    for (const m of document.querySelectorAll(`[data-key="${CSS.escape(key)}"]`)) { m.setAttribute('data-pending', ''); m.setAttribute('data-pending-key', key); }
  }
}
export function syncPendingButton() {
  markPending();
  const b = $('#pending'), n = S.pending.size;
  b.hidden = !n;
  b.textContent = `${n} pending edit${n === 1 ? '' : 's'}`;
  b.title = S.live.connected ? 'Edits the unit has not received: send or discard them' : 'Edits made while the unit is away; kept by the program on this computer until the unit is back';
}
// What a pending edit that the unit copies across links reaches with the links as they are
// now; null for one it does not copy.
const reachOf = e => (PARAMS[e.kind]?.mirror ? linkReach(e, linkGroup(e.args[0])) : null);
const names = cs => cs.map(chName).join(', ');
function reachText(e) {
  const reach = reachOf(e);
  if (!reach || reach.changes.length < 2) return '';
  return ` (changes ${names(reach.changes)}${reach.grown.length ? `; ${names(reach.grown)} linked since` : ''})`;
}
let pendingAsk = null;
// Once the unit is back, the user decides: pending edits are never sent or dropped unasked.
export function offerPending(force = false) {
  if (!S.pending.size || !S.live.connected || S.net !== 'ok' || S.mode !== 'unit' || pendingAsk) return;
  if (!force && S.pendingAsked) return;
  S.pendingAsked = true;
  // the offer says what each edit changes on the unit as it is now: its links read first
  pendingAsk = pollLive({ force: true }).catch(() => {}).then(() => {
    const n = S.pending.size;
    const lines = [...S.pending.values()].map(e => `• ${describe(e)}: ${valueText(e.value)}${reachText(e)}`).join('\n');
    return ask(`${n} edit${n === 1 ? ' was' : 's were'} made while the unit was away and ${n === 1 ? 'is' : 'are'} not on the unit. Send ${n === 1 ? 'it' : 'them'} now, or discard ${n === 1 ? 'it' : 'them'} and show the unit's values?\n\n${lines}`,
      [{ label: 'Later', value: 'later' }, { label: 'Discard', value: 'discard' }, { label: 'Send', value: 'send', primary: true }]);
  })
    .then(async choice => {
      S.pending = storedPending();   // another tab may have dealt with them meanwhile
      if ((choice === 'send' || choice === 'discard') && !S.pending.size) { syncPendingButton(); status('The pending edits were already dealt with in another tab'); return; }
      if (choice === 'send') {
        // an edit whose channel was linked to more since it was made goes only after a yes
        const list = [];
        let dropped = 0;
        for (const e of [...S.pending.values()]) {
          const reach = reachOf(e);
          if (reach && reach.grown.length && await ask(`${describe(e)}: ${valueText(e.value)} was made before ${names(reach.grown)} ${reach.grown.length === 1 ? 'was' : 'were'} linked with ${chName(e.args[0])}. Sent now, it changes ${names(reach.changes)}. Send it to the group, or drop it?`,
            [{ label: 'Drop it', value: false }, { label: 'Send to the group', value: true, primary: true }]) === false) {
            dropped++;
            S.pending.delete(keyOf(e.kind, e.args));
            continue;
          }
          list.push(e);
        }
        if (dropped) savePending();
        for (const e of list) sendLatest(keyOf(e.kind, e.args), clone(e));
        const what = `${list.length} pending edit${list.length === 1 ? '' : 's'}`;
        const also = dropped ? `; ${dropped} dropped` : '';
        status(`Sending ${what} to the unit…`);
        await waitIdle();
        // the sender reports an edit that did not go; otherwise the line says they went
        if ($('#status').textContent.startsWith('Sending ')) status(S.pending.size ? `${S.pending.size} edit${S.pending.size === 1 ? '' : 's'} still pending` : `Sent ${what} to the unit${also}`, S.pending.size ? 'warn' : 'info');
      } else if (choice === 'discard') {
        S.pending.clear(); savePending();
        loadSetHere();
        await pollLive({ force: true });
        status('Pending edits discarded: the page shows the unit');
      }
    })
    .finally(() => { pendingAsk = null; });
}
