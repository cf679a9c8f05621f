// Each panel that acts on a unit (backups, compare, verify, channel copy, EQ import) names
// the unit the page shows, follows a rename, and acts on that unit: here a second emulator
// on 127.0.0.4, then the first unit again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { launch, openPage, apiGet, apiPost } from './lib.mjs';

const OTHER = '127.0.0.4';
let browser, page, errors, sim;
const posts = [];

// The unit a dialog's title names ("… on NAME"): the dialog opened and closed again.
async function dialogUnit(open, title, cancel) {
  await page.click(open);
  const t = await page.textContent(title);
  await page.click(cancel);
  return t.replace(/^.* on /, '');
}
// The panels' words for the unit, each read where the panel shows it.
const PANELS = [
  ['backups', () => page.textContent('#card-backups h2'), l => `Backups of ${l}`],
  ['verify', () => page.textContent('#card-verify h2'), l => `Check ${l}`],
  ['compare', () => page.textContent('#cmp-a option[value="unit"]'), l => `Unit: ${l}`],
  ['copy', () => dialogUnit('#copy-open', '#copy-title', '#copy-cancel'), l => l],
  ['import', () => dialogUnit('#eq-import-open', '#eq-import-title', '#eq-cancel'), l => l],
];
async function assertPanelsName(label) {
  // the side panels are drawn again when the unit's name comes in
  await page.waitForFunction(l => document.querySelector('#card-backups h2').textContent === `Backups of ${l}`, label);
  const seen = {}, wanted = {};
  for (const [panel, read, text] of PANELS) { seen[panel] = await read(); wanted[panel] = text(label); }
  assert.deepEqual(seen, wanted);
}
// Opens the page on the unit at address (the picker's choice, kept in the tab).
async function show(address) {
  await page.evaluate(a => { if (a === '127.0.0.1') sessionStorage.removeItem('d73.unit'); else sessionStorage.setItem('d73.unit', a); }, address);
  await page.reload();
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 60000 });
  await page.waitForSelector('body[data-built]', { state: 'attached' });
}
// Waits until the program lists the unit at address as connected.
async function connected(address) {
  const end = Date.now() + 90000;
  while (!(await apiGet('/api/units')).units.some(u => u.address === address && u.connected)) {
    if (Date.now() > end) throw new Error(`${address} did not connect`);
    await new Promise(r => setTimeout(r, 300));
  }
}

before(async () => {
  sim = spawn(process.env.D73_SIM, ['--host', OTHER, '--port', '9761'], { stdio: 'ignore' });
  await new Promise(r => setTimeout(r, 300));
  assert.equal((await apiPost('/api/units/add', { address: OTHER, name: 'Stage' })).ok, true);
  await connected(OTHER);
  browser = await launch();
  ({ page, errors } = await openPage(browser));
  page.on('request', r => { if (r.method() === 'POST') posts.push({ path: new URL(r.url()).pathname, body: JSON.parse(r.postData() || '{}') }); });
});
after(async () => {
  await browser?.close();
  if ((await apiGet('/api/units')).units.some(u => u.address === OTHER)) await apiPost('/api/units/remove', { address: OTHER, stop: true });
  sim?.kill();
});

test('every panel names the further unit shown, and follows its rename', async () => {
  await show(OTHER);
  await assertPanelsName(`Stage · ${OTHER}`);
  assert.equal((await apiPost('/api/units/name', { address: OTHER, name: 'Stage left' })).ok, true);
  await assertPanelsName(`Stage left · ${OTHER}`);
});

test('the backups listed are the shown unit\'s, and compare acts on it', async () => {
  const own = (await apiGet(`/api/backups?unit=${OTHER}`)).backups.filter(b => b.address === OTHER).map(b => b.name);
  assert.ok(own.length > 0, 'the handshake took a backup of the further unit');
  await page.click('#backup-reload');
  await page.waitForSelector('#backup-list .backup');
  assert.deepEqual(await page.$$eval('#backup-list .backup', bs => bs.map(b => b.dataset.backup)), own);
  posts.length = 0;
  await page.click(`#backup-list .backup[data-backup="${own[0]}"] button:text-is("Compare with unit")`);
  await page.waitForFunction(() => document.querySelector('#cmp-result').textContent !== '');
  assert.deepEqual(posts.filter(p => p.path === '/api/compare').map(p => p.body.unit), [OTHER]);
});

test('back on the first unit, every panel names it', async () => {
  await show('127.0.0.1');
  await assertPanelsName('Unit 1 · 127.0.0.1');
  assert.deepEqual(errors, []);
});
