// @ts-check
// Redraw hooks by parameter key: a control registers how it shows a value, and every
// change of that value calls it.
/** @type {Map<string, (() => void)[]>} */
export const syncers = new Map();
/** @param {string} key @param {() => void} fn */
export function onSync(key, fn) { const list = syncers.get(key) || []; syncers.set(key, list); list.push(fn); }
/** @type {((key: string) => void)[]} */
const afterSyncs = [];
// Told after every redraw of a key, so a mark on what the controls show stays on.
/** @param {(key: string) => void} fn */
export function afterSync(fn) { afterSyncs.push(fn); }
/** @param {string} key */
export function sync(key) { for (const fn of syncers.get(key) || []) fn(); for (const fn of afterSyncs) fn(key); }
export function syncAll() { for (const [key, fns] of syncers) { for (const fn of fns) fn(); for (const fn of afterSyncs) fn(key); } }
/**
 * The key of one parameter: its kind and arguments.
 * @param {string} kind
 * @param {number[]} args
 */
export const keyOf = (kind, args) => `${kind}:${args.join(',')}`;
