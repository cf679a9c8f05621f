// What the page says about the connection, in the program's own words: connecting with the
// handshake's progress, not reachable, not answering, held elsewhere; values the unit did
// not send; and the working preset's name.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, apiGet, apiPost, stopProgram, startProgram, waitConnected, programsBack } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser, { feed: false })); });
after(async () => {
  await browser.close();
  await programsBack();
});

const link = (state, extra = {}) => JSON.stringify({ state, done: 0, total: 69, error: '', unread_blocks: [], unread: [], ...extra });
const fake = async (route, body) => page.route(`**${route}`, r => r.fulfill({ contentType: 'application/json', body }));

test('each state of the connection has its own words', async () => {
  const away = JSON.stringify({ ...(await apiGet('/api/state')), connected: false });
  await fake('/api/state', away);
  const rows = [
    // what the program says, what the pill and the footer say
    [link('connecting', { done: 34 }), 'connecting', 'Connecting… 34 of 69', /handshake takes about 25 s/],
    [link('unreachable', { error: 'Connection refused' }), 'unit', 'Unit not reachable (retrying)', /No unit can be reached at this address/],
    [link('not_answering'), 'silent', 'Unit not answering (retrying)', /accepts the connection but does not answer/],
    [link('elsewhere'), 'elsewhere', 'Unit may be controlled elsewhere', /another program may be controlling it/],
  ];
  for (const [body, state, text, note] of rows) {
    await fake('/api/connection', body);
    await page.waitForSelector(`#conn[data-state=${state}]`, { timeout: 10000 });
    await page.waitForFunction(t => document.querySelector('#conn-text').textContent === t, text, { timeout: 5000 });
    assert.match(await page.textContent('#conn-note'), note, state);
    await page.unroute('**/api/connection');
  }
  await page.unroute('**/api/state');
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 10000 });
  assert.equal(await page.textContent('#conn-text'), 'Connected');
});

test('values the unit did not send are shown as not read, and a save of the unit is refused', async () => {
  const status = JSON.parse(link('connected', { done: 69, unread_blocks: [5], unread: ['/inputs/1/gain', '/inputs/1/delay'] }));
  await fake('/api/connection', JSON.stringify(status));
  await page.waitForSelector('.strip[data-ch="1"][data-unread]', { timeout: 10000 });
  assert.equal(await page.getAttribute('.strip[data-ch="1"]', 'data-unread'), 'gain, delay');
  assert.equal(await page.isVisible('.strip[data-ch="1"] .unread'), true);
  assert.equal(await page.$('.strip[data-ch="2"][data-unread]'), null);
  await page.fill('#save-name', 'unread-test');
  await page.click('#save-btn');
  await page.waitForFunction(() => /^Not saved: 2 of the unit's values were not read/.test(document.querySelector('#status').textContent));
  assert.ok(!(await apiGet('/api/prs/list')).includes('unread-test.prs'), 'no file written');
  await page.unroute('**/api/connection');
  await page.waitForSelector('.strip[data-ch="1"]:not([data-unread])', { timeout: 10000 });
});

test('the working preset name is kept, shown in the header and saved', async () => {
  assert.deepEqual(await apiPost('/api/preset/name', { name: 'Show A' }), { ok: true });
  assert.equal((await apiGet('/api/livestate')).preset_name, 'Show A');
  await page.waitForFunction(() => /· Show A/.test(document.querySelector('#preset-badge').textContent), null, { timeout: 10000 });
  await page.fill('#save-name', 'working-name');
  await page.click('#save-btn');
  await page.waitForFunction(() => /Saved the page as working-name\.prs/.test(document.querySelector('#status').textContent));
  const loaded = await apiPost('/api/prs/load', { file: 'working-name.prs' });
  assert.equal(loaded.preset.preset_name, 'Show A');
  await apiPost('/api/preset/name', { name: '' });
  await page.waitForFunction(() => !/Show A/.test(document.querySelector('#preset-badge').textContent), null, { timeout: 10000 });
});

test('after the unit went away and came back, the page says connecting during the handshake', async () => {
  await stopProgram('sim');
  await page.waitForSelector('#conn[data-state=unit]', { timeout: 20000 });
  assert.equal(await page.textContent('#conn-text'), 'Unit not reachable (retrying)');
  await startProgram('sim');
  await page.waitForFunction(() => /^Connecting… \d+ of 69$/.test(document.querySelector('#conn-text').textContent), null, { timeout: 20000 });
  await waitConnected();
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 15000 });
  assert.deepEqual(errors, []);
});
