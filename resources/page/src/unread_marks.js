// The controls of a value the program never read from the unit show no value: "—" in its
// boxes, no position on its sliders (a hatched track), a third state on its buttons, no
// choice in its lists.
import { S } from './state.js';
import { afterSync, sync } from './sync.js';

export const isUnread = key => S.mode === 'unit' && S.unreadKeys.has(key);
/** @param {Element} e @param {boolean} unread */
function mark(e, unread) {
  if (unread) e.setAttribute('data-unread-value', ''); else e.removeAttribute('data-unread-value');
  for (const x of [e, ...e.querySelectorAll('*')]) {
    if (x instanceof HTMLInputElement && x.type === 'checkbox') x.indeterminate = unread;
    if (!unread) continue;
    if (x instanceof HTMLInputElement && x.classList.contains('num')) { x.value = '—'; x.dataset.committed = '—'; }
    else if (x instanceof HTMLInputElement && x.classList.contains('name')) { x.value = '—'; x.dataset.committed = '—'; }
    else if (x instanceof HTMLSelectElement) x.selectedIndex = -1;
    else if (x.matches('button.tog')) { x.classList.remove('on'); x.setAttribute('aria-pressed', 'mixed'); }
  }
}
/** @param {string} key */
export function markKey(key) {
  const unread = isUnread(key);
  for (const e of document.querySelectorAll(`[data-key="${CSS.escape(key)}"]`)) {
    if (unread || e.hasAttribute('data-unread-value')) mark(e, unread);
  }
}
// After the set of unread values changed: what is read again shows its value, the rest none.
export function markAll() {
  const was = new Set([...document.querySelectorAll('[data-unread-value]')].map(e => e.getAttribute('data-key') || ''));
  for (const key of was) if (!isUnread(key)) sync(key);
  for (const key of S.unreadKeys) markKey(key);
}
afterSync(markKey);
