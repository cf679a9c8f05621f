// Strips with a value the program could not read from the unit say so; the unit's values
// only, not a file's.
import { unreadByChannel, unreadList } from '../rules/link_word.js';
import { S, subscribe } from '../store/state.js';
import { $all } from '../widgets/dom.js';

function drawUnread() {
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
export function setupUnread() {
  subscribe('unread', drawUnread);
  subscribe('source', drawUnread);
  drawUnread();
}
