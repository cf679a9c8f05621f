// The unit's parameters read into the page while edits are on their way or pending: a
// control never jumps back to a value the unit held before it got the edit.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';
import { fresh, program, S, subscribe } from './program.mjs';

const { change } = await page('actions/edits');
const { adoptLive } = await page('actions/live');
const { waitIdle } = await page('net/sender');
const { defaultUi } = await page('rules/model');

beforeEach(fresh);
// The unit's live preset with some values of its own.
function unitWith(fn) { const u = defaultUi(); fn(u); return u; }
// Holds the program's answers to one route until released.
function holdAnswers(route) {
  const waiting = [];
  program.answer = path => (path === route ? new Promise(r => waiting.push(() => r({ ok: true }))) : { ok: true });
  return () => { for (const r of waiting.splice(0)) r(); };
}

test('a first read with nothing on its way takes every value and tells its controls', () => {
  const seen = [];
  const off = subscribe('delay:9', () => seen.push(S.ui.outputs[5].delay));
  adoptLive(unitWith(u => { u.outputs[5].delay = 12.5; u.inputs[0].name = 'Kick'; u.preset_name = 'Show'; }), 0, true);
  off();
  assert.deepEqual([S.ui.outputs[5].delay, S.ui.inputs[0].name, S.ui.preset_name], [12.5, 'Kick', 'Show']);
  assert.deepEqual(seen, [12.5]);
  assert.equal(S.liveHeld, false);
});

test('a value on its way keeps the page\'s value, and so does a read begun before its answer', async () => {
  const release = holdAnswers('/api/gain');
  change('gain', [0], -6);
  const unit = unitWith(u => { u.inputs[0].gain = -1; u.inputs[2].gain = -9; });
  const readAt = performance.now();
  adoptLive(unit, readAt);
  assert.deepEqual([S.ui.inputs[0].gain, S.ui.inputs[2].gain], [-6, -9], 'the edit stays; the rest is the unit\'s');
  assert.equal(S.liveHeld, true, 'what was kept back is read again');
  release();
  await waitIdle();
  adoptLive(unit, readAt);
  assert.equal(S.ui.inputs[0].gain, -6, 'that read began before the unit had the edit');
  adoptLive(unit, performance.now());
  assert.equal(S.ui.inputs[0].gain, -1, 'a later read is the unit\'s word');
  assert.equal(S.liveHeld, false);
});

test('an edit of a linked channel holds its whole group; a forced read takes values on their way', async () => {
  S.ui.outputs[2].link_mask = S.ui.outputs[3].link_mask = 0b1100;
  const release = holdAnswers('/api/mute');
  change('mute', [6], true);
  const unit = unitWith(u => { u.outputs[2].link_mask = u.outputs[3].link_mask = 0b1100; });
  adoptLive(unit, performance.now());
  assert.deepEqual([S.ui.outputs[2].muted, S.ui.outputs[3].muted], [true, true]);
  adoptLive(unit, performance.now(), true);
  assert.deepEqual([S.ui.outputs[2].muted, S.ui.outputs[3].muted], [false, false], 'after a push or recall the unit is read as it is');
  release();
  await waitIdle();
});

test('a pending edit stays until the user decides, even on a forced read', () => {
  S.live.connected = false;
  change('delay', [1], 3);
  S.live.connected = true;
  assert.ok(S.pending.has('delay:1'));
  adoptLive(unitWith(() => {}), performance.now(), true);
  assert.equal(S.ui.inputs[1].delay, 3);
});

test('an off filter keeps the slope chosen here: the unit keeps none for it', () => {
  S.offSlopes = { 'hp:4': 7 };
  const own = S.ui.outputs[1].xover.hp.type;
  adoptLive(unitWith(u => { u.outputs[0].xover.hp = { on: false, f: 80, type: 0 }; u.outputs[1].xover.hp = { on: false, f: 90, type: 0 }; }), 0, true);
  assert.deepEqual(S.ui.outputs[0].xover.hp, { on: false, f: 80, type: 7 });
  assert.deepEqual(S.ui.outputs[1].xover.hp, { on: false, f: 90, type: own }, 'without a choice the page keeps its own');
});

test('an opened file is not overwritten by the unit\'s reads; an unchanged read does nothing', () => {
  S.mode = 'file';
  adoptLive(unitWith(u => { u.inputs[0].gain = -3; }), 0);
  assert.equal(S.ui.inputs[0].gain, 0);
  assert.equal(S.unitLive.inputs[0].gain, -3, 'the unit\'s values are kept for the way back');
  S.mode = 'unit';
  const unit = unitWith(u => { u.inputs[0].gain = -3; });
  adoptLive(unit, 0);
  let told = 0;
  const off = subscribe('gain', () => told++);
  S.ui.inputs[0].gain = -4;   // a change of the page the read text cannot know of
  adoptLive(unit, 0);
  off();
  assert.equal(told, 0, 'the same text again is skipped');
});
