// What every page shows is what the unit holds: after a reload, in a second tab, after an
// edit elsewhere, across a link group, and after the unit's own rounding.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, unitPreset, settled, commitNumber, keepLinkedAsTheyAre, apiGet, apiPost, feedCaughtUp, requestsSeen, toUnit } from './lib.mjs';

let browser, a, b, errors;
before(async () => {
  browser = await launch();
  ({ page: a, errors } = await openPage(browser));
  ({ page: b } = await openPage(browser));
});
after(async () => { await browser.close(); });

const strip = (ch, what) => `.strip[data-ch="${ch}"] ${what}`;
const isOn = (page, sel) => page.$eval(sel, e => e.classList.contains('on'));
// Waits until the page shows a value; answers how long that took.
async function shows(page, sel, value, what, timeout = 10000) {
  const t0 = Date.now();
  await page.waitForFunction(([s, v]) => {
    const e = document.querySelector(s);
    return e && (e.tagName === 'INPUT' ? e.value : String(e.classList.contains('on'))) === v;
  }, [sel, value], { timeout }).catch(async () => {
    const e = await page.$(sel);
    assert.fail(`${what}: shows ${e ? await e.evaluate(x => (x.tagName === 'INPUT' ? x.value : String(x.classList.contains('on')))) : 'nothing'}, wanted ${value}`);
  });
  return Date.now() - t0;
}

test('a second tab sees each edit, and a reload shows what the unit holds', async () => {
  const edits = [
    // what, selector, how, value shown, unit's value
    ['input 2 gain', strip(1, '.gain-box'), p => commitNumber(p, strip(1, '.gain-box'), '-7.5'), '-7.5', u => u.inputs[1].gain === -7.5],
    ['output 6 delay', strip(9, '.delay-box'), p => commitNumber(p, strip(9, '.delay-box'), '4.25'), '4.25', u => u.outputs[5].delay === 4.25],
    ['input 3 name', strip(2, 'input.name'), async p => { await p.fill(strip(2, 'input.name'), 'Vox'); await p.press(strip(2, 'input.name'), 'Enter'); }, 'Vox', u => u.inputs[2].name === 'Vox'],
    ['output 2 mute', strip(5, '.mute'), p => p.click(strip(5, '.mute')), null, null],
  ];
  const waits = [];
  for (const [what, sel, act, want, onUnit] of edits) {
    const before = want === null ? await isOn(a, sel) : null;
    await act(a);
    await settled(a);
    const value = want ?? String(!before);
    assert.equal(await (want === null ? isOn(a, sel).then(String) : a.inputValue(sel)), value, `${what} in the editing page`);
    waits.push(`${what} ${await shows(b, sel, value, `${what} in the second tab`)} ms`);
    if (onUnit) assert.ok(onUnit(await apiGet('/api/livestate')), `${what} in the unit's live preset`);
  }
  console.log(`second tab saw the edits after: ${waits.join(', ')}`);

  await a.reload();
  await a.waitForSelector('#conn[data-state=connected]');
  const unit = await unitPreset();   // read back from the unit itself
  assert.equal(await a.inputValue(strip(1, '.gain-box')), unit.inputs[1].gain.toFixed(1));
  assert.equal(await a.inputValue(strip(9, '.delay-box')), unit.outputs[5].delay.toFixed(2));
  assert.equal(await a.inputValue(strip(2, 'input.name')), unit.inputs[2].name);
  assert.equal(await isOn(a, strip(5, '.mute')), unit.outputs[1].muted);
  assert.deepEqual(errors, []);
});

test('an edit made outside the page shows without a refresh; "Take unit\'s live state" leaves a file for the unit', async () => {
  await apiPost('/api/gain', { channel: 7, db: -9.5 });
  await shows(a, strip(7, '.gain-box'), '-9.5', 'gain set by another program');

  await a.click('#file-list [data-file="00_base.prs"]');
  await a.click('#file-open');
  await a.waitForSelector('#src-badge[data-mode=file]');
  await apiPost('/api/delay', { channel: 3, ms: 2.5 });
  await feedCaughtUp(a);
  assert.notEqual(await a.inputValue(strip(3, '.delay-box')), '2.50', 'an opened file is not overwritten by the unit');
  await a.click('#take-live');
  await a.waitForSelector('#src-badge[data-mode=unit]');
  await shows(a, strip(3, '.delay-box'), '2.50', 'the unit\'s delay after taking its live state');
  assert.equal(await a.inputValue(strip(7, '.gain-box')), '-9.5');
});

