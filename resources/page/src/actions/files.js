// The preset file list, and what a push leaves for the page to show.
import { loadUi, savedAs } from './live.js';
import { api, post } from '../net/api.js';
import { emit, S } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';

export async function loadFiles() {
  const list = await api('GET', '/api/prs/list');
  S.files = Array.isArray(list) ? list : [];
  if (S.fileSel && !S.files.includes(S.fileSel)) S.fileSel = null;
  emit('files');
}
// The file the list has chosen, where the buttons below it act.
export function chooseFile(f) {
  S.fileSel = f;
  emit('files', f);
}
// A push's or a restore's answer, for the push card.
export function notePush(file, answer) {
  S.push = { file, answer };
  emit('push');
}
// After a push, a restore or an EQ import: the Verify button asks to be used.
export function offerVerify(on = true) {
  S.verifyOffer = on;
  emit('verify-offer');
}
// Opens a preset file into the page (nothing is sent); the name it opened, or null.
export async function openFileInPage(f) {
  const r = await post('/api/prs/load', { file: f });
  if (!r.ok) { status(`Could not open ${f}: ${shortPaths(r.error)}`, 'error'); return null; }
  loadUi(r.preset, 'file', r.file);
  status(`Opened ${r.file} into the page (not sent to the unit)`);
  return r.file;
}
// Saves the page's preset in the data folder under name.
export async function savePage(name) {
  const r = await post('/api/prs/save', { file: name, state: S.ui });
  if (!r.ok) { status(`Not saved: ${shortPaths(r.error)}`, 'error'); return; }
  const saved = r.file || name;
  await loadFiles();
  chooseFile(saved);
  if (S.mode === 'file') savedAs(saved);
  status(`Saved the page as ${saved}`);
}
