// The pending list: edits the unit has not received, kept by the program on this computer
// per unit address so that they outlive a reload and a restart; every page on the address
// shares the kept list.
import { linkGroup, PARAMS } from './params.js';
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
// A change of the list made on the list as kept, so that an edit another page added
// meanwhile stays.
export function updatePending(fn) {
  store.update('pending', list => {
    const m = readQueue({ ...store, get: (_, def) => list ?? def }, kind => !!PARAMS[kind]);
    fn(m);
    return m.size ? [...m.values()] : null;
  });
  S.pending = storedPending();
  notePending();
}
// re-adding keeps the list in the order of the last edits; a linked edit remembers the group
// it was made for, to be checked against the unit's links when it goes
export function addPending(e) {
  const group = PARAMS[e.kind]?.mirror ? linkGroup(e.args[0]) : null;
  updatePending(m => queueAdd(m, group && group.length > 1 ? { ...e, group } : e));
}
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
