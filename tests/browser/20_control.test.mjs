// Controls on the page reach the unit's memory, read back through a refresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, unitPreset, settled, commitNumber, keepLinkedAsTheyAre, apiPost, ARTIFACTS } from './lib.mjs';

let browser, page, errors;
before(async () => { browser = await launch(); ({ page, errors } = await openPage(browser)); });
after(async () => { await browser.close(); });

const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`);

test('dragging a gain fader and typing a delay change the unit', async () => {
  await commitNumber(page, '.strip[data-ch="1"] .gain-box', '0');
  const fader = page.locator('.strip[data-ch="1"] .fader');
  const box = await fader.boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height * 0.3;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 15; i++) await page.mouse.move(x, y + i * 2);
  await page.mouse.up();
  const shown = Number(await page.inputValue('.strip[data-ch="1"] .gain-box'));
  assert.ok(shown < -0.5 && shown > -20, `fader moved down into the fine range (${shown})`);

  await commitNumber(page, '.strip[data-ch="6"] .delay-box', '12.5');
  assert.equal(await page.inputValue('.strip[data-ch="6"] .delay-box'), '12.50');
  await settled(page);

  const unit = await unitPreset();
  near(unit.inputs[1].gain, shown, 0.05, 'input 2 gain on the unit');
  near(unit.outputs[2].delay, 12.5, 0.011, 'output 3 delay on the unit');
});

test('a typed value that is not a number is refused and nothing is sent', async () => {
  const sel = '.strip[data-ch="2"] .gain-box';
  await commitNumber(page, '.strip[data-ch="2"] .gain-box', '-3');
  await settled(page);
  for (const bad of ['abc', '1e999', '--2', '']) {
    await page.fill(sel, bad);
    await page.press(sel, 'Enter');
    assert.equal(await page.$eval(sel, e => e.classList.contains('bad')), true, `"${bad}" is marked`);
    await page.press(sel, 'Escape');
    assert.equal(await page.inputValue(sel), '-3.0');
  }
  const unit = await unitPreset();
  near(unit.inputs[2].gain, -3, 0.05, 'input 3 gain unchanged');
});

test('arrow keys nudge a focused fader and undo sends the earlier value back', async () => {
  await commitNumber(page, '.strip[data-ch="0"] .gain-box', '-6');
  await page.focus('.strip[data-ch="0"] .fader');
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowUp');
  assert.equal(await page.inputValue('.strip[data-ch="0"] .gain-box'), '-5.5');
  await settled(page);
  near((await unitPreset()).inputs[0].gain, -5.5, 0.05, 'nudged gain on the unit');

  await page.locator('#status').click();
  await page.keyboard.press('Control+z');   // the five nudges are one step
  assert.equal(await page.inputValue('.strip[data-ch="0"] .gain-box'), '-6.0');
  await settled(page);
  near((await unitPreset()).inputs[0].gain, -6, 0.05, 'undone gain on the unit');

  await page.keyboard.press('Control+Shift+Z');
  assert.equal(await page.inputValue('.strip[data-ch="0"] .gain-box'), '-5.5');
  await settled(page);
  near((await unitPreset()).inputs[0].gain, -5.5, 0.05, 'redone gain on the unit');
});

test('an EQ band edit changes the drawn curve and the band record', async () => {
  await page.selectOption('#ch-select', '4');   // output 1
  await page.click('.tabs button[data-tab=eq]');
  const curve = async () => (await page.getAttribute('#eq-canvas', 'data-curve')).split(' ').map(Number);
  const row = '.band-row[data-band="2"]';
  await page.selectOption(`${row} .b-type`, '0');
  await page.uncheck(`${row} .b-byp`);
  await commitNumber(page, `${row} .b-gain`, '0');
  await commitNumber(page, `${row} .b-q`, '2');
  await commitNumber(page, `${row} .b-freq`, '1000');
  const flat = await curve();
  const pixelsBefore = await page.$eval('#eq-canvas', c => c.toDataURL());
  await commitNumber(page, `${row} .b-gain`, '6');
  const after = await curve();
  const k = Math.round(Math.log(1000 / 20) / Math.log(1000) * (after.length - 1));
  near(after[k] - flat[k], 6, 0.3, 'curve lifted by the band at 1 kHz');
  near(after[0] - flat[0], 0, 0.05, 'curve unchanged at 20 Hz');
  assert.notEqual(await page.$eval('#eq-canvas', c => c.toDataURL()), pixelsBefore, 'the plot was redrawn');

  // drag the band's handle up and to the right on the plot
  const canvas = await page.locator('#eq-canvas').boundingBox();
  const hx = canvas.x + 34 + (canvas.width - 42) * Math.log(1000 / 20) / Math.log(1000);
  const hy = canvas.y + 8 + (canvas.height - 26) * (15 - 6) / 30;
  await page.mouse.move(hx, hy);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(hx + i * 3, hy - i * 2);
  await page.mouse.up();
  const draggedGain = Number(await page.inputValue(`${row} .b-gain`));
  const draggedFreq = Number(await page.inputValue(`${row} .b-freq`));
  assert.ok(draggedGain > 6 && draggedGain <= 12, `drag raised the gain (${draggedGain})`);
  assert.ok(draggedFreq > 1000, `drag raised the frequency (${draggedFreq})`);
  await settled(page);

  const band = (await unitPreset()).outputs[0].eq[2];
  assert.equal(band.t, 0);
  assert.equal(band.bypass, false);
  near(band.g, draggedGain, 0.05, 'band gain on the unit');
  near(band.q, 2, 0.05, 'band Q on the unit');
  assert.ok(Math.abs(Math.log10(band.f / draggedFreq)) < 0.006, `band frequency on the unit ${band.f} vs ${draggedFreq}`);
  assert.deepEqual(errors, []);
});

test('crossover filters of an output are drawn with the EQ and set on the unit', async () => {
  await page.selectOption('#ch-select', '4');   // output 1
  const curve = async () => (await page.getAttribute('#eq-canvas', 'data-curve')).split(' ').map(Number);
  const hp = '.xrow[data-filter="hp"]', lp = '.xrow[data-filter="lp"]';
  if (await page.$eval(`${hp} .xo-on`, e => e.classList.contains('on'))) await page.click(`${hp} .xo-on`);
  if (await page.$eval(`${lp} .xo-on`, e => e.classList.contains('on'))) await page.click(`${lp} .xo-on`);
  const open = await curve();

  await page.selectOption(`${hp} .xo-type`, '9');   // LR-24
  await commitNumber(page, `${hp} .xo-freq`, '80');
  await page.click(`${hp} .xo-on`);
  await page.selectOption(`${lp} .xo-type`, '2');   // BW-12
  await commitNumber(page, `${lp} .xo-freq`, '12000');
  await page.click(`${lp} .xo-on`);
  const filtered = await curve();
  // two octaves below an LR-24 corner is about -24.6 dB; the middle stays put
  assert.ok(filtered[0] - open[0] < -20, `20 Hz cut by the high-pass (${filtered[0] - open[0]})`);
  assert.ok(filtered[filtered.length - 1] - open[open.length - 1] < -3, 'the top cut by the low-pass');
  const mid = Math.round(filtered.length * 0.45);
  assert.ok(Math.abs(filtered[mid] - open[mid]) < 0.5, 'the pass band is untouched');
  await settled(page);

  const x = (await unitPreset()).outputs[0].xover;
  assert.equal(x.hp.on, true);
  assert.equal(x.hp.type, 9);
  assert.ok(Math.abs(Math.log10(x.hp.f / 80)) < 0.006, `high-pass at ${x.hp.f}`);
  assert.equal(x.lp.on, true);
  assert.equal(x.lp.type, 2);
  assert.ok(Math.abs(Math.log10(x.lp.f / 12000)) < 0.006, `low-pass at ${x.lp.f}`);
  await page.waitForTimeout(600);   // a few meter frames for the picture
  await page.screenshot({ path: path.join(ARTIFACTS, 'page-1440x920.png'), fullPage: true });
});

test('routing, mix level, limiter and links reach the unit', async () => {
  await page.click('.tabs button[data-tab=route]');
  const cell = '.xpt[data-out="1"][data-in="2"]';
  if (await page.$eval(cell, e => e.classList.contains('on'))) await page.click(`${cell} button.route`);
  await page.click(`${cell} button.route`);
  await commitNumber(page, `${cell} .mix`, '-6');
  // outputs 3 and 4 made to differ, so linking them asks which settings the group takes
  const delay = Number(await page.inputValue('.strip[data-ch="6"] .delay-box'));
  await commitNumber(page, '.strip[data-ch="7"] .delay-box', String(delay + 1));
  await settled(page);
  const links = '#links .links[data-block="1"] select';
  await page.locator(links).nth(2).selectOption('L3');
  await page.locator(links).nth(3).selectOption('L3');
  await keepLinkedAsTheyAre(page);
  await page.selectOption('#ch-select', '5');   // output 2
  await page.click('.tabs button[data-tab=dyn]');
  await commitNumber(page, '[data-field="limiter.threshold"] input.num', '-4.5');
  await page.selectOption('[data-field="limiter.ratio"]', '9');
  await settled(page);

  let unit = await unitPreset();
  assert.equal(unit.outputs[1].matrix[2], 1);
  assert.equal(unit.outputs[1].matrix_db[2], -6);
  assert.equal(unit.outputs[1].limiter.threshold, -4.5);
  assert.equal(unit.outputs[1].limiter.ratio, 9);
  assert.equal(unit.outputs[1].lim, -4.5);
  assert.deepEqual(unit.outputs.map(o => o.link_mask).slice(2, 4), [12, 0], 'output 3 leads the pair');

  await page.click('.tabs button[data-tab=route]');
  await page.locator(links).nth(3).selectOption('');
  await settled(page);
  unit = await unitPreset();
  assert.deepEqual(unit.outputs.map(o => o.link_mask).slice(2, 4), [4, 8], 'both on their own again');
  assert.deepEqual(errors, []);
});

test('gate and compressor of an input reach the unit', async () => {
  await page.selectOption('#ch-select', '1');   // input 2
  await page.click('.tabs button[data-tab=dyn]');
  await commitNumber(page, '[data-field="gate.threshold"] input.num', '-50');
  await commitNumber(page, '[data-field="gate.hold"] input.num', '40');
  await page.selectOption('[data-field="comp.type"]', '1');    // LC-6
  await page.selectOption('[data-field="comp.ratio"]', '9');   // 1:4
  await commitNumber(page, '[data-field="comp.threshold"] input.num', '-20');
  await commitNumber(page, '[data-field="comp.knee"] input.num', '3');
  await settled(page);
  const { gate, comp } = (await unitPreset()).inputs[1];
  assert.equal(gate.threshold, -50);
  assert.equal(gate.hold, 40);
  assert.deepEqual([comp.type, comp.ratio, comp.threshold, comp.knee], [1, 9, -20, 3]);
});

test('settings the unit does not report go out as their own commands', async () => {
  // generator, I/O mode and whole-EQ bypass have no read-back: check what the page sends
  const cases = [
    [() => page.click('#eq-bypass'), '/api/eq_bypass', { channel: 1, bypass: true }],
    [() => page.click('#eq-bypass'), '/api/eq_bypass', { channel: 1, bypass: false }],
    // a test signal only after a yes
    [async () => { await page.selectOption('#gen-source', '3'); await page.click('#modal-ok'); }, '/api/generator', { source: 3, freq_idx: 17 }],
    [() => page.selectOption('#gen-freq', '20'), '/api/generator', { source: 3, freq_idx: 20 }],
    [() => page.selectOption('#gen-source', '0'), '/api/generator', { source: 0, freq_idx: 20 }],
    [() => page.click('.seg[data-side="1"] button:nth-child(2)'), '/api/aes', { is_output: true, use_aes: true }],
    [() => page.click('.seg[data-side="1"] button:nth-child(1)'), '/api/aes', { is_output: true, use_aes: false }],
  ];
  await page.click('.tabs button[data-tab=eq]');
  for (const [act, route, body] of cases) {
    if (route === '/api/generator' || route === '/api/aes') await page.click('.tabs button[data-tab=sys]');
    const answer = page.waitForResponse(r => new URL(r.url()).pathname === route);
    await act();
    const r = await answer;
    assert.deepEqual(JSON.parse(r.request().postData()), body, route);
    assert.equal((await r.json()).ok, true, `${route} sent to the unit`);
  }
  assert.deepEqual(errors, []);
});

test('Refresh shows what the unit holds after a change made elsewhere', async () => {
  await apiPost('/api/gain', { channel: 7, db: -8.5 });
  await apiPost('/api/name', { channel: 7, name: 'Remote' });
  await page.click('#btn-refresh');
  await page.waitForFunction(() => /Refreshed from the unit/.test(document.querySelector('#status').textContent), null, { timeout: 30000 });
  assert.equal(await page.inputValue('.strip[data-ch="7"] input.name'), 'Remote');
  assert.equal(await page.inputValue('.strip[data-ch="7"] .gain-box'), '-8.5');
});
