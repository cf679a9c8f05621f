// The unit or the control program going away: edits are kept and offered back, nothing
// changes while the program is gone, and the page reads everything again when it returns.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, settled, commitNumber, apiGet, apiPost, stopProgram, startProgram, freezeProgram, thawProgram, waitConnected, programsBack, feedCaughtUp, toUnit } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser, { feed: false })); });
after(async () => {
  await browser.close();
  await programsBack();
});

const strip = (ch, what) => `.strip[data-ch="${ch}"] ${what}`;
const posts = [];
const watchPosts = p => p.on('request', r => { if (toUnit(r)) posts.push([new URL(r.url()).pathname, JSON.parse(r.postData() || '{}')]); });
const pending = p => p.$eval('#pending', b => (b.hidden ? 0 : parseInt(b.textContent, 10)));
const stateBody = async connected => JSON.stringify({ ...(await apiGet('/api/state')), connected });
// what the program says of the connection while the page is shown the unit as away
const unreachable = JSON.stringify({ state: 'unreachable', done: 0, total: 69, error: 'Connection refused', unread_blocks: [], unread: [] });
const away = async p => {
  const body = await stateBody(false);
  await p.route('**/api/state', r => r.fulfill({ contentType: 'application/json', body }));
  await p.route('**/api/connection', r => r.fulfill({ contentType: 'application/json', body: unreachable }));
};
const back = async p => { await p.unroute('**/api/state'); await p.unroute('**/api/connection'); };

test('pending edits: "Later" keeps them, the header offers them again, "Discard" shows the unit and sends nothing', async () => {
  watchPosts(page);
  await commitNumber(page, strip(2, '.gain-box'), '-2');
  await settled(page);
  // the page alone sees the unit as away
  await away(page);
  await page.waitForSelector('#conn[data-state=unit]');
  assert.doesNotMatch(await page.textContent('#status'), /^(Ready|Connected)/, 'the footer does not call an absent unit ready');
  posts.length = 0;
  await commitNumber(page, strip(2, '.gain-box'), '-14');
  await page.click(strip(3, '.pol'));
  assert.equal(await pending(page), 2);
  assert.equal(await page.inputValue(strip(2, '.gain-box')), '-14.0', 'the page shows the edit');
  assert.deepEqual(posts, [], 'nothing sent while the unit is away');

  await back(page);
  await page.waitForSelector('#modal-back.on', { timeout: 10000 });
  assert.match(await page.textContent('#modal-text'), /2 edits were made while the unit was away/);
  await page.click('#modal-cancel');   // Later
  assert.equal(await pending(page), 2);
  await feedCaughtUp(page);
  assert.equal(await page.isVisible('#modal-back.on'), false, 'not asked again unprompted');
  assert.equal(await page.inputValue(strip(2, '.gain-box')), '-14.0', 'a pending value is not overwritten by the unit');

  await page.click('#pending');
  await page.waitForSelector('#modal-back.on');
  await page.click('#modal .btns button:text("Discard")');
  await page.waitForFunction(() => document.querySelector('.strip[data-ch="2"] .gain-box').value === '-2.0');
  assert.equal(await pending(page), 0);
  assert.deepEqual(posts, []);
  assert.equal((await apiGet('/api/livestate')).inputs[2].gain, -2);
});

test('two tabs on one unit share one list of pending edits; one sends them, the other is told', async () => {
  const { page: other } = await openPage(browser, { feed: false });
  await commitNumber(page, strip(1, '.gain-box'), '0');
  await settled(page);
  const muted = await page.$eval(strip(8, '.mute'), e => e.classList.contains('on'));
  for (const p of [page, other]) {
    await away(p);
    await p.waitForSelector('#conn[data-state=unit]');
  }
  await commitNumber(page, strip(1, '.gain-box'), '-6.5');
  await other.click(strip(8, '.mute'));
  for (const p of [page, other]) await p.waitForFunction(() => document.querySelector('#pending').textContent === '2 pending edits');
  await other.waitForFunction(() => document.querySelector('.strip[data-ch="1"] .gain-box').value === '-6.5');

  for (const p of [page, other]) await back(p);
  await page.waitForSelector('#modal-back.on', { timeout: 10000 });
  await page.click('#modal-ok');   // Send
  await settled(page);
  await page.waitForFunction(() => document.querySelector('#pending').hidden);
  await other.waitForSelector('#modal-back.on', { timeout: 10000 });
  await other.click('#modal-ok');
  await other.waitForFunction(() => /already dealt with in another tab/.test(document.querySelector('#status').textContent));
  const unit = await apiGet('/api/livestate');
  assert.equal(unit.inputs[1].gain, -6.5);
  assert.equal(unit.outputs[4].muted, !muted);
  await other.close();
});

