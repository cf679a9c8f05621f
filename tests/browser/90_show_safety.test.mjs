// Nothing changes the sound by surprise: lists send only a chosen value, a test signal is
// asked for and shown on every tab, gestures on a level rise a few dB at most (an undo or
// redo that would raise one further asks first), nudges land on the unit's own steps, and a
// push asks first while edits made during it are kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, settled, commitNumber, unitPreset, apiPost, toUnit } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => { await browser.close(); });

const posts = [];
const watch = p => p.on('request', r => { if (toUnit(r)) posts.push({ path: new URL(r.url()).pathname, body: r.postData() }); });

test('the generator list sends nothing while arrows pass over it; a test signal asks first and shows in the header on every tab', async () => {
  watch(page);
  await page.click('.tabs button[data-tab=sys]');
  // a known, silent generator to start from
  await page.selectOption('#gen-source', '0');
  await settled(page);
  posts.length = 0;
  await page.focus('#gen-source');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.inputValue('#gen-source'), '2', 'the list shows the choice');
  assert.deepEqual(posts.filter(p => p.path === '/api/generator'), [], 'nothing sent for values passed with the arrows');
  // Escape puts the value in use back
  await page.keyboard.press('Escape');
  assert.equal(await page.inputValue('#gen-source'), '0');

  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#modal-back.on');
  assert.match(await page.textContent('#modal-text'), /Pink noise/);
  // the focus starts on Cancel: a second Enter does not confirm
  await page.keyboard.press('Enter');
  await page.waitForSelector('#modal-back:not(.on)', { state: 'attached' });
  assert.equal(await page.inputValue('#gen-source'), '0', 'Cancel keeps the analogue inputs');
  assert.deepEqual(posts.filter(p => p.path === '/api/generator'), []);
  assert.equal(await page.isVisible('#gen-alarm'), false);

  await page.focus('#gen-source');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.click('#modal-ok');
  await settled(page);
  assert.deepEqual(posts.filter(p => p.path === '/api/generator').map(p => JSON.parse(p.body).source), [1]);
  await page.click('.tabs button[data-tab=eq]');
  assert.equal(await page.isVisible('#gen-alarm'), true, 'the header shows the generator on another tab');
  assert.match(await page.textContent('#gen-alarm-text'), /Pink noise/);
  await page.click('#gen-off');
  await settled(page);
  assert.equal(JSON.parse(posts.filter(p => p.path === '/api/generator').pop().body).source, 0);
  assert.equal(await page.isVisible('#gen-alarm'), false);
});

const fader = c => `.strip[data-ch="${c}"] .fader`, gbox = c => `.strip[data-ch="${c}"] .gain-box`;

test('no key or pointer gesture raises a level by more than 6 dB; the tooltip says so', async () => {
  await commitNumber(page, gbox(5), '-40');
  await settled(page);
  assert.match(await page.getAttribute(fader(5), 'title'), /at most 6 dB up/);
  const rows = [
    [() => page.press(fader(5), 'End'), '-34.0'],
    [() => page.dblclick(fader(5)), '-28.0'],
    [() => page.press(fader(5), 'PageUp'), '-27.0'],
    [() => page.dblclick(fader(5)), '-21.0'],
    [() => page.dblclick(fader(5)), '-15.0'],
    [() => page.press(fader(5), 'Home'), '-60.0'],
  ];
  for (const [act, want] of rows) {
    await act();
    assert.equal(await page.inputValue(gbox(5)), want);
  }
  // typing is the way to a larger jump
  await commitNumber(page, gbox(5), '0');
  await settled(page);
  assert.equal((await unitPreset()).outputs[1].gain, 0);

  // undo takes it down at once; a redo that brings it back up asks first, by key or button
  await page.click('#btn-undo');
  assert.equal(await page.inputValue(gbox(5)), '-60.0');
  await settled(page);
  posts.length = 0;
  await page.keyboard.press('Control+y');
  await page.waitForSelector('#modal-back.on');
  assert.equal(await page.textContent('#modal-text'), 'Redo raises Out 2 gain by 60.0 dB at once. Redo it?');
  await page.keyboard.press('Enter');   // a stray Enter cancels
  await page.waitForSelector('#modal-back:not(.on)', { state: 'attached' });
  await page.waitForTimeout(300);
  assert.equal(await page.inputValue(gbox(5)), '-60.0');
  assert.deepEqual(posts, [], 'a redo not confirmed sends nothing');
  await page.click('#btn-redo');
  await page.click('#modal-ok');
  assert.equal(await page.inputValue(gbox(5)), '0.0');
  await settled(page);
  assert.equal((await unitPreset()).outputs[1].gain, 0);
});

test('below -20 dB every nudge moves by the unit\'s 0.5 dB step and the box shows what the unit holds', async () => {
  await commitNumber(page, gbox(6), '-45.4');
  assert.equal(await page.inputValue(gbox(6)), '-45.5', 'a typed value shows on the unit\'s step');
  for (const want of ['-45.0', '-44.5', '-44.0']) {
    await page.press(gbox(6), 'ArrowUp');
    assert.equal(await page.inputValue(gbox(6)), want);
  }
  await page.press(fader(6), 'ArrowDown');
  assert.equal(await page.inputValue(gbox(6)), '-44.5');
  await settled(page);
  assert.equal((await unitPreset()).outputs[2].gain, -44.5);
  await commitNumber(page, gbox(6), '0');
  await settled(page);
});

test('a push names the file and asks; its progress shows, and a fader moved during it is sent after it', async () => {
  // a file to push: the unit as it is now, with Out 8 at 0 dB
  await apiPost('/api/gain', { channel: 11, db: 0 });
  const saved = await apiPost('/api/prs/save', { file: 'show-safety.prs', state: await unitPreset() });
  assert.equal(saved.ok, true);
  await page.click('#file-reload');
  await page.click('#file-list [data-file="show-safety.prs"]');
  posts.length = 0;
  await page.click('#file-push');
  await page.waitForSelector('#modal-back.on');
  const q = await page.textContent('#modal-text');
  assert.match(q, /"show-safety\.prs"/);
  assert.match(q, /replaces all of the unit's settings/);
  await page.click('#modal-cancel');
  // the push's plan is made and shown; only its second call, naming the plan, sends
  assert.equal(posts.filter(p => p.path === '/api/prs/push' && /"plan"/.test(p.body || '')).length, 0, 'Cancel pushes nothing');

  await page.click('#file-push');
  await page.waitForSelector('#modal-back.on');
  await page.click('#modal-ok');
  await page.waitForFunction(() => /about \d+ of \d+ commands/.test(document.querySelector('#busy').textContent));
  await commitNumber(page, gbox(11), '-12');
  assert.match(await page.textContent('#status'), /wait/);
  assert.match(await page.textContent('#busy'), /1 edit waiting/);
  await page.waitForSelector('#busy', { state: 'hidden', timeout: 60000 });
  await settled(page);
  assert.equal((await unitPreset()).outputs[7].gain, -12, 'the edit made during the push is on the unit');
  assert.equal(await page.inputValue(gbox(11)), '-12.0');
  await commitNumber(page, gbox(11), '0');
  await settled(page);
  assert.deepEqual(errors, []);
});
