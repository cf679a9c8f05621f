// The connection as the page shows it: the pill, the footer's note, the program going
// away and coming back, the unit's LiveState and the "Showing" badge.
import { api } from './api.js';
import { syncUnread, unreadCount } from './connection_word.js';
import { $, el } from './dom.js';
import { loadFiles } from './files.js';
import { LINK_STATE, linkProgress } from './link_word.js';
import { adoptLive } from './live.js';
import { loadPending, offerPending, syncPendingButton } from './pending.js';
import { presetLabel, syncPresetLists } from './presets.js';
import { loadSetHere } from './set_here.js';
import { S } from './state.js';
import { restingStatus, status } from './status.js';
import { followAddress, store } from './known.js';
import { clamp } from './util.js';

// One state drives the pill, the footer and the "Showing" badge. The program says what its
// connection does (/api/connection); a program without that word only says connected or
// not, and then the page shows a handshake in progress only when it asked for one
// (Connect, a new address), timed from its request; otherwise the program is retrying.
export const HANDSHAKE_MS = 25000, CONNECT_WINDOW_MS = 35000;
export const CONN_TEXT = {
  connected: 'Connected', connecting: 'Connecting…', unit: 'Unit not reachable (retrying)',
  silent: 'Unit not answering (retrying)', elsewhere: 'Unit may be controlled elsewhere', server: 'Control program not reachable',
};
export const CONN_NOTE = {
  connected: '',
  connecting: 'Connecting to the unit: the handshake takes about 25 s. Edits made meanwhile are kept as pending.',
  unit: 'No unit can be reached at this address; the program keeps trying. Edits made meanwhile are kept as pending.',
  silent: 'The unit at this address accepts the connection but does not answer; the program keeps trying. Edits made meanwhile are kept as pending.',
  elsewhere: 'The unit closes the connection right after each handshake: another program may be controlling it. The program keeps trying.',
  server: 'The control program is not running',
};
export function connState() {
  if (S.net !== 'ok') return 'server';
  // a handshake this page asked for runs even while the old connection still counts
  if (S.connectBusy) return 'connecting';
  if (S.live.connected) return 'connected';
  if (S.link && LINK_STATE[S.link.state]) return LINK_STATE[S.link.state];
  if (S.connectSince && Date.now() - S.connectSince < CONNECT_WINDOW_MS) return 'connecting';
  return 'unit';
}
export function setConnectSince(t) {
  S.connectSince = t;
  try { if (t) sessionStorage.setItem(`d73.connect-since.${S.live.ip}`, String(t)); else sessionStorage.removeItem(`d73.connect-since.${S.live.ip}`); } catch { /* storage off */ }
}
export function renderConn() {
  const st = connState();
  if (st !== S.conn) {
    S.conn = st;
    document.body.dataset.conn = st;
    $('#conn').dataset.state = st;
    $('#conn-note').textContent = CONN_NOTE[st];
    // A message from before the unit or the program went away no longer holds ("Connected: …").
    const line = $('#status');
    const away = st !== 'connected' && st !== 'connecting';
    if (line.dataset.kind === 'info' && (away || line.textContent === 'Ready' || line.textContent === '')) line.textContent = restingStatus();
    // nothing can be changed while the control program is away or being read again
    for (const id of ['app', 'ip-form', 'btn-connect', 'btn-refresh', 'btn-undo', 'btn-redo', 'pending']) $(`#${id}`).inert = st === 'server';
    syncSource();
    syncPendingButton();
  }
  // the handshake's progress as the program reports it; else estimated from when it began
  const prog = st === 'connecting' ? linkProgress(S.link) : null;
  const unread = st === 'connected' ? unreadCount() : 0;
  const text = prog ? `${CONN_TEXT.connecting} ${prog[0]} of ${prog[1]}` : unread ? `${CONN_TEXT.connected} · ${unread} value${unread === 1 ? '' : 's'} not read` : CONN_TEXT[st];
  if ($('#conn').hasAttribute('data-unread') !== !!unread) {
    if (unread) $('#conn').setAttribute('data-unread', ''); else $('#conn').removeAttribute('data-unread');
    $('#conn-reread').hidden = !unread;
  }
  if ($('#conn-text').textContent !== text) $('#conn-text').textContent = text;
  const bar = $('#conn-progress');
  const p = st !== 'connecting' ? 0 : prog ? clamp(prog[0] / prog[1], 0.02, 1) : clamp((Date.now() - S.connectSince) / HANDSHAKE_MS, 0.02, 0.97);
  if (bar.dataset.p !== p.toFixed(2)) { bar.dataset.p = p.toFixed(2); bar.style.transform = `scaleX(${p.toFixed(2)})`; }
}
export function netLost() {
  if (S.net === 'lost') return;
  S.net = 'lost';
  renderConn();
}
// The control program answers again: read everything from it before edits are accepted.
export function netSeen() {
  if (S.net !== 'lost') return;
  S.net = 'resync';
  renderConn();
  (async () => {
    try {
      const [st, lp] = await Promise.all([api('GET', '/api/state', undefined, { timeout: 5000 }), api('GET', '/api/livestate', undefined, { timeout: 5000 })]);
      if (S.net !== 'resync') return;
      applyLiveState(st);
      adoptLive(lp, 0, true);
      S.net = 'ok';
      renderConn();
      status('The control program answers again: the page shows what it holds now');
      offerPending(true);
      loadFiles().catch(() => {});
    } catch { if (S.net === 'resync') S.net = 'lost'; renderConn(); }
  })();
}
export function applyLiveState(st) {
  const was = S.live.connected, ipWas = S.live.ip;
  S.live = { connected: !!st.connected, ip: st.ip ?? S.live.ip, preset: st.preset ?? S.live.preset, preset_names: Array.isArray(st.preset_names) ? st.preset_names : [] };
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
  if (!was && S.live.connected) { setConnectSince(0); S.pendingAsked = false; if (ipWas) status('Connected: the page shows the unit'); }
  renderConn();
  const ip = $('#ip-input');
  if (document.activeElement !== ip && ip.value !== S.live.ip) ip.value = S.live.ip;
  syncPresetLists();
  syncSource();
  offerPending();
  return was;
}
export const SHOWING = {
  connected: ['Showing: unit', 'The page shows and drives the unit'],
  connecting: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  unit: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  silent: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  elsewhere: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  server: ['Showing: last values read', 'The control program is not running; nothing on the page is current'],
};
export function syncSource() {
  // written only when changed: an attribute on the body restyles the whole page
  const b = $('#src-badge');
  const mode = S.mode === 'file' ? 'file' : (S.conn === 'connected' ? 'unit' : 'stale');
  if (b.dataset.mode !== mode) b.dataset.mode = mode;
  if (document.body.dataset.mode !== S.mode) document.body.dataset.mode = S.mode;
  // before anything was read from the unit the controls would show made-up values
  const nodata = S.mode === 'unit' && !S.unitLive;
  if (document.body.dataset.nodata !== String(nodata)) { document.body.dataset.nodata = String(nodata); $('#main').inert = nodata; }
  const [text, title] = S.mode === 'file'
    ? [`File: ${S.file}${S.dirty ? ' (edited)' : ''} — not on unit`, 'The page shows an opened preset file; edits stay in the page. Push or save it.']
    : nodata ? ['Showing: nothing read yet', 'Nothing has been read from the unit yet. A preset file can be opened and edited meanwhile.']
      : SHOWING[S.conn] || SHOWING.unit;
  if (b.textContent !== text) { b.textContent = text; b.title = title; }
  // the unit does not report its preset: the number is the one last recalled or stored
  // through the program, unknown until one was
  const pb = $('#preset-badge');
  // known only while it is the one this program last recalled or stored here: the program
  // starts on preset 1 whatever the unit runs. The working preset's name, once sent from
  // here, is the unit's whatever the number; else the slot's name while the number is known.
  const n = S.live.preset, known = store.get('preset-known', null) === n;
  const working = S.mode === 'unit' && S.unitLive ? String(S.unitLive.preset_name || '') : '';
  const nm = working || (known ? presetLabel(n) : '');
  const label = `Preset ${known ? n : '—'}${nm ? ` · ${nm}` : ''}`;
  if (pb.dataset.label !== label) { pb.dataset.label = label; pb.replaceChildren('Preset ', el('b', { text: known ? String(n) : '—' }), nm ? ` · ${nm}` : ''); }
  syncUnread();
}
