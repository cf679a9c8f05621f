// Every control change: the page's copy and its link group, the undo list with its question
// before a level rises, edits held back while a push or recall runs, and the generator guard.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';
import { answerNext, fresh, postsTo, program, S, subscribe } from './program.mjs';

const { change, history, redo, undo, HISTORY_MAX } = await page('actions/edits');
const { exclusive } = await page('actions/busy');
const { adoptLive } = await page('actions/live');
const { setGenSource } = await page('actions/generator');
const { waitIdle } = await page('net/sender');
const { defaultUi } = await page('rules/model');

beforeEach(fresh);
const gains = () => postsTo('/api/gain').map(([, b]) => [b.channel, b.db]);

test('an edit of a linked channel sets the whole group in the page and goes to the unit once', async () => {
  S.ui.inputs[0].link_mask = S.ui.inputs[1].link_mask = 0b11;
  const seen = [];
  const offs = [subscribe('gain:0', () => seen.push('gain:0')), subscribe('gain:1', () => seen.push('gain:1')), subscribe('gain', a => seen.push(`gain ${a}`))];
  change('gain', [0], -6);
  offs.forEach(off => off());
  assert.deepEqual([S.ui.inputs[0].gain, S.ui.inputs[1].gain, S.ui.inputs[2].gain], [-6, -6, 0]);
  assert.deepEqual(seen, ['gain:0', 'gain 0', 'gain:1', 'gain 1']);
  await waitIdle();
  assert.deepEqual(gains(), [[0, -6]], 'the unit mirrors it: one request');
  change('gain', [0], -6);
  await waitIdle();
  assert.equal(gains().length, 1, 'the same value again sends nothing');
  assert.equal(history.undo.length, 1);
});

test('nothing changes while the program is away; an opened file is edited in the page only', async () => {
  S.net = 'lost';
  change('mute', [3], true);
  assert.equal(S.ui.inputs[3].muted, false);
  assert.equal(history.undo.length, 0);
  S.net = 'ok'; S.mode = 'file'; S.file = 'show.prs';
  let source = 0;
  const off = subscribe('source', () => source++);
  change('mute', [3], true);
  off();
  await waitIdle();
  assert.equal(S.ui.inputs[3].muted, true);
  assert.equal(S.dirty, true);
  assert.equal(source, 1, 'the badge hears of the edit once');
  assert.deepEqual(program.posts, []);
});

test('an undo or redo that raises a level by more than 6 dB asks first; No leaves everything as it is', async () => {
  // [the gain before, after the edit, whether its undo asks]; its redo asks when the edit rose
  const cases = [[0, -20, true], [0, -6, false], [-3, -9.5, true], [-40, -30, false], [-20, -10, false]];
  for (const [before, after, asks] of cases) {
    await fresh();
    S.ui.outputs[0].gain = before;
    change('gain', [4], after);
    await waitIdle();
    program.posts.length = 0;
    const question = asks ? answerNext(false) : null;
    await undo();
    if (asks) {
      assert.match(await question, new RegExp(`^Undo raises Out 1 gain by ${(before - after).toFixed(1)} dB at once`));
      assert.equal(S.ui.outputs[0].gain, after, `${before} → ${after}: No keeps the value`);
      assert.equal(history.undo.length, 1, 'and the step');
      assert.deepEqual(program.posts, []);
      const yes = answerNext(true);
      await undo();
      await yes;
    }
    await waitIdle();
    assert.equal(S.ui.outputs[0].gain, before, `${before} → ${after}: undone`);
    assert.deepEqual(gains(), [[4, before]]);
    assert.deepEqual([history.undo.length, history.redo.length], [0, 1]);
    const redoAsks = after - before > 6 ? answerNext(true) : null;
    await redo();
    if (redoAsks) assert.match(await redoAsks, /^Redo raises Out 1 gain by 10\.0 dB at once/);
    assert.equal(S.ui.outputs[0].gain, after);
  }
});

test('an undo asked about does nothing when the program went away or the list moved meanwhile', async () => {
  change('gain', [0], -20);
  // what happens while the question is open, before the yes
  const meanwhile = fn => new Promise(resolve => {
    const off = subscribe('question', () => { if (!S.question) return; off(); fn(); S.question.answer(true); resolve(); });
  });
  const lost = meanwhile(() => { S.net = 'lost'; });
  await undo();
  await lost;
  assert.equal(S.ui.inputs[0].gain, -20);
  S.net = 'ok';
  const second = meanwhile(() => change('gain', [1], -3));
  await undo();
  await second;
  assert.equal(S.ui.inputs[0].gain, -20, 'a newer edit came first: the undo asked about is not the top one');
  assert.equal(S.ui.inputs[1].gain, -3);
});

