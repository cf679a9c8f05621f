// The page as a whole: it loads clean, shows live meters, and fits the window sizes
// the desktop program opens with.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, meterPixel, ARTIFACTS, toUnit } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('loads without console errors and the meters move', async () => {
  const { page, errors } = await openPage(browser);
  const sample = () => page.$$eval('.meter', ms => ms.map(m => m.level ?? 0));
  const first = await sample();
  assert.equal(first.length, 12, 'four input and eight output meters');
  let moved = false;
  for (let i = 0; i < 30 && !moved; i++) {
    await page.waitForTimeout(200);
    const now = await sample();
    moved = now.some((v, k) => v !== first[k]);
  }
  assert.ok(moved, 'some meter changed within 6 s');
  // a lit bar: the bottom row of some meter's well is painted
  const bottoms = [];
  for (let c = 0; c < 12; c++) bottoms.push((await meterPixel(page, c, 0))[3]);
  assert.ok(bottoms.some(a => a > 0), 'a bar is drawn');
  assert.equal(await page.textContent('#conn-text'), 'Connected');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a clip latch trips only at the top of the scale and clears on a click', async () => {
  const { page } = await openPage(browser, { feed: false });
  // feed the meters directly: the emulator's programme level is not under the test's control
  const withMeters = meters => async route => {
    const real = await (await route.fetch()).json();
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ...real, meters }) });
  };
  await page.route('**/api/state', withMeters({ inputs: [99.9, 100, 0, 55], outputs: [0, 0, 0, 0, 0, 0, 0, 0], limactive: [1, 0, 0, 0, 0, 0, 0, 0] }));
  const clip = ch => page.$eval(`.meter[data-ch="${ch}"] .clip`, e => e.classList.contains('on'));
  await page.waitForFunction(() => document.querySelector('.meter[data-ch="1"] .clip').classList.contains('on'));
  assert.equal(await clip(0), false, '99.9 % does not trip the latch');
  assert.equal(await clip(3), false);
  assert.equal(await page.$eval('.strip[data-ch="4"] .lim', e => e.classList.contains('on')), true, 'limiter lamp of output 1');
  // a full bar reaches the top of its well in the clip colour
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => r())));
  assert.deepEqual((await meterPixel(page, 1, 0.95)).slice(0, 3), [0xff, 0x4b, 0x4b], 'input 2 lit to the top');
  await page.unroute('**/api/state');
  await page.route('**/api/state', withMeters({ inputs: [0, 0, 0, 0], outputs: [0, 0, 0, 0, 0, 0, 0, 0], limactive: [0, 0, 0, 0, 0, 0, 0, 0] }));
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

test('a fast fader drag sends a thinned stream, one request at a time, ending on the final value', async () => {
  const { page, errors } = await openPage(browser);
  const sent = [];
  let inflight = 0, overlap = false;
  // a slow unit: each answer takes 250 ms, so unthrottled sends would pile up
  await page.route('**/api/gain', async route => {
    inflight++;
    if (inflight > 1) overlap = true;
    sent.push({ t: Date.now(), body: JSON.parse(route.request().postData()) });
    await new Promise(r => setTimeout(r, 250));
    inflight--;
    await route.fulfill({ contentType: 'application/json', body: '{"ok":true}' });
  });
  const fader = page.locator('.strip[data-ch="3"] .fader');
  const box = await fader.boundingBox();
  const x = box.x + box.width / 2, y = box.y + 20;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const moves = 60;
  for (let i = 1; i <= moves; i++) await page.mouse.move(x, y + i * 1.5);
  await page.mouse.up();
  const final = Number(await page.inputValue('.strip[data-ch="3"] .gain-box'));
  await page.waitForFunction(() => document.body.dataset.sending === '0');

  assert.ok(sent.length >= 2 && sent.length < moves, `${sent.length} requests for ${moves} moves`);
  assert.equal(overlap, false, 'never two requests for one control at once');
  assert.equal(sent[sent.length - 1].body.db, final, 'the last request carries the final value');
  assert.ok(sent.every(s => s.body.channel === 3));
  assert.deepEqual(errors, []);
  await page.close();
});

test('edits of an opened file stay in the page and are not sent', async () => {
  const { page, errors } = await openPage(browser);
  const posts = [];
  page.on('request', r => { if (toUnit(r)) posts.push(new URL(r.url()).pathname); });
  await page.click('#file-list [data-file="00_base.prs"]');
  await page.click('#file-open');
  await page.waitForSelector('#src-badge[data-mode=file]');
  await page.fill('.strip[data-ch="0"] .gain-box', '-12');
  await page.press('.strip[data-ch="0"] .gain-box', 'Enter');
  await page.click('.strip[data-ch="4"] .mute');
  assert.match(await page.textContent('#src-badge'), /00_base\.prs \(edited\)/);
  await page.waitForTimeout(300);
  assert.deepEqual(posts, ['/api/prs/load']);
  assert.deepEqual(errors, []);
  await page.close();
});
