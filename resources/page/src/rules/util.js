// @ts-check
// Small pure helpers: copies and comparison, rounding, channel names, the meter ladder.
import { METER_LADDER, N_IN } from './vocab.js';

/**
 * A deep copy through JSON.
 * @template T
 * @param {T} v
 * @returns {T}
 */
export const clone = v => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
/** @param {unknown} a @param {unknown} b */
export const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
/** @param {number} v @param {number} lo @param {number} hi */
export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
/** @param {number} v @param {number} d */
export const roundTo = (v, d) => { const m = Math.pow(10, d); return Math.round(v * m) / m; };
/** @param {number} ms @returns {Promise<void>} */
export const sleep = ms => new Promise(r => setTimeout(r, ms));
/**
 * The number of bits set.
 * @param {number} m
 */
export const bits = m => { let n = 0; for (let x = m; x; x &= x - 1) n++; return n; };
/**
 * "1 value", "2 values".
 * @param {number} n
 * @param {string} one
 */
export const plural = (n, one) => `${n} ${one}${n === 1 ? '' : 's'}`;
/** @param {number} c */
export const chName = c => (c < N_IN ? `In ${c + 1}` : `Out ${c - N_IN + 1}`);
/** @param {number} f */
export const fmtHz = f => (f >= 1000 ? `${roundTo(f / 1000, f >= 10000 ? 1 : 2)}k` : `${roundTo(f, f < 100 ? 1 : 0)}`);
/**
 * Where a level sits on the meter, 0-100.
 * @param {number} db
 */
export function ladderPct(db) {
  if (db <= METER_LADDER[0][0]) return 0;
  for (let i = 1; i < METER_LADDER.length; i++) {
    const [d0, p0] = METER_LADDER[i - 1], [d1, p1] = METER_LADDER[i];
    if (db <= d1) return p0 + (p1 - p0) * (db - d0) / (d1 - d0);
  }
  return 100;
}
/** @param {number} p */
export function pctToDb(p) {
  if (p <= 0) return -Infinity;
  for (let i = 1; i < METER_LADDER.length; i++) {
    const [d0, p0] = METER_LADDER[i - 1], [d1, p1] = METER_LADDER[i];
    if (p <= p1) return d0 + (d1 - d0) * (p - p0) / (p1 - p0);
  }
  return 20;
}
/**
 * A value as a table shows it, with its units: unknown as a dash, never a number.
 * @param {unknown} v @param {string} [units]
 */
export const shownValue = (v, units = '') => {
  if (v === null || v === undefined) return '—';
  const text = typeof v === 'object' ? JSON.stringify(v) : String(v);
  return units && typeof v === 'number' ? `${text} ${units}` : text;
};
