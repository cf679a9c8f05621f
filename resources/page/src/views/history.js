// Undo and redo: the header's buttons and the keys.
import { history, redo, undo } from '../actions/edits.js';
import { S, subscribe } from '../store/state.js';
import { $ } from '../widgets/dom.js';

export function setupHistory() {
  const draw = () => {
    $('#btn-undo').disabled = !history.undo.length;
    $('#btn-redo').disabled = !history.redo.length;
  };
  subscribe('history', draw);
  draw();
  $('#btn-undo').addEventListener('click', undo);
  $('#btn-redo').addEventListener('click', redo);
  document.addEventListener('keydown', e => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || S.question) return;
    const k = e.key.toLowerCase();
    if (k !== 'z' && k !== 'y') return;
    const t = /** @type {HTMLInputElement} */ (e.target);
    // a text box with typing not yet committed keeps its own undo
    if (t && t.tagName === 'INPUT' && t.type === 'text' && t.value !== (t.dataset.committed ?? t.value + '\u0000')) return;
    e.preventDefault();
    if (k === 'y' || e.shiftKey) redo(); else undo();
  });
}
