// A unit that never sends state blocks 5 and 28: the page shows no number, position or
// state for what was not read, says how many in the header, and sends nothing made up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, apiGet, commitNumber, settled, stopProgram, startProgram, programsBack, ARTIFACTS } from './lib.mjs';

let browser, page, errors;
const posts = [];
const strip = (ch, what) => `.strip[data-ch="${ch}"] ${what}`;

// the server's connection to an emulator that withholds the blocks, all of it read but them
async function withheldUnit() {
  await stopProgram('sim');
  await startProgram('sim', ['--withhold-blocks', '5,28']);
  const end = Date.now() + 90000;
  for (;;) {
    try {
      const [st, link] = await Promise.all([apiGet('/api/state'), apiGet('/api/connection')]);
      if (st.connected && link.unread_blocks.join() === '5,28') return link.unread.length;
    } catch { /* not answering yet */ }
    if (Date.now() > end) throw new Error('the server did not connect to the withholding emulator');
    await new Promise(r => setTimeout(r, 300));
  }
}

before(async () => {
  const unread = await withheldUnit();
  assert.equal(unread, 86);
  browser = await launch();
  ({ page, errors } = await openPage(browser));
  page.on('request', r => { if (r.method() === 'POST') posts.push({ path: new URL(r.url()).pathname, body: JSON.parse(r.postData() || '{}') }); });
  await page.waitForSelector('#conn[data-unread]');
});
after(async () => {
  await browser.close();
  await stopProgram('sim');
  await startProgram('sim');
  await programsBack();
});

test('values not read show no number, position or state, and the header counts them', async () => {
  assert.equal(await page.textContent('#conn-text'), 'Connected · 86 values not read');
  // one Refresh, beside the word
  assert.equal(await page.$$eval('header button', bs => bs.filter(b => b.textContent === 'Refresh' && b.checkVisibility()).length), 1, 'one Refresh');
  assert.equal(await page.$eval('#conn', c => c.nextElementSibling.id), 'btn-refresh', 'Refresh beside the word');
  for (const ch of [1, 11]) {
    assert.equal(await page.inputValue(strip(ch, '.gain-box')), '—', `gain box of channel ${ch}`);
    assert.equal(await page.getAttribute(strip(ch, '.fader'), 'data-unread-value'), '', 'no fader position');
  }
  // every mute word lies in block 28
  const mutes = await page.$$eval('.strip .tog.mute', bs => bs.map(b => b.getAttribute('aria-pressed')));
  assert.deepEqual([...new Set(mutes)], ['mixed']);
  assert.equal(await page.getAttribute(strip(1, '.tog.pol'), 'aria-pressed'), 'mixed');
  assert.equal(await page.getAttribute(strip(0, '.tog.pol'), 'aria-pressed') !== 'mixed', true, 'In 1 polarity was read');
  const boxes = await page.$$eval('#console input.num', bs => bs.map(b => b.value));
  assert.ok(!boxes.some(v => /^-60/.test(v)), `no -60 on screen: ${boxes.join(' ')}`);

  // In 2's bands: every one rests on block 5 or on the bypass words in block 28
  await page.click(strip(1, '.tag'));
  await page.waitForSelector('#bands tr.band-row[data-key="band:1,0"]');
  const marked = await page.$$eval('#bands tr.band-row', rs => rs.map(r => r.hasAttribute('data-unread-value')));
  assert.deepEqual(marked, Array(8).fill(true));
  assert.equal(await page.inputValue('#bands tr[data-band="6"] .b-freq'), '—');
  const curve = await page.getAttribute('#eq-canvas', 'data-curve');
  assert.ok(curve.split(' ').every(v => Number(v) === 0), 'unread bands are left out of the curve');
  await page.screenshot({ path: path.join(ARTIFACTS, 'unread-1440x920.png') });
  assert.deepEqual(errors, []);
});

test('a step from an unread value sends nothing; a typed one goes, and undo sends nothing back', async () => {
  posts.length = 0;
  await page.focus(strip(1, '.gain-box'));
  await page.keyboard.press('ArrowUp');
  await page.focus(strip(1, '.fader'));
  await page.keyboard.press('PageUp');
  await page.click('#bands tr[data-band="6"] .b-byp');
  assert.match(await page.textContent('#status'), /^Not sent: /);
  // A typed edit may be held while the program rereads what it could not read: await it.
  const typed = page.waitForRequest(r => r.method() === 'POST' && new URL(r.url()).pathname === '/api/gain', { timeout: 15000 });
  await commitNumber(page, strip(11, '.gain-box'), '-3');
  await typed;
  await settled(page);
  assert.deepEqual(posts.map(p => [p.path, p.body]), [['/api/gain', { channel: 11, db: -3 }]]);
  assert.equal(await page.inputValue(strip(11, '.gain-box')), '-3.0');
  assert.equal(await page.getAttribute(strip(11, '.fader'), 'data-unread-value'), null);

  posts.length = 0;
  await page.click('#btn-undo');
  assert.match(await page.textContent('#status'), /not read; nothing was sent/);
  await settled(page);
  assert.deepEqual(posts, [], 'undo cannot bring back a value never read');
});

test('EQ export of a channel with unread bands is refused, naming them', async () => {
  await page.click(strip(1, '.tag'));
  await page.click('[data-tab="eq"]').catch(() => {});
  await page.click('#eq-export');
  await page.waitForFunction(() => /EQ not exported/.test(document.querySelector('#status').textContent));
  assert.match(await page.textContent('#status'), /bands 1, 2, 3, 4, 5, 6, 7, 8 of input 2 were not read from the unit/);
});

test('a channel copy of settings not read is refused before anything is asked or sent', async () => {
  await page.click(strip(1, '.tag'));
  posts.length = 0;
  await page.click('#copy-open');
  await page.check('#copy-groups input[data-group="gain_delay"]');
  await page.check('#copy-targets input[data-target="2"]');
  await page.click('#copy-go');
  assert.match(await page.textContent('#status'), /^Not copied: \d+ of the chosen settings of In 2 were not read from the unit/);
  assert.equal(await page.isVisible('#modal-back.on'), false, 'no question');
  await page.click('#copy-cancel');
  await settled(page);
  assert.deepEqual(posts, []);
});

test('the push question counts only values read as changing, and says how many were not read', async () => {
  await page.click('#file-reload');
  await page.click('#file-list [data-file="00_base.prs"]');
  await page.click('#file-push');
  await page.waitForSelector('#modal-back.on');
  const q = await page.textContent('#modal-text');
  await page.click('#modal-cancel');
  const m = /(\d+) values were not read from the unit/.exec(q);
  assert.ok(m, q);
  assert.ok(Number(m[1]) > 0);
});

test('the partial backup is listed as partial and its restore names what it cannot restore', async () => {
  await page.click('#backup-reload');
  await page.waitForSelector('#backup-list .backup[data-partial="1"]');
  posts.length = 0;
  await page.click('#backup-list .backup[data-partial="1"] button.restore');
  await page.waitForSelector('#modal-back.on');
  const q = await page.textContent('#modal-text');
  await page.click('#modal-cancel');
  assert.match(q, /It cannot restore 86 values that were not read when it was taken \(In 2 /);
  assert.deepEqual(posts.filter(p => p.path === '/api/backups/restore' && p.body.plan), [], 'the plan shown, not sent');
});