test('linked channels carry a group tag, and one command for the edited channel moves every member', async () => {
  const links = '#links .links[data-block="1"] select';
  for (let p = 0; p < 8; p++) await apiPost('/api/link', { channel: 4 + p, mask: 1 << p });   // no output linked
  await a.waitForFunction(() => [...document.querySelectorAll('.strip .ltag')].every(t => !t.textContent));
  // outputs 3 and 4 made to differ, so linking them asks which settings the group takes
  const delay = Number(await a.inputValue(strip(6, '.delay-box')));
  await commitNumber(a, strip(7, '.delay-box'), String(delay + 1));
  await settled(a);
  await a.click('.tabs button[data-tab=route]');
  await a.locator(links).nth(2).selectOption('L3');
  await a.locator(links).nth(3).selectOption('L3');
  await keepLinkedAsTheyAre(a);
  await settled(a);
  assert.deepEqual((await apiGet('/api/livestate')).outputs.map(o => o.link_mask).slice(2, 4), [12, 0]);
  for (const page of [a, b]) {
    await page.waitForFunction(() => document.querySelector('.strip[data-ch="7"] .ltag').textContent === 'L3');
    const tags = await page.$$eval('.strip .ltag', ts => ts.map(t => t.textContent));
    assert.deepEqual(tags.slice(4), ['', '', 'L3', 'L3', '', '', '', ''], 'outputs 3 and 4 tagged');
    const colours = await page.$$eval('.strip[data-ch="6"] .ltag, .strip[data-ch="7"] .ltag', ts => ts.map(t => getComputedStyle(t).backgroundColor));
    assert.equal(colours[0], colours[1], 'one colour for the group');
  }

  // start from values the edits below change
  await apiPost('/api/gain', { channel: 6, db: 0 });
  await apiPost('/api/delay', { channel: 6, ms: 0 });
  await shows(a, strip(7, '.delay-box'), '0.00', 'delay reset on the group');
  const sent = [];
  a.on('request', r => { if (toUnit(r)) sent.push([new URL(r.url()).pathname, JSON.parse(r.postData() || '{}')]); });
  const cases = [
    // edit on output 3 (channel 6), what output 4 (channel 7) must then show, route
    ['gain', p => commitNumber(p, strip(6, '.gain-box'), '-5'), strip(7, '.gain-box'), '-5.0', '/api/gain'],
    ['delay', p => commitNumber(p, strip(6, '.delay-box'), '1.5'), strip(7, '.delay-box'), '1.50', '/api/delay'],
    ['polarity', p => p.click(strip(6, '.pol')), strip(7, '.pol'), null, '/api/phase'],
  ];
  for (const [what, act, other, shown, route] of cases) {
    const value = shown ?? String(!await isOn(a, strip(6, '.pol')));
    sent.length = 0;
    await act(a);
    await settled(a);
    await shows(a, other, value, `${what} on the other member, in the editing page`);
    await shows(b, other, value, `${what} on the other member, in the second tab`);
    const forRoute = sent.filter(([p]) => p === route);
    assert.equal(forRoute.length, 1, `one ${route} request`);
    assert.equal(forRoute[0][1].channel, 6, 'addressed to the edited channel only');
  }
  // names stay per channel
  await a.fill(strip(6, 'input.name'), 'Left');
  await a.press(strip(6, 'input.name'), 'Enter');
  await settled(a);
  await feedCaughtUp(a);
  assert.notEqual(await a.inputValue(strip(7, 'input.name')), 'Left');
  assert.notEqual((await apiGet('/api/livestate')).outputs[3].name, 'Left');

  await a.click('.tabs button[data-tab=route]');
  await a.locator(links).nth(3).selectOption('');
  await settled(a);
  await a.waitForFunction(() => document.querySelector('.strip[data-ch="7"] .ltag').textContent === '');
  assert.deepEqual(errors, []);
});

