// @ts-check
// The client of the program's JSON API. Whether the program answers at all is told to the
// page through netHooks, set once at start.

/** @typedef {import('../types').Answer} Answer */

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
// Who the page's requests speak for, in the program's history: this tab, and 'undo' while
// an undo or redo sends.
export const requestSource = {
  tab: globalThis.crypto && crypto.randomUUID ? crypto.randomUUID() : Math.random().toString(36).slice(2),
  via: 'page',
};
// The routes of the unit list, of the rig and of the history run for the program, not for
// one unit: the history reads `unit` as its filter.
const UNIT_LIST = /^\/api\/(units|shows?|rig|mute_all|groups|events)(\/|$|\?|\.csv)/;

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
  const opt = { method, headers: { 'X-D73-Source': requestSource.via, 'X-D73-Tab': requestSource.tab } };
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
/**
 * A POST whose refusals (4xx) carry a JSON answer with the reason.
 * @param {string} path @param {unknown} body
 * @returns {Promise<Answer>}
 */
export async function postAnswer(path, body) {
  ({ path, body } = forUnit('POST', path, body, chosen.unit));
  let r, text;
  try {
    r = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    text = await r.text();
  } catch { netHooks.lost(); throw new NetError('The control program is not running'); }
  netHooks.seen();
  try { return JSON.parse(text); } catch { return { ok: false, error: `${path}: HTTP ${r.status}` }; }
}
/**
 * A request of the program's access routes: they run for the program, not for a unit, and
 * a refusal's status matters (401: this device is no longer paired).
 * @param {'GET' | 'POST'} method @param {string} path @param {unknown} [body]
 * @returns {Promise<{ status: number, ok: boolean, answer: any }>}
 */
export async function accessCall(method, path, body) {
  const r = await fetch(path, method === 'GET' ? { cache: 'no-store' } : { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body ?? {}) });
  return { status: r.status, ok: r.ok, answer: await r.json().catch(() => null) };
}
