// A push or a recall replaces the unit's settings: while one runs the store says how far it
// is, and edits made meanwhile wait and go out after it rather than being overwritten.
import { change } from './edits.js';
import { emit, S } from '../store/state.js';
import { status } from '../store/status.js';

/**
 * Runs fn as one operation on the unit, with its progress in the store.
 * @template T
 * @param {string} what e.g. 'Pushing show.prs'
 * @param {number} total commands it sends (0 when not known)
 * @param {(ms: number) => number} estimate commands sent after ms
 * @param {() => Promise<T>} fn
 * @returns {Promise<T>}
 */
export async function exclusive(what, total, estimate, fn) {
  if (S.busy) throw new Error(`${S.busy.what} is still running`);
  const run = { what, total, estimate, t0: performance.now(), held: new Map() };
  S.busy = run;
  emit('busy');
  try { return await fn(); } finally {
    S.busy = null;
    emit('busy');
    const list = [...run.held.values()];
    // the page now shows what the unit holds after the operation: the waiting edits go on top
    for (const e of list) change(e.kind, e.args, e.value);
    if (list.length) status(`${what} ended; sending the ${list.length} edit${list.length === 1 ? '' : 's'} made meanwhile`);
  }
}
