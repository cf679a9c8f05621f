// The History tab: every change and event the program logged, newest first, filtered by
// time, unit, source and kind, a page at a time, and saved as a CSV file. It only reads.
import { $, el } from './dom.js';

export const SOURCES = ['page', 'undo', 'api', 'osc', 'push', 'restore', 'resend', 'program', 'unit'];
export const KINDS = ['change', 'connected', 'lost', 'not_answering', 'unread', 'limiter_on', 'limiter_off',
  'generator_on', 'generator_off', 'program_start', 'program_stop'];
const PAGE_ROWS = 100;

// The query of the filters as the page shows them; datetime-local fields are local time.
export function historyQuery(f, before = null) {
  const q = new URLSearchParams();
  const ms = text => { const t = Date.parse(text); return Number.isFinite(t) ? String(t) : ''; };
  if (f.since && ms(f.since)) q.set('since', ms(f.since));
  if (f.until && ms(f.until)) q.set('until', ms(f.until));
  for (const k of ['unit', 'source', 'kind']) if (f[k]) q.set(k, f[k]);
  if (before !== null) q.set('before', String(before));
  return q;
}
// A value as the table shows it: unknown as a dash, never a number.
export const shownValue = (v, units) => {
  if (v === null || v === undefined) return '—';
  const text = typeof v === 'object' ? JSON.stringify(v) : String(v);
  return units && typeof v === 'number' ? `${text} ${units}` : text;
};
const localTime = ms => new Date(ms).toLocaleString(undefined, { hour12: false }) + `.${String(ms % 1000).padStart(3, '0')}`;

let next = null;
let filters = {};

function readFilters() {
  return {
    since: $('#hist-since').value, until: $('#hist-until').value,
    unit: $('#hist-unit').value.trim(), source: $('#hist-source').value, kind: $('#hist-kind').value,
  };
}
function row(e) {
  const who = e.detail ? `${e.source} (${e.detail})` : e.source;
  const change = e.kind === 'change' ? `${shownValue(e.from, e.units)} → ${shownValue(e.to, e.units)}` : '';
  return el('tr', {},
    el('td', { class: 'hist-time', text: localTime(e.time_ms) }), el('td', { text: e.unit || '—' }),
    el('td', { text: who }), el('td', { text: e.kind }), el('td', { text: e.what }), el('td', { text: change }));
}
async function load(more) {
  if (!more) { filters = readFilters(); next = null; $('#hist-rows').replaceChildren(); }
  const q = historyQuery(filters, more ? next : null);
  q.set('limit', String(PAGE_ROWS));
  $('#hist-csv').href = `/api/events.csv?${historyQuery(filters)}`;
  let answer;
  try {
    const r = await fetch(`/api/events?${q}`);
    answer = await r.json();
    if (!r.ok) throw new Error(answer && answer.error ? answer.error : `HTTP ${r.status}`);
  } catch (e) {
    $('#hist-note').textContent = `The history could not be read: ${e.message}`;
    return;
  }
  const h = answer.history || {};
  $('#hist-note').textContent = h.running ? '' : `History stopped: ${h.error || 'unknown'}. Control goes on; changes are not recorded.`;
  $('#hist-note').dataset.kind = h.running ? '' : 'warn';
  $('#hist-rows').append(...(answer.events || []).map(row));
  next = answer.next;
  $('#hist-more').hidden = next === null || next === undefined;
  if (!$('#hist-rows').children.length) $('#hist-rows').append(el('tr', {}, el('td', { colspan: '6', class: 'hint', text: 'Nothing logged that matches' })));
}
const options = (id, list) => $(id).append(el('option', { value: '', text: 'any' }), ...list.map(v => el('option', { value: v, text: v })));

export function setupHistory() {
  options('#hist-source', SOURCES);
  options('#hist-kind', KINDS);
  $('#hist-apply').addEventListener('click', () => load(false));
  $('#hist-more').addEventListener('click', () => load(true));
  document.querySelector('.tabs button[data-tab="hist"]')?.addEventListener('click', () => load(false));
}