test('the control program not answering: the page says so, greys out and changes nothing, then reads it all again', async () => {
  const cases = [
    // how the program goes away and comes back
    ['refused', async p => p.route('**/api/**', r => r.abort('connectionrefused')), async p => p.unroute('**/api/**')],
    ['frozen', async () => freezeProgram('server'), async () => thawProgram('server')],
  ];
  for (const [how, leave, ret] of cases) {
    const muted = await page.$eval(strip(4, '.mute'), e => e.classList.contains('on'));
    const t0 = Date.now();
    await leave(page);
    await page.waitForSelector('#conn[data-state=server]', { timeout: 15000 });
    console.log(`${how}: seen after ${Date.now() - t0} ms`);
    assert.equal(await page.textContent('#conn-text'), 'Control program not reachable');
    assert.equal(await page.textContent('#conn-note'), 'The control program is not running');
    assert.equal(await page.textContent('#src-badge'), 'Showing: last values read');
    assert.equal(await page.$eval('#app', a => a.inert), true, `${how}: controls out of reach`);
    posts.length = 0;
    await page.$eval(strip(4, '.mute'), b => b.click());   // even a scripted click changes nothing
    await page.keyboard.press('Control+z');
    assert.equal(await page.$eval(strip(4, '.mute'), e => e.classList.contains('on')), muted, `${how}: the mute button is unchanged`);
    assert.deepEqual(posts, [], `${how}: nothing sent`);
    if (how === 'refused') await apiPost('/api/gain', { channel: 1, db: -3.3 });   // changed meanwhile, elsewhere
    await ret(page);
    await page.waitForSelector('#conn[data-state=connected]', { timeout: 15000 });
    assert.equal(await page.$eval('#app', a => a.inert), false);
    if (how === 'refused') assert.equal(await page.inputValue(strip(1, '.gain-box')), '-3.3', 'read again on return');
  }
  assert.deepEqual(errors.filter(e => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(e)), []);
});

test('edits made while the unit is away survive a reload and reach it when the user sends them', async () => {
  await commitNumber(page, strip(9, '.gain-box'), '0');
  await settled(page);
  const muted = await page.$eval(strip(10, '.mute'), e => e.classList.contains('on'));
  await stopProgram('sim');
  await page.waitForSelector('#conn[data-state=unit]', { timeout: 20000 });
  assert.equal(await page.textContent('#conn-text'), 'Unit not reachable (retrying)');
  await commitNumber(page, strip(9, '.gain-box'), '-13');
  await page.click(strip(10, '.mute'));
  await page.click('.tabs button[data-tab=eq]');
  await page.selectOption('#ch-select', '9');
  await page.click('#eq-bypass');   // a value the unit never reports
  assert.equal(await pending(page), 3);

  await page.reload();
  await page.waitForSelector('#conn[data-state=unit]');
  assert.equal(await pending(page), 3, 'kept across a reload');
  assert.equal(await page.inputValue(strip(9, '.gain-box')), '-13.0');
  assert.equal(await page.$eval(strip(10, '.mute'), e => e.classList.contains('on')), !muted);

  await startProgram('sim');
  await waitConnected();
  await page.waitForSelector('#modal-back.on', { timeout: 15000 });
  assert.match(await page.textContent('#modal-text'), /3 edits were made while the unit was away/);
  assert.notEqual((await apiGet('/api/livestate')).outputs[5].gain, -13, 'nothing sent before the user says so');
  await page.click('#modal-ok');   // Send
  await settled(page);
  await page.waitForFunction(() => document.querySelector('#pending').hidden);
  const unit = await apiGet('/api/livestate');
  assert.equal(unit.outputs[5].gain, -13);
  assert.equal(unit.outputs[6].muted, !muted);
  await page.selectOption('#ch-select', '9');
  assert.equal(await page.textContent('#eqbyp-known'), 'as set here');
});

test('the control program stopped and started again: shown at once, then the page follows the new one', async () => {
  await stopProgram('server');
  await page.waitForSelector('#conn[data-state=server]', { timeout: 10000 });
  assert.equal(await page.textContent('#conn-note'), 'The control program is not running');
  await startProgram('server');
  // the new program answers once its first handshake has run
  await waitConnected();
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 15000 });
  assert.equal(await page.textContent('#conn-note'), '');
  await commitNumber(page, strip(0, '.gain-box'), '-4.4');
  await settled(page);
  assert.equal((await apiGet('/api/livestate')).inputs[0].gain, -4.4, 'edits reach the unit again');
});
