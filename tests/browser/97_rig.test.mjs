// The Rig view: a row per unit, mute all asked first and answered in counts, its undo, and a
// show unit with no unit behind it shown as offline and edited on its show settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, apiGet, apiPost, commitNumber, settled, unitPreset } from './lib.mjs';

const SHOW = `Browser rig ${Date.now()}`;
let browser, page, errors;
before(async () => {
  browser = await launch();
  ({ page, errors } = await openPage(browser));
});
after(async () => {
  // the unit and the program as the other tests expect them
  await apiPost('/api/mute_all', { mute: false });
  await apiPost('/api/shows/close');
  await browser.close();
});

const unitMutes = async () => (await apiGet('/api/rig')).units[0].mutes.outputs;

// The colour the rows' levels canvas shows on the frame of the first bar of the row named
// name, [r, g, b, a]: asked of the page, since a worker may hold the canvas's drawing.
const levelFrame = async name => page.evaluate(n => {
  const cv = document.querySelector('#rig-levels'), o = cv.getBoundingClientRect();
  const row = [...document.querySelectorAll('#rig-rows .rrow')].find(e => e.querySelector('.rname').textContent === n);
  const r = row.querySelector('.rmeters').getBoundingClientRect();
  return cv.pixelAt(Math.floor(r.left - o.left), Math.floor(r.top - o.top + r.height / 2));
}, name);

test('the rig of the program\'s units: one row, Mute all asks with the count, then says what it did', async () => {
  await apiPost('/api/mute_all', { mute: false });
  await apiPost('/api/mute', { channel: 4, muted: true });
  await page.click('#rig-open');
  await page.waitForSelector('#rig-rows .rrow');
  assert.equal(await page.isVisible('#app'), false);
  assert.equal(await page.locator('#rig-rows .rrow').count(), 1);
  assert.match(await page.textContent('#rig-rows .rrow'), /Unit 1.*127\.0\.0\.1.*connected/);
  // a connected unit's levels are known: the bar's frame is drawn whole
  await page.waitForFunction(() => document.querySelector('#rig-levels')?.style.width);
  assert.equal((await levelFrame('Unit 1'))[3], 255);

  // Cancel sends nothing
  await page.click('#rig-mute');
  await page.waitForSelector('#modal-back.on');
  assert.equal(await page.textContent('#modal-text'), 'Mute all 8 outputs of 1 unit?');
  await page.keyboard.press('Enter');   // the focus starts on Cancel
  assert.deepEqual(await unitMutes(), [true, false, false, false, false, false, false, false]);

  await page.click('#rig-mute');
  await page.click('#modal-ok');
  await page.waitForFunction(() => /Muted 7 outputs; 1 already muted/.test(document.querySelector('#status').textContent));
  assert.deepEqual(await unitMutes(), Array(8).fill(true));
  await page.waitForSelector('#rig-unmute-undo:not([hidden])');
  assert.equal(await page.textContent('#rig-unmute-undo'), 'Unmute what this muted (7)');
  await page.click('#rig-unmute-undo');
  await page.click('#modal-ok');
  await page.waitForFunction(() => /Unmuted 7 outputs/.test(document.querySelector('#status').textContent));
  assert.deepEqual(await unitMutes(), [true, false, false, false, false, false, false, false], 'what was muted before stays');
});

