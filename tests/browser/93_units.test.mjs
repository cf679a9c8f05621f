// The unit picker: adding a unit, showing it (every request then names it), back to the
// first unit (requests as they always were), removing it. 127.0.0.3 has no unit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, apiGet, apiPost, confirmAsked } from './lib.mjs';

const OTHER = '127.0.0.3';
let browser, page, errors;
// The page's API requests since it was last loaded: what a page that is gone asked does not count.
let requests = [];
before(async () => {
  browser = await launch();
  ({ page, errors } = await openPage(browser));
  page.on('framenavigated', f => { if (f === page.mainFrame()) requests = []; });
  page.on('request', r => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/api/')) requests.push({ method: r.method(), path: u.pathname, search: u.search, body: r.postData() });
  });
});
after(async () => {
  // leave the server with its one unit whatever happened
  if ((await apiGet('/api/units')).units.some(u => u.address === OTHER)) await apiPost('/api/units/remove', { address: OTHER });
  await browser.close();
});

// Clicks something that makes the page load again, and waits for the new page's first reads.
async function reloadsAfter(action) {
  await Promise.all([page.waitForEvent('load'), action()]);
  await page.waitForFunction(() => document.body.dataset.nodata !== undefined && document.querySelector('#conn').dataset.state !== '');
}

