// What this computer knows (edits the unit has not received, the generator as set here)
// belongs to the program, not to one browser: another browser and a restart of the program
// find it. Which unit a tab shows is the tab's own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, apiGet, apiPost, commitNumber, settled, stopProgram, startProgram, waitConnected, programsBack, URL, serverAnswers } from './lib.mjs';

const OTHER = '127.0.0.3';
let browser;
before(async () => { browser = await launch(); });
after(async () => {
  await browser.close();
  await programsBack();
  if ((await apiGet('/api/units')).units.some(u => u.address === OTHER)) await apiPost('/api/units/remove', { address: OTHER });
});

const strip = (ch, what) => `.strip[data-ch="${ch}"] ${what}`;
const pending = p => p.$eval('#pending', b => (b.hidden ? 0 : parseInt(b.textContent, 10)));
// A page whatever the unit does, once its first reads are done.
async function anyPage(b = browser) {
  const page = await b.context.newPage();
  await page.goto(URL + '/');
  await page.waitForSelector('body[data-built]', { state: 'attached', timeout: 30000 });
  await page.waitForFunction(() => document.querySelector('#conn').dataset.state !== '', null, { timeout: 30000 });
  return page;
}

test('a tab keeps the unit it shows: another tab choosing a unit does not move it, and a new tab starts on the first', async () => {
  assert.equal((await apiPost('/api/units/add', { address: OTHER })).ok, true);
  const { page: first } = await openPage(browser);
  const { page: second } = await openPage(browser);
  await second.click('#unit-pick');
  await Promise.all([second.waitForEvent('load'), second.click(`.urow[data-address="${OTHER}"] .uname`)]);
  await second.waitForFunction(a => document.querySelector('#ip-input').value === a, OTHER, { timeout: 10000 });
  await first.reload();
  await first.waitForSelector('#conn[data-state=connected]', { timeout: 30000 });
  assert.equal(await first.inputValue('#ip-input'), '127.0.0.1', 'the reloaded tab still shows its own unit');
  const third = await anyPage();
  assert.equal(await third.inputValue('#ip-input'), '127.0.0.1', 'a new tab starts on the first unit');
  await second.reload();
  await second.waitForFunction(a => document.querySelector('#ip-input').value === a, OTHER, { timeout: 10000 });
  for (const p of [first, second, third]) await p.close();
  assert.equal((await apiPost('/api/units/remove', { address: OTHER })).ok, true);
});

test('an edit made while the unit is away is kept by the program: another browser and a restart of the program find it', async () => {
  await stopProgram('sim');
  const page = await anyPage();
  await page.waitForFunction(() => document.querySelector('#conn').dataset.state !== 'connected', null, { timeout: 30000 });
  await commitNumber(page, strip(0, '.gain-box'), '-15');
  await page.waitForFunction(() => !document.querySelector('#pending').hidden);
  assert.equal(await pending(page), 1);
  await page.waitForFunction(async () => (await (await fetch('/api/known')).json()).known.pending?.length === 1);

  const other = await launch();
  const there = await anyPage(other);
  await there.waitForFunction(() => !document.querySelector('#pending').hidden, null, { timeout: 10000 });
  assert.equal(await pending(there), 1);
  assert.equal(await there.inputValue(strip(0, '.gain-box')), '-15.0');
  await other.close();

  await stopProgram('server');
  await startProgram('server');
  await serverAnswers();   // no unit to connect to: the program's own answer is the marker
  await page.reload();
  await page.waitForSelector('body[data-built]', { state: 'attached', timeout: 30000 });
  await page.waitForFunction(() => !document.querySelector('#pending').hidden, null, { timeout: 30000 });
  assert.equal(await page.inputValue(strip(0, '.gain-box')), '-15.0', 'the edit outlived the program');

  await startProgram('sim');
  await waitConnected();
  await page.waitForSelector('#modal-back.on', { timeout: 60000 });
  assert.match(await page.textContent('#modal-text'), /In 1 gain: -15/);
  await page.click('#modal .btns button:text("Discard")');
  await page.waitForFunction(() => document.querySelector('#pending').hidden);
  assert.equal((await apiGet('/api/known')).known.pending, undefined);
  await page.close();
});

