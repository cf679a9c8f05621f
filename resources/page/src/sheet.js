// @ts-check
// The setup sheet: every setting of the unit shown, or of every unit, as a PDF to print or
// a CSV for a spreadsheet, saved as a file. The program makes it from what it read.
import { chosen, forUnit } from './api.js';
import { $, el } from './dom.js';
import { shortPaths, status } from './status.js';

export const SHEET_TEMPERATURE = { min: -40, max: 60, fallback: 20 };
// A show's sheet takes well under a second; a program silent this long is gone.
const SHEET_TIMEOUT_MS = 30000;

/**
 * The sheet's request path, or null with the reason when the temperature is no air's.
 * @param {{ format: 'pdf' | 'csv', every: boolean, celsius: string, paper: string, unit: string, show?: string }} o
 * @returns {{ path: string } | { error: string }}
 */
export function sheetRequest(o) {
  const text = o.celsius.trim();
  const t = text === '' ? SHEET_TEMPERATURE.fallback : Number(text);
  if (!Number.isFinite(t) || t < SHEET_TEMPERATURE.min || t > SHEET_TEMPERATURE.max)
    return { error: `the air temperature must be ${SHEET_TEMPERATURE.min} to ${SHEET_TEMPERATURE.max} °C` };
  const q = new URLSearchParams({ format: o.format, temperature: String(t), paper: o.paper });
  const show = (o.show || '').trim();
  if (show) q.set('show', show);
  if (o.every) { q.set('scope', 'all'); return { path: `/api/sheet?${q}` }; }
  return { path: forUnit('GET', `/api/sheet?${q}`, undefined, o.unit).path };
}

/** @param {string | null} disposition @param {string} fallback */
const fileName = (disposition, fallback) => /filename="([^"]+)"/.exec(disposition || '')?.[1] || fallback;

/** @param {'pdf' | 'csv'} format */
async function makeSheet(format) {
  const every = $('#sheet-every').checked;
  const req = sheetRequest({ format, every, celsius: $('#sheet-temp').value, paper: $('#sheet-paper').value, unit: chosen.unit, show: $('#sheet-show').value });
  if ('error' in req) { status(`Setup sheet not made: ${req.error}`, 'error'); return; }
  status(every ? 'Making the setup sheet of every unit…' : 'Making the setup sheet…');
  // one sheet at a time: a second click would save a second file
  const buttons = [$('#sheet-pdf'), $('#sheet-csv')];
  for (const b of buttons) b.disabled = true;
  try { await fetchSheet(req.path, format); } finally { for (const b of buttons) b.disabled = false; }
}

/** @param {string} path @param {'pdf' | 'csv'} format */
async function fetchSheet(path, format) {
  const ac = new AbortController(), timer = setTimeout(() => ac.abort(), SHEET_TIMEOUT_MS);
  let r;
  try { r = await fetch(path, { signal: ac.signal }); } catch { status('Setup sheet not made: the program does not answer', 'error'); return; } finally { clearTimeout(timer); }
  if (!r.ok) {
    const text = await r.text();
    let why = text;
    try { why = JSON.parse(text).error || text; } catch { /* plain text */ }
    status(`Setup sheet not made: ${shortPaths(why)}`, 'error');
    return;
  }
  const name = fileName(r.headers.get('Content-Disposition'), `D73 sheet.${format}`);
  const a = el('a', { href: URL.createObjectURL(await r.blob()), download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  status(`Setup sheet made: ${name}`);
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
      el('button', { id: 'sheet-pdf', class: 'primary', title: 'Every setting as a PDF to print', onclick: () => makeSheet('pdf') }, 'PDF'),
      el('button', { id: 'sheet-csv', title: 'Every setting as CSV for a spreadsheet', onclick: () => makeSheet('csv') }, 'CSV')));
  $('#card-files').after(card);
}