test('one unit: the picker names it and renames it; a unit can be added; bad and listed addresses are refused', async () => {
  // the picker names the one unit and opens the list, where it is renamed
  await page.waitForSelector('#unit-pick:not([hidden])');
  assert.match(await page.textContent('#unit-pick'), /Unit 1 · 127\.0\.0\.1/);
  await page.click('#unit-pick');
  await page.fill('.urow[data-address="127.0.0.1"] .urename', 'FOH');
  await page.press('.urow[data-address="127.0.0.1"] .urename', 'Enter');
  await page.waitForFunction(() => /FOH · 127\.0\.0\.1/.test(document.querySelector('#unit-pick').textContent));
  assert.equal((await apiGet('/api/units')).units[0].name, 'FOH');
  assert.equal((await apiPost('/api/units/name', { address: '127.0.0.1', name: 'Unit 1' })).ok, true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#unit-add-open'), true);
  for (const [address, why] of [['10.0.1', /valid IPv4/], ['127.0.0.1', /./]]) {
    await page.click('#unit-add-open');
    await page.fill('#unit-add-address', address);
    await page.click('#unit-add-btn');
    await page.waitForSelector('#unit-add-address.bad');
    assert.equal(await page.getAttribute('#status', 'data-kind'), 'error', address);
    assert.match(await page.textContent('#status'), why);
    await page.click('#unit-add-cancel');
  }
  assert.equal((await apiGet('/api/units')).units.length, 1);
});

test('an added unit is listed with its state; the first unit is shown until another is chosen', async () => {
  await page.click('#unit-add-open');
  await page.fill('#unit-add-address', OTHER);
  await page.click('#unit-add-btn');
  // the picker shows even one unit: the program's answer is the marker
  await page.waitForFunction(a => document.querySelector('#status').textContent.includes(`· ${a} added`), OTHER);
  assert.deepEqual((await apiGet('/api/units')).units.map(u => u.address), ['127.0.0.1', OTHER]);
  assert.equal(await page.isVisible('#unit-add'), false);
  assert.match(await page.textContent('#unit-pick'), /127\.0\.0\.1/);
  assert.equal(await page.getAttribute('#unit-pick .udot', 'data-state'), 'connected');

  // the picker fits the header of the smallest window
  await page.setViewportSize({ width: 1100, height: 700 });
  const redo = await page.locator('#btn-redo').boundingBox();
  assert.ok(redo.x + redo.width <= 1100, `Redo ends at ${redo.x + redo.width}`);
  await page.setViewportSize({ width: 1440, height: 920 });

  await page.click('#unit-pick');
  await page.waitForSelector(`.urow[data-address="${OTHER}"] .udot[data-state="not reachable"]`, { timeout: 10000 });
  assert.equal(await page.getAttribute('.urow[data-address="127.0.0.1"]', 'aria-selected'), 'true');
  assert.equal(await page.isVisible('.urow[data-address="127.0.0.1"] .uremove'), false, 'the first unit changes only through its address');
  assert.equal(await page.isVisible(`.urow[data-address="${OTHER}"] .uremove`), true);
});

test('the chosen unit is named in every request, and stays chosen across a reload', async () => {
  await reloadsAfter(() => page.click(`.urow[data-address="${OTHER}"] .uname`));
  await page.waitForSelector('#conn[data-state=unit]', { timeout: 10000 });
  assert.match(await page.textContent('#unit-pick'), /127\.0\.0\.3/);
  assert.equal(await page.inputValue('#ip-input'), OTHER);
  // the address field changes only the first unit
  assert.equal(await page.getAttribute('#ip-input', 'readonly'), '');
  assert.equal(await page.isVisible('#ip-set'), false);
  await page.reload();
  await page.waitForSelector('#conn[data-state=unit]', { timeout: 10000 });
  assert.match(await page.textContent('#unit-pick'), /127\.0\.0\.3/);

  await page.click('#btn-refresh');
  await page.waitForFunction(() => !document.querySelector('#btn-refresh').disabled, null, { timeout: 30000 });
  // the unit list and remote access are the program's, not a unit's
  const forUnit = requests.filter(r => r.path !== '/api/units' && !r.path.startsWith('/api/access'));
  assert.ok(forUnit.some(r => r.path === '/api/state') && forUnit.some(r => r.path === '/api/livestate'));
  for (const r of forUnit) {
    if (r.method === 'GET') assert.equal(new URLSearchParams(r.search).get('unit'), OTHER, r.path);
    else assert.equal(JSON.parse(r.body).unit, OTHER, r.path);
  }
  assert.ok(forUnit.some(r => r.path === '/api/refresh'));
  // the first unit was never asked for, and still runs
  assert.equal((await apiGet('/api/state')).connected, true);
});

test('back on the first unit, requests are as they were before there were several units', async () => {
  await page.click('#unit-pick');
  await reloadsAfter(() => page.click('.urow[data-address="127.0.0.1"] .uname'));
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 10000 });
  assert.equal(await page.evaluate(() => sessionStorage.getItem('d73.unit')), null);
  assert.equal(await page.isVisible('#ip-set'), true);
  await page.click('#btn-refresh');
  await page.waitForFunction(() => !document.querySelector('#btn-refresh').disabled, null, { timeout: 30000 });
  // the unit list and remote access are the program's, not a unit's
  const forUnit = requests.filter(r => r.path !== '/api/units' && !r.path.startsWith('/api/access'));
  assert.ok(forUnit.some(r => r.path === '/api/state' && r.search === ''));
  for (const r of forUnit) {
    assert.ok(!r.search.includes('unit='), `${r.path}${r.search}`);
    if (r.method === 'POST') assert.equal(JSON.parse(r.body).unit, undefined, r.path);
  }
  assert.equal(requests.find(r => r.path === '/api/refresh').body, '{}');
});

test('a further unit is removed after a confirmation; with one unit left the list shows it alone', async () => {
  await page.click('#unit-pick');
  await page.click(`.urow[data-address="${OTHER}"] .uremove`);
  await page.click('#modal-cancel');
  assert.equal((await apiGet('/api/units')).units.length, 2, 'Cancel keeps the unit');
  await page.click(`.urow[data-address="${OTHER}"] .uremove`);
  await confirmAsked(page);
  await page.waitForFunction(a => !document.querySelector(`.urow[data-address="${a}"]`), OTHER);
  assert.deepEqual((await apiGet('/api/units')).units.map(u => u.address), ['127.0.0.1']);
  assert.equal(await page.isVisible('#unit-add-open'), true);
  assert.deepEqual(errors, []);
});
