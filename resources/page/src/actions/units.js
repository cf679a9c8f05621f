// @ts-check
// The units the program runs: the list with each one's state at a glance, the one this
// browser shows, and adding and removing units.
import { api, chosen, post, POLL_TIMEOUT_MS } from '../net/api.js';
import { feeding } from '../net/feed.js';
import { waitIdle } from '../net/sender.js';
import { emit, S } from '../store/state.js';
import { status } from '../store/status.js';

/** @typedef {import('../types').UnitRow} UnitRow */

const CHOICE_KEY = 'd73.unit';
// The address of the unit this page shows; '' for the first.
export const shownUnit = () => chosen.unit;
/** The unit chosen in this browser, read before the page's first request. */
export function loadChoice() {
  try { chosen.unit = localStorage.getItem(CHOICE_KEY) || ''; } catch { chosen.unit = ''; }
}
/** @param {string} address the unit to show, '' for the first */
function keepChoice(address) {
  try { if (address) localStorage.setItem(CHOICE_KEY, address); else localStorage.removeItem(CHOICE_KEY); } catch { /* storage off */ }
}
// Another unit is shown after a reload, as at start, with that unit's pending edits and
// values; edits on their way reach the unit they were made for first.
/** @param {string} address */
export async function chooseUnit(address) {
  await waitIdle();
  keepChoice(address);
}
/**
 * A chosen unit the program no longer lists, or the first one, counts as no choice.
 * @param {UnitRow[]} list
 * @param {string} unit
 */
export function validChoice(list, unit) {
  const row = list.find(u => u.address === unit);
  return row && !row.first ? unit : '';
}
/** The program's list, polled or from its feed. @param {import('../types').Answer} r */
export function takeUnits(r) {
  if (Array.isArray(r.units)) { S.units = r.units; emit('units'); }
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
  const r = await post('/api/units/remove', { address: u.address });
  if (!r.ok) { status(r.error || 'The unit was not removed', 'error'); return false; }
  status(`Unit ${u.address} removed`);
  if (u.address !== chosen.unit) await pollUnits();
  return true;
}
/** True when it was added. @param {string} address */
export async function addUnit(address) {
  const r = await post('/api/units/add', { address });
  if (!r.ok) { status(r.error || 'The unit was not added', 'error'); return false; }
  status(r.saved === false ? r.error ?? '' : `Unit ${r.address} added; connecting…`, r.saved === false ? 'warn' : 'info');
  await pollUnits();
  return true;
}
