// What the program says of this page (its listener, role, name) and the show lock: read
// when the feed says it moved, or now and then without a feed; locking and unlocking.
import { accessCall } from '../net/api.js';
import { feeding } from '../net/feed.js';
import { emit, S } from '../store/state.js';
import { status } from '../store/status.js';

async function readMe() {
  const { status: code, answer } = await accessCall('GET', '/api/access/me').catch(() => ({ status: 0, answer: null }));
  // a device revoked meanwhile: the pairing form comes with the next load
  if (code === 401) { S.accessRevoked = true; emit('access'); return; }
  if (code < 200 || code >= 300 || !answer) return;
  const changed = JSON.stringify(answer) !== JSON.stringify(S.access);
  Object.assign(S.access, answer);
  if (changed) emit('access');
}
/** Reads what the program says of this page now (after a change made here). */
export const refreshAccess = readMe;
// while the feed is open it says when to look again; without it the page asks
export function readAccessUnlessFed() { if (!feeding()) readMe(); }
// The feed's word on remote access: the lock, and a number that moves with every change of
// devices and roles. This page's own standing is read again when either moved.
let lastAccess = '';
export function takeAccess(a) {
  const seen = JSON.stringify(a);
  if (seen === lastAccess) return;
  lastAccess = seen;
  readMe();
}
export async function lockShow() {
  const { status: code, answer: a } = await accessCall('POST', '/api/access/lock', {});
  if (!a || !a.ok) status(`Not locked: ${a?.error || `HTTP ${code}`}`, 'error');
  else status('Show lock on');
  readMe();
}
// True when it was unlocked.
export async function unlockShow(pin) {
  const { status: code, answer: a } = await accessCall('POST', '/api/access/unlock', { pin });
  if (a && a.ok) status('Show lock off'); else status(a?.error || `Not unlocked: HTTP ${code}`, 'error');
  readMe();
  return !!(a && a.ok);
}
// One request of the remote access settings; its answer, or ok false with why.
export async function accessRequest(method, path, body) {
  const { status: code, ok, answer: a } = await accessCall(method, path, body);
  const r = a ?? { ok: false, error: `HTTP ${code}` };
  if (!ok && r.ok !== false) return { ok: false, error: `HTTP ${code}` };
  return r;
}
