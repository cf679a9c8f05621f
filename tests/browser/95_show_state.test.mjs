// What the page shows is the unit's: a link says what it does to channels that differ,
// slots whose name was not read say so, a note goes with its own edit, an input that
// switches a limiter off asks, and pending edits are listed and marked where they are.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, settled, commitNumber, unitPreset, apiPost, apiGet, confirmAsked } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => { await browser.close(); });

const strip = (c, sel) => `.strip[data-ch="${c}"] ${sel}`;

test('linking channels that differ says what differs and gives the group the chosen channel\'s settings before the link', async () => {
  for (let p = 0; p < 8; p++) await apiPost('/api/link', { channel: 4 + p, mask: 1 << p });
  await apiPost('/api/gain', { channel: 8, db: -3 });
  await apiPost('/api/delay', { channel: 8, ms: 0 });
  await apiPost('/api/gain', { channel: 9, db: -9 });
  await apiPost('/api/delay', { channel: 9, ms: 2 });
  await page.click('#btn-refresh');
  // both values of the read must be in before the link is asked about
  await page.waitForFunction(() => document.querySelector('.strip[data-ch="9"] .gain-box').value === '-9.0' &&
    parseFloat(document.querySelector('.strip[data-ch="9"] .delay-box').value) === 2);
  await page.click('.tabs button[data-tab=route]');
  const links = '#links .links[data-block="1"] select';
  await page.locator(links).nth(4).selectOption('L3');
  await page.locator(links).nth(5).selectOption('L3');
  await page.waitForSelector('#modal-back.on');
  const q = await page.textContent('#modal-text');
  assert.match(q, /Out 5, Out 6 differ in gain, delay/);
  await page.click('#modal .btns button:text-is("Out 5")');
  await settled(page);
  const unit = await unitPreset();
  assert.deepEqual(unit.outputs.slice(4, 6).map(o => [o.gain, o.delay, o.link_mask]), [[-3, 0, 48], [-3, 0, 0]]);
  await page.locator(links).nth(5).selectOption('');
  await settled(page);
  await apiPost('/api/gain', { channel: 8, db: 0 });
  await apiPost('/api/gain', { channel: 9, db: 0 });
});

test('slot 20, whose name is not read, says so and asks before a store; the lists start on no choice; a store shows the name the unit keeps', async () => {
  assert.equal(await page.inputValue('#recall-select'), '');
  assert.equal(await page.inputValue('#store-slot'), '');
  const names = (await apiGet('/api/state')).preset_names;
  assert.equal(names.length, 19, 'the program reads 19 slot names');
  assert.match(await page.$eval('#store-slot option[value="20"]', o => o.textContent), /\(name not read\)/);

  await page.selectOption('#store-slot', '20');
  await page.click('#store-btn');
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /slot 20 was not read/);
  await page.click('#modal-cancel');

  // an unnamed store keeps the working preset's name in the slot
  await page.fill('#wp-name', 'Show WP');
  await page.click('#wp-set');
  await page.waitForFunction(() => /Working preset named/.test(document.querySelector('#status').textContent));
  const named = (await apiGet('/api/state')).preset_names[17] !== '';
  await page.selectOption('#store-slot', '18');
  await page.click('#store-btn');
  if (named) await confirmAsked(page);   // a named slot asks first
  await page.waitForFunction(() => /Stored the unit's settings in slot 18 as "Show WP"/.test(document.querySelector('#status').textContent));
  assert.match(await page.$eval('#store-slot option[value="18"]', o => o.textContent), /Show WP/);
  assert.match(await page.textContent('#preset-badge'), /Preset 18 · Show WP/);
});

test('a note belongs to its edit and goes with the next; a limiter threshold that switches it off asks first', async () => {
  await commitNumber(page, strip(1, '.delay-box'), '1000');
  assert.match(await page.textContent('#status'), /limited to 682\.65 ms/);
  await commitNumber(page, strip(1, '.delay-box'), '12,5');
  assert.doesNotMatch(await page.textContent('#status'), /limited/);
  await settled(page);
  assert.equal((await unitPreset()).inputs[1].delay, 12.5);

  await page.selectOption('#ch-select', '5');   // Out 2
  await page.click('.tabs button[data-tab=dyn]');
  const thr = '[data-field="limiter.threshold"] input.num';
  await commitNumber(page, thr, '-6');
  await settled(page);
  await commitNumber(page, thr, '19.9');
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /switches the limiter of Out 2 off/);
  await page.click('#modal-cancel');
  assert.equal(await page.inputValue(thr), '-6.0');
  await settled(page);
  assert.equal((await unitPreset()).outputs[1].limiter.threshold, -6);
  await commitNumber(page, strip(1, '.delay-box'), '0');
  await settled(page);
});

test('the offer of pending edits lists them; a control holding one is marked until it is sent', async () => {
  // an edit kept from a time the unit was away, as the program keeps it
  await apiPost('/api/known', { section: 'pending', value: [{ kind: 'gain', args: [6], value: -7 }] });
  await page.reload();
  await page.waitForSelector('#modal-back.on', { timeout: 30000 });
  assert.match(await page.textContent('#modal-text'), /Out 3 gain: -7/);
  assert.equal(await page.$eval(strip(6, '.gain-box'), e => e.hasAttribute('data-pending')), true);
  await page.click('#modal-ok');
  await page.waitForFunction(() => /^Sent 1 pending edit/.test(document.querySelector('#status').textContent));
  assert.equal(await page.$eval(strip(6, '.gain-box'), e => e.hasAttribute('data-pending')), false);
  assert.equal((await unitPreset()).outputs[2].gain, -7);
  await commitNumber(page, strip(6, '.gain-box'), '0');
  await settled(page);
  assert.deepEqual(errors, []);
});
