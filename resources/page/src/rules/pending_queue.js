// @ts-check
// The list of edits the unit has not received, kept by the program per unit address so that
// it outlives a reload and a restart. The kept list is the one list: every page on the
// same address shares it.
import { keyOf } from './keys.js';
import { clone, same } from './util.js';

/**
 * @typedef {import('../types').Edit} Edit
 * @typedef {import('./storage.js').UnitStore} UnitStore
 */

/**
 * The stored list, by key, in the order of the last edits. Entries of unknown kinds or
 * without arguments are left out.
 * @param {UnitStore} store
 * @param {(kind: string) => boolean} known
 * @returns {Map<string, Edit>}
 */
export function readQueue(store, known) {
  /** @type {Map<string, Edit>} */
  const m = new Map();
  const list = store.get('pending', /** @type {unknown[]} */ ([]));
  if (!Array.isArray(list)) return m;
  for (const e of list) if (e && known(e.kind) && Array.isArray(e.args)) m.set(keyOf(e.kind, e.args), e);
  return m;
}

/** @param {UnitStore} store @param {Map<string, Edit>} m */
export function writeQueue(store, m) { store.set('pending', m.size ? [...m.values()] : null); }

/**
 * Puts an edit last; an earlier edit of the same value is replaced.
 * @param {Map<string, Edit>} m
 * @param {Edit} e
 */
export function queueAdd(m, e) {
  const key = keyOf(e.kind, e.args);
  m.delete(key);
  m.set(key, e.group ? { kind: e.kind, args: e.args, value: clone(e.value), group: [...e.group] } : { kind: e.kind, args: e.args, value: clone(e.value) });
}

/**
 * What an edit that the unit copies across a link group changes once sent, against the
 * group it was made for: `grown` when its channel was linked to more since.
 * @param {Edit} e
 * @param {number[]} now the edit's channel's group as the unit links it now
 * @returns {{ changes: number[], grown: number[] }}
 */
export function linkReach(e, now) {
  const then = Array.isArray(e.group) && e.group.length ? e.group : [e.args[0]];
  return { changes: now, grown: now.filter(c => !then.includes(c)) };
}

/**
 * Whether a stored entry is the one a sent value settles: any value when none is given.
 * @param {Edit | undefined} stored
 * @param {unknown} value
 */
export const settles = (stored, value) => !!stored && (value === undefined || same(stored.value, value));
