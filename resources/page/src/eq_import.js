// EQ from filter text: import (paste or file) with a preview on the plot, apply or cancel,
// undone in one step; export of a channel's EQ as a .txt. Copying a channel shares the
// tools row: both need the unit, or an opened file.
import { chosen, forUnit, post } from './api.js';
import { EQ_GROUP } from './channel_groups.js';
import { guarded } from './dialogs.js';
import { $, el } from './dom.js';
import { applyLocal, change, history, syncHistoryButtons } from './edits.js';
import { drawEq, eqView } from './eq_plot.js';
import { answerBands, curveWith, exportName, textBands } from './eq_text.js';
import { scheduleLivePoll } from './live.js';
import { offerVerify } from './safety.js';
import { keyOf } from './sync.js';
import { waitIdle } from './sender.js';
import { chan, S } from './state.js';
import { shortPaths, status } from './status.js';
import { shownUnit } from './units.js';
import { chName, clone } from './util.js';
import { N_IN } from './vocab.js';

const UNIT_COLOUR = '#38d67a', TEXT_COLOUR = '#ffb02e';
// the open import: its channel, and the bands of the last preview that the program took
const imp = { channel: -1, bands: null, seq: 0, timer: null };

// Why the tools cannot act now, or '' when they can: sends only while the unit is there.
export function toolsBlocked() {
  if (S.net !== 'ok') return 'The control program is not running';
  if (S.mode === 'file') return '';
  if (!S.unitLive) return 'Nothing has been read from the unit yet';
  return S.live.connected ? '' : 'Import and copy need the unit, which is not connected';
}
export function syncTools() {
  const why = toolsBlocked();
  $('#eq-import-open').disabled = !!why;
  $('#copy-open').disabled = !!why;
  // export writes what the unit holds, not an opened file
  $('#eq-export').disabled = S.mode !== 'unit' || !S.unitLive;
  $('#eq-tools-why').textContent = why;
  $('#eq-apply').disabled = !!why || !imp.bands;
}

