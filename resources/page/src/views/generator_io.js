// The Generator & I/O tab: signal generator and the analogue or AES/EBU modes.
import { change } from '../actions/edits.js';
import { genOf, setGenSource } from '../actions/generator.js';
import { linTaper } from '../rules/control_kinds.js';
import { NOT_REPORTED } from '../rules/names.js';
import { fmtHz } from '../rules/util.js';
import { GEN_SOURCES, SINE_FREQS } from '../rules/vocab.js';
import { S, subscribe } from '../store/state.js';
import { $, el } from '../widgets/dom.js';
import { makeSlider, selectOf } from '../widgets/widgets.js';

const knownText = (v, key) => (v === null || v === undefined ? `Not reported by the unit` : S.pending.has(key) ? 'Set here, not yet on the unit (pending)' : 'As last set from this computer');
export function buildSystem() {
  const box = $('#sys');
  const src = selectOf(GEN_SOURCES, () => (S.gen ? S.gen.source : -1), v => setGenSource(v), { id: 'gen-source', 'data-key': 'gen:' });
  src.prepend(el('option', { value: '-1', text: `— ${NOT_REPORTED} —`, disabled: '' }));
  const fctl = { taper: linTaper(0, SINE_FREQS.length - 1), step: 1, dec: 0, round: v => Math.round(v), label: 'Sine frequency',
    get: () => genOf().freq_idx, set: (v, g) => change('gen', [], { ...genOf(), freq_idx: v }, { gesture: g }) };
  const fsel = selectOf(SINE_FREQS.map(f => `${fmtHz(f)} Hz`), () => (S.gen ? S.gen.freq_idx : -1), v => change('gen', [], { ...genOf(), freq_idx: v }), { id: 'gen-freq' });
  fsel.prepend(el('option', { value: '-1', text: '—', disabled: '' }));
  const fsl = makeSlider(fctl);
  const warn = el('span', { class: 'hint', id: 'gen-warn' });
  const known = el('div', { class: 'known', id: 'gen-known' });
  const drawGen = () => {
    src.sync(); fsel.sync(); fsl.sync();
    const on = S.gen && S.gen.source;
    warn.textContent = on ? 'Generator active: it replaces the analogue inputs' : '';
    warn.style.color = on ? 'var(--amber)' : '';
    known.textContent = knownText(S.gen, 'gen:');
    known.dataset.known = String(S.gen !== null);
  };
  subscribe('gen:', drawGen);
  box.append(el('div', { class: 'section' }, el('h3', { text: 'Signal generator' }),
    el('div', { class: 'prow' }, el('label', { text: 'Source', for: 'gen-source' }), src, warn),
    el('div', { class: 'prow' }, el('label', { text: 'Sine freq.', for: 'gen-freq' }), fsl, fsel),
    known,
    el('div', { class: 'hint', text: 'The sine frequency applies when the source is Sine.' })));
  const io = el('div', { class: 'section' }, el('h3', { text: 'Input / output mode' }));
  for (const side of [0, 1]) {
    const what = side ? 'Outputs' : 'Inputs';
    const seg = el('div', { class: 'seg', 'data-side': String(side), role: 'group', 'aria-label': `${what} mode` });
    const a = el('button', { text: 'Analogue', 'aria-pressed': 'false' }), d = el('button', { text: 'AES/EBU', 'aria-pressed': 'false' });
    a.addEventListener('click', () => change('aes', [side], false));
    d.addEventListener('click', () => change('aes', [side], true));
    seg.append(a, d);
    const k = el('span', { class: 'known' });
    const drawAes = () => {
      const v = S.aes[side];
      a.classList.toggle('on', v === false); d.classList.toggle('on', v === true);
      a.setAttribute('aria-pressed', String(v === false)); d.setAttribute('aria-pressed', String(v === true));
      k.textContent = knownText(v, `aes:${side}`);
      k.dataset.known = String(v !== null);
    };
    subscribe(`aes:${side}`, drawAes);
    drawAes();
    io.append(el('div', { class: 'prow' }, el('label', { text: what }), seg, k));
  }
  io.append(el('div', { class: 'hint', text: 'With AES/EBU, connector 1 carries a two-channel pair that feeds channels 1 and 2.' }));
  box.append(io);
  drawGen();
}
