// The Preset files card: the list, open, push, save and taking the unit's live state.
import { chooseFile, loadFiles, openFileInPage, savePage } from '../actions/files.js';
import { showUnit } from '../actions/live.js';
import { askPush, pushFile } from '../actions/push.js';
import { unreadCount } from '../store/conn.js';
import { ask } from '../store/question.js';
import { S, subscribe } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';
import { guarded } from '../widgets/guarded.js';
import { $, el } from '../widgets/dom.js';

// The list is one tab stop; arrows move the choice, Enter opens it, and the buttons below
// act on the chosen file.
function renderFiles() {
  const box = $('#file-list');
  if (!S.files.length) { box.replaceChildren(el('div', { class: 'empty', text: 'No preset files in the data folder' })); return; }
  const hadFocus = box.contains(document.activeElement);
  const focusAt = S.files.includes(S.fileSel) ? S.fileSel : S.files[0];
  box.replaceChildren(...S.files.map(f => {
    const d = el('div', { text: f, title: f, 'data-file': f, role: 'option', id: `file-${S.files.indexOf(f)}`,
      tabindex: f === focusAt ? '0' : '-1', 'aria-selected': String(f === S.fileSel) });
    d.classList.toggle('sel', f === S.fileSel);
    d.addEventListener('click', () => choose(f));
    d.addEventListener('dblclick', () => { choose(f); guarded($('#file-open'), openFile); });
    return d;
  }));
  if (hadFocus) box.querySelector('[tabindex="0"]')?.focus();
}
function choose(f) {
  chooseFile(f);
  $('#save-name').value = f;
  $(`#file-list [data-file="${CSS.escape(f)}"]`)?.focus();
}
function setupFileKeys() {
  $('#file-list').addEventListener('keydown', e => {
    if (!S.files.length) return;
    const i = S.files.indexOf(S.fileSel);
    let j = null;
    if (e.key === 'ArrowDown') j = Math.min(S.files.length - 1, i + 1);
    else if (e.key === 'ArrowUp') j = Math.max(0, i < 0 ? 0 : i - 1);
    else if (e.key === 'Home') j = 0;
    else if (e.key === 'End') j = S.files.length - 1;
    else if (e.key === ' ' && e.target.dataset.file) j = S.files.indexOf(e.target.dataset.file);
    else if (e.key === 'Enter' && e.target.dataset.file) { e.preventDefault(); choose(e.target.dataset.file); guarded($('#file-open'), openFile); return; }
    if (j === null) return;
    e.preventDefault();
    choose(S.files[j]);
  });
}
export async function openFile() {
  const f = S.fileSel;
  if (!f) { status('Choose a preset file first', 'warn'); return; }
  if (S.mode === 'file' && S.dirty && !await ask(`Discard the edits to "${S.file}"?`, 'Discard')) return;
  const opened = await openFileInPage(f);
  if (opened) $('#save-name').value = opened;
}
export const PUSH_KEYS = ['names', 'gain', 'delay', 'mute', 'phase', 'matrix', 'eq', 'gate', 'comp', 'xover', 'limiter', 'mtxlvl', 'link'];
function drawPush() {
  if (!S.push) return;
  const { file, answer: r } = S.push;
  if (!r) { $('#push-file').textContent = `${file}: sending…`; $('#push-file').style.color = ''; return; }
  $('#push-file').textContent = r.ok ? `${file}: sent` : `${file}: ${shortPaths(r.error)}`;
  $('#push-file').style.color = r.ok ? 'var(--green)' : 'var(--red)';
  const p = r.pushed || {};
  $('#push-result').replaceChildren(...(r.pushed ? PUSH_KEYS.map(k => el('div', { 'data-key': k }, el('span', { text: k }), el('b', { text: String(p[k] ?? 0) }))) : []));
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
    const asked = await askPush(f);
    if (asked) await pushFile(f, asked.ui, asked.plan);
  }));
  $('#save-btn').addEventListener('click', e => guarded(e.target, async () => {
    const { name, error } = saveName($('#save-name').value);
    if (error) { status(error, 'warn'); $('#save-name').focus(); return; }
    // values the unit did not send would be saved as if they were its own
    if (S.mode === 'unit' && unreadCount()) { status(`Not saved: ${unreadCount()} of the unit's values were not read from it; Refresh reads the unit again`, 'warn'); return; }
    await loadFiles().catch(() => {});
    // the file system tells names apart by case, so only the very same name is replaced
    if (S.files.includes(name) && !await ask(`"${name}" exists. Overwrite it?`, 'Overwrite')) return;
    await savePage(name);
  }));
  $('#save-name').addEventListener('keydown', e => { if (e.key === 'Enter') $('#save-btn').click(); });
  subscribe('files', renderFiles);
  subscribe('push', drawPush);
  renderFiles();
  $('#take-live').addEventListener('click', e => guarded(e.target, async () => {
    if (S.mode === 'file' && S.dirty && !await ask(`Discard the edits to "${S.file}" and show the unit?`, 'Discard')) return;
    await showUnit('The page shows the unit\'s live state');
  }));
}
