// The safety net: backups of the unit taken at connect, comparing any two sets of settings,
// and checking by reading back that the unit holds what was sent.
import { backupLabel, compare, dismiss, loadBackups, ownBackups, resend, restore, verify, watchSafety } from '../actions/safety.js';
import { appliedWhen, undoPlan, unitNamed } from '../actions/plans.js';
import { shownUnitName } from '../actions/units.js';
import { placesWords } from '../rules/unread_keys.js';
import { plural, shownValue } from '../rules/util.js';
import { sendBlocked } from '../store/conn.js';
import { S, subscribe } from '../store/state.js';
import { shortPaths } from '../store/status.js';
import { guarded } from '../widgets/guarded.js';
import { $, el } from '../widgets/dom.js';

export const VERIFY_POLL_MS = 3000;
let listedKey = '';


// ---- backups ----
// what the panels were last drawn for: another unit or address draws them again
let drawnFor = '';
function renderBackups() {
  const box = $('#backup-list');
  const own = ownBackups();
  drawnFor = shownUnitName();
  $('#card-backups h2').textContent = `Backups of ${drawnFor}`;
  $('#card-verify h2').textContent = `Check ${drawnFor}`;
  const failed = S.backupError ? [el('div', { class: 'backup-error', role: 'alert', text: S.backupError })] : [];
  if (!own.length) { box.replaceChildren(...failed, el('div', { class: 'empty', text: `No backups of ${drawnFor} yet` })); return; }
  const why = sendBlocked();
  box.replaceChildren(...failed, ...own.map(b => {
    const cmp = el('button', { text: 'Compare with unit', title: 'List how the unit differs from this backup' });
    cmp.addEventListener('click', () => guarded(cmp, () => compareSides('unit', `backups/${b.name}`)));
    const rst = el('button', { text: 'Restore', class: 'restore', title: why || 'Send this backup to the unit' });
    rst.disabled = !!why;
    rst.addEventListener('click', () => guarded([rst, cmp], () => restore(b)));
    const partial = b.partial && Array.isArray(b.unread) ? `\nNot read when it was taken: ${placesWords(b.unread)}` : '';
    return el('div', { class: 'backup', 'data-backup': b.name, 'data-partial': b.partial ? '1' : '0' },
      el('span', { class: 'bk-label', text: backupLabel(b), title: `${backupLabel(b)} (${b.name})${partial}` }), el('span', { class: 'bk-btns' }, cmp, rst));
  }));
}
// ---- the last changes of many values, each with its undo ----
function renderPlans() {
  const box = $('#plan-list');
  if (!S.plans.length) { box.replaceChildren(el('div', { class: 'empty', text: 'No change of many values yet' })); return; }
  const why = sendBlocked();
  box.replaceChildren(...S.plans.map((/** @type {any} */ p) => {
    const undo = el('button', { text: 'Undo this change', class: 'undo', title: why || 'Set back every value it changed, shown first' });
    undo.disabled = !!why;
    undo.addEventListener('click', () => guarded(undo, () => undoPlan(p)));
    const units = p.units.map((/** @type {any} */ u) => `${unitNamed(u.unit)}: ${u.count} value${u.count === 1 ? '' : 's'}${u.result ? `, ${u.result}` : ''}`).join('; ');
    const label = `${appliedWhen(p.applied)} · ${p.source}`;
    return el('div', { class: 'backup', 'data-plan': p.id },
      el('span', { class: 'bk-label', text: label, title: `${label}\n${units}` }), el('span', { class: 'bk-label', text: units }), el('span', { class: 'bk-btns' }, undo));
  }));
}
// ---- compare ----
let sidesKey = '';
function syncSides() {
  const sides = [['unit', `Unit: ${shownUnitName()}`], ...S.files.map(f => [f, `File: ${f}`]), ...ownBackups().map(b => [`backups/${b.name}`, `Backup: ${backupLabel(b)}`])];
  const key = JSON.stringify(sides);
  if (key === sidesKey) return;
  sidesKey = key;
  for (const id of ['#cmp-a', '#cmp-b']) {
    const sel = $(id), was = sel.value;
    sel.replaceChildren(...sides.map(([v, t]) => el('option', { value: v, text: t })));
    if (sides.some(([v]) => v === was)) sel.value = was;
    else if (id === '#cmp-b' && sides.length > 1) sel.value = sides[1][0];
  }
}
function setSide(id, v) {
  const sel = $(id);
  if (![...sel.options].some(o => o.value === v)) sel.append(el('option', { value: v, text: v }));
  sel.value = v;
}
const sideLabel = v => (v === 'unit' ? 'Unit' : v.startsWith('backups/') ? 'Backup' : 'File');
async function compareSides(a, b) {
  setSide('#cmp-a', a); setSide('#cmp-b', b);
  const box = $('#cmp-result');
  const r = await compare(a, b);
  if (!r.ok) { box.replaceChildren(el('div', { class: 'empty', text: `Could not compare: ${shortPaths(r.error)}` })); return; }
  const d = r.differences || [];
  box.dataset.count = String(d.length);
  // values a side never read are neither equal nor different: say how many were left out
  const notes = [['unread_a', 'A'], ['unread_b', 'B']].filter(([k]) => Array.isArray(r[k]) && r[k].length)
    .map(([k, side]) => el('div', { class: 'hint cmp-unread', text: `Not compared: ${plural(r[k].length, 'value')} of ${side} ${r[k].length === 1 ? 'was' : 'were'} not read from the unit (${placesWords(r[k], 3)})` }));
  if (!d.length) { box.replaceChildren(el('div', { class: 'empty', text: 'No differences' }), ...notes); return; }
  box.replaceChildren(...notes, el('table', { class: 'diffs' },
    el('thead', {}, el('tr', {}, el('th', { text: 'What' }), el('th', { text: `A (${sideLabel(a)})` }), el('th', { text: `B (${sideLabel(b)})` }))),
    el('tbody', {}, ...d.map(x => el('tr', {}, el('td', { text: x.what }), el('td', { text: shownValue(x.a, x.units) }), el('td', { text: shownValue(x.b, x.units) }))))));
}

