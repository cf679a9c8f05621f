// Pending edits: taken from the stored list into the page, and the question of what to do
// with them once the unit is back.
import { applyLocal, describe } from './edits.js';
import { pollLive } from '../net/polls.js';
import { sendLatest, waitIdle } from '../net/sender.js';
import { keyOf } from '../rules/keys.js';
import { clone } from '../rules/util.js';
import { PARAMS } from '../store/params.js';
import { readPending, savePending, storedPending } from '../store/pending.js';
import { ask } from '../store/question.js';
import { loadSetHere } from '../store/set_here.js';
import { emit, emitValue, S } from '../store/state.js';
import { status } from '../store/status.js';
import { store } from '../store/storage.js';

export function loadPending() {
  S.pending = storedPending();
  for (const e of S.pending.values()) applyLocal(e.kind, e.args, e.value);
  emit('pending');
}
// Another tab on the same unit address changed the list or the remembered values.
export function otherTabChanged(key) {
  if (key === store.key('set-here')) { loadSetHere(); for (const p of S.pending.values()) if (PARAMS[p.kind].unreported) applyLocal(p.kind, p.args, p.value); return; }
  if (key !== store.key('pending')) return;
  loadPending();
  S.liveText = null;   // values another tab sent or discarded are read from the unit again
  emitValue('gen', []); emitValue('aes', [0]); emitValue('aes', [1]); emitValue('eqbyp', [S.sel]);
}
// A value as the list of pending edits names it.
export const valueText = v => (typeof v === 'boolean' ? (v ? 'on' : 'off') : typeof v === 'number' ? String(v)
  : typeof v === 'string' ? `"${v}"` : JSON.stringify(v).replace(/[{}"]/g, '').replace(/,/g, ', ').replace(/:/g, ' '));
let pendingAsk = null;
// Once the unit is back, the user decides: pending edits are never sent or dropped unasked.
export function offerPending(force = false) {
  if (!S.pending.size || !S.live.connected || S.net !== 'ok' || S.mode !== 'unit' || pendingAsk) return;
  if (!force && S.pendingAsked) return;
  S.pendingAsked = true;
  const n = S.pending.size;
  const lines = [...S.pending.values()].map(e => `• ${describe(e)}: ${valueText(e.value)}`).join('\n');
  pendingAsk = ask(`${n} edit${n === 1 ? ' was' : 's were'} made while the unit was away and ${n === 1 ? 'is' : 'are'} not on the unit. Send ${n === 1 ? 'it' : 'them'} now, or discard ${n === 1 ? 'it' : 'them'} and show the unit's values?\n\n${lines}`,
    [{ label: 'Later', value: 'later' }, { label: 'Discard', value: 'discard' }, { label: 'Send', value: 'send', primary: true }])
    .then(async choice => {
      readPending();   // another tab may have dealt with them meanwhile
      if ((choice === 'send' || choice === 'discard') && !S.pending.size) { status('The pending edits were already dealt with in another tab'); return; }
      if (choice === 'send') {
        const list = [...S.pending.values()];
        for (const e of list) sendLatest(keyOf(e.kind, e.args), clone(e));
        const what = `${list.length} pending edit${list.length === 1 ? '' : 's'}`;
        status(`Sending ${what} to the unit…`);
        await waitIdle();
        // the sender reports an edit that did not go; otherwise the line says they went
        if (S.status.text.startsWith('Sending ')) status(S.pending.size ? `${S.pending.size} edit${S.pending.size === 1 ? '' : 's'} still pending` : `Sent ${what} to the unit`, S.pending.size ? 'warn' : 'info');
      } else if (choice === 'discard') {
        S.pending.clear(); savePending();
        loadSetHere();
        await pollLive({ force: true });
        status('Pending edits discarded: the page shows the unit');
      }
    })
    .finally(() => { pendingAsk = null; });
}
