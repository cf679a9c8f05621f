// Values the unit never reports, questions before work is replaced, preset file names and
// the file list from the keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { launch, openPage, settled, apiGet, apiPost, requestsSeen, toUnit } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => { await browser.close(); });

const posts = [];
const watchPosts = p => p.on('request', r => { if (toUnit(r)) posts.push(new URL(r.url()).pathname); });

test('generator, I/O mode and EQ bypass: "not reported" until set here, then the value set here, across a reload', async () => {
  await page.click('.tabs button[data-tab=sys]');
  const shown = async () => ({
    source: await page.$eval('#gen-source', s => s.selectedOptions[0].textContent),
    gen: await page.textContent('#gen-known'),
    outputs: await page.$$eval('.seg[data-side="1"] button', bs => bs.filter(b => b.getAttribute('aria-pressed') === 'true').map(b => b.textContent)),
  });
  assert.deepEqual(await shown(), { source: '— not reported by the unit —', gen: 'Not reported by the unit', outputs: [] });
  await page.click('.tabs button[data-tab=eq]');
  assert.equal(await page.textContent('#eqbyp-known'), 'not reported by the unit');
  assert.equal(await page.getAttribute('#eq-bypass', 'aria-pressed'), 'mixed');

  const { page: tab2 } = await openPage(browser);
  await tab2.click('.tabs button[data-tab=sys]');
  await page.click('.tabs button[data-tab=sys]');
  await page.selectOption('#gen-source', '1');   // pink noise
  await page.click('#modal-ok');
  await page.click('.seg[data-side="1"] button:nth-child(2)');
  await settled(page);
  const set = { source: 'Pink noise', gen: 'As last set from this computer', outputs: ['AES/EBU'] };
  assert.deepEqual(await shown(), set);
  await tab2.waitForFunction(() => document.querySelector('#gen-source').selectedOptions[0].textContent === 'Pink noise');
  assert.equal(await tab2.textContent('#gen-known'), 'As last set from this computer', 'another tab of this browser shows it too');
  await tab2.close();

  await page.reload();
  await page.waitForSelector('#conn[data-state=connected]');
  await page.click('.tabs button[data-tab=sys]');
  assert.deepEqual(await shown(), set, 'remembered for this unit address');

  // the program keeps it for this computer: another browser knows it as well
  const other = await launch();
  const { page: p2 } = await openPage(other);
  await p2.click('.tabs button[data-tab=sys]');
  assert.equal(await p2.textContent('#gen-known'), 'As last set from this computer');
  assert.equal(await p2.$eval('#gen-source', s => s.selectedOptions[0].textContent), 'Pink noise');
  // leaving a page while the generator plays asks through the browser's own prompt
  const prompts = [];
  p2.on('dialog', d => { prompts.push(d.type()); d.dismiss().catch(() => {}); });
  await p2.close({ runBeforeUnload: true });
  await p2.waitForEvent('close', { timeout: 1000 }).catch(() => {});
  assert.deepEqual(prompts, ['beforeunload']);
  await other.close();

  await page.selectOption('#gen-source', '0');
  await page.click('.seg[data-side="1"] button:nth-child(1)');
  await settled(page);
});

test('recall asks first, naming the slot; Cancel sends nothing', async () => {
  watchPosts(page);
  posts.length = 0;
  const names = (await apiGet('/api/state')).preset_names;
  await page.selectOption('#recall-select', '2');
  await page.click('#recall-btn');
  await page.waitForSelector('#modal-back.on');
  assert.equal(await page.textContent('#modal-text'), `Recall preset 2${names[1] ? ` "${names[1]}"` : ''}? It replaces all of the unit's current settings.`);
  await page.keyboard.press('Escape');
  await requestsSeen(page);
  assert.deepEqual(posts, []);
});

