// EQ from filter text: import (paste or file) with a preview on the plot, apply or cancel,
// undone in one step; export of a channel's EQ as a .txt. Copying a channel shares the
// tools row: both need the unit, or an opened file.
import { applyImport, exportText, previewImport } from '../actions/eq_import.js';
import { setOverlays } from '../actions/selection.js';
import { shownUnitName } from '../actions/units.js';
import { answerBands, curveWith, exportName, textBands } from '../rules/eq_text.js';
import { chName } from '../rules/util.js';
import { N_IN } from '../rules/vocab.js';
import { toolsBlocked } from '../store/conn.js';
import { chan, S, subscribe } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';
import { guarded } from '../widgets/guarded.js';
import { $, el } from '../widgets/dom.js';

const UNIT_COLOUR = '#38d67a', TEXT_COLOUR = '#ffb02e';
// the open import: its channel, and the bands of the last preview that the program took
const imp = { channel: -1, bands: null, plan: '', seq: 0, timer: null };

function syncTools() {
  const why = toolsBlocked();
  $('#eq-import-open').disabled = !!why;
  $('#copy-open').disabled = !!why;
  // export writes what the unit holds, not an opened file
  $('#eq-export').disabled = S.mode !== 'unit' || !S.unitLive;
  // the connection's topic comes with every state: the text is written only when it changes
  if ($('#eq-tools-why').textContent !== why) $('#eq-tools-why').textContent = why;
  $('#eq-apply').disabled = !!why || !imp.bands;
}

function showNotes(lines, error) {
  $('#eq-notes').replaceChildren(...lines.map(t => el('li', { text: t, class: error ? 'error' : '' })));
}
function clearPreview() {
  imp.bands = null;
  setOverlays([]);
  $('#eq-legend').hidden = true;
  syncTools();
}
async function preview() {
  const text = $('#eq-text').value, seq = ++imp.seq, c = imp.channel;
  if (!text.trim()) { clearPreview(); showNotes([]); return; }
  const r = await previewImport(c, text);
  if (seq !== imp.seq || imp.channel !== c) return;   // a newer text, or closed meanwhile
  if (!r.ok) { clearPreview(); showNotes([shortPaths(r.error)], true); return; }
  imp.bands = answerBands(r.bands || []);
  // the plan of sending it: Apply approves it
  imp.plan = r.plan?.id || '';
  const own = textBands(text), isOut = c >= N_IN;
  const overlays = [{ channel: c, values: curveWith(imp.bands, chan(c), isOut), colour: UNIT_COLOUR }];
  if (own && own.length) overlays.push({ channel: c, values: curveWith(own, chan(c), isOut), colour: TEXT_COLOUR, dash: [6, 4] });
  setOverlays(overlays);
  $('#eq-legend').hidden = false;
  $('#eq-legend .own').hidden = !(own && own.length);
  showNotes(r.notes?.length ? r.notes : ['The unit takes every value as written.']);
  syncTools();
}
function openImport() {
  if (toolsBlocked()) { status(toolsBlocked(), 'warn'); return; }
  imp.channel = S.sel;
  $('#eq-import-title').textContent = `Import EQ into ${chName(imp.channel)} · ${chan(imp.channel).name} on ${shownUnitName()}`;
  $('#eq-text').value = '';
  $('#eq-file').value = '';
  showNotes([]);
  clearPreview();
  $('#eq-import').hidden = false;
  $('#eq-text').focus();
}
function closeImport() {
  imp.channel = -1; imp.seq++;
  clearTimeout(imp.timer);
  $('#eq-import').hidden = true;
  clearPreview();
}
async function applyShown() {
  const c = imp.channel, after = imp.bands;
  if (!after || c < 0) return;
  const why = toolsBlocked();
  if (why) { status(why, 'warn'); return; }
  if (await applyImport(c, $('#eq-text').value, after, imp.plan)) closeImport();
}
async function exportEq() {
  const c = S.sel;
  const text = await exportText(c);
  if (text === null) return;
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
  $('#eq-apply').addEventListener('click', e => guarded(e.target, applyShown));
  $('#eq-import-open').addEventListener('click', openImport);
  $('#eq-export').addEventListener('click', e => guarded(e.target, exportEq));
  // the connection and what the page shows are on the body's attributes
  subscribe('conn', syncTools);
  subscribe('source', syncTools);
  syncTools();
}
