// Nudges land on the next value the unit holds; a gesture on a level rises a few dB at most.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cases, page } from './cases.mjs';

const K = await page('rules/control_kinds');
const St = await page('rules/steps');
const KIND = { gain: K.CTL_GAIN, delay: K.CTL_DELAY, freq: K.CTL_FREQ, q: K.CTL_Q, threshold: K.CTL_THR, time: K.CTL_TIME };
const table = cases('value_steps');

test('one nudge moves to the next value the unit holds, and stops at the ends', () => {
  for (const row of table.nudge) {
    assert.equal(St.nudge(row.from, row.dir, KIND[row.kind], !!row.big), row.to, `${row.kind} from ${row.from} ${row.dir > 0 ? 'up' : 'down'}${row.big ? ' (big)' : ''}`);
  }
});

test('every nudge up the whole range of each kind moves, and only to values the unit holds', () => {
  for (const [kind, ctl] of Object.entries(KIND)) {
    let v = ctl.taper.min, n = 0;
    for (;;) {
      const next = St.nudge(v, 1, ctl);
      if (next === v) break;
      assert.ok(next > v, `${kind}: ${v} up gives ${next}`);
      assert.equal(K.quantize(next, ctl), next, `${kind}: ${next} is not a value the unit holds`);
      v = next; n++;
    }
    assert.equal(v, ctl.taper.max, `${kind} stops short of its top`);
    assert.ok(n > 0);
  }
});

test('a gesture on a level rises at most 6 dB and lowers freely', () => {
  for (const row of table.rise) assert.equal(St.limitRise(row.from, row.to, K.CTL_GAIN), row.got, `${row.from} towards ${row.to}`);
});

test('how far an undo or redo would raise a level: gains and mix levels, and every gain inside a record', () => {
  const band = (gain, freq = 1000) => ({ gain, freq, q: 1, type: 0, bypass: false });
  const rows = [
    // kind, from, to, rise
    ['gain', -60, 0, 60],
    ['gain', 0, -60, -60],
    ['mixdb', -40, -10, 30],
    ['gain', null, 0, 0],
    ['band', band(-12), band(6), 18],
    ['band', band(0), band(0, 8000), 0],
    ['chans', [{ gain: -30, eq: [band(0)] }, { gain: 0, eq: [band(0)] }], [{ gain: -28, eq: [band(0)] }, { gain: 0, eq: [band(9)] }], 9],
    ['chans', [{ gain: -30 }], [{ gain: 0 }], 30],
    ['mute', true, false, 0],
    ['delay', 0, 500, 0],
  ];
  for (const [kind, from, to, rise] of rows) assert.equal(St.levelRise(kind, from, to), rise, `${kind} ${JSON.stringify(from)} to ${JSON.stringify(to)}`);
});

test('the unit\'s rounding of halves is to even', () => {
  for (const [x, want] of [[2.5, 2], [3.5, 4], [-0.5, 0], [-1.5, -2], [2.4, 2], [2.6, 3]]) assert.equal(St.roundEven(x), want, String(x));
});
