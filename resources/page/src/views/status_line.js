// The footer: the message line and whether edits are on their way.
import { S, subscribe } from '../store/state.js';
import { $ } from '../widgets/dom.js';

export function setupStatusLine() {
  const line = $('#status'), sending = $('#send-state');
  const draw = () => {
    if (line.textContent !== S.status.text) line.textContent = S.status.text;
    if (line.dataset.kind !== S.status.kind) line.dataset.kind = S.status.kind;
  };
  const drawSending = () => {
    const v = S.sending ? '1' : '0';
    if (document.body.dataset.sending === v) return;
    document.body.dataset.sending = v;
    sending.textContent = S.sending ? 'Sending…' : '';
  };
  subscribe('status', draw);
  subscribe('sending', drawSending);
  draw();
  drawSending();
}
