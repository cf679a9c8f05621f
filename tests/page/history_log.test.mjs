// The History tab's query from its filters, and how a table shows a logged value.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { historyQuery } = await page('rules/history_log');
const { shownValue } = await page('rules/util');

test('the filters become the history route\'s query', () => {
  const since = '2027-01-05T01:00:00';
  const q = historyQuery({ since, until: '', unit: '127.0.0.1', source: 'osc', kind: '' }, 42);
  assert.equal(q.get('since'), String(Date.parse(since)));
  assert.equal(q.get('until'), null);
  assert.equal(q.get('unit'), '127.0.0.1');
  assert.equal(q.get('source'), 'osc');
  assert.equal(q.get('kind'), null);
  assert.equal(q.get('before'), '42');
  // A time the browser cannot read filters nothing rather than something else.
  assert.equal(historyQuery({ since: 'soon' }).get('since'), null);
});

test('values show with their units, and an unknown one as a dash, never a number', () => {
  const cases = [
    [[-6, 'dB'], '-6 dB'],
    [[true, ''], 'true'],
    [['Vox', ''], 'Vox'],
    [[null, 'dB'], '—'],
    [[undefined, ''], '—'],
    [[0, ''], '0'],
  ];
  for (const [[v, units], shown] of cases) assert.equal(shownValue(v, units), shown);
});
