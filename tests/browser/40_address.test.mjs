// The unit address form: an address with no unit disconnects, the emulator's reconnects.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, apiGet, toUnit } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => {
  // leave the server on the emulator whatever happened
  if ((await apiGet('/api/state')).ip !== '127.0.0.1') {
    await fetch(process.env.D73_URL + '/api/unit_ip', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"ip":"127.0.0.1"}' });
  }
  await browser.close();
});

async function setAddress(ip) {
  await page.fill('#ip-input', ip);
  await page.click('#ip-set');
}

test('a malformed address is refused with the server\'s message', async () => {
  await setAddress('10.0.1');
  await page.waitForSelector('#ip-input.bad');
  assert.match(await page.textContent('#status'), /Enter a valid IPv4 address/);
  assert.equal((await apiGet('/api/state')).connected, true);
});

test('127.0.0.2 shows the unit as not reachable; 127.0.0.1 connects again', async () => {
  // An address that refuses at once is not reachable at once, not "connecting" for a while.
  await setAddress('127.0.0.2');
  await page.waitForSelector('#conn[data-state=unit]', { timeout: 10000 });
  assert.equal(await page.textContent('#conn-text'), 'Unit not reachable (retrying)');
  assert.match(await page.textContent('#conn-note'), /No unit can be reached at this address/);
  assert.equal(await page.isVisible('#conn-progress'), false);
  assert.equal(await page.textContent('#src-badge'), 'Showing: last values read');
  assert.equal((await apiGet('/api/state')).ip, '127.0.0.2');

  await setAddress('127.0.0.1');
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
  assert.equal(await page.textContent('#conn-text'), 'Connected');
  assert.equal(await page.textContent('#conn-note'), '');
  assert.equal(await page.textContent('#src-badge'), 'Showing: unit');
  assert.equal(await page.inputValue('#ip-input'), '127.0.0.1');
  assert.deepEqual(errors, []);
});

test('the address in use is not sent again, and an error clears after the next success', async () => {
  const posts = [];
  page.on('request', r => { if (toUnit(r)) posts.push(new URL(r.url()).pathname); });
  await setAddress('10.0.1');
  await page.waitForSelector('#status[data-kind=error]');
  await setAddress('127.0.0.1');
  await page.waitForFunction(() => document.querySelector('#status').dataset.kind !== 'error');
  assert.match(await page.textContent('#status'), /already 127\.0\.0\.1/);
  assert.deepEqual(posts, ['/api/unit_ip'], 'only the malformed address went to the server');
  assert.equal(await page.textContent('#conn-text'), 'Connected');

  await page.fill('.strip[data-ch="0"] .gain-box', 'abc');
  await page.press('.strip[data-ch="0"] .gain-box', 'Enter');
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'warn');
  await page.fill('.strip[data-ch="0"] .gain-box', '-1');
  await page.press('.strip[data-ch="0"] .gain-box', 'Enter');
  await page.waitForFunction(() => document.querySelector('#status').dataset.kind === 'info');
});

test('Connect shows the handshake\'s progress, then the unit', async () => {
  const progress = () => page.$eval('#conn-progress', e => Number(/scaleX\(([\d.]+)\)/.exec(e.style.transform)?.[1] ?? 0));
  await page.click('#btn-connect');
  await page.waitForSelector('#conn[data-state=connecting]');
  assert.match(await page.textContent('#conn-text'), /^Connecting…/);
  // the bar grows while the handshake runs, short of its end until connected
  const shown = () => { const m = /scaleX\(([\d.]+)\)/.exec(document.querySelector('#conn-progress').style.transform); return m ? Number(m[1]) : 0; };
  await page.waitForFunction(`(${shown})() > 0`, null, { timeout: 30000 });
  const early = await progress();
  await page.waitForFunction(`(${shown})() > ${early}`, null, { timeout: 30000 });
  const later = await progress();
  const state = await page.$eval('#conn', e => e.dataset.state);
  assert.ok(early > 0 && later > early && (later < 1 || state === 'connected'), `progress ${early} then ${later}, ${state}`);
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 60000 });
  assert.match(await page.textContent('#status'), /Connected/);
});