test('store while a file is open says whose settings are stored, and can push the file first', async () => {
  // Slot 12 holds a name, so the page also asks before storing over it.
  assert.equal((await apiPost('/api/preset/store', { preset: 12, name: 'Slot twelve' })).ok, true);
  await page.waitForFunction(() => [...document.querySelectorAll('#recall-select option')].some(o => o.value === '12' && o.textContent.includes('Slot twelve')));
  await page.click('#file-list [data-file="00_base.prs"]');
  await page.click('#file-open');
  await page.waitForSelector('#src-badge[data-mode=file]');
  await page.selectOption('#store-slot', '12');

  posts.length = 0;
  await page.click('#store-btn');
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /the unit's current settings in slot 12, not the file "00_base\.prs" shown in the page\. Push the file to the unit first\?/);
  assert.deepEqual(await page.$$eval('#modal .btns button', bs => bs.map(b => b.textContent)), ['Cancel', 'Store the unit\'s settings', 'Push the file, then store']);
  await page.click('#modal-cancel');
  await requestsSeen(page);
  assert.deepEqual(posts, [], 'Cancel sends nothing');

  await page.click('#store-btn');
  await page.waitForSelector('#modal-back.on');
  await page.click('#modal-ok');   // push, then store
  // a slot that holds a name is asked about as well, once the push is done
  await page.waitForSelector('#modal-text:text("Store over it")', { timeout: 60000 });
  assert.equal(await page.textContent('#modal-text'), 'Slot 12 holds "Slot twelve". Store over it?');
  assert.deepEqual(posts.filter(p => p === '/api/preset/store'), [], 'nothing stored before the answer');
  await page.click('#modal-ok');
  await page.waitForFunction(() => /Stored the unit's settings in slot 12/.test(document.querySelector('#status').textContent), null, { timeout: 60000 });
  const order = posts.filter(p => p === '/api/prs/push' || p === '/api/preset/store');
  // the push's plan, then its sending, then the store
  assert.deepEqual(order, ['/api/prs/push', '/api/prs/push', '/api/preset/store']);
  assert.equal(await page.getAttribute('#src-badge', 'data-mode'), 'unit', 'after the push the page shows the unit');
});

test('file names: exact comparison, a leading "." and more than 100 characters refused without a full path', async () => {
  const dir = process.env.D73_DATA_DIR;
  const save = async name => {
    await page.fill('#save-name', name);
    await page.click('#save-btn');
  };
  await save('my show');
  await page.waitForSelector('#file-list [data-file="my show.prs"]');
  posts.length = 0;
  await save('MY SHOW');   // another name on this file system: no question, a second file
  await page.waitForSelector('#file-list [data-file="MY SHOW.prs"]');
  assert.equal(await page.isVisible('#modal-back.on'), false);
  if (dir) assert.ok(readdirSync(dir).includes('MY SHOW.prs') && readdirSync(dir).includes('my show.prs'));

  const cases = [
    // typed, message, saved under
    ['.hidden', /cannot begin with "\."/, null],
    ['x'.repeat(97), /at most 100 characters/, null],
    ['y'.repeat(96), /Saved the page as y{96}\.prs/, 'y'.repeat(96) + '.prs'],
  ];
  for (const [typed, message, file] of cases) {
    posts.length = 0;
    await save(typed);
    await page.waitForFunction(m => new RegExp(m).test(document.querySelector('#status').textContent), message.source);
    const text = await page.textContent('#status');
    assert.doesNotMatch(text, /\//, 'no path in the message');
    if (file) await page.waitForSelector(`#file-list [data-file="${file}"]`);
    else assert.deepEqual(posts.filter(p => p === '/api/prs/save'), [], `${typed.slice(0, 12)}…: nothing saved`);
  }
  assert.deepEqual(errors, []);
});

test('the file list works from the keyboard: arrows choose, Enter opens, Tab reaches push and save', async () => {
  await page.focus('#file-list [tabindex="0"]');
  await page.keyboard.press('Home');
  const chosen = () => page.$eval('#file-list [aria-selected=true]', e => e.dataset.file);
  const files = await page.$$eval('#file-list [data-file]', ds => ds.map(d => d.dataset.file));
  assert.equal(await chosen(), files[0]);
  await page.keyboard.press('ArrowDown');
  assert.equal(await chosen(), files[1]);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.file), files[1], 'the focus follows the choice');
  assert.equal(await page.inputValue('#save-name'), files[1]);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#src-badge[data-mode=file]');
  assert.match(await page.textContent('#src-badge'), new RegExp(files[1].replace(/[.]/g, '\\.')));

  await page.focus('#file-list [tabindex="0"]');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'file-open');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'file-push');
  await page.focus('#save-name');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'save-btn');
  assert.deepEqual(errors, []);
});
