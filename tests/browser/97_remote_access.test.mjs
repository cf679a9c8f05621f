// A tablet in the venue: remote access turned on from this computer's page, a second
// browser pairs over HTTPS on 127.0.0.2 (remote because it arrives on that listener), acts
// within its role, both pages follow the show lock, and a revoked tablet is back at the
// pairing form.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { ARTIFACTS, launch, openPage, apiGet, apiPost, commitNumber, confirmIfAsked, requestsSeen } from './lib.mjs';

const REMOTE = 'https://127.0.0.2:8443';
let browser, page, tablet, tabletProfile, tab;
let sent = [];
before(async () => {
  browser = await launch();
  ({ page } = await openPage(browser));
  tabletProfile = mkdtempSync(path.join(tmpdir(), 'd73-tablet-'));
  // the certificate is self-signed: the person checks its fingerprint, the test trusts it
  tablet = await chromium.launchPersistentContext(tabletProfile, {
    executablePath: '/usr/bin/chromium', headless: true, ignoreHTTPSErrors: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1180, height: 820 },
  });
  tab = await tablet.newPage();
  tab.on('request', r => { const u = new URL(r.url()); if (r.method() === 'POST') sent.push(u.pathname); });
});
after(async () => {
  // leave the server as it was: no PIN, no device, remote access off
  const a = await apiGet('/api/access');
  if (a.lock.locked) await apiPost('/api/access/unlock', { pin: '2580' });
  await apiPost('/api/access/pin', { pin: '' });
  for (const d of a.devices) await apiPost('/api/access/revoke', { id: d.id });
  await apiPost('/api/access/settings', { enabled: false });
  await tablet.close();
  rmSync(tabletProfile, { recursive: true, force: true });
  await browser.close();
});

test('remote access turned on here shows a code with the certificate fingerprint', async () => {
  await page.click('#settings-open');
  await page.check('#ra-on');
  await page.fill('#ra-address', '127.0.0.2');
  await page.fill('#ra-port', '8443');
  await page.click('#ra-form button[type=submit]');
  await page.waitForSelector('#ra-state:text("Listening at https://127.0.0.2:8443")');
  await page.selectOption('#ra-code-role', 'operator');
  await page.click('#ra-code-btn');
  await page.waitForSelector('.ra-code');
  assert.match(await page.textContent('.ra-code'), /^\d{3} \d{3}$/);
  assert.match(await page.textContent('.ra-fp'), /^([0-9A-F]{2}:){31}[0-9A-F]{2}$/);
  await page.screenshot({ path: path.join(ARTIFACTS, 'remote-access-settings.png') });
});

test('a browser on the network sees only the pairing form, then its role', async () => {
  const res = await tab.goto(REMOTE + '/');
  assert.equal(res.status(), 401);
  await tab.waitForSelector('#pair #code');
  await tab.fill('#code', '000000');
  await tab.click('#go');
  await tab.waitForSelector('#msg:text("Wrong or expired code")');
  const code = (await page.textContent('.ra-code')).replace(' ', '');
  await tab.fill('#code', code);
  await tab.fill('#name', 'Tablet FOH');
  await Promise.all([tab.waitForEvent('load'), tab.click('#go')]);
  await tab.waitForSelector('#conn[data-state=connected]', { timeout: 60000 });
  await tab.waitForSelector('#access-who:text("Tablet FOH · operator")');
  await tab.waitForSelector('body[data-acting=operator]');
  assert.equal(await tab.isVisible('#settings-open'), false);
  // the page on this computer lists it
  await page.waitForSelector('#ra-devices td:text("Tablet FOH")');
  await tab.screenshot({ path: path.join(ARTIFACTS, 'remote-access-tablet.png') });
});

test("an operator's page holds back what its role may not change and sends its mutes", async () => {
  sent = [];
  await tab.click('.strip[data-ch="4"] .pol', { force: true });
  await tab.waitForSelector('#status:text("Not allowed for the operator role")');
  await requestsSeen(tab);
  assert.deepEqual(sent, []);
  const muted = tab.waitForResponse(r => r.url().endsWith('/api/mute'));
  await tab.click('.strip[data-ch="4"] .mute');
  assert.equal((await muted).status(), 200);
  await tab.click('.strip[data-ch="4"] .mute');
  // above the administrator's limit (0 dB by default) the program refuses, and says why
  await commitNumber(tab, '.strip[data-ch="4"] .gain-box', 3);
  await tab.waitForSelector('#status:text("an operator may set output gains up to 0 dB")');
  await tab.waitForFunction(() => document.querySelector('.strip[data-ch="4"] .gain-box').value === '0.0');
});

test('the show lock puts both pages in viewer mode until its PIN', async () => {
  await page.fill('#ra-pin', '2580');
  await page.click('#settings-panel button:text("Set PIN")');
  await page.waitForSelector('#status:text("Show lock PIN set")');
  await page.click('#settings-open');  // closes the panel
  await tab.waitForSelector('#lock-open:text("Lock")');
  await tab.click('#lock-open');
  await confirmIfAsked(tab);
  for (const p of [page, tab]) await p.waitForSelector('#lock-open.locked', { timeout: 10000 });
  await page.waitForSelector('body[data-acting=viewer]');
  sent = [];
  await tab.click('.strip[data-ch="4"] .mute', { force: true });
  await tab.waitForSelector('#status:text("The show lock is on")');
  await requestsSeen(tab);
  assert.deepEqual(sent, []);
  await page.screenshot({ path: path.join(ARTIFACTS, 'remote-access-locked.png') });
  await tab.click('#lock-open');
  await tab.fill('#lock-pin', '2580');
  await tab.click('#lock-form button');
  for (const p of [page, tab]) await p.waitForSelector('#lock-open:not(.locked)', { timeout: 10000 });
  await page.waitForSelector('body[data-acting=administrator]');
});

test('a revoked tablet is back at the pairing form', async () => {
  await page.click('#settings-open');
  await page.click('#ra-devices button:text("Revoke")');
  await confirmIfAsked(page);
  await tab.waitForSelector('#pair #code', { timeout: 15000 });
  assert.deepEqual((await apiGet('/api/access')).devices, []);
  await page.click('#settings-open');
});
