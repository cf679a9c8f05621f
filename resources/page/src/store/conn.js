// The connection as the page shows it, derived from what the store knows: the program's
// answers, the unit's LiveState, the program's word and this page's own Connect.
import { emit, S } from './state.js';
import { restingStatus, status } from './status.js';
import { LINK_STATE, unreadList } from '../rules/link_word.js';

// A program without the connection's word only says connected or not, and then the page
// shows a handshake in progress only when it asked for one (Connect, a new address), timed
// from its request; otherwise the program is retrying.
export const HANDSHAKE_MS = 25000, CONNECT_WINDOW_MS = 35000;
export function connState() {
  if (S.net !== 'ok') return 'server';
  // a handshake this page asked for runs even while the old connection still counts
  if (S.connectBusy) return 'connecting';
  if (S.live.offline) return 'offline';
  if (S.live.connected) return 'connected';
  if (S.link && LINK_STATE[S.link.state]) return LINK_STATE[S.link.state];
  if (S.connectSince && Date.now() - S.connectSince < CONNECT_WINDOW_MS) return 'connecting';
  return 'unit';
}
// Takes the state anew and tells the views; also each turn of the polls, since a handshake's
// estimated progress and the window of a Connect move with the clock.
export function updateConn() {
  const st = connState();
  if (st !== S.conn) {
    S.conn = st;
    // a message from before the unit or the program went away no longer holds ("Connected: …")
    const away = st !== 'connected' && st !== 'connecting' && st !== 'offline';
    if (S.status.kind === 'info' && (away || S.status.text === 'Ready' || S.status.text === '')) status(restingStatus());
    emit('source');
    emit('pending');
  }
  emit('conn');
}
// How many of the unit's values the program could not read.
export const unreadCount = () => unreadList(S.link).length;
// Why the EQ import and the channel copy cannot act now, or '' when they can: they send
// only while the unit is there.
export function toolsBlocked() {
  if (S.net !== 'ok') return 'The control program is not running';
  if (S.mode === 'file') return '';
  if (!S.unitLive) return 'Nothing has been read from the unit yet';
  return S.live.connected ? '' : 'Import and copy need the unit, which is not connected';
}
// Why nothing can be sent now, or '' when it can.
export function sendBlocked() {
  if (S.net !== 'ok') return 'The control program is not running';
  return S.live.connected ? '' : 'The unit is not connected';
}
