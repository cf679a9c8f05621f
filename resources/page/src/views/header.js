// The header's actions: unit address, connect, refresh, the tabs and the channel selector.
import { connectNow, refreshUnit, setUnitAddress } from '../actions/connection.js';
import { change } from '../actions/edits.js';
import { select, showTab } from '../actions/selection.js';
import { ask } from '../store/question.js';
import { S, subscribe } from '../store/state.js';
import { status } from '../store/status.js';
import { guarded } from '../widgets/guarded.js';
import { $, $all } from '../widgets/dom.js';

export function setupHeader() {
  $('#ip-form').addEventListener('submit', e => {
    e.preventDefault();
    guarded($('#ip-set'), async () => {
      const ip = $('#ip-input').value.trim();
      // the same address again would only drop a working connection
      if (ip === S.live.ip) { status(`The unit address is already ${ip}`); $('#ip-input').blur(); return; }
      const set = await setUnitAddress(ip);
      if (set === false) return;
      if (set === null) { $('#ip-input').classList.add('bad'); return; }
      $('#ip-input').classList.remove('bad');
      $('#ip-input').value = set;
      $('#ip-input').blur();
    });
  });
  $('#ip-input').addEventListener('input', () => $('#ip-input').classList.remove('bad'));
  $('#btn-connect').addEventListener('click', e => guarded(e.target, connectNow));
  $('#btn-refresh').addEventListener('click', e => guarded(e.target, async () => {
    if (S.mode === 'file' && S.dirty && !await ask(`Discard the edits to "${S.file}" and show the unit?`, 'Discard')) return;
    await refreshUnit();
  }));
  $all('.tabs button[data-tab]').forEach(b => b.addEventListener('click', () => showTab(b.dataset.tab)));
  $('#ch-select').addEventListener('change', e => select(Number(e.target.value)));
  $('#ch-prev').addEventListener('click', () => select((S.sel + 11) % 12));
  $('#ch-next').addEventListener('click', () => select((S.sel + 1) % 12));
  $('#eq-bypass').addEventListener('click', () => change('eqbyp', [S.sel], !S.eqbyp[S.sel]));
  // the tab shown
  const drawTab = () => {
    const t = S.tab;
    $all('.tabs button[data-tab]').forEach(b => { b.classList.toggle('on', b.dataset.tab === t); b.setAttribute('aria-pressed', String(b.dataset.tab === t)); });
    $all('.pane').forEach(p => p.classList.toggle('on', p.id === `pane-${t}`));
    $('#eq-bypass').style.visibility = $('#eqbyp-known').style.visibility = t === 'eq' ? '' : 'hidden';
  };
  subscribe('tab', drawTab);
  subscribe('interfaces', () => {
    const txt = S.interfaces.join(' · ');
    $('#if-hint').textContent = txt ? `This computer: ${txt}` : '';
    $('#if-hint').title = txt ? `Network interfaces of this computer. The unit must be on one of these subnets.\n${txt}` : '';
  });
}
