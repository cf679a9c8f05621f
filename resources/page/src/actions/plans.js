// The last changes of many values (pushes, restores, recalls) and their undo: an undo is a
// plan of its own, shown before it is sent and refused when the unit changed since.
import { offerVerify } from './files.js';
import { showUnit } from './live.js';
import { api, post, postAnswer } from '../net/api.js';
import { waitIdle } from '../net/sender.js';
import { outcomeLines, planLines, progressLines } from '../rules/plan_lines.js';
import { sendBlocked } from '../store/conn.js';
import { ask } from '../store/question.js';
import { emit, S } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';

// A unit by its name where the page knows it, as every message names it.
export const unitNamed = (/** @type {string} */ address) => S.units.find(u => u.address === address)?.name || address;

// When a plan went out, as the list shows it: "2027-01-05 05:10:39" (UTC).
export const appliedWhen = (/** @type {string} */ t) => String(t || '').replace('T', ' ').replace('Z', '');

// While a plan goes out, the program is asked this often how far each unit is.
export const PLAN_PROGRESS_MS = 1000;

/**
 * The answer of a plan's apply, telling `say` each unit's commands sent while it runs.
 * @template T @param {string} id @param {Promise<T>} applying
 * @param {(lines: string[], plan: any) => void} say
 * @returns {Promise<T>}
 */
export async function whileApplied(id, applying, say) {
  let done = false;
  applying.finally(() => { done = true; }).catch(() => {});
  while (!done) {
    await Promise.race([applying.catch(() => {}), new Promise(resolve => setTimeout(resolve, PLAN_PROGRESS_MS))]);
    if (done) break;
    const r = /** @type {any} */ (await postAnswer('/api/plans/show', { id }));
    if (!done && r.ok && r.plan?.state === 'applying') say(progressLines(r.plan, unitNamed), r.plan);
  }
  return applying;
}

export async function loadPlans() {
  const r = /** @type {any} */ (await api('GET', '/api/plans'));
  S.plans = Array.isArray(r.plans) ? r.plans : [];
  emit('plans');
}
/** @param {any} row a plan of the list */
export async function undoPlan(row) {
  const why = sendBlocked();
  if (why) { status(`Not undone: ${why}`, 'warn'); return; }
  const r = await postAnswer('/api/plans/undo', { id: row.id });
  if (!r.ok || !r.plan) { status(`Not undone: ${shortPaths(r.error || 'no plan')}`, 'error'); return; }
  const p = r.plan, n = p.count;
  const question = `Undo the change of ${appliedWhen(row.applied)} (${row.source})? ${n === 0 ? 'The unit holds what it held before it.' : `${n} value${n === 1 ? ' goes' : 's go'} back.`} Sending takes about ${Math.ceil(p.seconds)} s.`;
  if (!await ask(question, 'Undo this change', planLines(p, unitNamed))) return;
  status('Undoing the change…');
  await waitIdle();
  const a = /** @type {any} */ (await whileApplied(p.id, postAnswer('/api/plans/apply', { id: p.id }), lines => status(`Undoing the change… ${lines.join('; ')}`)));
  await loadPlans();
  if (!a.ok) { status(`Not undone: ${shortPaths(a.error)}`, 'error'); return; }
  await post('/api/refresh');
  await showUnit(`Undone: ${outcomeLines(a.units, unitNamed).join('; ')}`);
  offerVerify();
}
