// @ts-check
// The page's defaults for every value, and the merge that completes a partial preset.
import { roundTo } from './util.js';

/**
 * @typedef {import('../types').Band} Band
 * @typedef {import('../types').InputChannel} InputChannel
 * @typedef {import('../types').OutputChannel} OutputChannel
 * @typedef {import('../types').UiPreset} UiPreset
 */

/** @param {number} i @param {number} n @returns {Band} */
export function defaultBand(i, n) {
  return { f: roundTo(20 * Math.pow(1000, (i + 0.5) / n), 0), g: 0, q: 1, t: 0, bypass: false };
}
/** @param {number} i @returns {InputChannel} */
export function defaultInput(i) {
  return {
    name: `IN ${i + 1}`, gain: 0, delay: 0, muted: false, polarity: false,
    gate: { threshold: -90, attack: 1, hold: 10, release: 100 },
    comp: { threshold: 0, ratio: 0, attack: 10, release: 100, knee: 0, type: 0 },
    eq: Array.from({ length: 8 }, (_, b) => defaultBand(b, 8)), link_mask: 1 << i,
  };
}
/** @param {number} j @returns {OutputChannel} */
export function defaultOutput(j) {
  return {
    name: `OUT ${j + 1}`, gain: 0, delay: 0, muted: false, polarity: false,
    matrix: [0, 0, 0, 0], matrix_db: [0, 0, 0, 0], lim: null,
    limiter: { threshold: 20, attack: 1, release: 100, ratio: 15, knee: 0 },
    xover: { hp: { on: false, f: 20, type: 9 }, lp: { on: false, f: 20000, type: 9 } },
    eq: Array.from({ length: 9 }, (_, b) => defaultBand(b, 9)), link_mask: 1 << j,
  };
}
/** @returns {UiPreset} */
export function defaultUi() {
  return { preset_name: '', inputs: [0, 1, 2, 3].map(defaultInput), outputs: [0, 1, 2, 3, 4, 5, 6, 7].map(defaultOutput) };
}
/**
 * Fills what a partial preset lacks so every control has a value; present values win.
 * @param {unknown} def
 * @param {unknown} v
 * @returns {unknown}
 */
export function merge(def, v) {
  if (v === null || v === undefined) return def;
  if (Array.isArray(def)) return def.map((d, i) => merge(d, Array.isArray(v) ? v[i] : undefined));
  if (typeof def === 'object' && def !== null) {
    if (typeof v !== 'object' || Array.isArray(v)) return def;
    const d = /** @type {Record<string, unknown>} */ (def), w = /** @type {Record<string, unknown>} */ (v);
    /** @type {Record<string, unknown>} */
    const out = {};
    for (const k of Object.keys(d)) out[k] = (k === 'lim') ? (w.lim ?? null) : merge(d[k], w[k]);
    for (const k of Object.keys(w)) if (!(k in out)) out[k] = w[k];
    return out;
  }
  return (typeof v === typeof def) ? v : def;
}
/** @param {unknown} p @returns {UiPreset} */
export function normalizeUi(p) { return /** @type {UiPreset} */ (merge(defaultUi(), p || {})); }
