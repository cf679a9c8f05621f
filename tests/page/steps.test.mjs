// Nudges land on the next value the unit holds; a gesture on a level rises a few dB at most.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cases, page } from './cases.mjs';

const K = await page('control_kinds');
const St = await page('steps');
const KIND = { gain: K.CTL_GAIN, delay: K.CTL_DELAY, freq: K.CTL_FREQ, q: K.CTL_Q, threshold: K.CTL_THR, time: K.CTL_TIME };
const table = cases('value_steps');

test('one nudge moves to the next value the unit holds, and stops at the ends', () => {
  for (const row of table.nudge) {
    assert.equal(St.nudge(row.from, row.dir, KIND[row.kind], !!row.big), row.to, `${row.kind} from ${row.from} ${row.dir > 0 ? 'up' : 'down'}${row.big ? ' (big)' : ''}`);
  }
});

// The unit's own grid of each kind, from its encodings (raw steps in, the value the page
// shows out): the oracle for nudges, so it shares no rounding with the page's quantize.
const round = (x, d) => St.roundEven(x * 10 ** d) / 10 ** d;
const GRID = {
  gain: { raw: v => (v < -20 ? (v + 60) / 0.5 : 80 + (v + 20) / 0.1), value: k => (k < 80 ? -60 + k * 0.5 : round(-20 + (k - 80) * 0.1, 1)) },
  delay: { raw: v => v * 96, value: k => round(k / 96, 2) },
  freq: { raw: v => 100 * Math.log10(v / 20), value: k => round(20 * 10 ** (k / 100), 1) },
  q: { raw: v => v * 10, value: k => round(k / 10, 1) },
  threshold: { raw: v => 180 + 2 * v, value: k => (k - 180) / 2 },
  time: { raw: v => v - 1, value: k => k + 1 },
};

// A linear kind's nudge goes to the next value the unit holds; a logarithmic kind's (time,
// frequency) to the held value nearest a 24th of an octave up, and at least to the next.
test('nudges up the whole range of each kind land only on values the unit holds, none skipped but by the octave rule', () => {
  for (const [kind, ctl] of Object.entries(KIND)) {
    const grid = GRID[kind];
    let v = ctl.taper.min, k = Math.round(grid.raw(v));
    assert.equal(grid.value(k), v, `${kind}: the bottom ${v} is a value the unit holds`);
    for (;;) {
      const next = St.nudge(v, 1, ctl);
      if (next === v) break;
      const top = Math.round(grid.raw(ctl.taper.max));
      const to = ctl.log ? Math.min(top, Math.max(k + 1, Math.round(grid.raw(v * 2 ** (1 / 24))))) : k + 1;
      assert.equal(next, grid.value(to), `${kind}: ${v} up`);
      v = next; k = to;
    }
    assert.equal(v, ctl.taper.max, `${kind} stops short of its top`);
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
