// @ts-check
// The setup sheet's request: the choices of its card as the program's query, and the name a
// sheet is saved under.

export const SHEET_TEMPERATURE = { min: -40, max: 60, fallback: 20 };

/**
 * The sheet's path (without a unit), or the reason when the temperature is no air's. A saved
 * show (showFile) names its own units: neither every unit nor the one shown.
 * @param {{ format: 'pdf' | 'csv', every: boolean, celsius: string, paper: string, show?: string, showFile?: string }} o
 * @returns {{ path: string } | { error: string }}
 */
export function sheetRequest(o) {
  const text = o.celsius.trim();
  const t = text === '' ? SHEET_TEMPERATURE.fallback : Number(text);
  if (!Number.isFinite(t) || t < SHEET_TEMPERATURE.min || t > SHEET_TEMPERATURE.max)
    return { error: `the air temperature must be ${SHEET_TEMPERATURE.min} to ${SHEET_TEMPERATURE.max} °C` };
  const q = new URLSearchParams({ format: o.format, temperature: String(t), paper: o.paper });
  const show = (o.show || '').trim();
  if (show) q.set('show', show);
  if (o.showFile) q.set('show_file', o.showFile);
  else if (o.every) q.set('scope', 'all');
  return { path: `/api/sheet?${q}` };
}

/**
 * The file name the program gives, else the fallback.
 * @param {string | null} disposition the answer's Content-Disposition
 * @param {string} fallback
 */
export const sheetFileName = (disposition, fallback) => /filename="([^"]+)"/.exec(disposition || '')?.[1] || fallback;
