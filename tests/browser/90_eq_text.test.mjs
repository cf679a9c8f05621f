// EQ from filter text (preview, apply, undo, export) and copying a channel's settings to
// others of its kind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { ARTIFACTS, launch, openPage, settled, unitPreset, apiPost, stopProgram, startProgram, waitConnected, programsBack, toUnit } from './lib.mjs';

let browser, page, errors;
before(async () => {
  browser = await launch();
  for (let p = 0; p < 8; p++) await apiPost('/api/link', { channel: 4 + p, mask: 1 << p });   // no output linked
  ({ page, errors } = await openPage(browser));
});
after(async () => {
  await browser.close();
  await programsBack();
});

const posts = [];
const watchPosts = p => p.on('request', r => { if (toUnit(r)) posts.push([new URL(r.url()).pathname, JSON.parse(r.postData() || '{}')]); });
// EQ commands the emulators received (command byte 0x33), from their frame logs: the one the
// runner started, and one started again by a test of the unit's absence
const frameLogs = () => [process.env.D73_SIM_LOG, path.join(process.env.D73_WORK, 'sim.again.log')].filter(f => existsSync(f));
const eqFrames = () => frameLogs().flatMap(f => readFileSync(f, 'utf8').split('\n')).filter(l => /^RX {2}[0-9a-f]{10}33/.test(l)).length;
const bandsOf = eq => eq.map(b => [b.t, b.f, b.g, b.q, b.bypass]);
const answerBands = bands => bands.map(b => [b.type, b.freq, b.gain, b.q, b.bypass]);

const TEXT = [
  'Filter Settings file',
  'Room EQ V5.20',
  'Preamp: -4 dB',
  'Filter  1: ON  PK       Fc   63.0 Hz  Gain  -7.80 dB  Q  2.500',
  'Filter  2: None',
  'Filter  3: ON  LS       Fc   100 Hz  Gain  3.0 dB',
  'Filter  4: OFF PK       Fc   250 Hz  Gain  3.0 dB  Q  4.000',
  'Filter  5: ON  PK       Fc   12345 Hz  Gain  -15 dB  Q  2',
].join('\n');

async function openImport(channel) {
  await page.selectOption('#ch-select', String(channel));
  await page.click('.tabs button[data-tab=eq]');
  await page.click('#eq-import-open');
  await page.waitForSelector('#eq-import:not([hidden])');
}

test('a pasted text is previewed with its notes and sends nothing; Apply sends it, Undo restores the EQ', async () => {
  watchPosts(page);
  await settled(page);
  const before = (await unitPreset()).inputs[1].eq;
  const framesBefore = eqFrames();
  await openImport(1);   // input 2
  const picture = await page.$eval('#eq-canvas', c => c.toDataURL());
  posts.length = 0;
  const answered = page.waitForResponse(r => new URL(r.url()).pathname === '/api/eq_import');
  await page.fill('#eq-text', TEXT);
  const preview = await (await answered).json();
  await page.waitForSelector('#eq-notes li');
  const notes = await page.$$eval('#eq-notes li', ls => ls.map(l => l.textContent));
  assert.ok(notes.some(n => n.includes('preamp -4 dB not applied')), notes.join(' | '));
  assert.ok(notes.some(n => n.includes('LS without Q takes Q 0.7')), notes.join(' | '));
  assert.ok(notes.some(n => n.includes('gain -15 dB clamped to -12 dB')), notes.join(' | '));
  assert.equal(await page.isVisible('#eq-legend .own'), true, 'the text\'s own curve is drawn too');
  assert.notEqual(await page.$eval('#eq-canvas', c => c.toDataURL()), picture, 'the preview is on the plot');
  assert.equal(await page.isEnabled('#eq-apply'), true);
  await page.screenshot({ path: path.join(ARTIFACTS, 'page-eq-import.png') });
  assert.deepEqual(posts.map(([route, body]) => [route, body.apply]), [['/api/eq_import', false]]);
  assert.equal(eqFrames(), framesBefore, 'no EQ command reached the emulator');

  // Cancel leaves everything as it was
  await page.click('#eq-cancel');
  assert.equal(await page.isHidden('#eq-import'), true);
  assert.equal(await page.$eval('#eq-canvas', c => c.toDataURL()), picture, 'the preview is gone from the plot');
  assert.equal(eqFrames(), framesBefore);

  await openImport(1);   // this time from a file
  await page.setInputFiles('#eq-file', { name: 'room.txt', mimeType: 'text/plain', buffer: Buffer.from(TEXT) });
  await page.waitForSelector('#eq-apply:not([disabled])');
  assert.equal(await page.inputValue('#eq-text'), TEXT, 'the file is shown as text');
  posts.length = 0;
  const applied = page.waitForResponse(r => new URL(r.url()).pathname === '/api/eq_import' && JSON.parse(r.request().postData()).apply);
  await page.click('#eq-apply');
  const answer = await (await applied).json();
  assert.equal(answer.ok, true);
  assert.equal(answer.sent, 8);
  assert.deepEqual(answerBands(answer.bands), answerBands(preview.bands), 'what the preview showed is what went');
  await page.waitForSelector('#eq-import', { state: 'hidden' });
  await settled(page);
  assert.equal(eqFrames(), framesBefore + 8, 'every band of the channel, once');
  let unit = await unitPreset();
  assert.deepEqual(bandsOf(unit.inputs[1].eq), answerBands(answer.bands));
  assert.deepEqual(unit.inputs[1].eq[0], { f: 63.2, g: -7.8, q: 2.5, t: 0, bypass: false });
  assert.equal(await page.inputValue('.band-row[data-band="1"] .b-q'), '0.7', 'the band table shows the import');

  posts.length = 0;
  await page.click('#btn-undo');
  await settled(page);
  assert.deepEqual(posts.map(([route, body]) => [route, body.channel, body.groups]), [['/api/channel_apply', 1, ['eq']]]);
  unit = await unitPreset();
  assert.deepEqual(unit.inputs[1].eq, before, 'undo restored the EQ from before');
  await page.waitForFunction(b => document.querySelector('.band-row[data-band="0"] .b-freq').value === b, String(before[0].f));
  assert.deepEqual(errors, []);
});

