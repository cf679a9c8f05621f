// A push or a recall replaces the unit's settings: while one runs the header shows how far
// it is, and edits made meanwhile wait and go out after it rather than being overwritten.
import { $ } from '../widgets/dom.js';
import { applyLocal, change, describe } from './edits.js';
import { status } from '../store/status.js';
import { keyOf } from '../store/sync.js';
import { clone } from '../rules/util.js';

/** @type {{ what: string, total: number, estimate: (ms: number) => number, t0: number, timer: any } | null} */
let run = null;
/** @type {Map<string, { kind: string, args: number[], value: unknown }>} */
const held = new Map();
export const holding = () => !!run;
// An edit made while a push or recall runs: shown at once, sent when it has ended.
export function holdEdit(kind, args, value) {
  applyLocal(kind, args, value);
  const key = keyOf(kind, args);
  held.delete(key);
  held.set(key, { kind, args, value: clone(value) });
  status(`${run ? run.what : 'The operation'} is running: ${held.size} edit${held.size === 1 ? ' waits' : 's wait'} and go${held.size === 1 ? 'es' : ''} out when it ends (last: ${describe({ kind, args })})`, 'note');
  show();
}
function show() {
  const box = $('#busy');
  if (!run) { box.hidden = true; return; }
  const n = Math.min(run.total, Math.max(0, Math.floor(run.estimate(performance.now() - run.t0))));
  box.hidden = false;
  box.textContent = `${run.what}: ${run.total ? `about ${n} of ${run.total} commands` : 'working'}${held.size ? ` · ${held.size} edit${held.size === 1 ? '' : 's'} waiting` : ''}`;
  box.title = 'Edits made now are kept and sent when this ends';
}
/**
 * Runs fn as one operation on the unit, with its progress in the header.
 * @template T
 * @param {string} what e.g. 'Pushing show.prs'
 * @param {number} total commands it sends (0 when not known)
 * @param {(ms: number) => number} estimate commands sent after ms
 * @param {() => Promise<T>} fn
 * @returns {Promise<T>}
 */
export async function exclusive(what, total, estimate, fn) {
  if (run) throw new Error(`${run.what} is still running`);
  run = { what, total, estimate, t0: performance.now(), timer: setInterval(show, 250) };
  show();
  try { return await fn(); } finally {
    clearInterval(run.timer);
    run = null;
    show();
    const list = [...held.values()];
    held.clear();
    // the page now shows what the unit holds after the operation: the waiting edits go on top
    for (const e of list) change(e.kind, e.args, e.value);
    if (list.length) status(`${what} ended; sending the ${list.length} edit${list.length === 1 ? '' : 's'} made meanwhile`);
  }
}
