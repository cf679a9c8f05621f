// The footer's message line.
import { $ } from '../widgets/dom.js';
import { S } from './state.js';

// The footer's message line. Warnings and errors stay until the next success.
export function status(text, kind = 'info') {
  const s = $('#status');
  s.textContent = text;
  s.dataset.kind = kind;
}
// "Ready" only while the unit is there; the note beside it says what is wrong otherwise.
export const restingStatus = () => (S.conn === 'connected' ? 'Ready' : '');
export function clearProblem() {
  const s = $('#status');
  if (s.dataset.kind === 'warn' || s.dataset.kind === 'error') status(restingStatus());
}
// Error texts from the program can carry the data folder's full path: show the file name only.
export const shortPaths = t => String(t ?? '').replace(/(?:~|\/)[^\s"'“”:]*\/([^\s"'“”/:]+)/g, '$1');
