// The History tab: every change and event the program logged, newest first, filtered by
// time, unit, source and kind, a page at a time, and saved as a CSV file. It only reads.
import { readHistory } from '../actions/history_log.js';
import { historyQuery, KINDS, SOURCES } from '../rules/history_log.js';
import { shownValue } from '../rules/util.js';
import { S, subscribe } from '../store/state.js';
import { $, el } from '../widgets/dom.js';

const localTime = ms => new Date(ms).toLocaleString(undefined, { hour12: false }) + `.${String(ms % 1000).padStart(3, '0')}`;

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
function draw() {
  const log = S.events;
  $('#hist-csv').href = `/api/events.csv?${historyQuery(log.filters)}`;
  const note = log.error ? `The history could not be read: ${log.error}`
    : log.read && !log.running ? `History stopped: ${log.stopped}. Control goes on; changes are not recorded.` : '';
  $('#hist-note').textContent = note;
  $('#hist-note').dataset.kind = note ? 'warn' : '';
  const rows = log.rows.map(row);
  if (log.read && !rows.length) rows.push(el('tr', {}, el('td', { colspan: '6', class: 'hint', text: 'Nothing logged that matches' })));
  $('#hist-rows').replaceChildren(...rows);
  $('#hist-more').hidden = log.next === null;
}
const options = (id, list) => $(id).append(el('option', { value: '', text: 'any' }), ...list.map(v => el('option', { value: v, text: v })));

export function setupHistoryPanel() {
  options('#hist-source', SOURCES);
  options('#hist-kind', KINDS);
  subscribe('events', draw);
  const show = () => readHistory(readFilters());
  $('#hist-apply').addEventListener('click', show);
  $('#hist-more').addEventListener('click', () => readHistory(S.events.filters, true));
  document.querySelector('.tabs button[data-tab="hist"]')?.addEventListener('click', show);
}
