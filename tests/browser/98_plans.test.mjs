// A change of many values is seen before it is sent and can be taken back: the push's
// question lists each value from -> to, the change is listed once sent, and its undo is a
// plan of its own that sets the value back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, unitPreset, apiGet, apiPost, ARTIFACTS, startProgram, stopProgram, waitConnected } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => { await browser.close(); });

const outGain = async () => (await apiGet('/api/livestate')).outputs[7].gain;

test('a push lists what it changes first; once sent it is listed, and "Undo this change" sets it back', async () => {
  // a file of the unit as it is with Out 8 at 0 dB, and the unit at -10 dB there
  await apiPost('/api/gain', { channel: 11, db: 0 });
  assert.equal((await apiPost('/api/prs/save', { file: 'plans.prs', state: await unitPreset() })).ok, true);
  await apiPost('/api/gain', { channel: 11, db: -10 });
  await page.click('#file-reload');
  await page.click('#file-list [data-file="plans.prs"]');
  await page.click('#file-push');
  await page.waitForSelector('#modal-back.on');
  const lines = await page.$$eval('#modal-list li', ls => ls.map(l => l.textContent));
  assert.ok(lines.some(l => /^Output 8\b.*: Gain: -10 dB → 0 dB$/.test(l)), lines.join('\n'));
  assert.match(await page.textContent('#modal-text'), /1 of the unit's values change\. Sending takes about \d+ s\./);
  // it raises a level: the sounding outputs may be held muted until it is done
  assert.deepEqual(await page.$$eval('#modal .btns button', bs => bs.map(b => b.textContent)), ['Cancel', 'Mute first, push, unmute last', 'Push']);
  await page.click('#modal-ok');
  await page.waitForFunction(() => /Pushed plans\.prs/.test(document.querySelector('#status').textContent), null, { timeout: 60000 });
  assert.equal(await outGain(), 0);

  const row = '#plan-list .backup:first-child';
  await page.waitForSelector(`${row}:has-text("file plans.prs")`);
  assert.match(await page.textContent(row), /1 value, applied/);
  await page.click(`${row} button.undo`);
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /^Undo the change of .*\(file plans\.prs\)\? 1 value goes back\./);
  const back = await page.$$eval('#modal-list li', ls => ls.map(l => l.textContent));
  await page.screenshot({ path: path.join(ARTIFACTS, 'plans-undo.png') });
  assert.ok(back.some(l => /^Output 8\b.*: Gain: 0 dB → -10 dB$/.test(l)), back.join('\n'));
  // Cancel sends nothing
  await page.click('#modal-cancel');
  assert.equal(await outGain(), 0);
  await page.click(`${row} button.undo`);
  await page.waitForSelector('#modal-back.on');
  await page.click('#modal-ok');
  await page.waitForFunction(() => /Undone: .*applied/.test(document.querySelector('#status').textContent), null, { timeout: 60000 });
  assert.equal(await outGain(), -10);
  await page.waitForSelector(`${row}:has-text("undo ")`);
  assert.deepEqual(errors, []);
});

test('a push the unit does not wholly take is reported so, with "Send again" to hand', async () => {
  // the unit takes gains without applying them
  await stopProgram('sim');
  await startProgram('sim', ['--ignore-code', '0x34']);
  await waitConnected();
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 20000 });
  try {
    // a file that lowers Out 8, which the unit will not take, and cuts every EQ band: long
    // enough a send to be seen going out (the unit started afresh)
    const state = await unitPreset();
    state.outputs[7].gain = -20;
    for (const o of state.outputs) for (const b of o.eq) b.g = b.g === -1.5 ? -2 : -1.5;
    assert.equal((await apiPost('/api/prs/save', { file: 'plans-low.prs', state })).ok, true);
    await page.click('#file-reload');
    await page.click('#file-list [data-file="plans-low.prs"]');
    await page.click('#file-push');
    await page.waitForSelector('#modal-back.on');
    await page.click('#modal-ok');
    // while it goes out the header counts the commands as the program tells them
    await page.waitForFunction(() => /^Pushing plans-low\.prs: [1-9]\d* of \d+ commands sent/.test(document.querySelector('#busy').textContent), null, { timeout: 20000 });
    await page.waitForFunction(() => /did not take \d+ values?: "Send again"/.test(document.querySelector('#status').textContent), null, { timeout: 60000 });
    await page.waitForSelector('#plan-list .backup:first-child:has-text("not taken")');
  } finally {
    await stopProgram('sim');
    await startProgram('sim');
    await waitConnected();
  }
});
