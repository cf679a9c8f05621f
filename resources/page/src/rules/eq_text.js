// @ts-check
// Filter text in the page: the bands a text asks for with its own values, read only to draw
// them beside the bands the unit will hold (the program's reading is the one that counts),
// the program's answer in the page's band shape, and the name an export is saved under.
import { channelResponse } from './filters.js';

/** @typedef {import('../types').Band} Band */

// Type words as the program takes them, to the unit's types (first-order forms apart).
/** @type {Record<string, number>} */
const TYPE_WORDS = { PK: 0, PEQ: 0, LS: 1, LSC: 1, LSQ: 1, HS: 2, HSC: 2, HSQ: 2, LP: 4, LPQ: 4, LP1: 3, HP: 6, HPQ: 6, HP1: 5, AP: 8, AP1: 7 };
const FIRST_ORDER = { 4: 3, 6: 5 };
const DEFAULT_Q = 0.7;

/** @param {string} t */
const num = t => {
  const s = t.includes('.') ? t : t.replace(',', '.');
  return /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(s) ? Number(s) : NaN;
};
/**
 * A value and its unit, apart ("63.0 Hz") or attached ("63Hz", "1.2kHz").
 * @param {string[]} tk @param {number} i @param {string} unit
 * @returns {[number, number]} the value and the index after it
 */
function withUnit(tk, i, unit) {
  let t = tk[i] || '', scale = 1;
  const up = t.toUpperCase();
  if (unit === 'HZ' && up.endsWith('KHZ')) { t = t.slice(0, -3); scale = 1000; } else if (up.length > unit.length && up.endsWith(unit)) t = t.slice(0, -unit.length);
  else if (tk[i + 1]?.toUpperCase() === unit) i++;
  else if (unit === 'HZ' && tk[i + 1]?.toUpperCase() === 'KHZ') { i++; scale = 1000; }
  return [num(t) * scale, i + 1];
}

/**
 * The filters of a text with the values it gives, in order, "None" lines left out; null when
 * a filter line cannot be read here.
 * @param {string} text
 * @returns {Band[] | null}
 */
export function textBands(text) {
  /** @type {Band[]} */
  const out = [];
  for (const raw of String(text).split(/\r?\n|\r/)) {
    const m = /^\s*filter\s*\d*\s*:(.*)$/i.exec(raw.split('#')[0]);
    if (!m) continue;
    const tk = m[1].trim().split(/\s+/).filter(Boolean);
    const state = (tk[0] || '').toUpperCase();
    if (state === 'NONE' || (tk[1] || '').toUpperCase() === 'NONE') continue;
    if (state !== 'ON' && state !== 'OFF') return null;
    const word = (tk[1] || '').toUpperCase();
    let t = TYPE_WORDS[word], i = 2;
    if (t === undefined) return null;
    // a slope: "12dB" or "12 dB"; 6 dB makes a pass filter first order
    let slope = NaN;
    if (/^\d+(\.\d+)?DB$/i.test(tk[i] || '')) { slope = num(tk[i].slice(0, -2)); i++; } else if (!Number.isNaN(num(tk[i] || '')) && (tk[i + 1] || '').toUpperCase() === 'DB') { slope = num(tk[i]); i += 2; }
    if (slope === 6 && t in FIRST_ORDER) t = FIRST_ORDER[/** @type {4 | 6} */ (t)];
    let f = NaN, g = 0, q = DEFAULT_Q;
    while (i < tk.length) {
      const key = tk[i++].toUpperCase();
      if (key === 'FC') [f, i] = withUnit(tk, i, 'HZ');
      else if (key === 'GAIN') [g, i] = withUnit(tk, i, 'DB');
      else if (key === 'Q') q = num(tk[i++] || '');
      else if (key === 'BW') {
        if ((tk[i] || '').toUpperCase() === 'OCT') i++;
        const p = Math.pow(2, num(tk[i++] || ''));
        q = Math.sqrt(p) / (p - 1);
      } else return null;
    }
    if (![f, g, q].every(Number.isFinite) || f <= 0 || q <= 0) return null;
    out.push({ f, g, q, t, bypass: state === 'OFF' });
  }
  return out;
}

/**
 * The program's bands in the page's shape.
 * @param {{ band: number, gain: number, freq: number, q: number, type: number, bypass: boolean }[]} list
 * @returns {Band[]}
 */
export const answerBands = list => list.map(b => ({ f: b.freq, g: b.gain, q: b.q, t: b.type, bypass: b.bypass }));

/**
 * The curve a channel would have with these bands and its crossover, on the plot's axis.
 * @param {Band[]} bands
 * @param {import('../types').AnyChannel} ch
 * @param {boolean} isOutput
 */
export function curveWith(bands, ch, isOutput) {
  const { eq, xo } = channelResponse({ ...ch, eq: bands }, false, isOutput);
  return xo ? eq.map((v, i) => v + xo[i]) : eq;
}

/**
 * The file an export is saved under: the channel and its name, without characters a file
 * name cannot hold.
 * @param {string} label  "Out 1"
 * @param {string} name   the channel's own name
 */
export const exportName = (label, name) => `${`${label} ${name}`.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, '_').replace(/\s+/g, ' ').trim()} EQ.txt`;
