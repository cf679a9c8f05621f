// The EQ & Crossover tab's controls: the band table and the crossover rows.
import { CTL_EQG, CTL_FREQ, CTL_Q, fmt } from './control_kinds.js';
import { $, el } from './dom.js';
import { detailSyncers } from './detail.js';
import { change } from './edits.js';
import { drawEq } from './eq_plot.js';
import { chan, S } from './state.js';
import { chName, clone } from './util.js';
import { EQ_TYPES, GAIN_TYPES, N_IN, XOVER_SLOPES } from './vocab.js';
import { makeNumBox, makeSlider, selectOf } from './widgets.js';

export let bandRows = [];
export function buildBands() {
  const c = S.sel, tbl = $('#bands');
  tbl.replaceChildren(el('tr', {}, ...['#', 'Type', 'Freq Hz', 'Gain dB', 'Q', 'Byp'].map(t => el('th', { text: t }))));
  bandRows = chan(c).eq.map((_, b) => {
    const get = () => chan(c).eq[b];
    const setField = (k) => (v, gst) => change('band', [c, b], { ...clone(get()), [k]: v }, { gesture: gst });
    const type = selectOf(EQ_TYPES, () => get().t, setField('t'), { class: 'b-type', 'aria-label': `Band ${b + 1} type` });
    const fr = makeNumBox({ ...CTL_FREQ, label: `Band ${b + 1} frequency`, get: () => get().f, set: setField('f') });
    const gn = makeNumBox({ ...CTL_EQG, label: `Band ${b + 1} gain`, get: () => get().g, set: setField('g') });
    const q = makeNumBox({ ...CTL_Q, label: `Band ${b + 1} Q`, get: () => get().q, set: setField('q') });
    fr.classList.add('b-freq'); gn.classList.add('b-gain'); q.classList.add('b-q');
    const byp = el('input', { type: 'checkbox', class: 'b-byp', 'aria-label': `${chName(c)} band ${b + 1} bypass` });
    byp.addEventListener('change', () => setField('bypass')(byp.checked));
    const num = el('td', { class: 'bn', text: String(b + 1), title: 'Select band', onclick: () => { S.band = b; syncBandRows(); drawEq(); } });
    const tr = el('tr', { class: 'band-row', 'data-band': String(b), 'data-key': `band:${c},${b}` }, num, el('td', {}, type), el('td', {}, fr), el('td', {}, gn), el('td', {}, q), el('td', {}, byp));
    tr.addEventListener('focusin', () => { if (S.band !== b) { S.band = b; syncBandRows(); drawEq(); } });
    tr.sync = () => { type.sync(); fr.sync(); gn.sync(); q.sync(); byp.checked = get().bypass; gn.disabled = !GAIN_TYPES.has(get().t); tr.classList.toggle('byp', get().bypass); };
    tr.sync();
    tbl.append(tr);
    return tr;
  });
  if (S.band >= bandRows.length) S.band = 0;
  syncBandRows();
}
export function syncBandRows() { bandRows.forEach((tr, b) => { tr.classList.toggle('sel', b === S.band); }); }
export function buildXover() {
  const box = $('#xover-rows');
  box.replaceChildren();
  const c = S.sel;
  if (c < N_IN) return;
  const warn = el('div', { class: 'xwarn', id: 'xo-warn', role: 'status' });
  const syncWarn = () => {
    const { hp, lp } = chan(c).xover;
    // shown as set, since the unit takes it, but a user will want to know
    warn.textContent = hp.on && lp.on && hp.f >= lp.f ? `The high-pass (${fmt(hp.f, CTL_FREQ)} Hz) is at or above the low-pass (${fmt(lp.f, CTL_FREQ)} Hz): this output passes almost nothing.` : '';
    warn.hidden = !warn.textContent;
  };
  for (const [k, label] of [['hp', 'High-pass'], ['lp', 'Low-pass']]) {
    const get = () => chan(c).xover[k];
    const on = el('button', { class: 'tog xo-on', text: 'On', 'aria-label': `${chName(c)} ${label.toLowerCase()} on`, 'aria-pressed': 'false' });
    on.addEventListener('click', () => change(k, [c], { ...clone(get()), on: !get().on }));
    const slope = selectOf(XOVER_SLOPES, () => get().type, v => change(k, [c], { ...clone(get()), type: v }), { class: 'xo-type', 'aria-label': `${label} slope` });
    const fctl = { ...CTL_FREQ, label: `${label} frequency`, get: () => get().f, set: (v, g) => change(k, [c], { ...clone(get()), f: v }, { gesture: g }) };
    const sl = makeSlider(fctl), nb = makeNumBox(fctl);
    nb.classList.add('xo-freq');
    const row = el('div', { class: 'xrow', 'data-filter': k, 'data-key': `${k}:${c}` }, el('span', { class: 't', text: label }), on, slope, sl, nb, el('span', { class: 'unit', text: 'Hz' }));
    row.sync = () => { on.classList.toggle('on', get().on); on.setAttribute('aria-pressed', String(get().on)); slope.sync(); sl.sync(); nb.sync(); syncWarn(); };
    row.sync();
    detailSyncers.push([`${k}:${c}`, row.sync]);
    box.append(row);
  }
  box.append(warn);
}