test('a text the unit cannot take is refused with the reason, and Apply stays off', async () => {
  await openImport(4);
  posts.length = 0;
  await page.fill('#eq-text', 'Filter 1: ON NO Fc 100 Hz');
  await page.waitForSelector('#eq-notes li.error');
  assert.match(await page.textContent('#eq-notes'), /notch/);
  assert.equal(await page.isDisabled('#eq-apply'), true);
  await page.press('#eq-text', 'Control+Shift+z');   // the text box's own redo: the page's would send the import again
  await page.press('#eq-text', 'Escape');
  assert.equal(await page.isHidden('#eq-import'), true);
  assert.ok(posts.every(([route, body]) => route === '/api/eq_import' && body.apply === false), JSON.stringify(posts));
  assert.equal(await page.isEnabled('#btn-redo'), true, 'the import is still there to redo');
});

test('Export saves the unit\'s EQ as a .txt named after the channel, which imports as the same bands', async () => {
  const eq = [
    { band: 0, gain: -3, freq: 80, q: 1.4, type: 0, bypass: false }, { band: 1, gain: 4, freq: 150, q: 0.7, type: 1, bypass: false },
    { band: 2, gain: -2, freq: 9000, q: 0.9, type: 2, bypass: true }, { band: 3, gain: 0, freq: 18000, q: 0.7, type: 3, bypass: false },
    { band: 4, gain: 0, freq: 16000, q: 0.6, type: 4, bypass: false }, { band: 5, gain: 0, freq: 25, q: 0.7, type: 5, bypass: false },
    { band: 6, gain: 0, freq: 30, q: 1.1, type: 6, bypass: true }, { band: 7, gain: 0, freq: 700, q: 0.7, type: 7, bypass: false },
    { band: 8, gain: 0, freq: 2000, q: 2, type: 8, bypass: false },
  ];
  assert.equal((await apiPost('/api/eq_all', { channel: 5, bands: eq })).ok, true);
  await apiPost('/api/name', { channel: 5, name: 'TOP L' });
  const held = (await unitPreset()).outputs[1];
  await page.selectOption('#ch-select', '5');
  await page.waitForFunction(() => document.querySelector('.strip[data-ch="5"] input.name').value === 'TOP L');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#eq-export')]);
  assert.equal(download.suggestedFilename(), 'Out 2 TOP L EQ.txt');
  const text = readFileSync(await download.path(), 'utf8');
  assert.match(text, /^Filter 3: OFF HSC/m);
  const back = await apiPost('/api/eq_import', { channel: 5, text, apply: false });
  assert.equal(back.ok, true);
  assert.deepEqual(answerBands(back.bands), bandsOf(held.eq));
  assert.deepEqual(back.notes, []);
});

