// The header's actions: unit address, connect, refresh, pending, undo and redo, the tabs
// and the channel selector.
import { api, post } from './api.js';
import { applyLiveState, renderConn, setConnectSince } from './connection.js';
import { select, showTab } from './detail.js';
import { ask, guarded } from './dialogs.js';
import { $, $all } from './dom.js';
import { change, redo, undo } from './edits.js';
import { pollLive, showUnit } from './live.js';
import { offerPending } from './pending.js';
import { waitIdle } from './sender.js';
import { S } from './state.js';
import { clearProblem, status } from './status.js';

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
      let r = await post('/api/unit_ip', { ip });
      // a push, restore or recall running on the unit is stopped only after a yes
      if (!r.ok && r.running) {
        if (!await ask(r.error, 'Stop it and change the address')) { status('The unit address is unchanged'); return; }
        r = await post('/api/unit_ip', { ip, stop: true });
      }
      if (!r.ok) { status(r.error, 'error'); $('#ip-input').classList.add('bad'); return; }
      clearProblem();
      $('#ip-input').classList.remove('bad');
      $('#ip-input').value = r.ip;
      applyLiveState({ ...S.live, connected: false, ip: r.ip });
      setConnectSince(Date.now());
      renderConn();
      status(`Unit address set to ${r.ip}; connecting…`);
      $('#ip-input').blur();
    });
  });
  $('#ip-input').addEventListener('input', () => $('#ip-input').classList.remove('bad'));
  $('#btn-connect').addEventListener('click', e => guarded(e.target, async () => {
    setConnectSince(Date.now());
    S.connectBusy = true;
    // the last handshake's progress is not this one's: wait for the program's new word
    S.link = null;
    renderConn();
    status('Connecting to the unit (the handshake takes about 25 s)…');
    let r;
    try { r = await post('/api/connect'); } finally { S.connectBusy = false; }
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
  $('#conn-reread').addEventListener('click', () => $('#btn-refresh').click());
  $('#pending').addEventListener('click', () => {
    if (S.live.connected) offerPending(true);
    else status('These edits are kept in this browser and offered to the unit when it is back', 'info');
  });
  $('#btn-undo').addEventListener('click', undo);
  $('#btn-redo').addEventListener('click', redo);
  document.addEventListener('keydown', e => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || $('#modal-back').classList.contains('on')) return;
    const k = e.key.toLowerCase();
    if (k !== 'z' && k !== 'y') return;
    const t = /** @type {HTMLInputElement} */ (e.target);
    // a text box with typing not yet committed keeps its own undo
    if (t && t.tagName === 'INPUT' && t.type === 'text' && t.value !== (t.dataset.committed ?? t.value + '\u0000')) return;
    e.preventDefault();
    if (k === 'y' || e.shiftKey) redo(); else undo();
  });
  $all('.tabs button[data-tab]').forEach(b => b.addEventListener('click', () => showTab(b.dataset.tab)));
  $('#ch-select').addEventListener('change', e => select(Number(e.target.value)));
  $('#ch-prev').addEventListener('click', () => select((S.sel + 11) % 12));
  $('#ch-next').addEventListener('click', () => select((S.sel + 1) % 12));
  $('#eq-bypass').addEventListener('click', () => change('eqbyp', [S.sel], !S.eqbyp[S.sel]));
}
