// Requests for a chosen unit: the unit named in each, and a request for the first unit as
// it always was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { forUnit } = await page('net/api');

test('a request names the chosen unit: GET in its query, POST in its body; none for the first unit', () => {
  const rows = [
    // method, path, body, unit -> path, body
    ['GET', '/api/state', undefined, '', '/api/state', undefined],
    ['POST', '/api/gain', { channel: 1, db: -3 }, '', '/api/gain', { channel: 1, db: -3 }],
    ['POST', '/api/connect', undefined, '', '/api/connect', undefined],
    ['GET', '/api/state', undefined, '127.0.0.3', '/api/state?unit=127.0.0.3', undefined],
    ['GET', '/api/eq_export?channel=4', undefined, '127.0.0.3', '/api/eq_export?channel=4&unit=127.0.0.3', undefined],
    ['POST', '/api/gain', { channel: 1, db: -3 }, '127.0.0.3', '/api/gain', { channel: 1, db: -3, unit: '127.0.0.3' }],
    ['POST', '/api/connect', undefined, '127.0.0.3', '/api/connect', { unit: '127.0.0.3' }],
    // the unit list is the program's, whichever unit is shown
    ['GET', '/api/units', undefined, '127.0.0.3', '/api/units', undefined],
    ['POST', '/api/units/remove', { address: '127.0.0.3' }, '127.0.0.3', '/api/units/remove', { address: '127.0.0.3' }],
    // so is the history, whose own `unit` is a filter
    ['GET', '/api/events?unit=127.0.0.1&limit=100', undefined, '127.0.0.3', '/api/events?unit=127.0.0.1&limit=100', undefined],
    ['GET', '/api/events', undefined, '127.0.0.3', '/api/events', undefined],
    // a route that only begins like it is the unit's
    ['GET', '/api/eventsx', undefined, '127.0.0.3', '/api/eventsx?unit=127.0.0.3', undefined],
  ];
  for (const [method, path, body, unit, wantPath, wantBody] of rows) {
    const got = forUnit(method, path, body, unit);
    assert.equal(got.path, wantPath, `${method} ${path} for "${unit}"`);
    assert.deepEqual(got.body, wantBody, `${method} ${path} for "${unit}"`);
  }
});

test('the body the page built is not changed by naming the unit', () => {
  const body = { channel: 0, muted: true };
  forUnit('POST', '/api/mute', body, '127.0.0.3');
  assert.deepEqual(body, { channel: 0, muted: true });
});