test('the generator switched on here is known after a restart of the program', async () => {
  const { page } = await openPage(browser);
  await page.click('.tabs button[data-tab=sys]');
  await page.selectOption('#gen-source', '1');   // pink noise
  await page.click('#modal-ok');
  await settled(page);
  await stopProgram('server');
  await startProgram('server');
  await waitConnected();
  await page.reload();
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 60000 });
  await page.click('.tabs button[data-tab=sys]');
  assert.equal(await page.$eval('#gen-source', s => s.selectedOptions[0].textContent), 'Pink noise');
  assert.equal(await page.textContent('#gen-known'), 'As last set from this computer');
  assert.match(await page.textContent('#gen-alarm-text'), /Generator on: Pink noise/);
  await page.selectOption('#gen-source', '0');
  await settled(page);
  await page.close();
});

test('pending edits meet links made elsewhere meanwhile: the offer says what each changes, and an edit whose channel joined a group asks', async () => {
  for (let p = 0; p < 4; p++) await apiPost('/api/link', { channel: p, mask: 1 << p });   // no input linked
  // polling, so that its reads can be answered here
  const { page } = await openPage(browser, { feed: false });
  // the page alone sees the unit as away
  const body = JSON.stringify({ ...(await apiGet('/api/state')), connected: false });
  const unreachable = JSON.stringify({ state: 'unreachable', done: 0, total: 69, error: 'Connection refused', unread_blocks: [], unread: [] });
  await page.route('**/api/state', r => r.fulfill({ contentType: 'application/json', body }));
  await page.route('**/api/connection', r => r.fulfill({ contentType: 'application/json', body: unreachable }));
  await page.waitForSelector('#conn[data-state=unit]');
  await commitNumber(page, strip(2, '.gain-box'), '-10');
  await commitNumber(page, strip(3, '.gain-box'), '-2');
  await page.click(strip(2, '.mute'));
  assert.equal(await pending(page), 3);
  // meanwhile another page links In 3 and In 4
  await apiPost('/api/link', { channel: 2, mask: 12 });
  await apiPost('/api/link', { channel: 3, mask: 12 });
  await page.unroute('**/api/state');
  await page.unroute('**/api/connection');
  await page.waitForSelector('#modal-back.on', { timeout: 20000 });
  const offer = await page.textContent('#modal-text');
  assert.match(offer, /In 3 gain: -10 \(changes In 3, In 4; In 4 linked since\)/);
  assert.match(offer, /In 4 gain: -2 \(changes In 3, In 4; In 3 linked since\)/);
  await page.click('#modal-ok');   // Send
  const answer = async (pattern, button) => {
    await page.waitForFunction(p => document.querySelector('#modal-back.on') && new RegExp(p).test(document.querySelector('#modal-text').textContent), pattern, { timeout: 10000 });
    await page.click(`#modal .btns button:text-is("${button}")`);
  };
  await answer('^In 3 gain: -10 was made before In 4 was linked with In 3\\. Sent now, it changes In 3, In 4', 'Send to the group');
  await answer('^In 4 gain: -2 ', 'Drop it');
  await answer('^In 3 mute', 'Drop it');
  await page.waitForFunction(() => /^Sent 1 pending edit to the unit; 2 dropped/.test(document.querySelector('#status').textContent), null, { timeout: 10000 });
  const unit = (await apiPost('/api/refresh')).ok && await apiGet('/api/livestate');
  assert.deepEqual(unit.inputs.slice(2, 4).map(c => [c.gain, c.muted]), [[-10, false], [-10, false]], 'nobody muted In 4');
  for (let p = 0; p < 4; p++) await apiPost('/api/link', { channel: p, mask: 1 << p });
  for (const c of [2, 3]) await apiPost('/api/gain', { channel: c, db: 0 });
  await page.close();
});
