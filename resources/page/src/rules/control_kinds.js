// @ts-check
// The kinds of value a control holds: range and travel (taper), step, rounding, display
// and the parsing of what a user typed.
import { DELAY_GRID, FREQ_GRID, GAIN_GRID, onGrid, roundDec } from './steps.js';
import { clamp, roundTo } from './util.js';

/**
 * A control's travel: value to position 0-1 and back, within min-max.
 * @typedef {{ min: number, max: number, toPos: (v: number) => number, fromPos: (p: number) => number }} Taper
 */
/**
 * A kind of value: its taper, step, decimals shown, unit, and optional own rounding and
 * display; signed shows a plus sign in messages.
 * @typedef {Object} ValueKind
 * @property {Taper} taper
 * @property {number} step
 * @property {number} [dec]
 * @property {string} [unit]
 * @property {boolean} [signed]
 * @property {boolean} [log]     arrows step by a fraction of an octave
 * @property {number} [zero]     where the slider draws its zero mark
 * @property {number} [reset]    the value a double-click sets
 * @property {(v: number) => number} [round]
 * @property {import('./steps.js').Grid} [grid]  the unit's own steps, where they are not whole steps
 * @property {boolean} [level]  a level: no key or pointer gesture raises it by more than a few dB
 * @property {(v: number) => string} [format]
 */

/** @param {number} min @param {number} max @returns {Taper} */
export const linTaper = (min, max) => ({ min, max, toPos: v => (v - min) / (max - min), fromPos: p => min + p * (max - min) });
/** @param {number} min @param {number} max @returns {Taper} */
export const logTaper = (min, max) => ({ min, max, toPos: v => Math.log(v / min) / Math.log(max / min), fromPos: p => min * Math.pow(max / min, p) });
// Fader law: more travel around unity where the fine work is done.
export const GAIN_TAPER = /** @type {Taper} */ ((() => {
  const pts = [[-60, 0], [-20, 0.25], [0, 0.8], [12, 1]];
  /** @param {number} x @param {number} a @param {number} b */
  const interp = (x, a, b) => {
    for (let i = 1; i < pts.length; i++) if (x <= pts[i][a] || i === pts.length - 1) {
      const [x0, x1, y0, y1] = [pts[i - 1][a], pts[i][a], pts[i - 1][b], pts[i][b]];
      return y0 + (y1 - y0) * clamp((x - x0) / (x1 - x0), 0, 1);
    }
    return 0;
  };
  return { min: -60, max: 12, toPos: (/** @type {number} */ v) => interp(v, 0, 1), fromPos: (/** @type {number} */ p) => interp(p, 1, 0) };
})());
/**
 * A value on the control's steps, within its range.
 * @param {number} v
 * @param {ValueKind} ctl
 */
export function quantize(v, ctl) {
  if (ctl.grid) return onGrid(v, ctl);
  const q = ctl.round ? ctl.round(v) : roundTo(Math.round(v / ctl.step) * ctl.step, ctl.dec ?? 2);
  return clamp(q, ctl.taper.min, ctl.taper.max);
}
/**
 * The value as its box shows it.
 * @param {number} v
 * @param {ValueKind} ctl
 * @returns {string}
 */
export function fmt(v, ctl) { return ctl.format ? ctl.format(v) : Number(v).toFixed(ctl.dec ?? 1); }
/** @param {number} v @param {ValueKind} ctl */
export const fmtLimit = (v, ctl) => `${ctl.signed && v > 0 ? '+' : ''}${fmt(v, ctl)}${ctl.unit ? ` ${ctl.unit}` : ''}`;
// Parses what a user typed; refuses anything that is not a finite number. A "k" for
// thousands is taken only where a frequency is asked.
/** @param {unknown} text @param {boolean} [withK] @returns {number | null} */
export function parseNum(text, withK = false) {
  const t = String(text).trim().replace(',', '.').replace(/\s*(db|ms|hz|khz)$/i, m => (/khz/i.test(m) ? 'k' : ''));
  const mk = withK ? /^([-+]?\d*\.?\d+(?:e[-+]?\d+)?)k$/i.exec(t) : null;
  const v = mk ? Number(mk[1]) * 1000 : (/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t) ? Number(t) : NaN);
  return Number.isFinite(v) ? v : null;
}
/** @type {ValueKind} */
export const CTL_GAIN = { taper: GAIN_TAPER, grid: GAIN_GRID, level: true, step: 0.1, dec: 1, unit: 'dB', zero: 0, reset: 0, signed: true };
/** @type {ValueKind} */
export const CTL_MIX = { taper: linTaper(-60, 0), grid: GAIN_GRID, level: true, step: 0.1, dec: 1, unit: 'dB', signed: true };
/** @type {ValueKind} */
export const CTL_DELAY = { taper: linTaper(0, 682.65), grid: DELAY_GRID, step: 0.01, dec: 2, unit: 'ms', reset: 0,
  // a sample is 1/96 ms: a value read back with three decimals shows as the program rounds it
  format: v => roundDec(v, 2).toFixed(2) };
/** @type {ValueKind} */
export const CTL_FREQ = { taper: logTaper(20, 20000), log: true, grid: FREQ_GRID, step: 1, dec: 1, unit: 'Hz',
  format: v => (v < 100 || !Number.isInteger(v) ? Number(v).toFixed(1) : String(v)) };
/** @type {ValueKind} */
export const CTL_EQG = { taper: linTaper(-12, 12), level: true, step: 0.1, dec: 1, unit: 'dB', signed: true };
/** @type {ValueKind} */
export const CTL_Q = { taper: logTaper(0.1, 25.5), step: 0.1, dec: 1, round: v => roundTo(v, 1) };
/** @type {ValueKind} */
export const CTL_THR = { taper: linTaper(-90, 20), step: 0.5, dec: 1, unit: 'dB', signed: true };
/** @type {ValueKind} */
export const CTL_TIME = { taper: logTaper(1, 3000), log: true, step: 1, dec: 0, round: v => Math.round(v), unit: 'ms' };
/** @type {ValueKind} */
export const CTL_KNEE = { taper: linTaper(0, 12), step: 1, dec: 0, unit: 'dB' };