test('a show made here: its offline unit says so and opens its console on the show settings, sending nothing', async () => {
  const held = (await unitPreset()).outputs[1].gain;
  await page.fill('#rig-new-name', SHOW);
  await page.click('#rig-new');
  await page.waitForFunction(s => document.querySelector('#rig-show-name').textContent.startsWith(s), SHOW);
  await page.fill('#rig-unit-name', 'Tower');
  await page.fill('#rig-unit-role', 'delays');
  await page.click('#rig-add-unit button[type=submit]');
  await page.waitForFunction(() => /Offline: not on a unit/.test(document.querySelector('#rig-rows').textContent));
  // levels not known are dim, empty wells, drawn where the new row is
  const dim = await levelFrame('Tower');
  assert.ok(dim[3] > 0 && dim[3] < 160, `dim frame: ${dim}`);
  await Promise.all([page.waitForEvent('load'), page.click('#rig-rows .rrow:has-text("Tower") .rname')]);
  await page.waitForFunction(() => document.querySelector('#conn-text').textContent === 'Offline: not on a unit');
  assert.equal(await page.textContent('#src-badge'), 'Showing: show settings');
  assert.equal(await page.textContent('#status'), 'Tower: Offline: not on a unit');
  await page.waitForFunction(() => document.querySelector('#unit-pick').textContent === 'Tower');
  await commitNumber(page, '.strip[data-ch="5"] .gain-box', '-13.5');
  await settled(page);
  const tower = (await apiGet('/api/show')).show.units.find(u => u.name === 'Tower');
  assert.equal((await apiGet(`/api/livestate?unit=${tower.id}`)).outputs[1].gain, -13.5);
  // read after the edit was answered: the unit never had it
  assert.equal((await unitPreset()).outputs[1].gain, held);
  await page.click('#rig-open');
  await page.waitForSelector('#rig-rows .rrow');
  // a group of its outputs: trimmed in the show only, since no unit is behind it
  await page.fill('#rig-group-name', 'Towers');
  await page.fill('#rig-group-members', 'Tower: Out 9');
  await page.click('#rig-add-group button');
  assert.match(await page.textContent('#status'), /"Out 9" of Tower: In 1-4 or Out 1-8/);
  await page.fill('#rig-group-members', 'Tower: Out 1-2');
  await page.click('#rig-add-group button');
  await page.waitForSelector('.gstrip[data-group=Towers]');
  await page.click('.gstrip[data-group=Towers] button:has-text("+1 dB")');
  await page.waitForFunction(() => /Trim \+1 dB: 0 members on units; 2 in the show only/.test(document.querySelector('#status').textContent));
  // a show with changes not saved is left only when asked; then a name taken is refused
  await page.fill('#rig-new-name', SHOW);
  await page.click('#rig-new');
  await page.waitForSelector('#modal-back.on');
  assert.equal(await page.textContent('#modal-text'), `The show ${SHOW} has changes that are not saved. Leave it without saving them?`);
  await page.keyboard.press('Escape');
  await page.click('#rig-save');
  await page.waitForFunction(s => document.querySelector('#rig-show-name').textContent === s, SHOW);
  await page.click('#rig-new');
  await page.waitForFunction(() => document.querySelector('#status').dataset.kind === 'error');
  assert.match(await page.textContent('#status'), /exists already/);

  // bound to the unit: the differences, then leave both (Escape), then take the unit's
  const [unitOut, showOut] = [(await unitPreset()).outputs[0].gain, (await apiGet(`/api/livestate?unit=${tower.id}`)).outputs[0].gain];
  await page.selectOption('#rig-bind-unit', { label: 'Tower' });
  await page.fill('#rig-bind-address', '127.0.0.1');
  await page.click('#rig-bind button');
  await page.waitForSelector('#modal-back.on', { timeout: 20000 });
  assert.match(await page.textContent('#modal-text'), /^Tower at 127\.0\.0\.1: \d+ parameters differ from the show\. \d+ of the unit's values change\. Sending takes about \d+ s\./);
  // what sending would change, from the unit's value to the show's, as a push lists it
  // (Out 1, trimmed in the show only); past the first few the rest are counted
  const lines = await page.$$eval('#modal-list li', ls => ls.map(l => l.textContent));
  assert.ok(lines.some(l => l.startsWith('Output 1') && l.endsWith(`: Gain: ${unitOut} dB → ${showOut} dB`)), lines.join('\n'));
  assert.match(lines.at(-1), /^and \d+ more$/);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => /Tower: both left as they are/.test(document.querySelector('#status').textContent));
  await page.fill('#rig-bind-address', '');
  await page.click('#rig-bind button');
  await page.waitForSelector('#modal-back.on', { timeout: 20000 });
  await page.click('#modal .btns button:nth-child(2)');
  await page.waitForFunction(() => /the show now holds the unit's settings/.test(document.querySelector('#status').textContent));
  await page.waitForFunction(() => /as the show/.test(document.querySelector('#rig-rows .rrow .rdiff')?.textContent || ''));

  await page.click('#rig-back');
  assert.equal(await page.isVisible('#app'), true);
  // the refusal's 400 is the browser's own line; nothing else went wrong
  assert.deepEqual(errors.filter(e => !/status of 400/.test(e)), []);
});
