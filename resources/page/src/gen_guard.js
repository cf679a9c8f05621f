// The signal generator is never switched on unasked, and while it plays the header says so
// on every tab with a way to switch it off.
import { ask } from './dialogs.js';
import { $ } from './dom.js';
import { change } from './edits.js';
import { S } from './state.js';
import { onSync, sync } from './sync.js';
import { fmtHz } from './util.js';
import { GEN_SOURCES, SINE_FREQS } from './vocab.js';

const genOf = () => S.gen || { source: 0, freq_idx: 17 };
export const sourceText = g => (g.source === 3 ? `Sine ${fmtHz(SINE_FREQS[g.freq_idx] ?? 1000)} Hz` : GEN_SOURCES[g.source] || '');
// Sets the generator's source; a test signal only after a yes.
export async function setGenSource(v) {
  const g = genOf();
  if (v !== 0 && (!S.gen || S.gen.source !== v)) {
    const what = sourceText({ ...g, source: v });
    if (!await ask(`Switch the generator to ${what}? It replaces the analogue inputs: every output routed from them plays the test signal.`, `Play ${what}`)) { sync('gen:'); return; }
  }
  change('gen', [], { ...genOf(), source: v });
}
export function setupGenAlarm() {
  const box = $('#gen-alarm'), text = $('#gen-alarm-text');
  $('#gen-off').addEventListener('click', () => change('gen', [], { ...genOf(), source: 0 }));
  onSync('gen:', () => {
    const on = !!(S.gen && S.gen.source);
    box.hidden = !on;
    document.body.dataset.gen = on ? 'on' : 'off';
    if (on) text.textContent = `Generator on: ${sourceText(S.gen)}${S.pending.has('gen:') ? ' (not yet on the unit)' : ''}`;
  });
  sync('gen:');
  // Leaving the page while a test signal plays asks through the browser's own prompt: the
  // unit keeps playing after the page is gone.
  window.addEventListener('beforeunload', e => {
    if (!(S.gen && S.gen.source) || S.leaving) return;
    e.preventDefault();
    e.returnValue = '';
  });
}
