// The Routing & Links tab: the routing matrix with mix levels, and the link groups.
import { change } from '../actions/edits.js';
import { changeLinks } from '../actions/link_offer.js';
import { CTL_MIX } from '../rules/control_kinds.js';
import { groupsToMasks, masksToGroups } from '../rules/links.js';
import { LINK_COLOURS, LINK_NAMES, N_IN, N_OUT } from '../rules/vocab.js';
import { PARAMS } from '../store/params.js';
import { S, subscribe } from '../store/state.js';
import { $, el } from '../widgets/dom.js';
import { makeNumBox } from '../widgets/widgets.js';

let matrixHeads = [];
export function buildRouting() {
  const box = $('#route');
  box.replaceChildren();
  const tbl = el('table', { class: 'matrix', id: 'matrix' });
  const head = el('tr', {}, el('th', { text: '' }));
  matrixHeads = [];
  for (let j = 0; j < N_OUT; j++) { const th = el('th'); matrixHeads.push(['o', j, th]); head.append(th); }
  tbl.append(head);
  for (let k = 0; k < N_IN; k++) {
    const th = el('th', { style: 'text-align:right' });
    matrixHeads.push(['i', k, th]);
    const tr = el('tr', {}, th);
    for (let j = 0; j < N_OUT; j++) {
      const td = el('td', { class: 'xpt', 'data-out': String(j), 'data-in': String(k) });
      const btn = el('button', { class: 'route', 'data-key': `matrix:${j}`, title: `Route In ${k + 1} to Out ${j + 1}`, 'aria-label': `Route In ${k + 1} to Out ${j + 1}`, 'aria-pressed': 'false' });
      btn.addEventListener('click', () => change('matrix', [j], PARAMS.matrix.get(j) ^ (1 << k)));
      const ctl = { ...CTL_MIX, label: `Mix In ${k + 1} to Out ${j + 1}`,
        get: () => S.ui.outputs[j].matrix_db[k], set: (v, g) => change('mixdb', [j, k], v, { gesture: g }) };
      const nb = makeNumBox(ctl);
      nb.classList.add('mix');
      nb.dataset.key = `mixdb:${j},${k}`;
      const sy = () => { const on = !!S.ui.outputs[j].matrix[k]; td.classList.toggle('on', on); btn.classList.toggle('on', on); btn.setAttribute('aria-pressed', String(on)); };
      subscribe(`matrix:${j}`, sy); subscribe(`mixdb:${j},${k}`, () => nb.sync());
      sy();
      td.append(el('div', { class: 'cell' }, btn, nb));
      tr.append(td);
    }
    tbl.append(tr);
  }
  syncMatrixHeads();
  box.append(el('div', { class: 'section' }, el('h3', { text: 'Routing matrix  (rows: inputs, columns: outputs, level in dB)' }), tbl));

  const links = el('div', { class: 'section', id: 'links' }, el('h3', { text: 'Channel links' }),
    el('div', { class: 'hint', text: 'Give two or more channels the same group to link them: the unit copies an edit of one member to every member (names, routing and mix levels stay per channel).' }));
  for (const blk of [0, 1]) {
    const n = blk ? N_OUT : N_IN, row = el('div', { class: 'links', 'data-block': String(blk) });
    row.append(el('div', { style: 'width:60px;color:var(--dim);align-self:center', text: blk ? 'Outputs' : 'Inputs' }));
    const sels = [];
    for (let p = 0; p < n; p++) {
      const s = el('select', { 'aria-label': `${blk ? 'Out' : 'In'} ${p + 1} link group` });
      s.append(el('option', { value: '', text: '—' }));
      LINK_NAMES[blk].forEach(gn => s.append(el('option', { value: gn, text: gn })));
      // a group on one channel alone waits for a second member, so read the choices as shown
      s.addEventListener('change', () => changeLinks(blk, groupsToMasks(sels.map(x => x.value))));
      sels.push(s);
      row.append(el('div', { class: 'lk' }, el('span', { text: `${blk ? 'Out' : 'In'} ${p + 1}` }), s));
    }
    const drawLinks = () => {
      const groups = masksToGroups(PARAMS.links.get(blk), blk);
      sels.forEach((s, p) => {
        if (groups[p] && ![...s.options].some(o => o.value === groups[p])) s.append(el('option', { value: groups[p], text: groups[p] }));
        s.value = groups[p]; s.className = groups[p] ? 'grp' : ''; s.style.setProperty('--link', LINK_COLOURS[groups[p]] || 'transparent');
      });
    };
    subscribe(`links:${blk}`, drawLinks);
    drawLinks();
    links.append(row);
  }
  box.append(links);
  // the heads carry the channels' names, which change one by one on a read
  let asked = false;
  const soon = () => { if (!asked) { asked = true; queueMicrotask(() => { asked = false; syncMatrixHeads(); }); } };
  subscribe('name', soon);
  subscribe('preset', soon);
}
function syncMatrixHeads() {
  for (const [t, i, th] of matrixHeads) {
    const ch = t === 'o' ? S.ui.outputs[i] : S.ui.inputs[i];
    th.replaceChildren(`${t === 'o' ? 'Out' : 'In'} ${i + 1}`, el('small', { text: ch.name }));
  }
}
