// @ts-check
// The client of the program's JSON API. Whether the program answers at all is told to the
// page through netHooks, set once at start.

/** @typedef {import('./types').Answer} Answer */

// Polls give up after this long: a control program that does not answer counts as gone.
export const POLL_TIMEOUT_MS = 1500;
export class NetError extends Error {}

/** The page's reactions to the program going away and answering again. */
export const netHooks = {
  /** @type {() => void} */ lost: () => {},
  /** @type {() => void} */ seen: () => {},
};

// The unit the page shows when it is not the first: every request names it. Without one,
// requests stay as they were before there were several units.
/** @type {{ unit: string }} */
export const chosen = { unit: '' };
// The routes of the unit list itself run for the program, not for one unit.
const UNIT_LIST = /^\/api\/units(\/|$|\?)/;

/**
 * The path and body of a request for the chosen unit.
 * @param {'GET' | 'POST'} method
 * @param {string} path
 * @param {unknown} body
 * @param {string} unit
 * @returns {{ path: string, body: unknown }}
 */
export function forUnit(method, path, body, unit) {
  if (!unit || UNIT_LIST.test(path)) return { path, body };
  if (method === 'GET') return { path: `${path}${path.includes('?') ? '&' : '?'}unit=${encodeURIComponent(unit)}`, body };
  const b = body === undefined ? {} : body;
  return { path, body: b && typeof b === 'object' && !Array.isArray(b) ? { ...b, unit } : b };
}

/**
 * @param {'GET' | 'POST'} method
 * @param {string} path
 * @param {unknown} [body]
 * @param {{ timeout?: number, onHeaders?: ((headers: Headers) => void) | null }} [options]
 * @returns {Promise<Answer>}
 */
export async function api(method, path, body, options = {}) {
  const { timeout = 0, onHeaders = null } = options;
  ({ path, body } = forUnit(method, path, body, chosen.unit));
  /** @type {RequestInit & { headers: Record<string, string> }} */
  const opt = { method, headers: {} };
  if (method !== 'GET') {
    opt.headers['Content-Type'] = 'application/json';
    opt.body = JSON.stringify(body === undefined ? {} : body);
  }
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let timer;
  if (timeout) { const ac = new AbortController(); opt.signal = ac.signal; timer = setTimeout(() => ac.abort(), timeout); }
  let r, text;
  try {
    r = await fetch(path, opt);
    text = await r.text();
  } catch (e) {
    netHooks.lost();
    throw new NetError('The control program is not running');
  } finally { clearTimeout(timer); }
  netHooks.seen();
  if (!r.ok) {
    // a refusal by role or by the show lock says why in its answer
    let why = '';
    try { why = String(JSON.parse(text).error ?? ''); } catch { /* not JSON */ }
    throw new Error(`${path}: HTTP ${r.status}${why ? ` (${why})` : ''}`);
  }
  if (onHeaders) onHeaders(r.headers);
  return JSON.parse(text);
}
/** @param {string} path @param {unknown} [body] */
export const post = (path, body) => api('POST', path, body);
