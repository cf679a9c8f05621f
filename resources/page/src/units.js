// @ts-check
// The unit picker: every unit the program runs, with its state at a glance; the page shows
// one of them at a time, and units are added and removed here.
import { api, chosen, post, POLL_TIMEOUT_MS } from './api.js';
import { ask, guarded } from './dialogs.js';
import { $, el } from './dom.js';
import { feeding } from './feed.js';
import { takeKnownVersions } from './known.js';
import { waitIdle } from './sender.js';
import { S } from './state.js';
import { status } from './status.js';

/** @typedef {import('./types').UnitRow} UnitRow */

export const UNITS_POLL_MS = 2000;
const CHOICE_KEY = 'd73.unit';
/** @type {UnitRow[]} */
let units = [];

// Which unit a tab shows is the tab's own: kept across its reloads, never seen by another
// tab; a new tab starts on the first unit.
/** The unit chosen in this tab, read before the page's first request. */
export function loadChoice() {
  try { chosen.unit = sessionStorage.getItem(CHOICE_KEY) || ''; } catch { chosen.unit = ''; }
}
/** @param {string} address the unit to show, '' for the first */
function keepChoice(address) {
  try { if (address) sessionStorage.setItem(CHOICE_KEY, address); else sessionStorage.removeItem(CHOICE_KEY); } catch { /* storage off */ }
}
// Another unit: the page reads it as at start, with that unit's pending edits and values.
// Edits on their way reach the unit they were made for first.
/** @param {string} address */
export async function switchTo(address) {
  await waitIdle();
  keepChoice(address);
  S.leaving = true;
  location.reload();
}

/**
 * A chosen unit the program no longer lists, or the first one, counts as no choice.
 * @param {UnitRow[]} list
 * @param {string} unit
 */
export function validChoice(list, unit) {
  const row = list.find(u => u.address === unit);
  return row && !row.first ? unit : '';
}

/** @param {UnitRow} u */
const mark = u => (u.clip ? 'CLIP' : u.limiting ? 'LIM' : '');
/** "Unit 2 · 127.0.0.2": how the page names a unit. @param {UnitRow} u */
export const label = u => (u.name ? `${u.name} · ${u.address}` : u.address);
/** The unit this tab shows, as the page names it; its address until the list is read. */
export function shownUnit() {
  const cur = units.find(u => u.address === chosen.unit) || units.find(u => u.first);
  return cur && cur.address === S.live.ip ? label(cur) : S.live.ip || 'this unit';
}

// The address field sets the first unit's address; a further unit keeps the address it was
// added with.
function syncAddressField() {
  const other = !!chosen.unit;
  $('#ip-input').readOnly = other;
  $('#ip-set').hidden = other;
  $('#ip-input').title = other ? 'This unit\'s IPv4 address: remove it and add another to change it' : 'Unit IPv4 address';
}

// what render last showed: the list is read every 2 s and mostly says the same
let rendered = '';
function render() {
  const now = JSON.stringify([units, chosen.unit]);
  if (now === rendered) return;
  // a name being typed is not swept away by the next list
  if (document.activeElement?.classList.contains('urename')) return;
  rendered = now;
  syncAddressField();
  const cur = units.find(u => u.address === chosen.unit) || units.find(u => u.first);
  const pick = $('#unit-pick');
  // always there: it names the unit the tab shows, and opens the list to rename it
  pick.hidden = !units.length;
  if (cur) {
    const others = units.filter(u => u !== cur && mark(u));
    pick.replaceChildren(el('span', { class: 'udot', 'data-state': cur.state }), label(cur),
      mark(cur) ? el('span', { class: 'umark', text: mark(cur) }) : '',
      others.length ? el('span', { class: 'umark other', text: '!', title: `Clipping or limiting on ${others.map(label).join(', ')}` }) : '');
    pick.title = `The page shows and drives this unit: ${label(cur)} (${cur.state}). Click to choose another.`;
  }
  $('#unit-list').replaceChildren(...units.map(u => {
    const row = el('div', { class: `urow${u === cur ? ' on' : ''}`, 'data-address': u.address, role: 'option', 'aria-selected': String(u === cur) },
      el('span', { class: 'udot', 'data-state': u.state, title: u.state }),
      el('button', { class: 'uname', text: label(u), title: `Show ${u.address} (${u.state})` }),
      el('span', { class: 'ustate hint', text: u.state }),
      mark(u) ? el('span', { class: 'umark', text: mark(u), title: u.clip ? 'A meter clips' : 'A limiter acts' }) : '');
    row.querySelector('.uname').addEventListener('click', () => {
      closePanels();
      if (u !== cur) switchTo(u.first ? '' : u.address);
    });
    const rename = el('input', { type: 'text', class: 'urename', value: u.name, maxlength: '40', spellcheck: 'false', 'aria-label': `Name of ${u.address}`, title: `The name of the unit at ${u.address}: Enter keeps it` });
    rename.addEventListener('keydown', e => {
      if (e.key === 'Enter') { e.preventDefault(); rename.blur(); }
      else if (e.key === 'Escape') { e.stopPropagation(); rename.value = u.name; rename.blur(); }
    });
    rename.addEventListener('change', () => guarded(rename, () => renameUnit(u, rename)));
    row.append(rename);
    if (!u.first) {
      const rm = el('button', { class: 'uremove', text: 'Remove', title: `Remove ${u.address} from the unit list` });
      rm.addEventListener('click', () => guarded(rm, () => removeUnit(u)));
      row.append(rm);
    }
    return row;
  }));
}

