// @ts-check
// The footer's message, as the store holds it; the status line draws it.
import { emit, S } from './state.js';

// Warnings and errors stay until the next success.
/** @param {string} text @param {string} [kind] info, note, warn or error */
export function status(text, kind = 'info') {
  S.status = { text, kind };
  emit('status');
}
// "Ready" only while the unit is there; the note beside it says what is wrong otherwise.
export const restingStatus = () => (S.conn === 'connected' || S.conn === 'offline' ? 'Ready' : '');
export function clearProblem() {
  if (S.status.kind === 'warn' || S.status.kind === 'error') status(restingStatus());
}
// Error texts from the program can carry the data folder's full path: show the file name only.
/** @param {unknown} t */
export const shortPaths = t => String(t ?? '').replace(/(?:~|\/)[^\s"'“”:]*\/([^\s"'“”/:]+)/g, '$1');
// A name the unit cannot hold as typed says so.
/** @param {string} typed @param {string} stored */
export function warnName(typed, stored) {
  if ([...typed].slice(0, stored.length).join('') !== stored) status(`The unit cannot hold some characters of "${typed}": they are stored as "?"`, 'note');
}
