// The header's actions: unit address, connect, refresh, the tabs and the channel selector.
import { applyLiveState, connectAsked, setConnectSince } from '../actions/connection.js';
import { change } from '../actions/edits.js';
import { showUnit } from '../actions/live.js';
import { select, showTab } from '../actions/selection.js';
import { api, post } from '../net/api.js';
import { pollLive } from '../net/polls.js';
import { waitIdle } from '../net/sender.js';
import { updateConn } from '../store/conn.js';
import { ask } from '../store/question.js';
import { S, subscribe } from '../store/state.js';
import { clearProblem, status } from '../store/status.js';
import { guarded } from '../widgets/guarded.js';
import { $, $all } from '../widgets/dom.js';

export async function loadInterfaces() {
  try {
    const list = await api('GET', '/api/interfaces');
    const txt = (Array.isArray(list) ? list : []).map(i => `${i.name} ${i.ip}`).join(' · ');
    $('#if-hint').textContent = txt ? `This computer: ${txt}` : '';
    $('#if-hint').title = txt ? `Network interfaces of this computer. The unit must be on one of these subnets.\n${txt}` : '';
  } catch (e) { /* hints only */ }
}
export function setupHeader() {
  $('#ip-form').addEventListener('submit', e => {
    e.preventDefault();
    guarded($('#ip-set'), async () => {
      const ip = $('#ip-input').value.trim();
      // the same address again would only drop a working connection
      if (ip === S.live.ip) { status(`The unit address is already ${ip}`); $('#ip-input').blur(); return; }
      const r = await post('/api/unit_ip', { ip });
      if (!r.ok) { status(r.error, 'error'); $('#ip-input').classList.add('bad'); return; }
      clearProblem();
      $('#ip-input').classList.remove('bad');
      $('#ip-input').value = r.ip;
      applyLiveState({ ...S.live, connected: false, ip: r.ip });
      setConnectSince(Date.now());
      updateConn();
      status(`Unit address set to ${r.ip}; connecting…`);
      $('#ip-input').blur();
    });
  });
  $('#ip-input').addEventListener('input', () => $('#ip-input').classList.remove('bad'));
  $('#btn-connect').addEventListener('click', e => guarded(e.target, async () => {
    connectAsked(true);
    status('Connecting to the unit (the handshake takes about 25 s)…');
    let r;
    try { r = await post('/api/connect'); } finally { connectAsked(false); }
    if (!r.connected) setConnectSince(0);
    await pollLive({ force: true });
    if (r.connected) status('Connected: the page shows the unit'); else status('The unit did not answer', 'warn');
  }));
  $('#btn-refresh').addEventListener('click', e => guarded(e.target, async () => {
    if (S.mode === 'file' && S.dirty && !await ask(`Discard the edits to "${S.file}" and show the unit?`, 'Discard')) return;
    status('Reading the unit…');
    await waitIdle();
    const r = await post('/api/refresh');
    if (r.state) applyLiveState(r.state);
    await showUnit(r.ok ? 'Refreshed from the unit' : '');
    if (!r.ok) status('Not refreshed: the unit is not connected', 'warn');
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
}
