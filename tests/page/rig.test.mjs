// The rig view's words: the mute confirmation and its counts, and what is not known.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { muteQuestion, muteReport, differencesText, muteMarks, barWidth, groupReport } = await page('rules/rig_rules');

const unit = (over = {}) => ({ id: 'u1', name: 'Mains L', role: '', address: '127.0.1.1', state: 'connected', phase: 'connected',
  connected: true, meters: null, mutes: null, preset: null, differences: null, unread_blocks: 0, last_backup: null, ...over });

test('the confirmation counts every output of every unit, or names the one unit', () => {
  const rig = { show: 'Gig', units: Array.from({ length: 12 }, () => unit()), outputs: 96, undo: 0 };
  assert.equal(muteQuestion(rig, true), 'Mute all 96 outputs of 12 units?');
  assert.equal(muteQuestion({ ...rig, units: [unit()], outputs: 8 }, false), 'Unmute all 8 outputs of 1 unit?');
  assert.equal(muteQuestion(rig, true, unit({ name: 'Sub 3' })), 'Mute all 8 outputs of Sub 3?');
});

test('the answer in counts, failed units named with their causes', () => {
  const rows = [
    [{ muted: 95, already: 1, failed: [] }, 'Muted 95 outputs; 1 already muted'],
    [{ muted: 1, already: 0, failed: [{ unit: 'Unit 3', cause: 'not connected to the unit' }] },
      'Muted 1 output; failed: Unit 3 (not connected to the unit)'],
    [{ unmuted: 0, already: 16, failed: [] }, 'Unmuted 0 outputs; 16 already unmuted'],
  ];
  for (const [answer, text] of rows) assert.equal(muteReport(answer), text);
});

test('what is not known shows as not known, never as a number', () => {
  assert.equal(differencesText(unit()), '—');
  assert.equal(differencesText(unit({ differences: 0 })), 'as the show');
  assert.equal(differencesText(unit({ differences: 2, unread_blocks: 3 })), '2 differences so far');
  assert.equal(muteMarks(unit()), '');
  assert.equal(muteMarks(unit({ mutes: { inputs: [], outputs: [true, false, null, false, false, false, false, true] } })), 'M·?····M');
  assert.deepEqual([barWidth(null), barWidth(undefined), barWidth(NaN), barWidth(-3), barWidth(42), barWidth(130)], [null, null, null, 0, 42, 100]);
});

test('a group change names the members stopped at a limit', () => {
  assert.equal(groupReport('Trim +6 dB', { changed: 2, in_show: 1, clamped: [{ unit: 'Sub R', channel: 'Out 7', stopped_at: '+12.0 dB' }], failed: [] }),
    'Trim +6 dB: 2 members on units; 1 in the show only; stopped at a limit: Sub R Out 7 (+12.0 dB)');
});

const { parseMembers } = await page('rules/rig_rules');

test('a group\'s members from the form: units by name, channels and ranges of one kind', () => {
  const units = [{ id: 'u1', name: 'Sub L' }, { id: 'u2', name: 'Sub R' }, { id: 'u3', name: 'Fill: stage' }];
  assert.deepEqual(parseMembers('Sub L: Out 7-8; Sub R: out 7, In 1', units), { members: [
    { unit: 'u1', channel: 10 }, { unit: 'u1', channel: 11 }, { unit: 'u2', channel: 10 }, { unit: 'u2', channel: 0 }] });
  assert.deepEqual(parseMembers('Fill: stage: In 4', units), { members: [{ unit: 'u3', channel: 3 }] });
  for (const [text, error] of [
    ['', /Name the members/],
    ['Sub L Out 7', /a colon/],
    ['Sub X: Out 1', /No unit named "Sub X"/],
    ['Sub L: Out 9', /In 1-4 or Out 1-8/],
    ['Sub L: In 5', /In 1-4 or Out 1-8/],
    ['Sub L: Out 8-7', /In 1-4 or Out 1-8/],
    ['Sub L: Out 0', /In 1-4 or Out 1-8/],
    ['Sub L: Aux 1', /In 1-4 or Out 1-8/],
  ]) assert.match(parseMembers(text, units).error ?? '', error, text);
});
