// Pushing a preset file to the unit: the question before it, the push as one operation,
// then the unit read back and shown.
import { exclusive } from './busy.js';
import { notePush, offerVerify } from './files.js';
import { showUnit } from './live.js';
import { unitNamed, loadPlans, whileApplied } from './plans.js';
import { post, postAnswer } from '../net/api.js';
import { waitIdle } from '../net/sender.js';
import { normalizeUi } from '../rules/model.js';
import { planLines, planWords } from '../rules/plan_lines.js';
import { pushPlan } from '../rules/push_plan.js';
import { plural } from '../rules/util.js';
import { ask } from '../store/question.js';
import { emit, S } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';

// The file as the page reads it, for the question before a push; null when it cannot be read.
async function readFile(f) {
  try { const r = await post('/api/prs/load', { file: f }); return r.ok ? normalizeUi(r.preset) : null; } catch { return null; }
}
// The plan of a push or a restore, made by the program from what the unit holds now: the
// question before it is its approval. Null, with the reason shown, when it cannot be made.
export async function makePlan(path, body, what) {
  const r = await postAnswer(path, body);
  if (r.ok && r.plan) return r.plan;
  status(`${what} not made: ${shortPaths(r.error || 'no plan')}`, 'error');
  return null;
}
// Asks before a push: the file's name, that it replaces every setting, and what changes.
// The file as the page reads it and the plan approved, or null.
export async function askPush(f) {
  const plan = await makePlan('/api/prs/push', { file: f, preview: true }, `Push of ${f}`);
  if (!plan) return null;
  const ui = await readFile(f);
  // a push that raises a level may hold the sounding outputs muted until it is done
  const raises = (plan.units || []).some(u => u.raises);
  const choices = [{ label: 'Cancel', value: '' }, ...(raises ? [{ label: 'Mute first, push, unmute last', value: 'mute' }] : []), { label: 'Push', value: 'push', primary: true }];
  const choice = await ask(`Push "${f}" to the unit? It replaces all of the unit's settings.${planWords(plan)}`, choices, planLines(plan, unitNamed));
  if (!choice) return null;
  const sent = choice === 'mute' ? await makePlan('/api/prs/push', { file: f, mute_first: true, preview: true }, `Push of ${f}`) : plan;
  return sent ? { ui: ui || normalizeUi(null), plan: sent.id } : null;
}
// Sends a file as saved on disk to the unit, then shows the unit: the plan approved, or one
// made now when the question asked was another's. True when it all went.
export async function pushFile(f, ui = null, planId = null) {
  if (!S.live.connected) { status('Not pushed: the unit is not connected', 'warn'); return false; }
  const id = planId || (await makePlan('/api/prs/push', { file: f, preview: true }, `Push of ${f}`))?.id;
  if (!id) return false;
  status(`Pushing ${f} to the unit…`);
  notePush(f, null);
  await waitIdle();
  const plan = pushPlan(ui || normalizeUi(null));
  return exclusive(`Pushing ${f}`, plan.total, plan.estimate, () => sendAndShow(f, `Pushed ${f} to the unit`, `Push of ${f}`, '/api/prs/push', { plan: id }));
}
// Sends a whole set of settings by one route (a file's push, a backup's restore), reads the
// unit back and shows it; what names it in the messages. True when it all went.
export async function sendAndShow(label, done, what, path, body) {
  // a refusal (a plan gone stale, or sent already) answers why; while it goes out the
  // header counts the commands as the program tells them
  const sending = postAnswer(path, body);
  const r = body.plan ? await whileApplied(body.plan, sending, (_, plan) => { if (S.busy) { S.busy.progress = plan.progress; emit('busy'); } }) : await sending;
  loadPlans();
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
  // read back after sending: what the unit did not take is listed with "Send again"
  const missed = /** @type {any} */ (r.plan)?.not_taken?.length || 0;
  if (r.ok && missed) status(`${done}, but the unit did not take ${missed} value${missed === 1 ? '' : 's'}: "Send again" sends ${missed === 1 ? 'it' : 'them'} again`, 'warn');
  offerVerify();
  return !!r.ok;
}
