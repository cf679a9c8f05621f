// The signal generator is never switched on unasked.
import { change } from './edits.js';
import { fmtHz } from '../rules/util.js';
import { GEN_SOURCES, SINE_FREQS } from '../rules/vocab.js';
import { ask } from '../store/question.js';
import { emitValue, S } from '../store/state.js';

export const genOf = () => S.gen || { source: 0, freq_idx: 17 };
export const sourceText = g => (g.source === 3 ? `Sine ${fmtHz(SINE_FREQS[g.freq_idx] ?? 1000)} Hz` : GEN_SOURCES[g.source] || '');
// Sets the generator's source; a test signal only after a yes.
export async function setGenSource(v) {
  const g = genOf();
  if (v !== 0 && (!S.gen || S.gen.source !== v)) {
    const what = sourceText({ ...g, source: v });
    if (!await ask(`Switch the generator to ${what}? It replaces the analogue inputs: every output routed from them plays the test signal.`, `Play ${what}`)) { emitValue('gen', []); return; }
  }
  change('gen', [], { ...genOf(), source: v });
}
// Switches it off: no question.
export const genOff = () => change('gen', [], { ...genOf(), source: 0 });
