// @ts-check
// The rules of the gate, compressor and limiter that the page draws and summarises.
import { RATIO_VALUES } from './vocab.js';

/** @typedef {import('../types').Gate} Gate @typedef {import('../types').Comp} Comp @typedef {import('../types').Limiter} Limiter */

// The unit counts a limiter as off at +20 dB and above.
export const LIMITER_OFF_DB = 20;
/** @param {number} threshold */
export const limiterOff = threshold => threshold >= LIMITER_OFF_DB;
/**
 * A preset's `lim`: the threshold of an active limiter, null for one that is off.
 * @param {number} threshold
 * @returns {number | null}
 */
export const limiterLim = threshold => (limiterOff(threshold) ? null : threshold);

// The level drawn for a gated signal.
export const TRANSFER_FLOOR_DB = -90;

/**
 * The static curve: the output level for an input level x (dB) through a gate, a
 * compressor ('comp', bypassed by type 0) or a limiter ('lim').
 * @param {'gate' | 'comp' | 'lim'} kind
 * @param {Gate | Comp | Limiter} p
 * @returns {(x: number) => number}
 */
export function transferCurve(kind, p) {
  if (kind === 'gate') return x => (x < p.threshold ? TRANSFER_FLOOR_DB : x);
  const d = /** @type {Comp | Limiter} */ (p);
  const ratio = kind === 'comp' && /** @type {Comp} */ (d).type === 0 ? 1 : RATIO_VALUES[d.ratio] ?? 1;
  const knee = Number(d.knee) || 0;
  return x => {
    const T = d.threshold, o = x - T;
    const slope = 1 / ratio;
    if (knee > 0 && Math.abs(o) <= knee / 2) return x + (slope - 1) * Math.pow(o + knee / 2, 2) / (2 * knee);
    return o > 0 ? T + o * slope : x;
  };
}
