// The safety net: backups of the unit taken at connect, comparing any two sets of settings,
// and checking by reading back that the unit holds what was sent.
import { exclusive } from './busy.js';
import { offerVerify } from './files.js';
import { showUnit } from './live.js';
import { unitNamed } from './plans.js';
import { makePlan, sendAndShow } from './push.js';
import { api, post, postAnswer, POLL_TIMEOUT_MS } from '../net/api.js';
import { feeding } from '../net/feed.js';
import { pollLive } from '../net/polls.js';
import { waitIdle } from '../net/sender.js';
import { planLines } from '../rules/plan_lines.js';
import { placesWords } from '../rules/unread_keys.js';
import { sendBlocked } from '../store/conn.js';
import { ask } from '../store/question.js';
import { emit, S } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';
import { plural } from '../rules/util.js';

// the backup's file name keeps only letters, digits, '.', '-' and ':' of the address
const addressKey = ip => String(ip || '').replace(/[^A-Za-z0-9.:-]/g, '-');
// The backups of the unit shown, newest first.
export const ownBackups = () => S.backups.filter(b => b.address === addressKey(S.live.ip));
export const backupLabel = b => `${b.time}${b.preset_name ? ` · ${b.preset_name}` : ''}${b.partial ? ' · partial' : ''}`;

// why the last backup of this unit could not be written, as the program says; told once
let toldError = '';
export async function loadBackups() {
  const r = await api('GET', '/api/backups');
  S.backups = Array.isArray(r.backups) ? r.backups : [];
  S.backupError = typeof r.error === 'string' ? r.error : '';
  if (S.backupError && S.backupError !== toldError) status(`${S.backupError}. The unit's settings are not kept until a backup can be written.`, 'error');
  toldError = S.backupError;
  emit('backups');
}
// The differences between two sets of settings ('unit', a file, 'backups/…'), as the
// program lists them; the answer says why when it cannot.
export const compare = (a, b) => postAnswer('/api/compare', { a, b });
export async function restore(b) {
  const why = sendBlocked();
  if (why) { status(`Not restored: ${why}`, 'warn'); return; }
  const c = await compare('unit', `backups/${b.name}`);
  if (!c.ok) { status(`Could not compare the backup with the unit: ${shortPaths(c.error)}`, 'error'); return; }
  const plan = await makePlan('/api/backups/restore', { name: b.name }, 'Restore');
  if (!plan) return;
  const n = c.differences.length;
  const what = n === 0 ? 'The backup holds the same values as the unit.' : `${plural(n, 'parameter')} will change.`;
  const drop = S.mode === 'file' && S.dirty ? ` The page then shows the unit: the edits to "${S.file}" are dropped.` : '';
  const unread = Array.isArray(b.unread) ? b.unread : [];
  const cannot = unread.length ? ` It cannot restore ${plural(unread.length, 'value')} that ${unread.length === 1 ? 'was' : 'were'} not read when it was taken (${placesWords(unread)}): the unit keeps ${unread.length === 1 ? 'its own' : 'its own for those'}.` : '';
  if (!await ask(`Restore the backup of ${backupLabel(b)}? It replaces ${unread.length ? "the unit's settings with those it holds" : "all of the unit's settings"}. ${what}${cannot}${drop} Sending takes about ${Math.ceil(plan.seconds)} s.`, 'Restore', planLines(plan, unitNamed))) return;
  if (sendBlocked()) { status(`Not restored: ${sendBlocked()}`, 'warn'); return; }
  status(`Restoring the backup of ${b.time}…`);
  await waitIdle();
  await exclusive(`Restoring the backup of ${b.time}`, 0, () => 0,
    () => sendAndShow(`backup ${b.time}`, `Restored the backup of ${b.time}`, 'Restore', '/api/backups/restore', { plan: plan.id }));
}
// The listed differences, polled or from the program's feed.
export function takeVerify(r) {
  S.verify = Array.isArray(r.differences) ? /** @type {any} */ (r.differences) : [];
  emit('verify');
}
export async function pollVerify() {
  takeVerify(await api('GET', '/api/verify', undefined, { timeout: POLL_TIMEOUT_MS }));
}
// Cheap: the listed differences only, while the feed does not bring them. A new connection
// wrote a backup: list it.
let wasConnected = false;
export async function watchSafety() {
  const on = S.net === 'ok' && S.live.connected;
  // the backup of a handshake may be written just after the connection shows
  if (on && (!wasConnected || !ownBackups().length)) await loadBackups();
  wasConnected = on;
  if (on && !feeding()) await pollVerify();
}
export async function verify() {
  const why = sendBlocked();
  if (why) { status(`Not checked: ${why}`, 'warn'); return false; }
  offerVerify(false);
  status('Reading the unit back to check it…');
  const r = await post('/api/verify');
  if (!r.ok) { status(`Could not check the unit: ${shortPaths(r.error)}`, 'error'); return false; }
  takeVerify(r);
  const n = S.verify.length;
  const unread = Array.isArray(r.unread) ? r.unread.length : 0;
  const msg = (n ? `The unit differs from what was sent in ${plural(n, 'setting')}` : 'The unit holds what was sent') +
    (unread ? `; ${plural(unread, 'value')} could not be read back to check` : '');
  // an opened file stays in the page; the unit's own view takes what was read back
  if (S.mode === 'unit') await showUnit(msg); else { await pollLive({ force: true }); status(msg); }
  return true;
}
export async function resend() {
  const why = sendBlocked();
  if (why) { status(`Not sent: ${why}`, 'warn'); return; }
  const r = await post('/api/verify', { resend: true });
  if (!r.ok) { status(`Could not send again: ${shortPaths(r.error)}`, 'error'); return; }
  status(`Sent ${plural(r.sent, 'setting')} again`);
  await pollVerify();
}
// Stops listing one difference, or all of them.
export async function dismiss(what) {
  await post('/api/verify/dismiss', what === undefined ? {} : { what });
  await pollVerify();
}
