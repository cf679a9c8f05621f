// The page as a whole: it loads clean, shows live meters, and fits the window sizes
// the desktop program opens with.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, ARTIFACTS } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('loads without console errors and the meters move', async () => {
  const { page, errors } = await openPage(browser);
  const sample = () => page.$$eval('.meter', ms => ms.map(m => Number(m.dataset.level || 0)));
  const first = await sample();
  assert.equal(first.length, 12, 'four input and eight output meters');
  let moved = false;
  for (let i = 0; i < 30 && !moved; i++) {
    await page.waitForTimeout(200);
    const now = await sample();
    moved = now.some((v, k) => v !== first[k]);
  }
  assert.ok(moved, 'some meter changed within 6 s');
  assert.equal(await page.$$eval('.meter .bar', bars => bars.some(b => parseFloat(b.style.height) > 0)), true, 'a bar is drawn');
  assert.equal(await page.textContent('#conn-text'), 'Connected');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a clip latch trips only at the top of the scale and clears on a click', async () => {
  const { page } = await openPage(browser);
  // feed the meters directly: the emulator's programme level is not under the test's control
  await page.route('**/api/meters', route => route.fulfill({
    contentType: 'application/json',
    body: JSON.stringify({ inputs: [99.9, 100, 0, 55], outputs: [0, 0, 0, 0, 0, 0, 0, 0], limactive: [1, 0, 0, 0, 0, 0, 0, 0] }),
  }));
  const clip = ch => page.$eval(`.meter[data-ch="${ch}"] .clip`, e => e.classList.contains('on'));
  await page.waitForFunction(() => document.querySelector('.meter[data-ch="1"] .clip').classList.contains('on'));
  assert.equal(await clip(0), false, '99.9 % does not trip the latch');
  assert.equal(await clip(3), false);
  assert.equal(await page.$eval('.strip[data-ch="4"] .lim', e => e.classList.contains('on')), true, 'limiter lamp of output 1');
  await page.unroute('**/api/meters');
  await page.route('**/api/meters', route => route.fulfill({
    contentType: 'application/json',
    body: JSON.stringify({ inputs: [0, 0, 0, 0], outputs: [0, 0, 0, 0, 0, 0, 0, 0], limactive: [0, 0, 0, 0, 0, 0, 0, 0] }),
  }));
  await page.waitForTimeout(400);
  assert.equal(await clip(1), true, 'the latch holds after the level falls');
  await page.click('.meter[data-ch="1"] .clip');
  assert.equal(await clip(1), false);
  await page.close();
});

test('fits the smallest window, 1100 x 700, without hiding the side panel', async () => {
  const { page, errors } = await openPage(browser, { width: 1100, height: 700 });
  for (const tab of ['eq', 'dyn', 'route', 'sys']) {
    await page.click(`.tabs button[data-tab=${tab}]`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `no horizontal overflow on ${tab} (${overflow}px)`);
    const side = await page.$eval('#side', e => e.getBoundingClientRect().right);
    assert.ok(side <= 1100, `the side panel ends inside the window on ${tab}`);
  }
  await page.click('.tabs button[data-tab=eq]');
  await page.screenshot({ path: path.join(ARTIFACTS, 'page-1100x700.png') });
  assert.deepEqual(errors, []);
  await page.close();
});
