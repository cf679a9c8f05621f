// The pending edits across a reload: a new store over the same browser storage finds them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { makeStore } = await page('rules/storage');
const { readQueue, writeQueue, queueAdd, settles } = await page('rules/pending_queue');
const known = kind => ['gain', 'band', 'gen', 'links'].includes(kind);

// The browser's storage as the page sees it: strings by key, kept across reloads.
function fakeStorage() {
  const m = new Map();
  return { m, getItem: k => (m.has(k) ? m.get(k) : null), setItem: (k, v) => { m.set(k, String(v)); }, removeItem: k => { m.delete(k); } };
}
// One page load on a unit address: its own store over the shared storage.
const load = (storage, ip) => makeStore(() => storage, () => ip);

test('edits kept while the unit is away are found again after a reload, in the order of the last edits', () => {
  const storage = fakeStorage();
  const before = load(storage, '127.0.0.1');
  const q = readQueue(before, known);
  queueAdd(q, { kind: 'gain', args: [0], value: -6 });
  queueAdd(q, { kind: 'band', args: [4, 2], value: { f: 1000, g: 3, q: 2, t: 0, bypass: false } });
  queueAdd(q, { kind: 'gain', args: [0], value: -7.5 });   // the same value again goes last
  writeQueue(before, q);

  const after = readQueue(load(storage, '127.0.0.1'), known);
  assert.deepEqual([...after.keys()], ['band:4,2', 'gain:0']);
  assert.equal(after.get('gain:0').value, -7.5);
  assert.deepEqual(after.get('band:4,2').value, { f: 1000, g: 3, q: 2, t: 0, bypass: false });
});

test('a queued value is a copy: later changes of the page do not reach it', () => {
  const storage = fakeStorage(), store = load(storage, '127.0.0.1');
  const band = { f: 1000, g: 3, q: 2, t: 0, bypass: false };
  const q = readQueue(store, known);
  queueAdd(q, { kind: 'band', args: [0, 0], value: band });
  band.g = 9;
  writeQueue(store, q);
  assert.equal(readQueue(store, known).get('band:0,0').value.g, 3);
});

test('each unit address has its own list, and an empty list leaves nothing stored', () => {
  const storage = fakeStorage();
  const a = load(storage, '127.0.0.1'), b = load(storage, '127.0.0.5');
  const q = readQueue(a, known);
  queueAdd(q, { kind: 'gen', args: [], value: { source: 3, freq_idx: 17 } });
  writeQueue(a, q);
  assert.equal(readQueue(b, known).size, 0);
  assert.equal(readQueue(load(storage, '127.0.0.1'), known).size, 1);
  q.clear();
  writeQueue(a, q);
  assert.equal(storage.m.size, 0);
});

test('what another version or a damaged store left is read without failing', () => {
  const rows = [
    ['not JSON', '{'], ['not a list', '{"kind":"gain"}'],
    ['unknown kinds and entries without arguments', JSON.stringify([{ kind: 'gone', args: [0], value: 1 }, { kind: 'gain', value: 1 }, null, { kind: 'gain', args: [1], value: -3 }])],
  ];
  for (const [what, text] of rows) {
    const storage = fakeStorage();
    storage.setItem('d73.pending.127.0.0.1', text);
    const q = readQueue(load(storage, '127.0.0.1'), known);
    assert.deepEqual([...q.keys()], what.startsWith('unknown') ? ['gain:1'] : [], what);
  }
});

test('storage that refuses writes loses the list quietly', () => {
  const store = makeStore(() => { throw new Error('storage off'); }, () => '127.0.0.1');
  const q = new Map();
  queueAdd(q, { kind: 'gain', args: [0], value: 1 });
  assert.doesNotThrow(() => writeQueue(store, q));
  assert.equal(readQueue(store, known).size, 0);
});

test('a sent value settles its pending entry only when it is the value kept', () => {
  const e = { kind: 'gain', args: [0], value: -6 };
  assert.equal(settles(e, -6), true);
  assert.equal(settles(e, -7), false);
  assert.equal(settles(e, undefined), true);
  assert.equal(settles(undefined, -6), false);
});

test('a linked edit is checked against the links as they are when it goes', async () => {
  const { linkReach } = await page('rules/pending_queue');
  const rows = [
    // made for, linked now, what sending changes, who joined since
    { group: undefined, args: [2], now: [2], grown: [] },
    { group: undefined, args: [2], now: [2, 3], grown: [3] },
    { group: [2, 3], args: [2], now: [2, 3], grown: [] },
    { group: [2, 3], args: [3], now: [3], grown: [] },
    { group: [0, 1], args: [1], now: [0, 1, 2, 3], grown: [2, 3] },
  ];
  for (const r of rows) {
    const e = { kind: 'gain', args: r.args, value: -10, ...(r.group ? { group: r.group } : {}) };
    assert.deepEqual(linkReach(e, r.now), { changes: r.now, grown: r.grown }, JSON.stringify(r));
  }
  // the group goes into the list with the edit, and out of it again
  const m = new Map();
  queueAdd(m, { kind: 'gain', args: [2], value: -10, group: [2, 3] });
  queueAdd(m, { kind: 'mute', args: [2], value: true });
  assert.deepEqual([...m.values()], [{ kind: 'gain', args: [2], value: -10, group: [2, 3] }, { kind: 'mute', args: [2], value: true }]);
});
