// The program's history as the page asks for it: the sources and kinds it logs, and the
// route's query from the History tab's filters.

export const SOURCES = ['page', 'undo', 'api', 'osc', 'push', 'restore', 'scene', 'plan', 'resend', 'program', 'unit'];
export const KINDS = ['change', 'connected', 'lost', 'not_answering', 'unread', 'limiter_on', 'limiter_off',
  'generator_on', 'generator_off', 'program_start', 'program_stop'];

/**
 * The query of the filters as the page shows them; datetime-local fields are local time.
 * @param {{ since?: string, until?: string, unit?: string, source?: string, kind?: string }} f
 * @param {number | null} [before]  the row to go on below, for the next page
 */
export function historyQuery(f, before = null) {
  const q = new URLSearchParams();
  /** @param {string} text */
  const ms = text => { const t = Date.parse(text); return Number.isFinite(t) ? String(t) : ''; };
  if (f.since && ms(f.since)) q.set('since', ms(f.since));
  if (f.until && ms(f.until)) q.set('until', ms(f.until));
  for (const k of /** @type {const} */ (['unit', 'source', 'kind'])) { const v = f[k]; if (v) q.set(k, v); }
  if (before !== null) q.set('before', String(before));
  return q;
}
