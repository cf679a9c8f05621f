// @ts-check
// A plan as the question before it shows it: per unit and parameter from -> to, a value the
// unit's memory does not hold named as not known, then what the plan leaves as it is.
import { shownValue } from './util.js';

/** @typedef {import('../types').Plan} Plan */

// Lines beyond this many changes are counted, not listed: the question stays readable.
export const LISTED_CHANGES = 12;
const value = (v, units) => (v === null || v === undefined ? 'not known' : shownValue(v, units));

/**
 * @param {Plan} plan
 * @param {(unit: string) => string} [nameOf] how the page calls a unit by its address
 * @returns {string[]}
 */
export function planLines(plan, nameOf = u => u) {
  const units = plan.units || [];
  /** @type {string[]} */
  const lines = [];
  for (const u of units) {
    const on = units.length > 1 ? `${nameOf(u.unit)} · ` : '';
    const shown = u.changes.slice(0, LISTED_CHANGES);
    for (const c of shown) lines.push(`${on}${c.what}: ${value(c.from, c.units)} → ${value(c.to, c.units)}`);
    if (u.changes.length > shown.length) lines.push(`${on}and ${u.changes.length - shown.length} more`);
    if (u.kept.length) {
      const why = [...new Set(u.kept.map(k => k.why))];
      lines.push(`${on}Left as ${u.kept.length === 1 ? 'it is' : 'they are'}: ${u.kept.length} value${u.kept.length === 1 ? '' : 's'} (${why.slice(0, 2).join('; ')}${why.length > 2 ? '; …' : ''})`);
    }
  }
  return lines;
}

/**
 * How a plan's question tells what changes: values read that change, values not known.
 * @param {Plan} plan
 * @param {string} [same] what the question says when nothing read from the unit changes
 */
export function planWords(plan, same = 'The file holds the same values as the unit.') {
  const unknown = (plan.units || []).reduce((n, u) => n + (u.not_known || 0), 0);
  const changed = plan.count - unknown;
  const kept = unknown ? ` ${unknown} value${unknown === 1 ? ' was' : 's were'} not read from the unit: whether ${unknown === 1 ? 'it changes' : 'they change'} is not known.` : '';
  return (changed === 0 ? (unknown ? ' No value read from the unit changes.' : ` ${same}`) : ` ${changed} of the unit's values change.`) + kept + ` Sending takes about ${Math.ceil(plan.seconds)} s.`;
}

/**
 * How far a plan being applied is, one line per unit as the program counts its commands:
 * "Unit B: 12 of 40 commands sent". None before it is applied or once it is.
 * @param {{ progress?: { unit: string, sent: number, commands: number }[] }} plan
 * @param {(unit: string) => string} [nameOf]
 */
export function progressLines(plan, nameOf = u => u) {
  return (plan.progress || []).map(p => `${nameOf(p.unit)}: ${p.sent} of ${p.commands} command${p.commands === 1 ? '' : 's'} sent`);
}

/**
 * How an applied plan came out, one line per unit: applied, not taken, not reachable.
 * @param {{ unit: string, result: string, error?: string, not_taken?: unknown[] }[]} outcomes
 * @param {(unit: string) => string} [nameOf]
 */
export function outcomeLines(outcomes, nameOf = u => u) {
  return outcomes.map(o => `${nameOf(o.unit)}: ${o.result}${o.result === 'not taken' && o.not_taken ? ` (${o.not_taken.length} value${o.not_taken.length === 1 ? '' : 's'})` : ''}${o.error ? ` — ${o.error}` : ''}`);
}
