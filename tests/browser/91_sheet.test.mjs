// The setup sheet card: a PDF and a CSV of the unit's settings saved as files, a refused
// temperature that asks the program nothing, every unit's sheet, and a saved show's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ARTIFACTS, launch, openPage, settled, apiPost } from './lib.mjs';

let browser, page, errors;
const asked = [];
before(async () => {
  browser = await launch();
  assert.equal((await apiPost('/api/gain', { channel: 0, db: -4.5 })).ok, true);
  ({ page, errors } = await openPage(browser));
  page.on('request', r => { if (new URL(r.url()).pathname === '/api/sheet') asked.push(new URL(r.url()).search); });
});
after(async () => {
  await apiPost('/api/gain', { channel: 0, db: 0 });
  await browser.close();
});

const save = async button => {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return { name: download.suggestedFilename(), file: await download.path() };
};

test('PDF and CSV save the unit\'s settings as the program read them', async () => {
  await settled(page);
  const card = await page.$('#card-sheet');
  await card.scrollIntoViewIfNeeded();
  await card.screenshot({ path: path.join(ARTIFACTS, 'page-sheet-card.png') });

  const pdf = await save('#sheet-pdf');
  assert.match(pdf.name, /^D73 sheet 127\.0\.0\.1 \d{4}-\d\d-\d\d\.pdf$/);
  const text = execFileSync('pdftotext', ['-layout', pdf.file, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
  assert.match(text, /Values from the unit at 127\.0\.0\.1/);
  assert.match(text, /Unit connected yes/);
  assert.match(text, /Input 1 · .*\n(?:.*\n){2} ?\S.* -4\.50 /, 'input 1\'s gain on its channel line');
  assert.match(await page.textContent('#status'), /^Setup sheet made: D73 sheet 127\.0\.0\.1 /);

  await page.fill('#sheet-temp', '0');
  await page.fill('#sheet-show', 'Arena Tour');
  await page.selectOption('#sheet-paper', 'letter');
  const csv = await save('#sheet-csv');
  assert.match(csv.name, /\.csv$/);
  const lines = readFileSync(csv.file, 'utf8').split('\r\n');
  assert.equal(lines[0], 'Show,Unit,Address,Channel,Table,Row,Setting,Value');
  assert.ok(lines.includes('Arena Tour,Unit 1,127.0.0.1,Input 1,Channel,,Gain (dB),-4.50'), 'input 1\'s gain');
  assert.ok(lines.includes('Arena Tour,Unit 1,127.0.0.1,,Sheet,Air temperature (°C),Value,0.0'), 'the temperature asked');
  assert.deepEqual(asked, ['?format=pdf&temperature=20&paper=a4', '?format=csv&temperature=0&paper=letter&show=Arena+Tour']);
  assert.deepEqual(errors, []);
});

test('a temperature that is no air asks nothing; Every unit asks for the whole list', async () => {
  asked.length = 0;
  await page.fill('#sheet-temp', 'warm');
  await page.click('#sheet-pdf');
  assert.match(await page.textContent('#status'), /^Setup sheet not made: the air temperature must be -40 to 60 °C/);
  await page.fill('#sheet-temp', '20');
  await page.check('#sheet-every');
  const all = await save('#sheet-csv');
  assert.match(all.name, /^D73 sheet Arena Tour /);
  assert.deepEqual(asked, ['?format=csv&temperature=20&paper=letter&show=Arena+Tour&scope=all'], 'the refused one was never asked');
  assert.deepEqual(errors, []);
});

test('a saved show chosen asks for its units alone, whatever the every-unit box says', async () => {
  asked.length = 0;
  assert.equal((await apiPost('/api/shows/new', { name: 'Sheet Check' })).ok, true);
  assert.equal((await apiPost('/api/show/units/add', { name: 'Front fill', role: 'fills' })).ok, true);
  assert.equal((await apiPost('/api/shows/save')).ok, true);
  assert.equal((await apiPost('/api/shows/close')).ok, true);
  await page.fill('#sheet-show', '');
  await page.focus('#sheet-show-file');
  await page.waitForSelector('#sheet-show-file option[value="Sheet Check"]', { state: 'attached' });
  await page.selectOption('#sheet-show-file', 'Sheet Check');
  const show = await save('#sheet-csv');
  assert.match(show.name, /^D73 sheet Sheet Check /);
  const lines = readFileSync(show.file, 'utf8').split('\r\n');
  assert.ok(lines.includes('Sheet Check,Front fill,,,Sheet,Role,Value,fills'), 'the unit\'s role');
  assert.ok(lines.includes('Sheet Check,Front fill,,,Sheet,Address,Value,no address'), 'not bound');
  assert.ok(!lines.some(l => l.includes('127.0.0.1')), 'no section of the unit shown');
  assert.deepEqual(asked, ['?format=csv&temperature=20&paper=letter&show_file=Sheet+Check']);
  await page.selectOption('#sheet-show-file', '');
  await page.uncheck('#sheet-every');
  assert.deepEqual(errors, []);
});
