// A push or a recall replaces the unit's settings: while one runs the store says how far it
// is, and edits made meanwhile wait and go out after it rather than being overwritten.
import { change, push } from './edits.js';
import { plural, same } from '../rules/util.js';
import { PARAMS } from '../store/params.js';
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
    // the page now shows what the unit holds after the operation: the waiting edits go on
    // top. One the page still shows (the unit could not be read back) is sent all the same.
    for (const e of list) if (same(PARAMS[e.kind].get(...e.args), e.value)) push(e.kind, e.args, e.value); else change(e.kind, e.args, e.value);
    if (list.length) status(`${what} ended; sending the ${plural(list.length, 'edit')} made meanwhile`);
  }
}