/** @param {UnitRow} u @param {HTMLInputElement} input */
async function renameUnit(u, input) {
  const name = input.value.trim();
  if (name === u.name) return;
  const r = await post('/api/units/name', { address: u.address, name });
  if (!r.ok) { input.value = u.name; status(r.error || 'The unit was not renamed', 'error'); return; }
  status(r.saved === false ? r.error : `${u.address} is now named ${r.name}`, r.saved === false ? 'warn' : 'info');
  rendered = '';
  await pollUnits();
}

/** @param {UnitRow} u */
async function removeUnit(u) {
  if (!await ask(`Remove the unit ${label(u)} from the list? The program disconnects from it.`, 'Remove')) return;
  let r = await post('/api/units/remove', { address: u.address });
  if (!r.ok && r.running) {
    if (!await ask(r.error, 'Stop it and remove the unit')) return;
    r = await post('/api/units/remove', { address: u.address, stop: true });
  }
  if (!r.ok) { status(r.error || 'The unit was not removed', 'error'); return; }
  status(`${label(u)} removed`);
  if (u.address === chosen.unit) { await switchTo(''); return; }
  await pollUnits();
}

async function addUnit() {
  const input = $('#unit-add-address');
  const address = input.value.trim();
  const name = $('#unit-add-name').value.trim();
  const r = await post('/api/units/add', name ? { address, name } : { address });
  if (!r.ok) { input.classList.add('bad'); status(r.error || 'The unit was not added', 'error'); return; }
  input.classList.remove('bad');
  input.value = '';
  $('#unit-add-name').value = '';
  closePanels();
  status(r.saved === false ? r.error : `${r.name} · ${r.address} added; connecting…`, r.saved === false ? 'warn' : 'info');
  await pollUnits();
}

function closePanels() { $('#unit-panel').hidden = true; $('#unit-add').hidden = true; }

export async function pollUnits() {
  try { takeUnits(await api('GET', '/api/units', undefined, { timeout: POLL_TIMEOUT_MS })); } catch { /* shown by the connection state */ }
}
/** The program's list, polled or from its feed. @param {import('./types').Answer} r */
export function takeUnits(r) {
  if (Array.isArray(r.units)) { units = r.units; render(); takeKnownVersions(units); }
}

// The choice read at start, checked against the program's list: a unit removed meanwhile
// (from another page) falls back to the first.
export async function checkChoice() {
  if (!chosen.unit) return;
  try {
    const r = await api('GET', '/api/units', undefined, { timeout: 5000 });
    if (!Array.isArray(r.units)) return;
    units = r.units;
    const v = validChoice(units, chosen.unit);
    if (v !== chosen.unit) { chosen.unit = v; keepChoice(v); }
    render();
  } catch { /* the program is away: the choice stays */ }
}

export function setupUnits() {
  $('#unit-pick').addEventListener('click', () => { $('#unit-add').hidden = true; $('#unit-panel').hidden = !$('#unit-panel').hidden; });
  $('#unit-add-open').addEventListener('click', () => {
    $('#unit-panel').hidden = true;
    const box = $('#unit-add');
    box.hidden = !box.hidden;
    if (!box.hidden) $('#unit-add-address').focus();
  });
  $('#unit-add-form').addEventListener('submit', e => { e.preventDefault(); guarded($('#unit-add-btn'), addUnit); });
  $('#unit-add-cancel').addEventListener('click', closePanels);
  $('#unit-add-address').addEventListener('input', () => $('#unit-add-address').classList.remove('bad'));
  document.addEventListener('keydown', e => { if (e.key === 'Escape' && !$('#modal-back').classList.contains('on')) closePanels(); });
  render();
  pollUnits();
  // the feed brings the list while it is open
  setInterval(() => { if (!feeding()) pollUnits(); }, UNITS_POLL_MS);
}
