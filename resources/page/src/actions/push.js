// Pushing a preset file to the unit: the question before it, the push as one operation,
// then the unit read back and shown.
import { exclusive } from './busy.js';
import { notePush, offerVerify } from './files.js';
import { showUnit } from './live.js';
import { post } from '../net/api.js';
import { waitIdle } from '../net/sender.js';
import { normalizeUi } from '../rules/model.js';
import { keyOf } from '../rules/keys.js';
import { pushPlan } from '../rules/push_plan.js';
import { unreadKeys } from '../rules/unread_keys.js';
import { plural, same } from '../rules/util.js';
import { getIn, reportedKeys } from '../store/params.js';
import { ask } from '../store/question.js';
import { S } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';

// The file as the page reads it, for the question before a push; null when it cannot be read.
async function readFile(f) {
  try { const r = await post('/api/prs/load', { file: f }); return r.ok ? normalizeUi(r.preset) : null; } catch { return null; }
}
// How many of the unit's reported values the file changes, and how many it sets that were
// never read from the unit (whether those change is not known).
export function changedCount(ui) {
  if (!S.unitLive) return null;
  const unit = normalizeUi(S.unitLive), unread = unreadKeys(S.unitLive.unread);
  const keys = reportedKeys();
  const unknown = keys.filter(([kind, args]) => unread.has(keyOf(kind, args))).length;
  const changed = keys.filter(([kind, args]) => !unread.has(keyOf(kind, args)) && !same(getIn(ui, kind, args), getIn(unit, kind, args))).length;
  return { changed, unknown };
}
// Asks before a push: the file's name, that it replaces every setting, and what changes.
export async function askPush(f) {
  const ui = await readFile(f);
  const n = ui ? changedCount(ui) : null;
  const unknown = n && n.unknown ? ` ${n.unknown} value${n.unknown === 1 ? ' was' : 's were'} not read from the unit: whether ${n.unknown === 1 ? 'it changes' : 'they change'} is not known.` : '';
  const what = n === null ? '' : (n.changed === 0 ? (n.unknown ? ' No value read from the unit changes.' : ' The file holds the same values as the unit.') : ` ${n.changed} of the unit's values change.`) + unknown;
  return await ask(`Push "${f}" to the unit? It replaces all of the unit's settings.${what}`, 'Push') ? (ui || normalizeUi(null)) : null;
}
// Sends a file as saved on disk to the unit, then shows the unit. True when it all went.
export async function pushFile(f, ui = null) {
  if (!S.live.connected) { status('Not pushed: the unit is not connected', 'warn'); return false; }
  status(`Pushing ${f} to the unit…`);
  notePush(f, null);
  await waitIdle();
  const plan = pushPlan(ui || normalizeUi(null));
  return exclusive(`Pushing ${f}`, plan.total, plan.estimate, () => sendAndShow(f, `Pushed ${f} to the unit`, `Push of ${f}`, '/api/prs/push', { file: f }));
}
// Sends a whole set of settings by one route (a file's push, a backup's restore), reads the
// unit back and shows it; what names it in the messages. True when it all went.
export async function sendAndShow(label, done, what, path, body) {
  const r = await post(path, body);
  notePush(label, r);
  const stopped = `${what} stopped`;
  if (!r.ok && !r.pushed) { status(`${what} failed: ${shortPaths(r.error)}`, 'error'); return false; }
  // read the unit back before showing it
  await post('/api/refresh');
  // values the source never read stay as the unit holds them: say so
  const n = Array.isArray(r.skipped) ? r.skipped.length : 0;
  const kept = n ? `; ${plural(n, 'value')} it did not read ${n === 1 ? 'was' : 'were'} left as the unit holds ${n === 1 ? 'it' : 'them'}` : '';
  await showUnit(r.ok ? done + kept : `${stopped}: ${shortPaths(r.error)}`);
  if (!r.ok) status(`${stopped}: ${shortPaths(r.error)}`, 'error');
  offerVerify();
  return !!r.ok;
}
