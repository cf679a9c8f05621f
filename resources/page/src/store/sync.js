// @ts-check
// Redraw hooks by parameter key: a control registers how it shows a value, and every
// change of that value calls it.
/** @type {Map<string, (() => void)[]>} */
export const syncers = new Map();
/** @param {string} key @param {() => void} fn */
export function onSync(key, fn) { const list = syncers.get(key) || []; syncers.set(key, list); list.push(fn); }
/** @param {string} key */
export function sync(key) { for (const fn of syncers.get(key) || []) fn(); }
export function syncAll() { for (const fns of syncers.values()) for (const fn of fns) fn(); }
/**
 * The key of one parameter: its kind and arguments.
 * @param {string} kind
 * @param {number[]} args
 */
export const keyOf = (kind, args) => `${kind}:${args.join(',')}`;
