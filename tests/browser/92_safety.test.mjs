// The safety net in the page: the backup taken at connect, comparing the unit with a file,
// a restore that asks first, and a command the unit did not take shown with "Send again".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, settled, commitNumber, apiGet, apiPost, requestsSeen, stopProgram, startProgram, waitConnected, programsBack, toUnit } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => {
  await browser.close();
  await programsBack();
});

const posts = [];
// a request that sends a plan approved is marked: the one before it only shows the plan
const watchPosts = p => p.on('request', r => { if (toUnit(r)) posts.push(new URL(r.url()).pathname + (/"plan"/.test(r.postData() || '') ? ' plan' : '')); });
const strip = (c, sel) => `.strip[data-ch="${c}"] ${sel}`;

test('the backup taken at connect is listed for this unit, newest first', async () => {
  const { backups } = await apiGet('/api/backups');
  const own = backups.filter(b => b.address === '127.0.0.1');
  assert.ok(own.length >= 1, 'the server kept a backup at its handshake');
  await page.waitForSelector('#backup-list .backup');
  const rows = await page.$$eval('#backup-list .backup', rs => rs.map(r => r.dataset.backup));
  assert.deepEqual(rows, own.map(b => b.name));
  assert.match(await page.textContent('#backup-list .backup .bk-label'), new RegExp(own[0].time));
});

test('compare lists the parameter that differs, unit against a file and file against file; a side against itself has none', async () => {
  const unit = await apiGet('/api/livestate');
  const file = structuredClone(unit);
  file.inputs[1].gain = unit.inputs[1].gain === -6 ? -7 : -6;
  assert.equal((await apiPost('/api/prs/save', { file: 'safety-base.prs', state: unit })).ok, true);
  assert.equal((await apiPost('/api/prs/save', { file: 'safety-compare.prs', state: file })).ok, true);
  await page.click('#file-reload');
  await page.waitForSelector('#cmp-b option[value="safety-compare.prs"]', { state: 'attached', timeout: 10000 });
  const compare = async (a, b) => {
    await page.selectOption('#cmp-a', a);
    await page.selectOption('#cmp-b', b);
    await page.click('#cmp-btn');
    await page.waitForSelector('#cmp-btn:not([disabled])');
    return page.$$eval('#cmp-result tbody tr', rs => rs.map(r => [...r.cells].map(c => c.textContent)));
  };
  // the channel's name is whatever earlier tests left
  const gainRow = ['Input 2: Gain', `${unit.inputs[1].gain} dB`, `${file.inputs[1].gain} dB`];
  const named = rows => rows.map(([what, ...ab]) => [what.replace(/ \(.*\)/, ''), ...ab]);
  assert.deepEqual(named(await compare('safety-base.prs', 'safety-compare.prs')), [gainRow]);
  assert.deepEqual(named(await compare('unit', 'safety-compare.prs')).filter(r => /Gain/.test(r[0])), [gainRow]);
  assert.deepEqual(await compare('unit', 'unit'), []);
  assert.equal(await page.textContent('#cmp-result'), 'No differences');
});

test('restore asks first with the number of changes; Cancel sends nothing, Restore brings the backup back', async () => {
  await page.waitForSelector('#backup-list .backup');
  const name = await page.$eval('#backup-list .backup', r => r.dataset.backup);
  const was = (await apiGet('/api/livestate')).inputs[0].gain;
  await commitNumber(page, strip(0, '.gain-box'), was === -3 ? '-4' : '-3');
  await settled(page);
  const { differences } = await apiPost('/api/compare', { a: 'unit', b: `backups/${name}` });
  assert.ok(differences.length >= 1);

  watchPosts(page);
  posts.length = 0;
  await page.click(`#backup-list .backup[data-backup="${name}"] button.restore`);
  await page.waitForSelector('#modal-back.on');
  const n = differences.length;
  assert.match(await page.textContent('#modal-text'), new RegExp(`${n} parameters? will change`));
  await page.click('#modal-cancel');
  await requestsSeen(page);
  assert.deepEqual(posts.filter(p => p !== '/api/compare' && p !== '/api/backups/restore'), [], 'Cancel sends nothing');

  await page.click(`#backup-list .backup[data-backup="${name}"] button.restore`);
  await page.waitForSelector('#modal-back.on');
  await page.click('#modal-ok');
  await page.waitForFunction(() => /Restored the backup/.test(document.querySelector('#status').textContent), null, { timeout: 60000 });
  assert.ok(posts.includes('/api/backups/restore plan'));
  // a push leaves the mix levels of unrouted inputs as they are, so only the edit is checked
  const gain = d => /^Input 1\b.*: Gain$/.test(d.what);
  assert.equal(differences.filter(gain).length, 1);
  assert.deepEqual((await apiPost('/api/compare', { a: 'unit', b: `backups/${name}` })).differences.filter(gain), [], 'the unit holds the gain of the backup again');
  assert.equal(await page.getAttribute('#verify-btn', 'class'), 'wide offer', 'Verify is offered after a restore');
});

test('a command the unit took without applying shows in the footer with "Send again"', async () => {
  await stopProgram('sim');
  await startProgram('sim', ['--ignore-every', '1']);
  await waitConnected();
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 20000 });
  try {
    const untaken = async value => {
      await commitNumber(page, strip(8, '.gain-box'), value);
      await settled(page);
      // the program reads the edited block back by itself; the page polls what it found
      await page.waitForSelector('#verify-line:not([hidden])', { timeout: 20000 });
      assert.match(await page.textContent('#verify-line-text'), /did not take 1 setting/);
    };
    await untaken('-5');
    await page.click('#verify-dismiss');
    await page.waitForSelector('#verify-line[hidden]', { state: 'attached' });

    await untaken('-6');
    posts.length = 0;
    await page.click('#verify-line-resend');
    await page.waitForFunction(() => /Sent 1 setting again/.test(document.querySelector('#status').textContent));
    assert.ok(posts.includes('/api/verify'));
  } finally {
    await stopProgram('sim');
    await startProgram('sim');
    await waitConnected();
  }
  assert.deepEqual(errors, []);
});
