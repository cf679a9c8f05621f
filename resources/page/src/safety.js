// The safety net: backups of the unit taken at connect, comparing any two sets of settings,
// and checking by reading back that the unit holds what was sent.
import { api, chosen, forUnit, netHooks, POLL_TIMEOUT_MS, post } from './api.js';
import { exclusive } from './busy.js';
import { ask, guarded } from './dialogs.js';
import { $, el } from './dom.js';
import { feeding } from './feed.js';
import { showPush } from './files.js';
import { pollLive, showUnit } from './live.js';
import { waitIdle } from './sender.js';
import { S } from './state.js';
import { shortPaths, status } from './status.js';
import { shownUnit } from './units.js';
import { placesWords } from './unread_keys.js';

export const VERIFY_POLL_MS = 3000;
/** @type {{ name: string, address: string, time: string, preset_name: string, partial?: boolean, unread?: string[] }[]} */
let backups = [];
// why the last backup of this unit could not be written, as the program says; told once
let backupError = '', toldError = '';
/** @type {{ what: string, unit: unknown, expected: unknown }[]} */
let listed = [];
let wasConnected = false, listedKey = '';

// Why nothing can be sent now, or '' when it can.
export function sendBlocked() {
  if (S.net !== 'ok') return 'The control program is not running';
  return S.live.connected ? '' : 'The unit is not connected';
}
// A POST whose refusals (4xx) carry a JSON answer with the reason; for the unit the page shows.
async function postAnswer(route, plain) {
  const { path, body } = forUnit('POST', route, plain, chosen.unit);
  let r, text;
  try {
    r = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    text = await r.text();
  } catch { netHooks.lost(); throw new Error('The control program is not running'); }
  netHooks.seen();
  try { return JSON.parse(text); } catch { return { ok: false, error: `${path}: HTTP ${r.status}` }; }
}
const shown = v => (v === null || v === undefined ? '—' : typeof v === 'object' ? JSON.stringify(v) : String(v));
const withUnits = (v, units) => (units && typeof v === 'number' ? `${shown(v)} ${units}` : shown(v));
// the backup's file name keeps only letters, digits, '.', '-' and ':' of the address
const addressKey = ip => String(ip || '').replace(/[^A-Za-z0-9.:-]/g, '-');
const ownBackups = () => backups.filter(b => b.address === addressKey(S.live.ip));
const backupLabel = b => `${b.time}${b.preset_name ? ` · ${b.preset_name}` : ''}${b.partial ? ' · partial' : ''}`;

