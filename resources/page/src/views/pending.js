// Pending edits as the page shows them: the header's button, and data-pending on every
// control that holds a value the unit has not received.
import { offerPending } from '../actions/pending.js';
import { S, subscribe } from '../store/state.js';
import { status } from '../store/status.js';
import { $ } from '../widgets/dom.js';
import { plural } from '../rules/util.js';

function markPending() {
  for (const m of document.querySelectorAll('[data-pending]')) if (!S.pending.has(m.getAttribute('data-pending-key') || '')) { m.removeAttribute('data-pending'); }
  for (const key of S.pending.keys()) {
    for (const m of document.querySelectorAll(`[data-key="${CSS.escape(key)}"]`)) { m.setAttribute('data-pending', ''); m.setAttribute('data-pending-key', key); }
  }
}
function draw() {
  markPending();
  const b = $('#pending'), n = S.pending.size;
  b.hidden = !n;
  b.textContent = plural(n, 'pending edit');
  b.title = S.live.connected ? 'Edits the unit has not received: send or discard them' : 'Edits made while the unit is away; kept by the program on this computer until the unit is back';
}
export function setupPending() {
  subscribe('pending', draw);
  // controls built anew (another channel in detail) are marked once they are there
  subscribe('sel', () => queueMicrotask(markPending));
  $('#pending').addEventListener('click', () => {
    if (S.live.connected) offerPending(true);
    else status('These edits are kept by the program on this computer and offered to the unit when it is back', 'info');
  });
  draw();
}
