// The detail area: the channel shown, its tabs, and the syncers of its controls.
import { $, $all, el } from './dom.js';
import { NOT_REPORTED } from './generator_io.js';
import { buildDynamics, drawTransfer } from './dynamics.js';
import { bandRows, buildBands, buildXover } from './eq_panel.js';
import { drawEq } from './eq_plot.js';
import { chan, S } from './state.js';
import { onSync, syncers } from './sync.js';
import { chName, clamp } from './util.js';
import { markKey } from './unread_marks.js';

// The syncers of the controls in the detail area, dropped when another channel is shown.
/** @type {[string, () => void][]} */
export const detailSyncers = [];

export function syncChannelSelect() {
  if (!S.panels) return;
  const s = $('#ch-select');
  s.replaceChildren(...Array.from({ length: 12 }, (_, c) => el('option', { value: String(c), text: `${chName(c)} · ${chan(c).name}` })));
  s.value = String(S.sel);
}
// The console marks the channel shown in detail.
export function markSelected() {
  $all('.strip').forEach(s => s.classList.toggle('sel', Number(s.dataset.ch) === S.sel));
}
// The channel shown in detail is this tab's own choice, kept across its reloads.
const SEL_KEY = 'd73.sel';
export function loadSelected() {
  try { S.sel = clamp(Number(sessionStorage.getItem(SEL_KEY)) || 0, 0, 11); } catch { /* storage off */ }
}
export function select(c) {
  S.sel = clamp(c, 0, 11);
  try { sessionStorage.setItem(SEL_KEY, String(S.sel)); } catch { /* storage off */ }
  markSelected();
  $('#ch-select').value = String(S.sel);
  buildDetail();
}
export function buildDetail() {
  for (const [key, fn] of detailSyncers) { const arr = syncers.get(key); if (arr) { const i = arr.indexOf(fn); if (i >= 0) arr.splice(i, 1); } }
  detailSyncers.length = 0;
  buildBands();
  for (let b = 0; b < bandRows.length; b++) detailSyncers.push([`band:${S.sel},${b}`, bandRows[b].sync]);
  buildXover();
  buildDynamics();
  const byp = $('#eq-bypass'), c = S.sel;
  detailSyncers.push([`eqbyp:${c}`, () => {
    const v = S.eqbyp[c];
    byp.classList.toggle('on', v === true);
    byp.setAttribute('aria-pressed', v === null ? 'mixed' : String(v));
    byp.setAttribute('aria-label', `${chName(c)} EQ bypass`);
    $('#eqbyp-known').textContent = v === null ? NOT_REPORTED : S.pending.has(`eqbyp:${c}`) ? 'pending' : 'as set here';
    $('#eqbyp-known').dataset.known = String(v !== null);
    drawEq();
  }]);
  for (const [key, fn] of detailSyncers) onSync(key, fn);
  for (const [key, fn] of detailSyncers) { fn(); markKey(key); }
  drawEq();
  drawTransfer();
}
export function showTab(t) {
  S.tab = t;
  $all('.tabs button[data-tab]').forEach(b => { b.classList.toggle('on', b.dataset.tab === t); b.setAttribute('aria-pressed', String(b.dataset.tab === t)); });
  $all('.pane').forEach(p => p.classList.toggle('on', p.id === `pane-${t}`));
  $('#eq-bypass').style.visibility = $('#eqbyp-known').style.visibility = t === 'eq' ? '' : 'hidden';
  if (t === 'eq') drawEq();
  if (t === 'dyn') drawTransfer();
}