test('a typed value shows as the unit holds it, and a value out of range says so', async () => {
  await a.selectOption('#ch-select', '0');
  await a.click('.tabs button[data-tab=eq]');
  const row = '.band-row[data-band="1"]';
  const cases = [
    // field, typed, shown, status, the unit's value
    [`${row} .b-freq`, '1.5k', '1517.2', null, u => u.inputs[0].eq[1].f === 1517.2],
    [`${row} .b-gain`, '-15', '-12.0', /limited to -12\.0 dB/, u => u.inputs[0].eq[1].g === -12],
    [`${row} .b-q`, '30', '25.5', /limited to 25\.5/, u => u.inputs[0].eq[1].q === 25.5],
    [strip(0, '.gain-box'), '20', '12.0', /limited to \+12\.0 dB/, u => u.inputs[0].gain === 12],
    [strip(0, '.delay-box'), '700', '682.65', /limited to 682\.65 ms/, u => Math.abs(u.inputs[0].delay - 682.646) < 0.001],
  ];
  for (const [sel, typed, shown, note, onUnit] of cases) {
    await commitNumber(a, sel, typed);
    await settled(a);
    if (note) assert.match(await a.textContent('#status'), note, `${typed} in ${sel}`);
    await shows(a, sel, shown, `${typed} in ${sel}`);
    assert.ok(onUnit(await apiGet('/api/livestate')), `${typed} in ${sel}: the unit holds what the page shows`);
  }

  // a "k" belongs to frequencies only
  const posts = [];
  a.on('request', r => { if (toUnit(r)) posts.push(new URL(r.url()).pathname); });
  for (const sel of [strip(0, '.gain-box'), `${row} .b-gain`, strip(0, '.delay-box')]) {
    await a.fill(sel, '1k');
    await a.press(sel, 'Enter');
    assert.equal(await a.$eval(sel, e => e.classList.contains('bad')), true, `"1k" refused in ${sel}`);
    await a.press(sel, 'Escape');
  }
  await requestsSeen(a);
  assert.deepEqual(posts, []);

  // names: what the unit can hold, counted as it counts
  for (const [typed, stored, warned] of [['Süd—1', 'S?d?1', true], ['ABCDEFGHIJ', 'ABCDEFGH', false], ['Kick', 'Kick', false]]) {
    await a.fill(strip(0, 'input.name'), typed);
    await a.press(strip(0, 'input.name'), 'Enter');
    await settled(a);
    assert.equal(await a.inputValue(strip(0, 'input.name')), stored, typed);
    if (warned) assert.match(await a.textContent('#status'), /stored as "\?"/);
    await a.waitForFunction(n => fetch('/api/livestate').then(r => r.json()).then(u => u.inputs[0].name === n), stored);
  }
});

test('crossover: a high-pass above the low-pass is shown with a warning; a slope chosen while off goes out when switched on', async () => {
  await a.selectOption('#ch-select', '8');   // output 5
  await a.click('.tabs button[data-tab=eq]');
  const hp = '.xrow[data-filter="hp"]', lp = '.xrow[data-filter="lp"]';
  if (await isOn(a, `${hp} .xo-on`)) await a.click(`${hp} .xo-on`);
  await settled(a);
  const sent = [];
  a.on('request', r => { if (new URL(r.url()).pathname === '/api/hpf') sent.push(JSON.parse(r.postData())); });
  const slope = (await a.inputValue(`${hp} .xo-type`)) === '2' ? 5 : 2;   // BW-18 or BW-12, chosen while off
  await a.selectOption(`${hp} .xo-type`, String(slope));
  await settled(a);
  await feedCaughtUp(a);   // the unit, which keeps no slope for an off filter, read since
  assert.equal(await a.inputValue(`${hp} .xo-type`), String(slope), 'the chosen slope stays shown');
  await a.click(`${hp} .xo-on`);
  await settled(a);
  assert.deepEqual(sent.map(s => [s.on, s.type]), [[false, undefined], [true, slope]]);
  assert.deepEqual((await apiGet('/api/livestate')).outputs[4].xover.hp.type, slope);

  if (!await isOn(a, `${lp} .xo-on`)) await a.click(`${lp} .xo-on`);
  await commitNumber(a, `${lp} .xo-freq`, '1000');
  await commitNumber(a, `${hp} .xo-freq`, '2500');
  await settled(a);
  await shows(a, `${hp} .xo-freq`, '2517.9', 'the high-pass as the unit holds it');
  assert.match(await a.textContent('#xo-warn'), /high-pass .* above the low-pass/);
  await commitNumber(a, `${hp} .xo-freq`, '80');
  await settled(a);
  assert.equal(await a.isVisible('#xo-warn'), false);
  assert.deepEqual(errors, []);
});
