// The History tab shows what this tab changed, then what its undo changed, each with its
// source, and what an OSC-less API client changed beside them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, settled, apiPost, ARTIFACTS } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => { await browser.close(); });

const rowsText = () => page.$$eval('#hist-rows tr', rows => rows.map(r => [...r.cells].map(c => c.textContent)));

test('a change, its undo and an API call are listed with their sources', async () => {
  const mute = '.strip[data-ch="6"] .mute';
  const wasOn = await page.$eval(mute, b => b.classList.contains('on'));
  await page.click(mute);
  await settled(page);
  await page.click('#btn-undo');
  await settled(page);
  await apiPost('/api/delay', { channel: 3, ms: 1.5 });
  // The history commits within its second.
  await page.waitForTimeout(1500);
  await page.click('.tabs button[data-tab="hist"]');
  await page.waitForSelector('#hist-rows tr td');
  const rows = await rowsText();
  const mutes = rows.filter(r => /Output 3.*Mute/.test(r[4]));
  assert.ok(mutes.length >= 2, JSON.stringify(rows));
  // Newest first: the undo, then the click.
  assert.match(mutes[0][2], /^undo \([0-9a-f-]+\)$/);
  assert.match(mutes[1][2], /^page \([0-9a-f-]+\)$/);
  assert.equal(mutes[0][2].slice(5), mutes[1][2].slice(5), 'one tab');
  assert.equal(mutes[1][5], `${wasOn} → ${!wasOn}`);
  assert.ok(rows.some(r => r[2] === 'api' && /Input 4.*Delay/.test(r[4])), JSON.stringify(rows));

  // A filter asks the program again.
  await page.selectOption('#hist-source', 'undo');
  await page.click('#hist-apply');
  await page.waitForFunction(() => [...document.querySelectorAll('#hist-rows tr')].every(r => r.cells[2]?.textContent.startsWith('undo')));
  assert.equal(await page.getAttribute('#hist-csv', 'href'), '/api/events.csv?source=undo');
  assert.equal(await page.textContent('#hist-note'), '');
  await page.screenshot({ path: path.join(ARTIFACTS, 'history.png') });
  assert.deepEqual(errors, []);
});
