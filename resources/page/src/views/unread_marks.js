// The controls of a value the program never read from the unit show no value: "—" in its
// boxes, no position on its sliders (a hatched track), a third state on its buttons, no
// choice in its lists.
import { afterValue, S, subscribe } from '../store/state.js';
import { isUnread } from '../store/unread.js';

/** @param {Element} e @param {boolean} unread */
function mark(e, unread) {
  if (unread) e.setAttribute('data-unread-value', ''); else e.removeAttribute('data-unread-value');
  for (const x of [e, ...e.querySelectorAll('*')]) {
    if (x instanceof HTMLInputElement && x.type === 'checkbox') x.indeterminate = unread;
    if (!unread) continue;
    if (x instanceof HTMLInputElement && x.classList.contains('num')) { x.value = '—'; x.dataset.committed = '—'; }
    else if (x instanceof HTMLInputElement && x.classList.contains('name')) { x.value = '—'; x.dataset.committed = '—'; }
    else if (x instanceof HTMLSelectElement) x.selectedIndex = -1;
    else if (x.matches('button.tog, button.route')) { x.classList.remove('on'); x.closest('td.xpt')?.classList.remove('on'); x.setAttribute('aria-pressed', 'mixed'); }
  }
}
/** @param {string} key */
function markKey(key) {
  const unread = isUnread(key);
  for (const e of document.querySelectorAll(`[data-key="${CSS.escape(key)}"]`)) {
    if (unread || e.hasAttribute('data-unread-value')) mark(e, unread);
  }
}
// What is read again has shown its value by now (its topic came with the read); the rest
// shows none.
export function markAll() {
  const was = new Set([...document.querySelectorAll('[data-unread-value]')].map(e => e.getAttribute('data-key') || ''));
  for (const key of was) if (!isUnread(key)) markKey(key);
  for (const key of S.unreadKeys) markKey(key);
}
export function setupUnreadMarks() {
  afterValue(markKey);
  subscribe('unread-keys', markAll);
  subscribe('source', markAll);
  // controls built anew for another channel are marked once they are there
  subscribe('sel', () => queueMicrotask(markAll));
  subscribe('preset', () => queueMicrotask(markAll));
  markAll();
}
