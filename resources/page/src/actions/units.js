// @ts-check
// The units the program runs: the list with each one's state at a glance, the one this
// browser shows, and adding and removing units.
import { api, chosen, post, POLL_TIMEOUT_MS } from '../net/api.js';
import { feeding } from '../net/feed.js';
import { takeKnownVersions } from '../net/known.js';
import { waitIdle } from '../net/sender.js';
import { unitLabel } from '../rules/names.js';
import { ask } from '../store/question.js';
import { emit, S } from '../store/state.js';
import { status } from '../store/status.js';

/** @typedef {import('../types').UnitRow} UnitRow */

const CHOICE_KEY = 'd73.unit';
// The address of the unit this page shows; '' for the first.
export const shownUnit = () => chosen.unit;
/** The unit this tab shows, as the page names it; its address until the list is read. */
export function shownUnitName() {
  if (S.live.offline) return S.live.offlineName || 'this unit';
  const cur = S.units.find(u => u.address === chosen.unit) || S.units.find(u => u.first);
  return cur && cur.address === S.live.ip ? unitLabel(cur) : S.live.ip || 'this unit';
}
// Which unit a tab shows is the tab's own: kept across its reloads, never seen by another
// tab; a new tab starts on the first unit.
/** The unit chosen in this tab, read before the page's first request. */
export function loadChoice() {
  try { chosen.unit = sessionStorage.getItem(CHOICE_KEY) || ''; } catch { chosen.unit = ''; }
}
/** @param {string} address the unit to show, '' for the first */
function keepChoice(address) {
  try { if (address) sessionStorage.setItem(CHOICE_KEY, address); else sessionStorage.removeItem(CHOICE_KEY); } catch { /* storage off */ }
}
// Another unit is shown after a reload, as at start, with that unit's pending edits and
// values; edits on their way reach the unit they were made for first.
/** @param {string} address */
export async function chooseUnit(address) {
  await waitIdle();
  keepChoice(address);
  S.leaving = true;
}
/**
 * A chosen unit the program no longer lists, or the first one, counts as no choice.
 * @param {UnitRow[]} list
 * @param {string} unit
 */
export function validChoice(list, unit) {
  // a show's unit off the network is chosen by its id, which the program resolves itself
  if (!/^[0-9.]+$/.test(unit)) return unit;
  const row = list.find(u => u.address === unit);
  return row && !row.first ? unit : '';
}
/** The program's list, polled or from its feed. @param {import('../types').Answer} r */
export function takeUnits(r) {
  if (Array.isArray(r.units)) { S.units = r.units; emit('units'); takeKnownVersions(r.units); }
}
// The feed brings the list while it is open; else it is read.
export function pollUnitsUnlessFed() { if (!feeding()) pollUnits(); }
export async function pollUnits() {
  try { takeUnits(await api('GET', '/api/units', undefined, { timeout: POLL_TIMEOUT_MS })); } catch { /* shown by the connection state */ }
}
// The choice read at start, checked against the program's list: a unit removed meanwhile
// (from another page) falls back to the first.
export async function checkChoice() {
  if (!chosen.unit) return;
  try {
    const r = await api('GET', '/api/units', undefined, { timeout: 5000 });
    if (!Array.isArray(r.units)) return;
    const v = validChoice(r.units, chosen.unit);
    if (v !== chosen.unit) { chosen.unit = v; keepChoice(v); }
    takeUnits(r);
  } catch { /* the program is away: the choice stays */ }
}
/** True when it was removed. @param {UnitRow} u */
export async function removeUnit(u) {
  let r = await post('/api/units/remove', { address: u.address });
  // a push, restore or recall running on the unit is stopped only after a yes
  if (!r.ok && r.running) {
    if (!await ask(r.error ?? '', 'Stop it and remove the unit')) return false;
    r = await post('/api/units/remove', { address: u.address, stop: true });
  }
  if (!r.ok) { status(r.error || 'The unit was not removed', 'error'); return false; }
  status(`${unitLabel(u)} removed`);
  if (u.address !== chosen.unit) await pollUnits();
  return true;
}
/** True when it was added; the list is read again after. @param {string} address @param {string} name '' for the next default */
export async function addUnit(address, name) {
  const r = await post('/api/units/add', name ? { address, name } : { address });
  if (!r.ok) { status(r.error || 'The unit was not added', 'error'); return false; }
  status(r.saved === false ? r.error ?? '' : `${r.name} · ${r.address} added; connecting…`, r.saved === false ? 'warn' : 'info');
  return true;
}
/** True when it was renamed, or kept its name. @param {UnitRow} u @param {string} name */
export async function renameUnit(u, name) {
  if (name === u.name) return true;
  const r = await post('/api/units/name', { address: u.address, name });
  if (!r.ok) { status(r.error || 'The unit was not renamed', 'error'); return false; }
  status(r.saved === false ? r.error ?? '' : `${u.address} is now named ${r.name}`, r.saved === false ? 'warn' : 'info');
  await pollUnits();
  return true;
}
