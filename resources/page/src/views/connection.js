// The connection as the page shows it: the pill with the handshake's progress, the footer's
// note, the "Showing" badge and the preset badge; nothing can be changed while the control
// program is away.
import { presetLabel } from '../actions/presets.js';
import { linkProgress } from '../rules/link_word.js';
import { clamp, plural } from '../rules/util.js';
import { HANDSHAKE_MS, unreadCount } from '../store/conn.js';
import { S, subscribe } from '../store/state.js';
import { store } from '../store/storage.js';
import { $, el } from '../widgets/dom.js';

export const CONN_TEXT = {
  connected: 'Connected', offline: 'Offline: not on a unit', connecting: 'Connecting…', unit: 'Unit not reachable (retrying)',
  silent: 'Unit not answering (retrying)', elsewhere: 'Unit may be controlled elsewhere', server: 'Control program not reachable',
};
export const CONN_NOTE = {
  connected: '',
  offline: 'A unit of the show, edited on its show settings: nothing is sent. Bind it to a unit in the Rig view.',
  connecting: 'Connecting to the unit: the handshake takes about 25 s. Edits made meanwhile are kept as pending.',
  unit: 'No unit can be reached at this address; the program keeps trying. Edits made meanwhile are kept as pending.',
  silent: 'The unit at this address accepts the connection but does not answer; the program keeps trying. Edits made meanwhile are kept as pending.',
  elsewhere: 'The unit closes the connection right after each handshake: another program may be controlling it. The program keeps trying.',
  server: 'The control program is not running',
};
export const SHOWING = {
  connected: ['Showing: unit', 'The page shows and drives the unit'],
  offline: ['Showing: show settings', 'The page shows and edits this unit\'s settings in the show; nothing is sent'],
  connecting: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  unit: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  silent: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  elsewhere: ['Showing: last values read', 'The unit is not connected; the page shows the values last read from it'],
  server: ['Showing: last values read', 'The control program is not running; nothing on the page is current'],
};
let drawn = '';
function drawConn() {
  const st = S.conn;
  if (st !== drawn) {
    drawn = st;
    document.body.dataset.conn = st;
    $('#conn').dataset.state = st;
    $('#conn-note').textContent = CONN_NOTE[st] ?? '';
    for (const id of ['app', 'ip-form', 'btn-connect', 'btn-refresh', 'btn-undo', 'btn-redo', 'pending']) $(`#${id}`).inert = st === 'server';
  }
  // the handshake's progress as the program reports it; else estimated from when it began
  const prog = st === 'connecting' ? linkProgress(S.link) : null;
  const unread = st === 'connected' ? unreadCount() : 0;
  const text = prog ? `${CONN_TEXT.connecting} ${prog[0]} of ${prog[1]}` : unread ? `${CONN_TEXT.connected} · ${plural(unread, 'value')} not read` : CONN_TEXT[st] ?? '';
  if ($('#conn').hasAttribute('data-unread') !== !!unread) {
    if (unread) $('#conn').setAttribute('data-unread', ''); else $('#conn').removeAttribute('data-unread');
    // the one Refresh stands beside the word that asks for it, and goes back when all is read
    const refresh = $('#btn-refresh');
    if (unread) $('#conn').after(refresh); else $('#btn-connect').after(refresh);
    refresh.classList.toggle('unread', !!unread);
  }
  if ($('#conn-text').textContent !== text) $('#conn-text').textContent = text;
  const bar = $('#conn-progress');
  const p = st !== 'connecting' ? 0 : prog ? clamp(prog[0] / prog[1], 0.02, 1) : clamp((Date.now() - S.connectSince) / HANDSHAKE_MS, 0.02, 0.97);
  if (bar.dataset.p !== p.toFixed(2)) { bar.dataset.p = p.toFixed(2); bar.style.transform = `scaleX(${p.toFixed(2)})`; }
}
function drawSource() {
  // written only when changed: an attribute on the body restyles the whole page
  const b = $('#src-badge');
  const mode = S.mode === 'file' ? 'file' : (S.conn === 'connected' || S.conn === 'offline' ? 'unit' : 'stale');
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
  // the unit does not report its preset: the number is known only while it is the one this
  // program last recalled or stored here (the program starts on preset 1 whatever the unit
  // runs). The working preset's name, once sent from here, is the unit's whatever the number;
  // else the slot's name while the number is known.
  const pb = $('#preset-badge');
  const n = S.live.preset, known = store.get('preset-known', null) === n;
  const working = S.mode === 'unit' && S.unitLive ? String(S.unitLive.preset_name || '') : '';
  const nm = working || (known ? presetLabel(n) : '');
  const label = `Preset ${known ? n : '—'}${nm ? ` · ${nm}` : ''}`;
  if (pb.dataset.label !== label) { pb.dataset.label = label; pb.replaceChildren('Preset ', el('b', { text: known ? String(n) : '—' }), nm ? ` · ${nm}` : ''); }
}
export function setupConnection() {
  subscribe('conn', drawConn);
  subscribe('source', drawSource);
  // the address field follows the program's, unless the user is typing in it
  subscribe('live', () => {
    const ip = $('#ip-input');
    if (document.activeElement !== ip && ip.value !== S.live.ip) ip.value = S.live.ip;
  });
  drawConn();
  drawSource();
}
