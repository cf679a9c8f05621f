// Unit presets and preset files, end to end through the emulator.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { launch, openPage, unitPreset, settled, confirmAsked, commitNumber, apiGet, requestsSeen, toUnit } from './lib.mjs';

let browser, page, errors;
const posts = [];
before(async () => {
  browser = await launch();
  ({ page, errors } = await openPage(browser));
  page.on('request', r => { if (toUnit(r)) posts.push(new URL(r.url()).pathname); });
});
after(async () => { await browser.close(); });

async function rename(ch, name) {
  const sel = `.strip[data-ch="${ch}"] input.name`;
  await page.fill(sel, name);
  await page.press(sel, 'Enter');
  await settled(page);
}
const nameOf = ch => page.inputValue(`.strip[data-ch="${ch}"] input.name`);

test('store a preset with a name, see it listed, and recall it', async () => {
  await rename(0, 'Kick7');
  await rename(5, 'Top7');
  // a named slot asks before it is stored over; an empty one does not
  const named = (await apiGet('/api/state')).preset_names[6] !== '';
  await page.selectOption('#store-slot', '7');
  await page.fill('#store-name', 'Browser 7');
  await page.click('#store-btn');
  if (named) await confirmAsked(page);
  await page.waitForFunction(() => [...document.querySelectorAll('#recall-select option')].some(o => o.value === '7' && o.textContent.includes('Browser 7')));
  // The running number is reread after a store; until then the badge says it is not known.
  await page.waitForFunction(() => /7 · Browser 7/.test(document.querySelector('#preset-badge').textContent), null, { timeout: 15000 });

  await rename(0, 'Other');
  await rename(5, 'Other2');
  await page.selectOption('#recall-select', '7');
  await page.click('#recall-btn');
  await confirmAsked(page);
  await page.waitForFunction(() => document.querySelector('.strip[data-ch="0"] input.name').value === 'Kick7', null, { timeout: 30000 });
  assert.equal(await nameOf(5), 'Top7');
  // The live poll may show the recalled names before the recall's own rereads end.
  await page.waitForFunction(() => /Recalled preset 7/.test(document.querySelector('#status').textContent), null, { timeout: 30000 });
  assert.equal((await apiGet('/api/state')).preset, 7);
});

test('the page asks before storing over a named slot', async () => {
  await page.selectOption('#store-slot', '7');
  await page.click('#store-btn');
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /Slot 7 holds "Browser 7"/);
  posts.length = 0;
  await page.click('#modal-cancel');
  await requestsSeen(page);
  assert.deepEqual(posts, [], 'Cancel stores nothing');
  assert.equal((await apiGet('/api/state')).preset_names[6], 'Browser 7');
});

test('save the page as a file, open it again and push it: the unit holds its values', async () => {
  await page.click('#take-live');
  await commitNumber(page, '.strip[data-ch="2"] .gain-box', '-4');
  await commitNumber(page, '.strip[data-ch="9"] .delay-box', '3.25');
  await page.click('.strip[data-ch="3"] .mute');
  const muted = await page.$eval('.strip[data-ch="3"] .mute', e => e.classList.contains('on'));
  await settled(page);

  // a file of that name asks before it is overwritten
  const exists = (await page.$('#file-list [data-file="browser-check.prs"]')) !== null;
  await page.fill('#save-name', 'browser-check');
  await page.click('#save-btn');
  if (exists) await confirmAsked(page);
  await page.waitForSelector('#file-list [data-file="browser-check.prs"]');
  assert.match(await page.textContent('#status'), /Saved the page as browser-check\.prs/);

  // the unit moves on; the file keeps the saved values
  await commitNumber(page, '.strip[data-ch="2"] .gain-box', '-9');
  await commitNumber(page, '.strip[data-ch="9"] .delay-box', '0');
  await page.click('.strip[data-ch="3"] .mute');
  await settled(page);

  await page.click('#file-list [data-file="browser-check.prs"]');
  await page.click('#file-open');
  await page.waitForSelector('#src-badge[data-mode=file]');
  assert.match(await page.textContent('#src-badge'), /browser-check\.prs/);
  assert.equal(await page.inputValue('.strip[data-ch="2"] .gain-box'), '-4.0');
  const before = await unitPreset();
  assert.equal(before.inputs[2].gain, -9, 'opening a file sends nothing');

  // an edit in the page is not part of the file on disk: the page says so before pushing
  await commitNumber(page, '.strip[data-ch="2"] .gain-box', '-1');
  await page.click('#file-push');
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /edits in the page that are not saved/);
  await page.click('#modal-ok');
  await page.waitForFunction(() => document.querySelector('#modal-back.on') && /replaces all/.test(document.querySelector('#modal-text').textContent));
  await page.click('#modal-ok');
  await page.waitForSelector('#src-badge[data-mode=unit]', { timeout: 60000 });
  assert.equal(await page.textContent('#push-result [data-key=names] b'), '12');
  assert.equal(await page.textContent('#push-result [data-key=eq] b'), '104');
  const unit = await unitPreset();
  assert.equal(unit.inputs[2].gain, -4);
  assert.equal(unit.outputs[5].delay, 3.25);
  assert.equal(unit.inputs[3].muted, muted);
  assert.deepEqual(errors, []);
});

test('saving over an existing file asks first', async () => {
  const file = path.join(process.env.D73_DATA_DIR, 'browser-check.prs');
  const bytes = readFileSync(file);
  const mtime = statSync(file).mtimeMs;
  // the page differs from the file, so a save would change it
  await commitNumber(page, '.strip[data-ch="2"] .gain-box', '-7');
  await settled(page);
  await page.fill('#save-name', 'browser-check.prs');
  await page.click('#save-btn');
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /"browser-check\.prs" exists/);
  posts.length = 0;
  await page.click('#modal-cancel');
  await requestsSeen(page);
  assert.deepEqual(posts.filter(p => p === '/api/prs/save'), [], 'Cancel saves nothing');
  assert.doesNotMatch(await page.textContent('#status'), /Saved/);
  assert.deepEqual(readFileSync(file), bytes);
  assert.equal(statSync(file).mtimeMs, mtime);
});
