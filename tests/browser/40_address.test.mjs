// The unit address form: an address with no unit disconnects, the emulator's reconnects.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, apiGet } from './lib.mjs';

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

test('127.0.0.2 shows the unit as not connected; 127.0.0.1 connects again', async () => {
  await setAddress('127.0.0.2');
  await page.waitForSelector('#conn[data-state=reconnecting]');
  await page.waitForSelector('#conn[data-state=disconnected]', { timeout: 60000 });
  assert.equal(await page.textContent('#conn-text'), 'Not connected');
  assert.equal(await page.isVisible('#offline-note'), true);
  assert.equal((await apiGet('/api/state')).ip, '127.0.0.2');

  await setAddress('127.0.0.1');
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
  assert.equal(await page.textContent('#conn-text'), 'Connected');
  assert.equal(await page.inputValue('#ip-input'), '127.0.0.1');
  assert.deepEqual(errors, []);
});