test('Copy channel: the chosen groups go to the chosen outputs after a confirmation, one request each; Cancel sends nothing; Undo restores', async () => {
  // output 1 is the source, set apart from the others
  await apiPost('/api/eq', { channel: 4, band: 2, gain: 5.5, freq: 1000, q: 3, type: 0, bypass: false });
  await apiPost('/api/limiter', { channel: 4, threshold: -6, attack: 5, release: 200, ratio: 12, knee: 1 });
  const start = await unitPreset();
  await page.selectOption('#ch-select', '4');
  await page.click('.tabs button[data-tab=eq]');
  await page.waitForFunction(() => document.querySelector('.band-row[data-band="2"] .b-gain').value === '5.5');
  const open = async () => {
    await page.click('#copy-open');
    await page.waitForSelector('#copy-back:not([hidden])');
    assert.deepEqual(await page.$$eval('#copy-targets input', is => is.map(i => i.dataset.target)), ['5', '6', '7', '8', '9', '10', '11']);
    await page.check('#copy-groups input[data-group=eq]');
    await page.check('#copy-groups input[data-group=dynamics]');
    await page.check('#copy-targets input[data-target="6"]');
    await page.check('#copy-targets input[data-target="7"]');
    await page.click('#copy-go');
    await page.waitForSelector('#modal-back.on');
    const asked = await page.textContent('#modal-text');
    assert.match(asked, /EQ and dynamics of Out 1 .* to Out 3 and Out 4\?/);
  };
  posts.length = 0;
  await open();
  await page.click('#modal-cancel');
  await page.waitForSelector('#modal-back.on', { state: 'hidden' });
  assert.deepEqual(posts, [], 'Cancel sent nothing');

  await open();
  await page.click('#modal-ok');
  await settled(page);
  assert.deepEqual(posts.map(([route, b]) => [route, b.channel, b.groups]),
    [['/api/channel_apply', 6, ['eq', 'dynamics']], ['/api/channel_apply', 7, ['eq', 'dynamics']]]);
  let unit = await unitPreset();
  for (const o of [2, 3]) {
    assert.deepEqual(unit.outputs[o].eq, unit.outputs[0].eq, `Out ${o + 1} EQ`);
    assert.deepEqual(unit.outputs[o].limiter, unit.outputs[0].limiter, `Out ${o + 1} limiter`);
    assert.equal(unit.outputs[o].gain, start.outputs[o].gain, `Out ${o + 1} gain is no chosen group`);
  }

  posts.length = 0;
  await page.click('#btn-undo');
  await settled(page);
  assert.deepEqual(posts.map(([route, b]) => [route, b.channel]), [['/api/channel_apply', 6], ['/api/channel_apply', 7]], 'one undo step');
  unit = await unitPreset();
  for (const o of [2, 3]) {
    assert.deepEqual(unit.outputs[o].eq, start.outputs[o].eq, `Out ${o + 1} EQ restored`);
    assert.deepEqual(unit.outputs[o].limiter, start.outputs[o].limiter, `Out ${o + 1} limiter restored`);
  }
  assert.deepEqual(errors, []);
});

test('while the unit is away, import and copy are off and say why; export of the last read stays', async () => {
  await page.click('.tabs button[data-tab=eq]');
  assert.equal(await page.isEnabled('#eq-import-open'), true);
  await stopProgram('sim');
  try {
    await page.waitForSelector('#conn[data-state=unit]', { timeout: 30000 });
    assert.equal(await page.isDisabled('#eq-import-open'), true);
    assert.equal(await page.isDisabled('#copy-open'), true);
    assert.equal(await page.textContent('#eq-tools-why'), 'Import and copy need the unit, which is not connected');
    assert.equal(await page.isEnabled('#eq-export'), true);
  } finally {
    await startProgram('sim');
    await waitConnected();
  }
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 30000 });
  assert.equal(await page.isEnabled('#eq-import-open'), true);
  assert.equal(await page.textContent('#eq-tools-why'), '');
});
