// The program's word on the connection read into the page: the pill's state, the
// handshake's progress and the values the unit did not send, by channel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { LINK_STATE, linkProgress, unreadByChannel, unreadList } = await page('rules/link_word');

test('each of the program\'s states has a pill state; "connected" against the state is a handshake', () => {
  assert.deepEqual(LINK_STATE, { connected: 'connecting', connecting: 'connecting', unreachable: 'unit', not_answering: 'silent', elsewhere: 'elsewhere' });
});

test('the handshake\'s progress only while connecting and with a total', () => {
  const rows = [
    [{ state: 'connecting', done: 34, total: 69 }, [34, 69]],
    [{ state: 'connecting', done: 0, total: 69 }, [0, 69]],
    [{ state: 'connecting', done: 80, total: 69 }, [69, 69]],
    [{ state: 'connecting', done: 3, total: 0 }, null],
    [{ state: 'connecting', done: 'x', total: 69 }, null],
    [{ state: 'connected', done: 69, total: 69 }, null],
    [{ state: 'unreachable', done: 0, total: 69 }, null],
    [null, null],
  ];
  for (const [l, want] of rows) assert.deepEqual(linkProgress(l), want, JSON.stringify(l));
});

test('unread values go to their channel: outputs after the four inputs; other paths are left', () => {
  const paths = ['/inputs/1/gain', '/inputs/1/eq/3', '/outputs/0/muted', '/outputs/7/delay', '/generator/level', '/inputs/x/gain'];
  assert.deepEqual(unreadByChannel(paths), { 1: ['gain', 'eq/3'], 4: ['muted'], 11: ['delay'] });
  assert.deepEqual(unreadByChannel([]), {});
  assert.deepEqual(unreadList({ state: 'connected', unread: ['/inputs/0/gain', 5] }), ['/inputs/0/gain']);
  assert.deepEqual(unreadList({ state: 'connected' }), []);
  assert.deepEqual(unreadList(null), []);
});
