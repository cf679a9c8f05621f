// The setup sheet's request: what the page asks the program for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { sheetRequest } = await page('sheet');
const base = { format: 'pdf', every: false, celsius: '20', paper: 'a4', unit: '' };

test('the sheet names the unit shown, or every unit, and carries the choices', () => {
  const cases = [
    [{}, '/api/sheet?format=pdf&temperature=20&paper=a4'],
    [{ format: 'csv', paper: 'letter', celsius: ' 12.5 ' }, '/api/sheet?format=csv&temperature=12.5&paper=letter'],
    [{ unit: '127.0.0.3' }, '/api/sheet?format=pdf&temperature=20&paper=a4&unit=127.0.0.3'],
    [{ unit: '127.0.0.3', every: true }, '/api/sheet?format=pdf&temperature=20&paper=a4&scope=all'],
    [{ celsius: '' }, '/api/sheet?format=pdf&temperature=20&paper=a4'],
    [{ celsius: '-40' }, '/api/sheet?format=pdf&temperature=-40&paper=a4'],
    [{ show: ' Arena & Co ' }, '/api/sheet?format=pdf&temperature=20&paper=a4&show=Arena+%26+Co'],
    [{ show: '   ' }, '/api/sheet?format=pdf&temperature=20&paper=a4'],
  ];
  for (const [o, path] of cases) assert.deepEqual(sheetRequest({ ...base, ...o }), { path }, JSON.stringify(o));
});

test('a temperature that is no air is refused before anything is asked', () => {
  for (const celsius of ['warm', '61', '-41', 'Infinity', '1e3', '20°'])
    assert.match(sheetRequest({ ...base, celsius }).error ?? '', /must be -40 to 60/, celsius);
});
