// @ts-check
// What this computer knows of the unit the page shows, as its keeper holds it. The page's
// start hands it to the program's keeper (net/known.js); until then, and in node tests, it
// is kept in this browser's storage.
import { makeStore } from '../rules/storage.js';
import { S } from './state.js';

/** @typedef {import('../rules/storage.js').UnitStore} UnitStore */

/** @type {UnitStore} */
let keeper = makeStore(() => localStorage, () => S.live.ip);
/** @param {UnitStore} k */
export function keepIn(k) { keeper = k; }

/** @type {UnitStore} */
export const store = {
  key: what => keeper.key(what),
  get: (what, def) => keeper.get(what, def),
  set: (what, v) => keeper.set(what, v),
  update: (what, fn) => keeper.update(what, fn),
};
