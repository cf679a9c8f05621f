// Filter text read in the page for the preview's own curve, the export's file name, and the
// groups a channel copy carries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const T = await page('rules/eq_text');
const G = await page('rules/channel_groups');
const { defaultInput, defaultOutput } = await page('rules/model');

test('filter lines of both dialects give the values the text asks for, before the unit\'s grid', () => {
  // line, type index, f, g, q, bypass
  const table = [
    ['Filter  1: ON  PK       Fc   63.0 Hz  Gain  -7.80 dB  Q  2.500', 0, 63, -7.8, 2.5, false],
    ['Filter  5: OFF PK       Fc   250 Hz  Gain  3.0 dB  Q  4.000', 0, 250, 3, 4, true],
    ['Filter 2: ON PEQ Fc 2000 Hz Gain 4.25 dB Q 0.707', 0, 2000, 4.25, 0.707, false],
    ['filter: on pk fc 1 kHz gain 1dB q 1', 0, 1000, 1, 1, false],
    ['Filter: ON PK Fc 1000 Hz Gain -3 dB BW Oct 1', 0, 1000, -3, Math.SQRT2, false],
    ['Filter 3: ON LS Fc 100 Hz Gain 5 dB', 1, 100, 5, 0.7, false],
    ['Filter: ON LS 12dB Fc 100 Hz Gain -2 dB', 1, 100, -2, 0.7, false],
    ['Filter: ON HSC Fc 8000 Hz Gain -4 dB Q 1.2', 2, 8000, -4, 1.2, false],
    ['Filter: ON HS 12 dB Fc 8000 Hz Gain -4 dB', 2, 8000, -4, 0.7, false],
    ['Filter: ON LPQ Fc 10000 Hz Q 0.5', 4, 10000, 0, 0.5, false],
    ['Filter: ON HP Fc 30 Hz', 6, 30, 0, 0.7, false],
    ['Filter: ON LP 6dB Fc 10000 Hz', 3, 10000, 0, 0.7, false],
    ['Filter: OFF HP 6dB Fc 30 Hz', 5, 30, 0, 0.7, true],
    ['Filter: ON HP1 Fc 30 Hz', 5, 30, 0, 0.7, false],
    ['Filter: ON AP Fc 500 Hz Q 2', 8, 500, 0, 2, false],
    ['Filter: ON AP1 Fc 500 Hz', 7, 500, 0, 0.7, false],
    ['Filter  1: ON  PK  Fc  63,0 Hz  Gain  -7,80 dB  Q  2,500', 0, 63, -7.8, 2.5, false],
    ['Filter: ON PK Fc 63Hz Gain +2dB Q 3', 0, 63, 2, 3, false],
    // beyond the unit's range: drawn as asked, the unit's curve shows the clamp
    ['Filter: ON PK Fc 25000 Hz Gain -15 dB Q 30', 0, 25000, -15, 30, false],
  ];
  for (const [line, t, f, g, q, bypass] of table) {
    const got = T.textBands(line);
    assert.equal(got?.length, 1, line);
    const [b] = got;
    assert.deepEqual([b.t, b.bypass], [t, bypass], line);
    for (const [k, want] of [['f', f], ['g', g], ['q', q]]) assert.ok(Math.abs(b[k] - want) < 1e-9, `${line}: ${k} ${b[k]} vs ${want}`);
  }
});

test('a whole export: headers, comments, preamp and None lines are passed over, filters kept in order', () => {
  const text = 'Filter Settings file\r\n\r\nRoom EQ V5.20\r\nNotes:\r\nPreamp: -6 dB\r\n# a comment: Filter 9: ON PK Fc 9 Hz\r\n' +
    'Filter  1: ON  PK       Fc   63.0 Hz  Gain  -7.80 dB  Q  2.500\r\nFilter  2: None\r\nFilter  3: ON  None\r\n' +
    'Filter  4: ON  HP       Fc   30 Hz   # rumble\r\n';
  assert.deepEqual(T.textBands(text).map(b => [b.t, b.f]), [[0, 63], [6, 30]]);
  assert.deepEqual(T.textBands('Preamp: -3 dB\n'), []);
});

test('a filter line this page cannot read gives no curve of its own', () => {
  for (const line of ['Filter: ON NO Fc 100 Hz', 'Filter: MAYBE PK Fc 1 Hz Gain 1 dB Q 1', 'Filter: ON PK Gain 1 dB Q 1',
    'Filter: ON PK Fc abc Hz Gain 1 dB Q 1', 'Filter: ON PK Fc 100 Hz Gain 1 dB Q 1 Width 3', 'Filter: ON PK Fc 0 Hz Gain 1 dB Q 1'])
    assert.equal(T.textBands(line), null, line);
});

test('an export is named after its channel, without characters a file name cannot hold', () => {
  assert.equal(T.exportName('Out 1', 'SUB L'), 'Out 1 SUB L EQ.txt');
  assert.equal(T.exportName('In 2', 'a/b:c*?'), 'In 2 a_b_c_ EQ.txt');
  assert.equal(T.exportName('In 3', ''), 'In 3 EQ.txt');
});

test('copy groups: an input has no crossover; a record carries only the chosen groups', () => {
  assert.deepEqual(G.groupsOf(0).map(g => g.id), ['gain_delay', 'eq', 'dynamics']);
  assert.deepEqual(G.groupsOf(4).map(g => g.id), ['gain_delay', 'eq', 'dynamics', 'crossover']);
  assert.deepEqual(G.copyTargets(1), [0, 2, 3]);
  assert.deepEqual(G.copyTargets(11), [4, 5, 6, 7, 8, 9, 10]);

  const out = defaultOutput(0);
  out.gain = -4; out.limiter.threshold = -2;
  assert.deepEqual(Object.keys(G.settingsOf(out, 1 | 4)).sort(), ['delay', 'gain', 'lim', 'limiter']);
  assert.deepEqual(G.groupIds(1 | 4), ['gain_delay', 'dynamics']);
  assert.equal(G.groupWords(1 | 2 | 8), 'gain and delay, EQ and crossover');
  const inp = defaultInput(0);
  assert.deepEqual(Object.keys(G.settingsOf(inp, 4 | 8)).sort(), ['comp', 'gate']);

  const target = defaultOutput(1), name = target.name;
  G.putSettings(target, G.settingsOf(out, 1 | 4));
  assert.equal(target.gain, -4);
  assert.equal(target.limiter.threshold, -2);
  assert.equal(target.name, name, 'the name is no group');
  G.putSettings(target, { gain: 1 });
  out.gain = 3;
  assert.equal(target.gain, 1, 'a record is a copy');
});

test('an edit of several channels holds the values of its groups on its targets and their link groups', () => {
  const key = 'chans:3,5,7';   // gain/delay and EQ of Out 2 and Out 4
  assert.equal(G.chansCovers(key, 'gain', [5]), true);
  assert.equal(G.chansCovers(key, 'band', [6, 7]), true, 'a link group with a target in it');
  assert.equal(G.chansCovers(key, 'limiter', [5]), false, 'a group not chosen');
  assert.equal(G.chansCovers(key, 'gain', [4, 6]), false, 'a channel not a target');
  assert.equal(G.chansCovers('band:5,1', 'band', [5]), false);
  assert.deepEqual(G.groupKeys(4, 0, 8), ['gate:0', 'comp:0']);
  assert.deepEqual(G.groupKeys(4 | 1, 4, 9), ['gain:4', 'delay:4', 'limiter:4']);
  assert.equal(G.groupKeys(2, 4, 9).length, 9);
});