// ---- backups ----
export async function loadBackups() {
  const r = await api('GET', '/api/backups');
  backups = Array.isArray(r.backups) ? r.backups : [];
  backupError = typeof r.error === 'string' ? r.error : '';
  if (backupError && backupError !== toldError) status(`${backupError}. The unit's settings are not kept until a backup can be written.`, 'error');
  toldError = backupError;
  renderBackups();
  syncSides();
}
// what the panels were last drawn for: another unit or address draws them again
let drawnFor = '';
function renderBackups() {
  const box = $('#backup-list');
  const own = ownBackups();
  drawnFor = shownUnit();
  $('#card-backups h2').textContent = `Backups of ${drawnFor}`;
  $('#card-verify h2').textContent = `Check ${drawnFor}`;
  const failed = backupError ? [el('div', { class: 'backup-error', role: 'alert', text: backupError })] : [];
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
async function restore(b) {
  const why = sendBlocked();
  if (why) { status(`Not restored: ${why}`, 'warn'); return; }
  const c = await postAnswer('/api/compare', { a: 'unit', b: `backups/${b.name}` });
  if (!c.ok) { status(`Could not compare the backup with the unit: ${shortPaths(c.error)}`, 'error'); return; }
  const n = c.differences.length;
  const what = n === 0 ? 'The backup holds the same values as the unit.' : `${n} parameter${n === 1 ? '' : 's'} will change.`;
  const drop = S.mode === 'file' && S.dirty ? ` The page then shows the unit: the edits to "${S.file}" are dropped.` : '';
  const unread = Array.isArray(b.unread) ? b.unread : [];
  const cannot = unread.length ? ` It cannot restore ${unread.length} value${unread.length === 1 ? '' : 's'} that ${unread.length === 1 ? 'was' : 'were'} not read when it was taken (${placesWords(unread)}): the unit keeps ${unread.length === 1 ? 'its own' : 'its own for those'}.` : '';
  if (!await ask(`Restore the backup of ${backupLabel(b)}? It replaces ${unread.length ? 'the' : 'all of the'} unit's settings${unread.length ? ' it holds' : ''}. ${what}${cannot}${drop}`, 'Restore')) return;
  if (sendBlocked()) { status(`Not restored: ${sendBlocked()}`, 'warn'); return; }
  status(`Restoring the backup of ${b.time}…`);
  await waitIdle();
  await exclusive(`Restoring the backup of ${b.time}`, 0, () => 0, async () => {
    const r = await post('/api/backups/restore', { name: b.name });
    showPush(`backup ${b.time}`, r);
    if (!r.ok && !r.pushed) { status(`Restore failed: ${shortPaths(r.error)}`, 'error'); return; }
    // read the unit back before showing it
    await post('/api/refresh');
    await showUnit(r.ok ? `Restored the backup of ${b.time}` : `Restore stopped: ${shortPaths(r.error)}`);
    if (!r.ok) status(`Restore stopped: ${shortPaths(r.error)}`, 'error');
    offerVerify();
  });
}

// ---- compare ----
let sidesKey = '';
function syncSides() {
  const sides = [['unit', `Unit: ${shownUnit()}`], ...S.files.map(f => [f, `File: ${f}`]), ...ownBackups().map(b => [`backups/${b.name}`, `Backup: ${backupLabel(b)}`])];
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
export async function compareSides(a, b) {
  setSide('#cmp-a', a); setSide('#cmp-b', b);
  const box = $('#cmp-result');
  const r = await postAnswer('/api/compare', { a, b });
  if (!r.ok) { box.replaceChildren(el('div', { class: 'empty', text: `Could not compare: ${shortPaths(r.error)}` })); return; }
  const d = r.differences || [];
  box.dataset.count = String(d.length);
  if (!d.length) { box.replaceChildren(el('div', { class: 'empty', text: 'No differences' })); return; }
  box.replaceChildren(el('table', { class: 'diffs' },
    el('thead', {}, el('tr', {}, el('th', { text: 'What' }), el('th', { text: `A (${sideLabel(a)})` }), el('th', { text: `B (${sideLabel(b)})` }))),
    el('tbody', {}, ...d.map(x => el('tr', {}, el('td', { text: x.what }), el('td', { text: withUnits(x.a, x.units) }), el('td', { text: withUnits(x.b, x.units) }))))));
}

// ---- verify ----
// After a push, a restore or an EQ import: the Verify button asks to be used.
export function offerVerify() { $('#verify-btn').classList.add('offer'); }
function renderVerify() {
  // rebuilt only when the list changed: the poll must not take the focus from its buttons
  const key = JSON.stringify(listed);
  if (key === listedKey) { syncButtons(); return; }
  listedKey = key;
  const box = $('#verify-result');
  const n = listed.length;
  box.replaceChildren(...listed.map(x => {
    const dis = el('button', { text: 'Dismiss', title: 'Stop listing this difference' });
    dis.addEventListener('click', () => guarded(dis, () => dismiss(x.what)));
    return el('div', { class: 'vdiff', 'data-what': x.what },
      el('span', { text: `${x.what}: unit ${shown(x.unit)}, sent ${shown(x.expected)}` }), dis);
  }));
  $('#verify-actions').hidden = !n;
  const line = $('#verify-line');
  line.hidden = !n;
  $('#verify-line-text').textContent = n ? `The unit did not take ${n} setting${n === 1 ? '' : 's'}` : '';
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
async function verify() {
  const why = sendBlocked();
  if (why) { status(`Not checked: ${why}`, 'warn'); return; }
  $('#verify-btn').classList.remove('offer');
  status('Reading the unit back to check it…');
  const r = await post('/api/verify');
  if (!r.ok) { status(`Could not check the unit: ${shortPaths(r.error)}`, 'error'); return; }
  listed = /** @type {any} */ (r.differences || []);
  renderVerify();
  $('#verify-result').dataset.checked = '1';
  const msg = listed.length ? `The unit differs from what was sent in ${listed.length} setting${listed.length === 1 ? '' : 's'}` : 'The unit holds what was sent';
  // an opened file stays in the page; the unit's own view takes what was read back
  if (S.mode === 'unit') await showUnit(msg); else { await pollLive({ force: true }); status(msg); }
}
async function resend() {
  const why = sendBlocked();
  if (why) { status(`Not sent: ${why}`, 'warn'); return; }
  const r = await post('/api/verify', { resend: true });
  if (!r.ok) { status(`Could not send again: ${shortPaths(r.error)}`, 'error'); return; }
  status(`Sent ${r.sent} setting${r.sent === 1 ? '' : 's'} again`);
  await pollVerify();
}
async function dismiss(what) {
  await post('/api/verify/dismiss', what === undefined ? {} : { what });
  await pollVerify();
}
async function pollVerify() {
  takeVerify(await api('GET', '/api/verify', undefined, { timeout: POLL_TIMEOUT_MS }));
}
// The listed differences, polled or from the program's feed.
export function takeVerify(r) {
  listed = Array.isArray(r.differences) ? /** @type {any} */ (r.differences) : [];
  renderVerify();
}
// Cheap: the listed differences only. A new connection wrote a backup: list it.
async function tick() {
  try {
    const on = S.net === 'ok' && S.live.connected;
    // the backup of a handshake may be written just after the connection shows
    if (on && (!wasConnected || !ownBackups().length)) await loadBackups();
    else if (drawnFor !== shownUnit()) renderBackups();
    wasConnected = on;
    syncSides();
    if (on && !feeding()) await pollVerify(); else if (!on) syncButtons();
  } catch { /* the connection's own polls report the program's absence */ }
  setTimeout(tick, VERIFY_POLL_MS);
}

export function setupSafety() {
  $('#backup-reload').addEventListener('click', e => guarded(e.target, loadBackups));
  $('#cmp-btn').addEventListener('click', e => guarded(e.target, () => compareSides($('#cmp-a').value, $('#cmp-b').value)));
  $('#verify-btn').addEventListener('click', e => guarded(e.target, verify));
  for (const id of ['#verify-resend', '#verify-line-resend']) $(id).addEventListener('click', e => guarded(e.target, resend));
  $('#verify-dismiss').addEventListener('click', e => guarded(e.target, () => dismiss(undefined)));
  for (const id of ['#verify-btn', '#verify-resend', '#verify-line-resend']) $(id).dataset.title = $(id).title;
  syncSides();
  renderVerify();
  tick();
}
