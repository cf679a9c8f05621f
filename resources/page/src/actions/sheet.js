// @ts-check
// The setup sheet from the program: the unit shown, every unit, or a saved show's units.
import { chosen, forUnit } from '../net/api.js';
import { sheetFileName, sheetRequest } from '../rules/sheet.js';
import { shortPaths, status } from '../store/status.js';

// A show's sheet takes well under a second; a program silent this long is gone.
const SHEET_TIMEOUT_MS = 30000;

/**
 * The sheet as a file to save, or null (the footer says why).
 * @param {{ format: 'pdf' | 'csv', every: boolean, celsius: string, paper: string, show: string, showFile?: string }} o
 * @returns {Promise<{ blob: Blob, name: string } | null>}
 */
export async function fetchSheet(o) {
  const req = sheetRequest(o);
  if ('error' in req) { status(`Setup sheet not made: ${req.error}`, 'error'); return null; }
  // every unit is the whole list's, a saved show's its own: the unit shown is named only for its own sheet
  const path = o.every || o.showFile ? req.path : forUnit('GET', req.path, undefined, chosen.unit).path;
  status(o.showFile ? `Making the setup sheet of the show ${o.showFile}…`
    : o.every ? 'Making the setup sheet of every unit…' : 'Making the setup sheet…');
  const ac = new AbortController(), timer = setTimeout(() => ac.abort(), SHEET_TIMEOUT_MS);
  let r;
  try { r = await fetch(path, { signal: ac.signal }); } catch { status('Setup sheet not made: the program does not answer', 'error'); return null; } finally { clearTimeout(timer); }
  if (!r.ok) {
    const text = await r.text();
    let why = text;
    try { why = JSON.parse(text).error || text; } catch { /* plain text */ }
    status(`Setup sheet not made: ${shortPaths(why)}`, 'error');
    return null;
  }
  const name = sheetFileName(r.headers.get('Content-Disposition'), `D73 sheet.${o.format}`);
  return { blob: await r.blob(), name };
}
