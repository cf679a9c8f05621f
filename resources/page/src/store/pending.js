// The pending list: edits the unit has not received, kept in this browser per unit address
// so that they outlive a reload; every tab on the address shares the stored list.
import { PARAMS } from './params.js';
import { emit, emitValue, S } from './state.js';
import { store } from './storage.js';
import { queueAdd, readQueue, settles, writeQueue } from '../rules/pending_queue.js';

// the values never reported say whether they are pending
const notePending = () => {
  emit('pending');
  emitValue('gen', []); emitValue('aes', [0]); emitValue('aes', [1]); emitValue('eqbyp', [S.sel]);
};
export function savePending() {
  writeQueue(store, S.pending);
  notePending();
}
export const storedPending = () => readQueue(store, kind => !!PARAMS[kind]);
export function updatePending(fn) { S.pending = storedPending(); fn(S.pending); savePending(); }
// re-adding keeps the list in the order of the last edits
export function addPending(e) { updatePending(m => queueAdd(m, e)); }
export function dropPending(key, value) {
  const p = storedPending().get(key);
  if (settles(p, value)) updatePending(m => m.delete(key));
  else if (S.pending.has(key) && !p) { S.pending.delete(key); emit('pending'); }
}
// The list as stored now: another tab may have changed it.
export function readPending() {
  S.pending = storedPending();
  emit('pending');
}