test('one gesture is one undo step; another gesture or another value starts a new one; the list keeps the last 300', async () => {
  change('gain', [2], -1, { gesture: 7 });
  change('gain', [2], -2, { gesture: 7 });
  change('gain', [2], -3, { gesture: 7 });
  change('gain', [2], -4, { gesture: 8 });
  change('delay', [2], 1, { gesture: 8 });
  assert.deepEqual(history.undo.map(e => [e.key, e.before, e.after]), [['gain:2', 0, -3], ['gain:2', -3, -4], ['delay:2', 0, 1]]);
  await undo(); await undo();
  assert.equal(S.ui.inputs[2].gain, -3);
  change('mute', [2], true);
  assert.equal(history.redo.length, 0, 'a new edit ends the redo list');
  for (let i = 0; i < HISTORY_MAX + 5; i++) change('delay', [3], i + 1);
  assert.equal(history.undo.length, HISTORY_MAX);
  assert.equal(history.undo[0].before, 5, 'the oldest steps went first');
});

// A push or a recall as the page runs it: the program answers when the test says.
function operation() {
  let end;
  const done = new Promise(resolve => { end = resolve; });
  const run = exclusive('Pushing show.prs', 10, ms => ms / 10, () => done);
  return { run, end };
}

test('edits during a push are shown at once and sent after it, on top of what the unit then holds', async () => {
  const op = operation();
  change('gain', [5], -4);
  change('gain', [5], -5);
  change('mute', [6], true);
  assert.deepEqual([S.ui.outputs[1].gain, S.ui.outputs[2].muted], [-5, true], 'shown at once');
  assert.equal(S.busy.held.size, 2, 'the last value of each waits');
  assert.match(S.status.text, /^Pushing show\.prs is running: 2 edits wait and go out when it ends/);
  await waitIdle();
  assert.deepEqual(program.posts, [], 'nothing goes out during the push');
  // the push ends and the page reads the unit: its values, then the waiting edits over them
  const unit = defaultUi();
  unit.outputs[1].gain = -12;
  adoptLive(unit, 0, true);
  assert.equal(S.ui.outputs[1].gain, -12);
  op.end();
  await op.run;
  await waitIdle();
  assert.equal(S.busy, null);
  assert.deepEqual(gains(), [[5, -5]]);
  assert.deepEqual(postsTo('/api/mute').map(([, b]) => [b.channel, b.muted]), [[6, true]]);
  assert.equal(S.ui.outputs[1].gain, -5);
  assert.match(S.status.text, /^Pushing show\.prs ended; sending the 2 edits made meanwhile/);
});

test('an edit held back is sent even when the unit could not be read back after the push', async () => {
  const op = operation();
  change('delay', [7], 2.5);
  op.end();
  await op.run;
  await waitIdle();
  assert.deepEqual(postsTo('/api/delay').map(([, b]) => [b.channel, b.ms]), [[7, 2.5]]);
});

test('a second operation is refused while one runs', async () => {
  const op = operation();
  await assert.rejects(exclusive('Recalling preset 2', 0, () => 0, async () => {}), /Pushing show\.prs is still running/);
  op.end();
  await op.run;
});

test('the generator plays a test signal only after a yes; off and the same source need none', async () => {
  const no = answerNext(false);
  let drawn = 0;
  const off = subscribe('gen:', () => drawn++);
  await setGenSource(3);
  assert.match(await no, /^Switch the generator to Sine 1k Hz\?/);
  assert.equal(S.gen, null);
  assert.equal(drawn, 1, 'the list is drawn again with the value as it was');
  const yes = answerNext(true);
  await setGenSource(3);
  await yes;
  await waitIdle();
  assert.deepEqual(S.gen, { source: 3, freq_idx: 17 });
  let asked = false;
  const watch = subscribe('question', () => { asked = asked || !!S.question; });
  await setGenSource(3);
  await setGenSource(0);
  watch(); off();
  await waitIdle();
  assert.equal(asked, false);
  assert.deepEqual(postsTo('/api/generator').map(([, b]) => [b.source, b.freq_idx]), [[3, 17], [0, 17]]);
});

test('a value never read takes only a whole value of its own; its undo makes it unknown again and sends nothing', async () => {
  const { typed } = await page('store/typing');
  S.unreadKeys = new Set(['gain:1', 'band:1,0']);
  change('gain', [1], -0.5, { gesture: 'nudge' });
  change('band', [1, 0], { f: 100, g: 3, q: 1, t: 0, bypass: false });
  assert.match(S.status.text, /^Not sent: In 2 EQ band 1 was not read from the unit, so the rest of it is unknown/);
  await waitIdle();
  assert.deepEqual(program.posts, [], 'a step from a stand-in, or a part of a record, is refused');
  typed(() => change('gain', [1], -12));
  await waitIdle();
  assert.deepEqual(gains(), [[1, -12]]);
  assert.equal(S.unreadKeys.has('gain:1'), false, 'the unit now holds a value the page knows');
  program.posts.length = 0;
  await undo();
  await waitIdle();
  assert.equal(S.unreadKeys.has('gain:1'), true);
  assert.match(S.status.text, /goes back to not read; nothing was sent$/);
  assert.deepEqual(program.posts, []);
});
