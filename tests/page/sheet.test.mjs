// The setup sheet's request: what the page asks the program for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { sheetFileName, sheetRequest } = await page('rules/sheet');
const base = { format: 'pdf', every: false, celsius: '20', paper: 'a4' };

test('the sheet asks for every unit or the one shown, with the choices', () => {
  const cases = [
    [{}, '/api/sheet?format=pdf&temperature=20&paper=a4'],
    [{ format: 'csv', paper: 'letter', celsius: ' 12.5 ' }, '/api/sheet?format=csv&temperature=12.5&paper=letter'],
    [{ every: true }, '/api/sheet?format=pdf&temperature=20&paper=a4&scope=all'],
    [{ celsius: '' }, '/api/sheet?format=pdf&temperature=20&paper=a4'],
    [{ celsius: '-40' }, '/api/sheet?format=pdf&temperature=-40&paper=a4'],
    [{ show: ' Arena & Co ' }, '/api/sheet?format=pdf&temperature=20&paper=a4&show=Arena+%26+Co'],
    [{ show: '   ' }, '/api/sheet?format=pdf&temperature=20&paper=a4'],
    // a saved show names its own units, whatever the every-unit box says
    [{ showFile: 'Arena 2027', every: true }, '/api/sheet?format=pdf&temperature=20&paper=a4&show_file=Arena+2027'],
    [{ showFile: '', every: true }, '/api/sheet?format=pdf&temperature=20&paper=a4&scope=all'],
  ];
  for (const [o, path] of cases) assert.deepEqual(sheetRequest({ ...base, ...o }), { path }, JSON.stringify(o));
});

test('a temperature that is no air is refused before anything is asked', () => {
  for (const celsius of ['warm', '61', '-41', 'Infinity', '1e3', '20°'])
    assert.match(sheetRequest({ ...base, celsius }).error ?? '', /must be -40 to 60/, celsius);
});

test('a sheet is saved under the name the program gives', () => {
  assert.equal(sheetFileName('attachment; filename="D73 sheet 127.0.0.1 2027-01-05.pdf"', 'x.pdf'), 'D73 sheet 127.0.0.1 2027-01-05.pdf');
  assert.equal(sheetFileName(null, 'D73 sheet.csv'), 'D73 sheet.csv');
  assert.equal(sheetFileName('attachment', 'D73 sheet.pdf'), 'D73 sheet.pdf');
});
