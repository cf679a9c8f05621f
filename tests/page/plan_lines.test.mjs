// A plan as the question before it lists it: from -> to, not known named, the rest counted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { planLines, planWords, progressLines, outcomeLines, LISTED_CHANGES } = await page('rules/plan_lines');

const change = (n, from = -6, to = -3) => ({ path: `/outputs/${n}/gain`, what: `Output ${n + 1}: Gain`, from, to, units: 'dB' });
const unit = (name, changes, kept = []) => ({ unit: name, count: changes.length, not_known: 0, commands: 1, seconds: 1, changes, kept });

test('each change from -> to, a value not known named, what is kept counted with why', () => {
  const plan = { id: 'p', count: 3, seconds: 1, units: [unit('127.0.0.1', [change(0), change(1, null, 0), { path: '/inputs/0/name', what: 'Input 1: Name', from: 'Kick', to: 'Vox' }],
    [{ path: '/outputs/0/limiter', why: 'limiters are protected' }, { path: '/outputs/1/limiter', why: 'limiters are protected' }])] };
  assert.deepEqual(planLines(plan), [
    'Output 1: Gain: -6 dB → -3 dB',
    'Output 2: Gain: not known → 0 dB',
    'Input 1: Name: Kick → Vox',
    'Left as they are: 2 values (limiters are protected)',
  ]);
});

test('beyond the listed changes the rest is counted; with several units each line names its unit', () => {
  const many = Array.from({ length: LISTED_CHANGES + 3 }, (_, n) => change(n % 8));
  const lines = planLines({ id: 'p', count: many.length + 1, seconds: 1, units: [unit('127.0.0.1', many), unit('127.0.0.2', [change(0)])] }, u => (u === '127.0.0.1' ? 'Unit A' : 'Unit B'));
  assert.equal(lines.length, LISTED_CHANGES + 2);
  assert.equal(lines[LISTED_CHANGES], 'Unit A · and 3 more');
  assert.equal(lines[LISTED_CHANGES + 1], 'Unit B · Output 1: Gain: -6 dB → -3 dB');
  assert.deepEqual(planLines({ id: 'p', count: 0, seconds: 0, units: [unit('127.0.0.1', [])] }), []);
});

test('the question\'s words: how many change, the caller\'s words when none does, values not known', () => {
  const words = (count, notKnown, same) => planWords({ id: 'p', count, seconds: 2.2, units: [{ ...unit('127.0.0.1', []), count, not_known: notKnown }] }, same);
  assert.equal(words(3, 0), ' 3 of the unit\'s values change. Sending takes about 3 s.');
  assert.equal(words(0, 0), ' The file holds the same values as the unit. Sending takes about 3 s.');
  assert.equal(words(0, 0, 'The unit holds the values the show sends.'), ' The unit holds the values the show sends. Sending takes about 3 s.');
  assert.equal(words(1, 1), ' No value read from the unit changes. 1 value was not read from the unit: whether it changes is not known. Sending takes about 3 s.');
  assert.equal(words(4, 2), ' 2 of the unit\'s values change. 2 values were not read from the unit: whether they change is not known. Sending takes about 3 s.');
});

test('while applied: each unit\'s commands sent of its count; nothing before or after', () => {
  const plan = { progress: [{ unit: 'a', sent: 12, commands: 40 }, { unit: 'b', sent: 0, commands: 1 }] };
  assert.deepEqual(progressLines(plan, u => `Unit ${u.toUpperCase()}`), ['Unit A: 12 of 40 commands sent', 'Unit B: 0 of 1 command sent']);
  assert.deepEqual(progressLines({}), []);
});

test('outcomes per unit: applied, not taken with its count, not reachable with why', () => {
  assert.deepEqual(outcomeLines([
    { unit: 'a', result: 'applied' },
    { unit: 'b', result: 'not taken', not_taken: [{}, {}] },
    { unit: 'c', result: 'not reachable', error: 'not connected to the unit' },
  ], u => u.toUpperCase()), ['A: applied', 'B: not taken (2 values)', 'C: not reachable — not connected to the unit']);
});
