// The detail area's frame: the channel selector and the EQ bypass of the channel shown. Its
// tabs' contents are views of their own (eq_panel, eq_plot, dynamics).
import { chName } from '../rules/util.js';
import { NOT_REPORTED } from '../rules/names.js';
import { chan, S, subscribe } from '../store/state.js';
import { $, el } from '../widgets/dom.js';

function drawChannelSelect() {
  const s = $('#ch-select');
  s.replaceChildren(...Array.from({ length: 12 }, (_, c) => el('option', { value: String(c), text: `${chName(c)} · ${chan(c).name}` })));
  s.value = String(S.sel);
}
export function setupDetail() {
  // names change one by one on a read: the list is made once for all of them
  let asked = false;
  const soon = () => { if (!asked) { asked = true; queueMicrotask(() => { asked = false; drawChannelSelect(); }); } };
  subscribe('name', soon);
  subscribe('preset', soon);
  subscribe('sel', () => { $('#ch-select').value = String(S.sel); });
  drawChannelSelect();
  const byp = $('#eq-bypass');
  const drawBypass = () => {
    const c = S.sel, v = S.eqbyp[c];
    byp.classList.toggle('on', v === true);
    byp.setAttribute('aria-pressed', v === null ? 'mixed' : String(v));
    byp.setAttribute('aria-label', `${chName(c)} EQ bypass`);
    $('#eqbyp-known').textContent = v === null ? NOT_REPORTED : S.pending.has(`eqbyp:${c}`) ? 'pending' : 'as set here';
    $('#eqbyp-known').dataset.known = String(v !== null);
  };
  subscribe('eqbyp', c => { if (c[0] === S.sel) drawBypass(); });
  subscribe('sel', drawBypass);
  subscribe('pending', drawBypass);
  drawBypass();
}
