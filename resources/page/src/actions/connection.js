// The connection's actions: the program going away and coming back, the unit's LiveState
// and the program's word taken into the store.
import { loadFiles } from './files.js';
import { adoptLive, showUnit } from './live.js';
import { loadPending, offerPending } from './pending.js';
import { api, post } from '../net/api.js';
import { followAddress } from '../net/known.js';
import { pollLive } from '../net/polls.js';
import { waitIdle } from '../net/sender.js';
import { updateConn } from '../store/conn.js';
import { ask } from '../store/question.js';
import { loadSetHere } from '../store/set_here.js';
import { emit, S } from '../store/state.js';
import { clearProblem, status } from '../store/status.js';

export function setConnectSince(t) {
  S.connectSince = t;
  try { if (t) sessionStorage.setItem(`d73.connect-since.${S.live.ip}`, String(t)); else sessionStorage.removeItem(`d73.connect-since.${S.live.ip}`); } catch { /* storage off */ }
}
export function netLost() {
  if (S.net === 'lost') return;
  S.net = 'lost';
  updateConn();
}
// The control program answers again: read everything from it before edits are accepted.
export function netSeen() {
  if (S.net !== 'lost') return;
  S.net = 'resync';
  updateConn();
  (async () => {
    try {
      const [st, lp] = await Promise.all([api('GET', '/api/state', undefined, { timeout: 5000 }), api('GET', '/api/livestate', undefined, { timeout: 5000 })]);
      if (S.net !== 'resync') return;
      applyLiveState(st);
      adoptLive(lp, 0, true);
      S.net = 'ok';
      updateConn();
      status('The control program answers again: the page shows what it holds now');
      offerPending(true);
      loadFiles().catch(() => {});
    } catch { if (S.net === 'resync') S.net = 'lost'; updateConn(); }
  })();
}
// What the status line says once the page shows a unit that takes edits.
export const connectedWords = () => (S.live.offline ? `${S.live.offlineName}: ${S.live.offline}` : 'Connected: the page shows the unit');
// The unit's LiveState, from a poll, the feed or a route's answer. True when the unit was
// connected before.
export function applyLiveState(st) {
  const was = S.live.connected, ipWas = S.live.ip;
  // a show's unit with no unit behind it is edited on its show settings, as a connected one
  const offline = typeof st.offline === 'string' ? st.offline : '';
  S.live = { connected: !!st.connected || !!offline, ip: st.ip ?? S.live.ip, preset: st.preset ?? S.live.preset, preset_names: Array.isArray(st.preset_names) ? st.preset_names : [], offline, offlineName: offline ? String(st.offline_unit ?? '') : '' };
  if (S.live.ip !== ipWas) {
    // pending edits and remembered values belong to one unit address
    let since = 0;
    try { since = Number(sessionStorage.getItem(`d73.connect-since.${S.live.ip}`)) || 0; } catch { /* storage off */ }
    S.connectSince = since;
    if (ipWas) S.pendingAsked = false;
    followAddress(S.live.ip);
    loadSetHere();
    loadPending();
  }
  if (!was && S.live.connected) { setConnectSince(0); S.pendingAsked = false; if (ipWas) status(connectedWords()); }
  updateConn();
  emit('live');
  emit('source');
  offerPending();
  return was;
}
// The program's word on the connection.
export function applyLink(l) {
  if (!l || typeof l.state !== 'string') return;
  S.link = l;
  emit('unread');
  updateConn();
}
// A Connect asked here: the handshake shows as running from now until its answer.
export function connectAsked(busy) {
  if (busy) {
    setConnectSince(Date.now());
    // the last handshake's progress is not this one's: wait for the program's new word
    S.link = null;
  }
  S.connectBusy = busy;
  updateConn();
}
// A new unit address for the program; the answer's address, null when it was refused,
// false when it was left as it is.
export async function setUnitAddress(ip) {
  let r = await post('/api/unit_ip', { ip });
  // a push, restore or recall running on the unit is stopped only after a yes
  if (!r.ok && r.running) {
    if (!await ask(r.error, 'Stop it and change the address')) { status('The unit address is unchanged'); return false; }
    r = await post('/api/unit_ip', { ip, stop: true });
  }
  if (!r.ok) { status(r.error, 'error'); return null; }
  clearProblem();
  applyLiveState({ ...S.live, connected: false, ip: r.ip });
  setConnectSince(Date.now());
  updateConn();
  status(`Unit address set to ${r.ip}; connecting…`);
  return r.ip;
}
// A new handshake, asked here.
export async function connectNow() {
  connectAsked(true);
  status('Connecting to the unit (the handshake takes about 25 s)…');
  let r;
  try { r = await post('/api/connect'); } finally { connectAsked(false); }
  if (!r.connected) setConnectSince(0);
  await pollLive({ force: true });
  if (r.connected) status('Connected: the page shows the unit'); else status('The unit did not answer', 'warn');
}
// The unit read again, then shown.
export async function refreshUnit() {
  status('Reading the unit…');
  await waitIdle();
  const r = await post('/api/refresh');
  if (r.state) applyLiveState(r.state);
  await showUnit(r.ok ? 'Refreshed from the unit' : '');
  if (!r.ok) status('Not refreshed: the unit is not connected', 'warn');
}
// This computer's network interfaces, for the hint beside the address.
export async function readInterfaces() {
  try {
    const list = await api('GET', '/api/interfaces');
    S.interfaces = Array.isArray(list) ? list.map(i => `${i.name} ${i.ip}`) : [];
    emit('interfaces');
  } catch { /* hints only */ }
}
