// The program's word on the connection: read every turn while not connected (for the
// handshake's progress), now and then while connected. A program without the route leaves
// the page to its own guess.
import { api, POLL_TIMEOUT_MS } from '../net/api.js';
import { renderConn } from '../actions/connection.js';
import { $all } from '../widgets/dom.js';
import { unreadByChannel, unreadList } from '../rules/link_word.js';
import { S } from '../store/state.js';

export const LINK_POLL_MS = 2000;
let linkReadAt = -Infinity;
export async function pollLink() {
  if (S.live.connected && performance.now() - linkReadAt < LINK_POLL_MS) return;
  linkReadAt = performance.now();
  try { applyLink(await api('GET', '/api/connection', undefined, { timeout: POLL_TIMEOUT_MS })); } catch { /* shown by the connection state */ }
}
export function applyLink(l) {
  if (!l || typeof l.state !== 'string') return;
  S.link = l;
  syncUnread();
  renderConn();
}
export const unreadCount = () => unreadList(S.link).length;
// Strips with a value not read show it; the unit's values only, not a file's.
export function syncUnread() {
  const by = S.mode === 'unit' ? unreadByChannel(unreadList(S.link)) : {};
  $all('.strip[data-ch]').forEach(st => {
    const what = by[Number(st.dataset.ch)];
    const text = what ? what.join(', ') : null;
    if (st.getAttribute('data-unread') === text) return;
    if (text === null) st.removeAttribute('data-unread'); else st.setAttribute('data-unread', text);
    const note = /** @type {HTMLElement | null} */ (st.querySelector('.unread'));
    if (note) note.title = text ? `Not read from the unit: ${text}. Refresh reads the unit again.` : '';
  });
}
