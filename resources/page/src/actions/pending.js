// Pending edits: taken from the stored list into the page, and the question of what to do
// with them once the unit is back.
import { applyLocal, describe } from './edits.js';
import { pollLive } from '../net/polls.js';
import { sendLatest, waitIdle } from '../net/sender.js';
import { keyOf } from '../rules/keys.js';
import { linkReach } from '../rules/pending_queue.js';
import { chName, clone, plural } from '../rules/util.js';
import { linkGroup, PARAMS } from '../store/params.js';
import { readPending, savePending, storedPending } from '../store/pending.js';
import { ask } from '../store/question.js';
import { loadSetHere } from '../store/set_here.js';
import { emit, emitValue, S } from '../store/state.js';
import { status } from '../store/status.js';

export function loadPending() {
  S.pending = storedPending();
  for (const e of S.pending.values()) applyLocal(e.kind, e.args, e.value);
  emit('pending');
}
// Another page (a tab, a browser, the window) or a new address changed the list or the
// remembered values. @param {string[]} sections
export function otherPageChanged(sections) {
  if (sections.includes('set-here') || sections.includes('off-slopes')) { loadSetHere(); for (const p of S.pending.values()) if (PARAMS[p.kind].unreported) applyLocal(p.kind, p.args, p.value); }
  if (!sections.includes('pending')) return;
  loadPending();
  S.liveText = null;   // values another page sent or discarded are read from the unit again
  emitValue('gen', []); emitValue('aes', [0]); emitValue('aes', [1]); emitValue('eqbyp', [S.sel]);
}
// A value as the list of pending edits names it.
export const valueText = v => (typeof v === 'boolean' ? (v ? 'on' : 'off') : typeof v === 'number' ? String(v)
  : typeof v === 'string' ? `"${v}"` : JSON.stringify(v).replace(/[{}"]/g, '').replace(/,/g, ', ').replace(/:/g, ' '));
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
      readPending();   // another tab may have dealt with them meanwhile
      if ((choice === 'send' || choice === 'discard') && !S.pending.size) { status('The pending edits were already dealt with in another tab'); return; }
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
        const what = plural(list.length, 'pending edit');
        const also = dropped ? `; ${dropped} dropped` : '';
        status(`Sending ${what} to the unit…`);
        await waitIdle();
        // the sender reports an edit that did not go; otherwise the line says they went
        if (S.status.text.startsWith('Sending ')) status(S.pending.size ? `${plural(S.pending.size, 'edit')} still pending` : `Sent ${what} to the unit${also}`, S.pending.size ? 'warn' : 'info');
      } else if (choice === 'discard') {
        S.pending.clear(); savePending();
        loadSetHere();
        await pollLive({ force: true });
        status('Pending edits discarded: the page shows the unit');
      }
    })
    .finally(() => { pendingAsk = null; });
}
