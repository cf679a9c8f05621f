// @ts-check
// The EQ and crossover responses the plot draws: each band as the biquad the unit runs,
// on the unit's sample rate, and the crossover slopes by family and order.
import { clamp } from './util.js';
import { FS, GAIN_TYPES, XOVER_SLOPES } from './vocab.js';

/**
 * The coefficients b0 b1 b2 a0 a1 a2 of an EQ band of type t.
 * @param {number} t @param {number} f @param {number} g @param {number} q
 * @returns {number[]}
 */
export function biquad(t, f, g, q) {
  const w0 = 2 * Math.PI * clamp(f, 1, FS / 2 - 1) / FS, cs = Math.cos(w0), sn = Math.sin(w0);
  const Q = Math.max(q, 0.05), A = Math.pow(10, g / 40), al = sn / (2 * Q), sA = 2 * Math.sqrt(A) * al;
  const K = Math.tan(w0 / 2);
  switch (t) {
    case 0: return [1 + al * A, -2 * cs, 1 - al * A, 1 + al / A, -2 * cs, 1 - al / A];
    case 1: return [A * ((A + 1) - (A - 1) * cs + sA), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - sA),
      (A + 1) + (A - 1) * cs + sA, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - sA];
    case 2: return [A * ((A + 1) + (A - 1) * cs + sA), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - sA),
      (A + 1) - (A - 1) * cs + sA, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - sA];
    case 3: return [K, K, 0, K + 1, K - 1, 0];
    case 4: return [(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + al, -2 * cs, 1 - al];
    case 5: return [1, -1, 0, K + 1, K - 1, 0];
    case 6: return [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + al, -2 * cs, 1 - al];
    case 7: return [K - 1, K + 1, 0, K + 1, K - 1, 0];
    case 8: return [1 - al, -2 * cs, 1 + al, 1 + al, -2 * cs, 1 - al];
    default: return [1, 0, 0, 1, 0, 0];
  }
}
/** @param {number[]} co @param {number} f */
export function biquadDb(co, f) {
  const w = 2 * Math.PI * f / FS, c1 = Math.cos(w), s1 = Math.sin(w), c2 = Math.cos(2 * w), s2 = Math.sin(2 * w);
  const nr = co[0] + co[1] * c1 + co[2] * c2, ni = -(co[1] * s1 + co[2] * s2);
  const dr = co[3] + co[4] * c1 + co[5] * c2, di = -(co[4] * s1 + co[5] * s2);
  return 10 * Math.log10((nr * nr + ni * ni) / (dr * dr + di * di));
}
// Crossover sections as analogue prototypes taken through the bilinear transform
// (frequency pre-warped at the corner), evaluated on the unit's 96 kHz axis.
/** @type {Record<number, number>} */
export const besselNorm = {};
/** @param {number} n @param {number} x */
export function besselMag2(n, x) {
  // reverse Bessel polynomial, scaled so the corner is at -3 dB
  /** @type {number[]} */
  const a = [];
  /** @param {number} k */
  const fact = k => { let r = 1; for (let i = 2; i <= k; i++) r *= i; return r; };
  for (let k = 0; k <= n; k++) a.push(fact(2 * n - k) / (Math.pow(2, n - k) * fact(k) * fact(n - k)));
  /** @param {number} w */
  const mag2 = w => { let re = 0, im = 0; for (let k = 0; k <= n; k++) { const p = Math.pow(w, k), r = k % 4; if (r === 0) re += a[k] * p; else if (r === 1) im += a[k] * p; else if (r === 2) re -= a[k] * p; else im -= a[k] * p; } return (a[0] * a[0]) / (re * re + im * im); };
  if (!besselNorm[n]) { let lo = 0.1, hi = 10; for (let i = 0; i < 60; i++) { const mid = Math.sqrt(lo * hi); if (mag2(mid) > 0.5) lo = mid; else hi = mid; } besselNorm[n] = Math.sqrt(lo * hi); }
  return mag2(x * besselNorm[n]);
}
/**
 * A crossover filter's response at f, dB; 0 when it is off.
 * @param {import('../types').Filter | undefined} filter
 * @param {number} f
 * @param {boolean} high  a high-pass
 */
export function xoverDb(filter, f, high) {
  if (!filter || !filter.on) return 0;
  const name = XOVER_SLOPES[filter.type] || 'LR-24';
  const fam = name.slice(0, 2), order = Number(name.slice(3)) / 6;
  const fc = clamp(filter.f, 10, FS / 2 - 100);
  let x = Math.tan(Math.PI * Math.min(f, FS / 2 - 1) / FS) / Math.tan(Math.PI * fc / FS);
  if (high) x = 1 / x;
  let m2;
  if (fam === 'BW') m2 = 1 / (1 + Math.pow(x, 2 * order));
  else if (fam === 'LR') m2 = Math.pow(1 / (1 + Math.pow(x, order)), 2);
  else m2 = besselMag2(order, x);
  return 10 * Math.log10(Math.max(m2, 1e-30));
}
export const EQ_POINTS = 280, F_MIN = 20, F_MAX = 20000, DB_RANGE = 15;
export const freqAxis = Array.from({ length: EQ_POINTS }, (_, i) => F_MIN * Math.pow(F_MAX / F_MIN, i / (EQ_POINTS - 1)));
/** @param {import('../types').Band} band @returns {number[] | null} */
export function bandResponse(band) {
  if (band.bypass) return null;
  const co = biquad(band.t, band.f, GAIN_TYPES.has(band.t) ? band.g : 0, band.q);
  return freqAxis.map(f => biquadDb(co, f));
}
/**
 * The EQ's response of a channel on the plot's axis, and an output's crossover response
 * (null on an input).
 * @param {import('../types').AnyChannel} ch
 * @param {boolean | null} bypassed  the whole EQ bypassed
 * @param {boolean} isOutput
 */
export function channelResponse(ch, bypassed, isOutput) {
  const eq = freqAxis.map(() => 0);
  if (!bypassed) for (const b of ch.eq) { const r = bandResponse(b); if (r) r.forEach((v, i) => { eq[i] += v; }); }
  /** @type {number[] | null} */
  let xo = null;
  const x = ch.xover;
  if (isOutput && x) xo = freqAxis.map(f => xoverDb(x.hp, f, true) + xoverDb(x.lp, f, false));
  return { eq, xo };
}
