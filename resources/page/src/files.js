// The Preset files card: the list, open, push, save and taking the unit's live state.
import { api, post } from './api.js';
import { syncSource } from './connection.js';
import { unreadCount } from './connection_word.js';
import { exclusive } from './busy.js';
import { ask, guarded } from './dialogs.js';
import { $, el } from './dom.js';
import { loadUi, showUnit } from './live.js';
import { normalizeUi } from './model.js';
import { getIn, reportedKeys } from './params.js';
import { pushPlan } from './push_plan.js';
import { offerVerify } from './safety.js';
import { waitIdle } from './sender.js';
import { S } from './state.js';
import { shortPaths, status } from './status.js';
import { keyOf } from './sync.js';
import { same } from './util.js';
import { unreadKeys } from './unread_keys.js';

// The list is one tab stop; arrows move the choice, Enter opens it, and the buttons below
// act on the chosen file.
export function renderFiles() {
  const box = $('#file-list');
  if (!S.files.length) { box.replaceChildren(el('div', { class: 'empty', text: 'No preset files in the data folder' })); return; }
  const hadFocus = box.contains(document.activeElement);
  const focusAt = S.files.includes(S.fileSel) ? S.fileSel : S.files[0];
  box.replaceChildren(...S.files.map(f => {
    const d = el('div', { text: f, title: f, 'data-file': f, role: 'option', id: `file-${S.files.indexOf(f)}`,
      tabindex: f === focusAt ? '0' : '-1', 'aria-selected': String(f === S.fileSel) });
    d.classList.toggle('sel', f === S.fileSel);
    d.addEventListener('click', () => chooseFile(f));
    d.addEventListener('dblclick', () => { chooseFile(f); guarded($('#file-open'), openFile); });
    return d;
  }));
  if (hadFocus) box.querySelector('[tabindex="0"]')?.focus();
}
export function chooseFile(f) {
  S.fileSel = f;
  $('#save-name').value = f;
  renderFiles();
  $(`#file-list [data-file="${CSS.escape(f)}"]`)?.focus();
}
export function setupFileKeys() {
  $('#file-list').addEventListener('keydown', e => {
    if (!S.files.length) return;
    const i = S.files.indexOf(S.fileSel);
    let j = null;
    if (e.key === 'ArrowDown') j = Math.min(S.files.length - 1, i + 1);
    else if (e.key === 'ArrowUp') j = Math.max(0, i < 0 ? 0 : i - 1);
    else if (e.key === 'Home') j = 0;
    else if (e.key === 'End') j = S.files.length - 1;
    else if (e.key === ' ' && e.target.dataset.file) j = S.files.indexOf(e.target.dataset.file);
    else if (e.key === 'Enter' && e.target.dataset.file) { e.preventDefault(); chooseFile(e.target.dataset.file); guarded($('#file-open'), openFile); return; }
    if (j === null) return;
    e.preventDefault();
    chooseFile(S.files[j]);
  });
}
export async function loadFiles() {
  const list = await api('GET', '/api/prs/list');
  S.files = Array.isArray(list) ? list : [];
  if (S.fileSel && !S.files.includes(S.fileSel)) S.fileSel = null;
  renderFiles();
}
export async function openFile() {
  const f = S.fileSel;
  if (!f) { status('Choose a preset file first', 'warn'); return; }
  if (S.mode === 'file' && S.dirty && !await ask(`Discard the edits to "${S.file}"?`, 'Discard')) return;
  const r = await post('/api/prs/load', { file: f });
  if (!r.ok) { status(`Could not open ${f}: ${shortPaths(r.error)}`, 'error'); return; }
  loadUi(r.preset, 'file', r.file);
  $('#save-name').value = r.file;
  status(`Opened ${r.file} into the page (not sent to the unit)`);
}
export const PUSH_KEYS = ['names', 'gain', 'delay', 'mute', 'phase', 'matrix', 'eq', 'gate', 'comp', 'xover', 'limiter', 'mtxlvl', 'link'];
export function showPush(file, r) {
  $('#push-file').textContent = r.ok ? `${file}: sent` : `${file}: ${shortPaths(r.error)}`;
  $('#push-file').style.color = r.ok ? 'var(--green)' : 'var(--red)';
  const p = r.pushed || {};
  $('#push-result').replaceChildren(...(r.pushed ? PUSH_KEYS.map(k => el('div', { 'data-key': k }, el('span', { text: k }), el('b', { text: String(p[k] ?? 0) }))) : []));
}
// The file as the page reads it, for the question before a push; null when it cannot be read.
async function readFile(f) {
  try { const r = await post('/api/prs/load', { file: f }); return r.ok ? normalizeUi(r.preset) : null; } catch { return null; }
}
// How many of the unit's reported values the file changes, and how many it sets that were
// never read from the unit (whether those change is not known).
export function changedCount(ui) {
  if (!S.unitLive) return null;
  const unit = normalizeUi(S.unitLive), unread = unreadKeys(S.unitLive.unread);
  const keys = reportedKeys();
  const unknown = keys.filter(([kind, args]) => unread.has(keyOf(kind, args))).length;
  const changed = keys.filter(([kind, args]) => !unread.has(keyOf(kind, args)) && !same(getIn(ui, kind, args), getIn(unit, kind, args))).length;
  return { changed, unknown };
}
// Asks before a push: the file's name, that it replaces every setting, and what changes.
export async function askPush(f) {
  const ui = await readFile(f);
  const n = ui ? changedCount(ui) : null;
  const unknown = n && n.unknown ? ` ${n.unknown} value${n.unknown === 1 ? ' was' : 's were'} not read from the unit: whether ${n.unknown === 1 ? 'it changes' : 'they change'} is not known.` : '';
  const what = n === null ? '' : (n.changed === 0 ? (n.unknown ? ' No value read from the unit changes.' : ' The file holds the same values as the unit.') : ` ${n.changed} of the unit's values change.`) + unknown;
  return await ask(`Push "${f}" to the unit? It replaces all of the unit's settings.${what}`, 'Push') ? (ui || normalizeUi(null)) : null;
}
// Sends a file as saved on disk to the unit, then shows the unit. True when it all went.
export async function pushFile(f, ui = null) {
  if (!S.live.connected) { status('Not pushed: the unit is not connected', 'warn'); return false; }
  status(`Pushing ${f} to the unit…`);
  $('#push-file').textContent = `${f}: sending…`; $('#push-file').style.color = '';
  await waitIdle();
  const plan = pushPlan(ui || normalizeUi(null));
  return exclusive(`Pushing ${f}`, plan.total, plan.estimate, () => pushAndShow(f));
}
async function pushAndShow(f) {
  const r = await post('/api/prs/push', { file: f });
  showPush(f, r);
  if (!r.ok && !r.pushed) { status(`Push of ${f} failed: ${shortPaths(r.error)}`, 'error'); return false; }
  // read the unit back before showing it
  await post('/api/refresh');
  await showUnit(r.ok ? `Pushed ${f} to the unit` : `Push of ${f} stopped: ${shortPaths(r.error)}`);
  if (!r.ok) status(`Push of ${f} stopped: ${shortPaths(r.error)}`, 'error');
  offerVerify();
  return !!r.ok;
}
// The name a save writes, as the program forms it, or an error text.
export const NAME_MAX = 100;
export function saveName(typed) {
  let name = String(typed).trim().split('/').pop();
  if (!name) return { error: 'Type a file name to save under' };
  if (!/\.prs$/i.test(name)) name += '.prs';
  if (name.startsWith('.')) return { error: 'A file name cannot begin with "."' };
  if (name.length > NAME_MAX) return { error: `A file name can have at most ${NAME_MAX} characters` };
  return { name };
}
export function setupFiles() {
  setupFileKeys();
  $('#file-reload').addEventListener('click', e => guarded(e.target, loadFiles));
  $('#file-open').addEventListener('click', e => guarded(e.target, openFile));
  $('#file-push').addEventListener('click', e => guarded([e.target, $('#file-open')], async () => {
    const f = S.fileSel;
    if (!f) { status('Choose a preset file first', 'warn'); return; }
    if (!S.live.connected) { status('Not pushed: the unit is not connected', 'warn'); return; }
    if (S.mode === 'file' && S.dirty && f === S.file && !await ask(`"${f}" has edits in the page that are not saved. Push the file as saved on disk?`, 'Push')) return;
    const ui = await askPush(f);
    if (ui) await pushFile(f, ui);
  }));
  $('#save-btn').addEventListener('click', e => guarded(e.target, async () => {
    const { name, error } = saveName($('#save-name').value);
    if (error) { status(error, 'warn'); $('#save-name').focus(); return; }
    // values the unit did not send would be saved as if they were its own
    if (S.mode === 'unit' && unreadCount()) { status(`Not saved: ${unreadCount()} of the unit's values were not read from it; Refresh reads the unit again`, 'warn'); return; }
    await loadFiles().catch(() => {});
    // the file system tells names apart by case, so only the very same name is replaced
    if (S.files.includes(name) && !await ask(`"${name}" exists. Overwrite it?`, 'Overwrite')) return;
    const r = await post('/api/prs/save', { file: name, state: S.ui });
    if (!r.ok) { status(`Not saved: ${shortPaths(r.error)}`, 'error'); return; }
    const saved = r.file || name;
    await loadFiles();
    S.fileSel = saved; renderFiles();
    if (S.mode === 'file') { S.file = saved; S.dirty = false; syncSource(); }
    status(`Saved the page as ${saved}`);
  }));
  $('#save-name').addEventListener('keydown', e => { if (e.key === 'Enter') $('#save-btn').click(); });
  $('#take-live').addEventListener('click', e => guarded(e.target, async () => {
    if (S.mode === 'file' && S.dirty && !await ask(`Discard the edits to "${S.file}" and show the unit?`, 'Discard')) return;
    await showUnit('The page shows the unit\'s live state');
  }));
}
