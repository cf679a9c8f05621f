// While the generator plays, the header says so on every tab with a way to switch it off.
import { genOff, sourceText } from '../actions/generator.js';
import { S, subscribe } from '../store/state.js';
import { $ } from '../widgets/dom.js';

export function setupGenAlarm() {
  const box = $('#gen-alarm'), text = $('#gen-alarm-text');
  $('#gen-off').addEventListener('click', genOff);
  const draw = () => {
    const on = !!(S.gen && S.gen.source);
    box.hidden = !on;
    document.body.dataset.gen = on ? 'on' : 'off';
    if (on) text.textContent = `Generator on: ${sourceText(S.gen)}${S.pending.has('gen:') ? ' (not yet on the unit)' : ''}`;
  };
  subscribe('gen:', draw);
  subscribe('pending', draw);
  draw();
  // Leaving the page while a test signal plays asks through the browser's own prompt: the
  // unit keeps playing after the page is gone.
  window.addEventListener('beforeunload', e => {
    if (!(S.gen && S.gen.source) || S.leaving) return;
    e.preventDefault();
    e.returnValue = '';
  });
}
