// @ts-check
// The setup sheet card: every setting of the unit shown, of every unit, or of a saved show's
// units, as a PDF to print or a CSV for a spreadsheet, saved as a file.
import { readRig } from '../actions/rig.js';
import { fetchSheet } from '../actions/sheet.js';
import { SHEET_TEMPERATURE } from '../rules/sheet.js';
import { RIG } from '../store/rig.js';
import { subscribe } from '../store/state.js';
import { status } from '../store/status.js';
import { $, el } from '../widgets/dom.js';

/** @param {'pdf' | 'csv'} format */
async function makeSheet(format) {
  // one sheet at a time: a second click would save a second file
  const buttons = [$('#sheet-pdf'), $('#sheet-csv')];
  for (const b of buttons) b.disabled = true;
  let sheet;
  try {
    sheet = await fetchSheet({ format, every: $('#sheet-every').checked, celsius: $('#sheet-temp').value,
      paper: $('#sheet-paper').value, show: $('#sheet-show').value, showFile: $('#sheet-show-file').value });
  } finally { for (const b of buttons) b.disabled = false; }
  if (!sheet) return;
  const a = el('a', { href: URL.createObjectURL(sheet.blob), download: sheet.name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  status(`Setup sheet made: ${sheet.name}`);
}

export function setupSheet() {
  const card = el('div', { class: 'card', id: 'card-sheet' },
    el('h2', { text: 'Setup sheet' }),
    el('div', { class: 'frow' },
      el('label', { for: 'sheet-show', text: 'Show' }),
      el('input', { type: 'text', id: 'sheet-show', maxlength: '80', placeholder: 'Show name (optional)', spellcheck: 'false',
        title: 'The show\'s name, on the sheet\'s first page and every footer' })),
    el('div', { class: 'frow' },
      el('label', { for: 'sheet-temp', text: 'Air °C' }),
      el('input', { type: 'text', id: 'sheet-temp', value: String(SHEET_TEMPERATURE.fallback), inputmode: 'decimal', size: '4',
        spellcheck: 'false', title: 'Air temperature, for delays in metres' }),
      el('select', { id: 'sheet-paper', 'aria-label': 'Paper size' },
        el('option', { value: 'a4', text: 'A4' }), el('option', { value: 'letter', text: 'Letter' }))),
    el('div', { class: 'frow' },
      el('label', { class: 'check', title: 'One section for each unit in the list' },
        el('input', { type: 'checkbox', id: 'sheet-every' }), 'Every unit')),
    el('div', { class: 'frow' },
      el('label', { for: 'sheet-show-file', text: 'Of' }),
      // the shows' list is read when it is wanted, not with every poll
      el('select', { id: 'sheet-show-file', title: 'A saved show: one section for each of its units, with the settings it keeps',
        onfocus: () => readRig() },
        el('option', { value: '', text: 'The units' }))),
    el('div', { class: 'frow' },
      el('button', { id: 'sheet-pdf', class: 'primary', title: 'Every setting as a PDF to print', onclick: () => makeSheet('pdf') }, 'PDF'),
      el('button', { id: 'sheet-csv', title: 'Every setting as CSV for a spreadsheet', onclick: () => makeSheet('csv') }, 'CSV')));
  $('#card-files').after(card);
  subscribe('rig', showChoices);
}

// The saved shows to choose from, the choice kept while its show is still there.
function showChoices() {
  const select = /** @type {HTMLSelectElement} */ ($('#sheet-show-file'));
  const names = RIG.shows.join('\n');
  if (select.dataset.names === names) return;
  const keep = select.value;
  select.replaceChildren(el('option', { value: '', text: 'The units' }),
    ...RIG.shows.map((name) => el('option', { value: name, text: `Show ${name}` })));
  select.value = RIG.shows.includes(keep) ? keep : '';
  select.dataset.names = names;
}
