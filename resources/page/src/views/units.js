// @ts-check
// The unit picker: every unit the program runs, with its state at a glance; the page shows
// one of them at a time, and units are added and removed here.
import { addUnit, chooseUnit, pollUnits, pollUnitsUnlessFed, removeUnit, renameUnit, shownUnit } from '../actions/units.js';
import { unitLabel as label } from '../rules/names.js';
import { ask } from '../store/question.js';
import { S, subscribe } from '../store/state.js';
import { guarded } from '../widgets/guarded.js';
import { $, el } from '../widgets/dom.js';

/** @typedef {import('../types').UnitRow} UnitRow */

export const UNITS_POLL_MS = 2000;
// Another unit: the page reads it as at start.
/** @param {string} address */
async function switchTo(address) {
  await chooseUnit(address);
  location.reload();
}

/** @param {UnitRow} u */
const mark = u => (u.clip ? 'CLIP' : u.limiting ? 'LIM' : '');

// The address field sets the first unit's address; a further unit keeps the address it was
// added with.
function syncAddressField() {
  const other = !!shownUnit();
  $('#ip-input').readOnly = other;
  $('#ip-set').hidden = other;
  $('#ip-input').title = other ? 'This unit\'s IPv4 address: remove it and add another to change it' : 'Unit IPv4 address';
}

// what render last showed: the list is read every 2 s and mostly says the same
let rendered = '';
function render() {
  const units = S.units;
  const now = JSON.stringify([units, shownUnit(), S.live.offlineName]);
  if (now === rendered) return;
  // a name being typed is not swept away by the next list
  if (document.activeElement?.classList.contains('urename')) return;
  rendered = now;
  syncAddressField();
  // a show's unit off the network is none of the list
  const cur = S.live.offline ? undefined : units.find(u => u.address === shownUnit()) || units.find(u => u.first);
  const pick = $('#unit-pick');
  if (S.live.offline) {
    pick.replaceChildren(el('span', { class: 'udot', 'data-state': 'offline' }), S.live.offlineName ?? '');
    pick.title = `The page shows and edits the show settings of ${S.live.offlineName}: ${S.live.offline}. Click to choose a unit.`;
  }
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
    const rename = /** @type {HTMLInputElement} */ (el('input', { type: 'text', class: 'urename', value: u.name, maxlength: '40', spellcheck: 'false', 'aria-label': `Name of ${u.address}`, title: `The name of the unit at ${u.address}: Enter keeps it` }));
    rename.addEventListener('keydown', e => {
      if (e.key === 'Enter') { e.preventDefault(); rename.blur(); }
      else if (e.key === 'Escape') { e.stopPropagation(); rename.value = u.name; rename.blur(); }
    });
    rename.addEventListener('change', () => guarded(rename, async () => {
      if (!await renameUnit(u, rename.value.trim())) { rename.value = u.name; return; }
      rendered = '';
      render();
    }));
    row.append(rename);
    if (!u.first) {
      const rm = el('button', { class: 'uremove', text: 'Remove', title: `Remove ${u.address} from the unit list` });
      rm.addEventListener('click', () => guarded(rm, () => remove(u)));
      row.append(rm);
    }
    return row;
  }));
}

/** @param {UnitRow} u */
async function remove(u) {
  if (!await ask(`Remove the unit ${label(u)} from the list? The program disconnects from it.`, 'Remove')) return;
  if (await removeUnit(u) && u.address === shownUnit()) await switchTo('');
}

async function add() {
  const input = $('#unit-add-address');
  if (!await addUnit(input.value.trim(), $('#unit-add-name').value.trim())) { input.classList.add('bad'); return; }
  input.classList.remove('bad');
  input.value = '';
  $('#unit-add-name').value = '';
  closePanels();
  await pollUnits();
}

function closePanels() { $('#unit-panel').hidden = true; $('#unit-add').hidden = true; }

export function setupUnits() {
  $('#unit-pick').addEventListener('click', () => { $('#unit-add').hidden = true; $('#unit-panel').hidden = !$('#unit-panel').hidden; });
  $('#unit-add-open').addEventListener('click', () => {
    $('#unit-panel').hidden = true;
    const box = $('#unit-add');
    box.hidden = !box.hidden;
    if (!box.hidden) $('#unit-add-address').focus();
  });
  $('#unit-add-form').addEventListener('submit', e => { e.preventDefault(); guarded($('#unit-add-btn'), add); });
  $('#unit-add-cancel').addEventListener('click', closePanels);
  $('#unit-add-address').addEventListener('input', () => $('#unit-add-address').classList.remove('bad'));
  document.addEventListener('keydown', e => { if (e.key === 'Escape' && !S.question) closePanels(); });
  subscribe('units', render);
  subscribe('live', render);
  render();
  pollUnits();
  setInterval(pollUnitsUnlessFed, UNITS_POLL_MS);
}
