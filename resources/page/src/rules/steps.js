// @ts-check
// The values the unit can hold: each kind of value as the unit's raw steps, the nudge to
// the next one, and the largest rise one gesture may make.
import { clamp, roundTo } from './util.js';

/**
 * A kind of value seen as the unit's raw steps: raw of a value (the unit's own rounding)
 * and the value the program reads back for a raw step.
 * @typedef {{ toRaw: (v: number) => number, fromRaw: (r: number) => number }} Grid
 */

/** Rounded to the nearest whole number, ties to even, as the program rounds. @param {number} x */
export function roundEven(/** @type {number} */ x) {
  const f = Math.floor(x), d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}

/** Rounded to d decimals, ties to even. @param {number} v @param {number} d */
export const roundDec = (/** @type {number} */ v, /** @type {number} */ d) => { const m = Math.pow(10, d); return roundEven(v * m) / m; };

// Channel gain and mix level: 0.5 dB steps from -60 to -20 dB, 0.1 dB above.
/** @type {Grid} */
export const GAIN_GRID = {
  toRaw: db => {
    const d = clamp(db, -60, 12);
    const n = d <= -20 ? roundEven((d + 60) / 0.5) : d <= 0 ? roundEven((d + 20) / 0.1) + 80 : roundEven(d / 0.1) + 280;
    return clamp(n, 0, 400);
  },
  fromRaw: r => roundDec(r <= 80 ? -60 + r * 0.5 : r <= 280 ? -20 + (r - 80) * 0.1 : (r - 280) * 0.1, 1),
};
// Delay: whole samples at 96 kHz, read back in ms to 2 decimals.
/** @type {Grid} */
export const DELAY_GRID = { toRaw: ms => clamp(roundEven(ms * 96), 0, 65535), fromRaw: s => roundDec(s / 96, 2) };
// Frequency: hundredths of a decade above 20 Hz, read back to 0.1 Hz.
/** @type {Grid} */
export const FREQ_GRID = { toRaw: hz => clamp(roundEven(100 * Math.log10(Math.max(hz, 1e-9) / 20)), 0, 300), fromRaw: r => roundDec(20 * Math.pow(10, r / 100), 1) };

/**
 * The grid of a kind: its own, or whole multiples of its step.
 * @param {{ grid?: Grid, step: number, dec?: number }} ctl
 * @returns {Grid}
 */
export const gridOf = ctl => ctl.grid || { toRaw: v => Math.round(roundTo(v / ctl.step, 6)), fromRaw: r => roundTo(r * ctl.step, ctl.dec ?? 2) };

/**
 * The value one nudge gives: the nominal move (a step, or a fraction of an octave for a
 * log kind; big: ten steps or a third of an octave), and never less than the next value
 * the unit can hold in that direction. Stays within min-max.
 * @param {number} v current value
 * @param {number} dir +1 or -1
 * @param {{ grid?: Grid, step: number, dec?: number, log?: boolean, taper: { min: number, max: number } }} ctl
 * @param {boolean} [big]
 */
export function nudge(v, dir, ctl, big = false) {
  return stepTowards(v, ctl.log ? v * Math.pow(2, dir / (big ? 3 : 24)) : v + dir * ctl.step * (big ? 10 : 1), ctl);
}
/**
 * The value on the unit's steps nearest `want`, but at least one step away from v.
 * @param {number} v
 * @param {number} want
 * @param {{ grid?: Grid, step: number, dec?: number, taper: { min: number, max: number } }} ctl
 */
export function stepTowards(v, want, ctl) {
  const g = gridOf(ctl), { min, max } = ctl.taper, dir = want > v ? 1 : -1;
  const r0 = g.toRaw(clamp(v, min, max));
  let r = g.toRaw(clamp(want, min, max));
  if (dir > 0 ? r <= r0 : r >= r0) r = r0 + dir;
  const out = g.fromRaw(r);
  return out > max || out < min ? g.fromRaw(r0) : out;
}

/**
 * A typed or dragged value on the unit's steps within min-max.
 * @param {number} v
 * @param {{ grid?: Grid, step: number, dec?: number, taper: { min: number, max: number } }} ctl
 */
export function onGrid(v, ctl) {
  const g = gridOf(ctl);
  return clamp(g.fromRaw(g.toRaw(clamp(v, ctl.taper.min, ctl.taper.max))), ctl.taper.min, ctl.taper.max);
}

// The largest rise of a level one key or pointer gesture makes; typing a value is free.
export const MAX_RISE_DB = 6;
/**
 * A level after a gesture from `from` towards `to`: a cut goes through, a rise stops
 * MAX_RISE_DB above where it began, on a value the unit can hold.
 * @param {number} from
 * @param {number} to
 * @param {{ grid?: Grid, step: number, dec?: number, taper: { min: number, max: number } }} ctl
 */
export function limitRise(from, to, ctl) {
  if (to - from <= MAX_RISE_DB + 1e-9) return to;
  const g = gridOf(ctl);
  let r = g.toRaw(from + MAX_RISE_DB);
  while (g.fromRaw(r) - from > MAX_RISE_DB + 1e-9) r--;
  return g.fromRaw(r);
}
// What the keys and pointer do on a level control, for its tooltip.
export const LEVEL_KEYS = `Arrows: one step · Shift+arrows or PageUp/PageDown: 1 dB · Home: lowest · End, double-click: at most ${MAX_RISE_DB} dB up at once (towards the top, towards 0 dB) · Wheel: scrolls the page · Type a value for a larger jump`;
/**
 * How far setting `to` in place of `from` raises a level, in dB (0 or less when it raises
 * none): a gain or mix level itself, else the largest rise of a gain within the record (a
 * channel's gain, an EQ band's).
 * @param {string} kind
 * @param {unknown} from
 * @param {unknown} to
 * @returns {number}
 */
export function levelRise(kind, from, to) {
  if (kind === 'gain' || kind === 'mixdb') return typeof from === 'number' && typeof to === 'number' ? to - from : 0;
  return gainRise(from, to);
}
/** @param {unknown} from @param {unknown} to @returns {number} */
function gainRise(from, to) {
  if (!from || !to || typeof from !== 'object' || typeof to !== 'object') return 0;
  const a = /** @type {Record<string, unknown>} */ (from), b = /** @type {Record<string, unknown>} */ (to);
  let most = 0;
  for (const k of Object.keys(b)) {
    const x = a[k], y = b[k];
    most = Math.max(most, k === 'gain' && typeof x === 'number' && typeof y === 'number' ? y - x : gainRise(x, y));
  }
  return most;
}
