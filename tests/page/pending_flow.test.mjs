// Edits the unit has not received: kept as pending while it is away or refuses them, merged
// by value, and sent or discarded only when the user says so once it is back.
import { after, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';
import { answerNext, fresh, postsTo, program, S, subscribe } from './program.mjs';

const { change } = await page('actions/edits');
const { offerPending } = await page('actions/pending');
const { waitIdle } = await page('net/sender');

beforeEach(fresh);
// no read answers once the tests end: the page's polls stop with them
after(fresh);
// One turn of the event loop.
const turn = () => new Promise(r => setTimeout(r, 0));
// Waits until fn holds, at most 2 s.
async function until(fn) { for (let i = 0; i < 200 && !fn(); i++) await new Promise(r => setTimeout(r, 10)); }
const stored = () => JSON.parse(localStorage.getItem('d73.pending.127.0.0.1') ?? '[]').map(e => [e.kind, e.args, e.value]);
// Two edits made while the unit was away, the gain edited twice.
function editWhileAway() {
  S.live.connected = false;
  change('gain', [0], -3);
  change('mute', [5], true);
  change('gain', [0], -8);
  S.live.connected = true;
}

test('edits made while the unit is away are kept in the order of the last edit, one per value, and not sent', async () => {
  editWhileAway();
  await waitIdle();
  assert.deepEqual(program.posts, []);
  assert.deepEqual(stored(), [['mute', [5], true], ['gain', [0], -8]]);
  assert.deepEqual([...S.pending.keys()], ['mute:5', 'gain:0']);
});

test('an edit the unit refuses becomes pending; the same value going through later settles it', async () => {
  program.answer = () => ({ ok: false });
  change('delay', [2], 4);
  await waitIdle();
  assert.deepEqual(stored(), [['delay', [2], 4]]);
  assert.match(S.status.text, /^Not sent: the unit is not connected/);
  assert.equal(S.status.kind, 'warn');
  program.answer = () => ({ ok: true });
  change('delay', [2], 0);
  change('delay', [2], 4);
  await waitIdle();
  assert.deepEqual(stored(), [], 'the value pending went out');
});

test('once the unit is back the user is asked: Send sends each edit, Discard sends none, Later keeps them', async () => {
  const done = { send: 'Sent 2 pending edits to the unit', discard: 'Pending edits discarded: the page shows the unit', later: '' };
  for (const [choice, sent, left] of [['send', 2, 0], ['discard', 0, 0], ['later', 0, 2]]) {
    await fresh();
    program.read = () => ({});   // the unit's parameters: its links before the offer, all after a discard
    editWhileAway();
    const asked = answerNext(choice);
    offerPending();
    assert.match(await asked, /^2 edits were made while the unit was away and are not on the unit\. Send them now, or discard them/);
    if (done[choice]) await until(() => S.status.text === done[choice]);
    assert.equal(S.status.text, done[choice] || S.status.text, choice);
    assert.equal(postsTo('/api/gain').length + postsTo('/api/mute').length, sent, choice);
    assert.equal(stored().length, left, choice);
    await turn();
  }
});

test('the question comes once by itself; it waits while the unit is away or a file is shown', async () => {
  program.read = () => ({});   // the unit's links, read before each offer
  editWhileAway();
  S.live.connected = false;
  offerPending();
  S.live.connected = true; S.mode = 'file';
  offerPending();
  assert.equal(S.question, null);
  S.mode = 'unit';
  const later = answerNext('later');
  offerPending();
  await later;
  await turn();   // the answer is taken in the turns after it
  offerPending();
  assert.equal(S.question, null, 'asked once');
  const again = answerNext('later');
  offerPending(true);
  await again;
  await turn();
});

test('edits another tab sent meanwhile are not sent again', async () => {
  program.read = () => ({});
  editWhileAway();
  const asked = new Promise(resolve => {
    const off = subscribe('question', () => { if (!S.question) return; off(); localStorage.removeItem('d73.pending.127.0.0.1'); S.question.answer('send'); resolve(); });
  });
  offerPending();
  await asked;
  await turn();
  await waitIdle();
  assert.deepEqual(program.posts, []);
  assert.equal(S.status.text, 'The pending edits were already dealt with in another tab');
});
