// Every kind of value: the page's steps and range, and how it shows what the unit holds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cases, page } from './cases.mjs';

const K = await page('rules/control_kinds');
const { fmtHz, ladderPct, pctToDb } = await page('rules/util');
const KIND = { gain: K.CTL_GAIN, delay: K.CTL_DELAY, eq_gain: K.CTL_EQG, freq: K.CTL_FREQ, q: K.CTL_Q, threshold: K.CTL_THR, time: K.CTL_TIME };
const table = cases('value_steps');

test('the value table covers every kind of value the page sends', () => {
  assert.deepEqual(Object.keys(table).filter(k => !['about', 'nudge', 'rise'].includes(k)).sort(), Object.keys(KIND).sort());
});

for (const [kind, ctl] of Object.entries(KIND)) {
  test(`${kind}: the page sends its own step of a typed value, and shows what the unit holds`, () => {
    for (const row of table[kind]) {
      assert.equal(K.quantize(row.in, ctl), row.page, `${kind} typed ${row.in}`);
      assert.equal(K.fmt(row.unit, ctl), row.shown, `${kind} held ${row.unit}`);
    }
  });
}

test('knees go in whole dB from 0 to 12', () => {
  for (const [v, want] of [[3, 3], [3.4, 3], [3.6, 4], [-1, 0], [13, 12]]) assert.equal(K.quantize(v, K.CTL_KNEE), want, `knee ${v}`);
  assert.equal(K.fmt(4, K.CTL_KNEE), '4');
});

test('a typed number is read with units, a comma, or k for thousands where a frequency is asked', () => {
  const rows = [
    ['-6', false, -6], [' -6 dB', false, -6], ['12,5', false, 12.5], ['4.25ms', false, 4.25], ['+3', false, 3],
    ['.5', false, 0.5], ['1e2', false, 100], ['1k', true, 1000], ['1.5 kHz', true, 1500], ['80 Hz', true, 80],
    ['1k', false, null], ['abc', false, null], ['', false, null], ['1..2', false, null], ['Infinity', false, null], ['NaN', false, null],
  ];
  for (const [text, withK, want] of rows) assert.equal(K.parseNum(text, withK), want, `"${text}"`);
});

test('a value limited to the range is named with its sign and unit', () => {
  assert.equal(K.fmtLimit(12, K.CTL_GAIN), '+12.0 dB');
  assert.equal(K.fmtLimit(-60, K.CTL_GAIN), '-60.0 dB');
  assert.equal(K.fmtLimit(682.65, K.CTL_DELAY), '682.65 ms');
  assert.equal(K.fmtLimit(20000, K.CTL_FREQ), '20000 Hz');
  assert.equal(K.fmtLimit(25.5, K.CTL_Q), '25.5');
});

test('frequencies on the plot and in lists are short', () => {
  const rows = [[20, '20'], [31.5, '31.5'], [99.94, '99.9'], [100, '100'], [630, '630'], [1000, '1k'], [1250, '1.25k'], [3150, '3.15k'], [12500, '12.5k'], [20000, '20k']];
  for (const [f, want] of rows) assert.equal(fmtHz(f), want, `${f} Hz`);
});

test('the fader law puts unity at 80 % of the travel and keeps both ends', () => {
  const T = K.GAIN_TAPER;
  for (const [db, pos] of [[-60, 0], [-20, 0.25], [0, 0.8], [12, 1]]) {
    assert.ok(Math.abs(T.toPos(db) - pos) < 1e-12, `${db} dB`);
    assert.ok(Math.abs(T.fromPos(pos) - db) < 1e-9, `position ${pos}`);
  }
  for (const db of [-45, -6, 3.3]) assert.ok(Math.abs(T.fromPos(T.toPos(db)) - db) < 1e-9, `${db} dB there and back`);
});

test('the meter ladder places levels and reads them back', () => {
  for (const [db, pct] of [[-60, 0], [-45, 0], [-30, 12], [0, 55], [20, 100], [30, 100]]) assert.equal(ladderPct(db), pct, `${db} dB`);
  for (const db of [-40, -12, 6, 17]) assert.ok(Math.abs(pctToDb(ladderPct(db)) - db) < 1e-9, `${db} dB there and back`);
  assert.equal(pctToDb(0), -Infinity);
});
