// The History tab's rows: the program's log read with the tab's filters, a page at a time.
import { api } from '../net/api.js';
import { historyQuery } from '../rules/history_log.js';
import { emit, S } from '../store/state.js';

const PAGE_ROWS = 100;
// only the answer to the latest read is shown: an older one would mix two filters
let reads = 0;

/**
 * Reads the newest rows that match the filters, or with more the page below those shown.
 * @param {import('../store/state.js').HistoryFilters} [filters]
 * @param {boolean} [more]
 */
export async function readHistory(filters = {}, more = false) {
  const log = S.events;
  if (!more) Object.assign(log, { filters, rows: [], next: null, read: false });
  const q = historyQuery(log.filters, more ? log.next : null);
  q.set('limit', String(PAGE_ROWS));
  const id = ++reads;
  let answer;
  try {
    answer = await api('GET', `/api/events?${q}`);
  } catch (e) {
    if (id !== reads) return;
    log.error = e instanceof Error ? e.message : String(e);
    emit('events');
    return;
  }
  if (id !== reads) return;
  const h = answer.history;
  log.error = answer.ok === false ? String(answer.error || 'unknown') : '';
  log.running = !!h?.running;
  log.stopped = h?.running ? '' : String(h?.error || 'unknown');
  log.rows = [...log.rows, ...(Array.isArray(answer.events) ? answer.events : [])];
  log.next = typeof answer.next === 'number' ? answer.next : null;
  log.read = true;
  emit('events');
}