// ---- verify ----
function renderVerify() {
  // rebuilt only when the list changed: the poll must not take the focus from its buttons
  const listed = S.verify;
  const key = JSON.stringify(listed);
  if (key === listedKey) { syncButtons(); return; }
  listedKey = key;
  const box = $('#verify-result');
  const n = listed.length;
  box.replaceChildren(...listed.map(x => {
    const dis = el('button', { text: 'Dismiss', title: 'Stop listing this difference' });
    dis.addEventListener('click', () => guarded(dis, () => dismiss(x.what)));
    return el('div', { class: 'vdiff', 'data-what': x.what },
      el('span', { text: `${x.what}: unit ${shownValue(x.unit)}, sent ${shownValue(x.expected)}` }), dis);
  }));
  $('#verify-actions').hidden = !n;
  const line = $('#verify-line');
  line.hidden = !n;
  $('#verify-line-text').textContent = n ? `The unit did not take ${plural(n, 'setting')}` : '';
  syncButtons();
}
function syncButtons() {
  const why = sendBlocked();
  // written only when changed: the poll calls this every few seconds
  /** @param {HTMLButtonElement} b @param {string} title */
  const put = (b, title) => { if (b.disabled !== !!why) b.disabled = !!why; if (b.title !== title) b.title = title; };
  for (const id of ['#verify-btn', '#verify-resend', '#verify-line-resend']) { const b = $(id); put(b, why || b.dataset.title || ''); }
  document.querySelectorAll('#backup-list button.restore').forEach((/** @type {HTMLButtonElement} */ b) => put(b, why || 'Send this backup to the unit'));
}
async function check() {
  if (await verify()) $('#verify-result').dataset.checked = '1';
}
async function tick() {
  try {
    await watchSafety();
    syncSides();
    if (!S.live.connected || S.net !== 'ok') syncButtons();
  } catch { /* the connection's own polls report the program's absence */ }
  setTimeout(tick, VERIFY_POLL_MS);
}

export function setupSafety() {
  $('#backup-reload').addEventListener('click', e => guarded(e.target, loadBackups));
  $('#cmp-btn').addEventListener('click', e => guarded(e.target, () => compareSides($('#cmp-a').value, $('#cmp-b').value)));
  $('#verify-btn').addEventListener('click', e => guarded(e.target, check));
  for (const id of ['#verify-resend', '#verify-line-resend']) $(id).addEventListener('click', e => guarded(e.target, resend));
  $('#verify-dismiss').addEventListener('click', e => guarded(e.target, () => dismiss(undefined)));
  for (const id of ['#verify-btn', '#verify-resend', '#verify-line-resend']) $(id).dataset.title = $(id).title;
  // after a push, a restore or an EQ import the Verify button asks to be used
  subscribe('verify-offer', () => $('#verify-btn').classList.toggle('offer', S.verifyOffer));
  subscribe('files', syncSides);
  subscribe('backups', () => { renderBackups(); syncSides(); });
  subscribe('plans', renderPlans);
  const renamed = () => { if (drawnFor !== shownUnitName()) { renderBackups(); syncSides(); } };
  subscribe('units', renamed);
  subscribe('live', renamed);
  subscribe('verify', renderVerify);
  syncSides();
  renderVerify();
  tick();
}
