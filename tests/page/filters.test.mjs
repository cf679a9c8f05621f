// The EQ and crossover responses the plot draws.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const F = await page('rules/filters');
const { defaultOutput, defaultInput } = await page('rules/model');
const near = (got, want, tol, what) => assert.ok(Math.abs(got - want) <= tol, `${what}: ${got} vs ${want}`);
const at = f => F.freqAxis.findIndex(x => x >= f);
const bandDb = (band, f) => F.biquadDb(F.biquad(band.t, band.f, band.g, band.q), f);

test('a peak lifts its centre by its gain and leaves the far bands alone', () => {
  const band = { f: 1000, g: 6, q: 2, t: 0, bypass: false };
  near(bandDb(band, 1000), 6, 1e-9, 'centre');
  near(bandDb(band, 20), 0, 0.02, '20 Hz');
  near(bandDb(band, 20000), 0, 0.05, '20 kHz');
  near(bandDb({ ...band, g: -9 }, 1000), -9, 1e-9, 'a cut');
});

test('shelves reach their gain on their own side and half of it at the corner', () => {
  const lo = { f: 500, g: 8, q: 0.7, t: 1, bypass: false }, hi = { ...lo, t: 2 };
  near(bandDb(lo, 20), 8, 0.05, 'low shelf below');
  near(bandDb(lo, 15000), 0, 0.05, 'low shelf above');
  near(bandDb(lo, 500), 4, 0.05, 'low shelf corner');
  near(bandDb(hi, 15000), 8, 0.2, 'high shelf above');
  near(bandDb(hi, 20), 0, 0.05, 'high shelf below');
});

test('types whose gain does not shape them ignore the band gain; all-passes stay flat', () => {
  const lp6 = { f: 1000, g: 12, q: 1, t: 3, bypass: false };
  near(bandDb({ ...lp6, g: 0 }, 100), 0, 0.05, 'LP-6 pass band');
  near(F.bandResponse(lp6)[at(100)], F.bandResponse({ ...lp6, g: 0 })[at(100)], 0, 'LP-6 takes no gain');
  near(bandDb(lp6, 1000), -3.01, 0.02, 'LP-6 corner');
  for (const t of [7, 8]) {
    const ap = F.bandResponse({ f: 1000, g: 6, q: 1, t, bypass: false });
    assert.ok(ap.every(v => Math.abs(v) < 1e-6), `all-pass type ${t}`);
  }
  for (const [t, f] of [[5, 10000], [6, 10000], [4, 100]]) {   // HP-6, HP-12 pass band above; LP-12 below
    near(F.bandResponse({ f: 1000, g: 0, q: 0.707, t, bypass: false })[at(f)], 0, 0.15, `type ${t} pass band`);
  }
  assert.equal(F.bandResponse({ f: 1000, g: 6, q: 1, t: 0, bypass: true }), null);
});

test('crossover families meet their corner at -3 dB (Butterworth, Bessel) or -6 dB (Linkwitz-Riley)', () => {
  const slope = name => ['BW-6', 'BL-6', 'BW-12', 'BL-12', 'LR-12', 'BW-18', 'BL-18', 'BW-24', 'BL-24', 'LR-24'].indexOf(name);
  for (const [name, want] of [['BW-12', -3.01], ['BL-12', -3.01], ['LR-12', -6.02], ['BW-24', -3.01], ['BL-24', -3.01], ['LR-24', -6.02]]) {
    near(F.xoverDb({ on: true, f: 1000, type: slope(name) }, 1000, true), want, 0.01, `${name} high-pass`);
    near(F.xoverDb({ on: true, f: 1000, type: slope(name) }, 1000, false), want, 0.01, `${name} low-pass`);
  }
  assert.equal(F.xoverDb({ on: false, f: 1000, type: 9 }, 100, true), 0);
});

test('a slope falls by its order in the stop band and each direction keeps its pass band', () => {
  for (const [type, perOctave] of [[0, 6], [2, 12], [7, 24], [9, 24], [19, 48]]) {
    const drop = F.xoverDb({ on: true, f: 1000, type }, 62.5, true) - F.xoverDb({ on: true, f: 1000, type }, 125, true);
    near(drop, -perOctave, 0.3, `type ${type} an octave lower`);
    near(F.xoverDb({ on: true, f: 1000, type }, 16000, true), 0, 0.03, `type ${type} high-pass pass band`);
    near(F.xoverDb({ on: true, f: 1000, type }, 62.5, false), 0, 0.03, `type ${type} low-pass pass band`);
  }
});

test("a channel's response sums its bands, drops them when the EQ is bypassed, and adds an output's crossover", () => {
  const out = defaultOutput(0);
  out.eq[2] = { f: 1000, g: 6, q: 2, t: 0, bypass: false };
  out.eq[5] = { f: 1000, g: 3, q: 2, t: 0, bypass: false };
  out.xover.hp = { on: true, f: 100, type: 9 };
  const k = at(1000), f = F.freqAxis[k];
  const r = F.channelResponse(out, false, true);
  near(r.eq[k], bandDb(out.eq[2], f) + bandDb(out.eq[5], f), 1e-9, 'two peaks add');
  near(r.eq[k], 9, 0.2, 'two peaks add near 1 kHz');
  near(r.xo[k], F.xoverDb(out.xover.hp, f, true), 1e-12, 'the high-pass');
  assert.ok(r.xo[0] < -20, `20 Hz is cut (${r.xo[0]})`);
  const byp = F.channelResponse(out, true, true);
  assert.ok(byp.eq.every(v => v === 0), 'bypassed EQ is flat');
  assert.notEqual(byp.xo, null, 'the crossover stays');
  assert.equal(F.channelResponse(defaultInput(0), false, false).xo, null, 'an input has no crossover');
  assert.equal(r.eq.length, F.EQ_POINTS);
});
