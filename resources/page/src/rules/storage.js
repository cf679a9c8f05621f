// @ts-check
// A store of named values per unit address over a key-value storage: the shape every keeper
// of what this computer knows offers (net/known.js keeps it in the program).
/** @typedef {import('../types').KeyValueStorage} KeyValueStorage */

/**
 * @typedef {Object} UnitStore
 * @property {(what: string) => string} key
 * @property {<T>(what: string, def: T) => T} get
 * @property {(what: string, v: unknown) => void} set   null removes the value
 * @property {(what: string, fn: (v: any) => unknown) => void} update   sets what fn makes of the value as kept
 */

/**
 * A store over a key-value storage, keyed by the unit address that unitIp gives. Storage
 * that is off or full loses values quietly.
 * @param {() => KeyValueStorage} storage
 * @param {() => string} unitIp
 * @returns {UnitStore}
 */
export function makeStore(storage, unitIp) {
  /** @type {UnitStore} */
  const store = {
    key: what => `d73.${what}.${unitIp() || '-'}`,
    get(what, def) { try { const v = JSON.parse(storage().getItem(store.key(what)) ?? 'null'); return v ?? def; } catch { return def; } },
    set(what, v) { try { if (v === null || v === undefined) storage().removeItem(store.key(what)); else storage().setItem(store.key(what), JSON.stringify(v)); } catch { /* storage full or off */ } },
    update(what, fn) { store.set(what, fn(store.get(what, null))); },
  };
  return store;
}