function showNotes(lines, error) {
  $('#eq-notes').replaceChildren(...lines.map(t => el('li', { text: t, class: error ? 'error' : '' })));
}
function clearPreview() {
  imp.bands = null;
  eqView.overlays = [];
  $('#eq-legend').hidden = true;
  syncTools();
  drawEq();
}
async function preview() {
  const text = $('#eq-text').value, seq = ++imp.seq, c = imp.channel;
  if (!text.trim()) { clearPreview(); showNotes([]); return; }
  /** @type {import('./types').Answer} */
  let r;
  try { r = await post('/api/eq_import', { channel: c, text, apply: false }); } catch (e) { r = { ok: false, error: e.message }; }
  if (seq !== imp.seq || imp.channel !== c) return;   // a newer text, or closed meanwhile
  if (!r.ok) { clearPreview(); showNotes([shortPaths(r.error)], true); return; }
  imp.bands = answerBands(r.bands || []);
  const own = textBands(text), isOut = c >= N_IN;
  eqView.overlays = [{ channel: c, values: curveWith(imp.bands, chan(c), isOut), colour: UNIT_COLOUR }];
  if (own && own.length) eqView.overlays.push({ channel: c, values: curveWith(own, chan(c), isOut), colour: TEXT_COLOUR, dash: [6, 4] });
  $('#eq-legend').hidden = false;
  $('#eq-legend .own').hidden = !(own && own.length);
  showNotes(r.notes?.length ? r.notes : ['The unit takes every value as written.']);
  syncTools();
  drawEq();
}
export function openImport() {
  if (toolsBlocked()) { status(toolsBlocked(), 'warn'); return; }
  imp.channel = S.sel;
  $('#eq-import-title').textContent = `Import EQ into ${chName(imp.channel)} · ${chan(imp.channel).name} on ${shownUnit()}`;
  $('#eq-text').value = '';
  $('#eq-file').value = '';
  showNotes([]);
  clearPreview();
  $('#eq-import').hidden = false;
  $('#eq-text').focus();
}
export function closeImport() {
  imp.channel = -1; imp.seq++;
  clearTimeout(imp.timer);
  $('#eq-import').hidden = true;
  clearPreview();
}
async function applyImport() {
  const c = imp.channel, after = imp.bands;
  if (!after || c < 0) return;
  const why = toolsBlocked();
  if (why) { status(why, 'warn'); return; }
  const before = clone(chan(c).eq), args = [EQ_GROUP, c];
  if (S.mode === 'file') {
    // an opened file takes it as an edit of the page, sent only by a push
    change('chans', args, [{ eq: after }]);
    closeImport();
    status(`Imported the EQ of ${chName(c)} into the page (not sent to the unit)`);
    return;
  }
  await waitIdle();
  status(`Sending the imported EQ to ${chName(c)}…`);
  const r = await post('/api/eq_import', { channel: c, text: $('#eq-text').value, apply: true });
  if (!r.ok && !r.sent) { status(`EQ not imported: ${shortPaths(r.error)}`, 'error'); return; }
  const bands = answerBands(r.bands || []);
  applyLocal('chans', args, [{ eq: bands }]);
  history.undo.push({ kind: 'chans', args, key: keyOf('chans', args), before: [{ eq: before }], after: [{ eq: bands }], gesture: null, t: performance.now() });
  history.redo.length = 0;
  syncHistoryButtons();
  closeImport();
  scheduleLivePoll(80);
  offerVerify();
  if (r.ok) status(`Imported the EQ of ${chName(c)}: ${r.sent} bands sent. Undo restores the EQ from before.`);
  else status(`EQ import stopped: ${shortPaths(r.error)}`, 'error');
}
async function exportEq() {
  const c = S.sel;
  const r = await fetch(forUnit('GET', `/api/eq_export?channel=${c}`, undefined, chosen.unit).path);
  const text = await r.text();
  if (!r.ok) {
    let why = text;
    try { why = JSON.parse(text).error || text; } catch { /* plain text */ }
    status(`EQ not exported: ${shortPaths(why)}`, 'error');
    return;
  }
  const name = exportName(chName(c), chan(c).name);
  const a = el('a', { href: URL.createObjectURL(new Blob([text], { type: 'text/plain' })), download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  status(`Saved the unit's EQ of ${chName(c)} as ${name}`);
}

export function setupEqImport() {
  $('#eq-import').append(
    el('h3', { id: 'eq-import-title' }),
    el('div', { class: 'frow' }, el('input', { type: 'file', id: 'eq-file', accept: '.txt,text/plain', 'aria-label': 'Filter text file' })),
    el('textarea', { id: 'eq-text', rows: '8', wrap: 'off', spellcheck: 'false', 'aria-label': 'Filter text',
      placeholder: 'Paste filter text, such as\nFilter 1: ON PK Fc 63 Hz Gain -7.8 dB Q 2.5' }),
    el('div', { class: 'legend', id: 'eq-legend' },
      el('span', {}, el('i', { style: `border-color:${UNIT_COLOUR}` }), 'the unit will make'),
      el('span', { class: 'own' }, el('i', { style: `border-color:${TEXT_COLOUR};border-top-style:dashed` }), 'the text asks for')),
    el('ul', { id: 'eq-notes', 'aria-live': 'polite' }),
    el('div', { class: 'frow' }, el('span', { class: 'spacer' }),
      el('button', { id: 'eq-cancel', text: 'Cancel' }), el('button', { id: 'eq-apply', class: 'primary', text: 'Apply', disabled: '' })));
  $('#eq-text').addEventListener('input', () => { clearTimeout(imp.timer); imp.timer = setTimeout(preview, 300); });
  $('#eq-file').addEventListener('change', async e => {
    const f = e.target.files[0];
    if (!f) return;
    $('#eq-text').value = await f.text();
    preview();
  });
  $('#eq-import').addEventListener('keydown', e => {
    if (e.key === 'Escape') { e.preventDefault(); closeImport(); }
    // the text box keeps its own undo; the page's would send
    if ((e.ctrlKey || e.metaKey) && /^[zy]$/i.test(e.key)) e.stopPropagation();
  });
  $('#eq-cancel').addEventListener('click', () => { closeImport(); status('EQ import cancelled: nothing sent'); });
  $('#eq-apply').addEventListener('click', e => guarded(e.target, applyImport));
  $('#eq-import-open').addEventListener('click', openImport);
  $('#eq-export').addEventListener('click', e => guarded(e.target, exportEq));
  // the connection and what the page shows are on the body's attributes
  new MutationObserver(syncTools).observe(document.body, { attributes: true, attributeFilter: ['data-conn', 'data-mode', 'data-nodata'] });
  syncTools();
}
