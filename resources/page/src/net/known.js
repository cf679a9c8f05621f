// @ts-check
// What this computer knows of the unit the page shows and the unit does not tell: edits it
// has not received, values it never reports, the generator as set from here, kept choices.
// The program keeps it in its data folder per unit, so every tab, every browser and the
// window see the same, across restarts. Read whole, set one section at a time.
import { api, post } from './api.js';

/** @typedef {import('../rules/storage.js').UnitStore} UnitStore */

// Sections kept in this browser's storage by pages from before the program kept them.
const OLD_SECTIONS = ['pending', 'set-here', 'off-slopes', 'preset-known', 'slot-names'];

/** @type {{ address: string, version: number, known: Record<string, unknown> }} */
const record = { address: '', version: -1, known: {} };

/** The page's reactions to what another page changed. */
export const knownHooks = {
  /** @type {(sections: string[]) => void} */ changed: () => {},
  /** @type {(error: string) => void} */ failed: () => {},
};

// Reads and writes go out one after another, in the order they were made.
let chain = Promise.resolve();
/** @param {() => Promise<void>} step */
const queue = step => { chain = chain.then(step).catch(() => {}); return chain; };

// Tabs of this browser hear of a change at once; other browsers through the unit list.
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('d73.known') : null;
channel?.addEventListener('message', e => { if (e.data?.address === record.address) queue(read); });

/** @param {import('../types').Answer} r @param {string[]} [also] sections to report changed as well */
function take(r, also = []) {
  const before = record.known, was = record.address;
  record.address = String(r.address ?? '');
  record.version = Number(r.version ?? -1);
  record.known = r.known && typeof r.known === 'object' && !Array.isArray(r.known) ? /** @type {Record<string, unknown>} */ (r.known) : {};
  const keys = new Set([...Object.keys(before), ...Object.keys(record.known)]);
  const changed = [...keys].filter(k => also.includes(k) || was !== record.address || JSON.stringify(before[k]) !== JSON.stringify(record.known[k]));
  if (changed.length) knownHooks.changed(changed);
}
async function read() { take(await api('GET', '/api/known')); }

// What this browser kept before, handed to the program once and then forgotten here.
async function adoptOld() {
  if (Object.keys(record.known).length || !record.address) return;
  for (const what of OLD_SECTIONS) {
    const key = `d73.${what}.${record.address}`;
    let v = null;
    try { v = JSON.parse(localStorage.getItem(key) ?? 'null'); } catch { v = null; }
    if (v === null) continue;
    const r = await post('/api/known', { section: what, value: v });
    if (!r.ok) continue;
    record.known[what] = v;
    record.version = Number(r.version);
    try { localStorage.removeItem(key); } catch { /* storage off */ }
  }
}

/** Reads the record of the unit the page shows; before anything uses it. */
export const loadKnown = () => queue(async () => { await read(); await adoptOld(); });

/** The unit whose record the page holds. */
export const knownAddress = () => record.address;

/**
 * A section's value; `def` when none is kept.
 * @template T
 * @param {string} section
 * @param {T} def
 * @returns {T}
 */
export function knownGet(section, def) {
  const v = record.known[section];
  return v === undefined || v === null ? def : structuredClone(/** @type {T} */ (v));
}

/**
 * Sets a section at once here and then in the program; null removes it.
 * @param {string} section
 * @param {unknown} v
 */
export function knownSet(section, v) {
  if (v === null || v === undefined) delete record.known[section];
  else record.known[section] = structuredClone(v);
  const address = record.address;
  queue(async () => {
    const r = await post('/api/known', { section, value: v ?? null });
    if (record.address !== address) return;
    if (r.ok) record.version = Number(r.version);
    if (!r.ok || r.saved === false) knownHooks.failed(r.error || 'What this computer knows could not be kept');
    channel?.postMessage({ address });
  });
}

/**
 * Changes a section from its value as it stands: at once here, then in the program on top
 * of the version this page read. When another page changed the record meanwhile, the change
 * is made again on the program's record, so neither page's change is lost. `fn` sets what
 * it changes (it may run more than once); it answers null to remove the section.
 * @param {string} section
 * @param {(v: any) => unknown} fn
 */
export function knownUpdate(section, fn) {
  const put = () => {
    const v = fn(knownGet(section, null));
    if (v === null || v === undefined) delete record.known[section]; else record.known[section] = structuredClone(v);
  };
  put();
  const address = record.address;
  queue(async () => {
    for (let turn = 0; turn < 5; turn++) {
      const r = await post('/api/known', { section, value: record.known[section] ?? null, base: record.version });
      if (record.address !== address) return;
      if (r.conflict) {
        // the program's record, with this change made on it again
        const before = structuredClone(record.known);
        record.version = Number(r.version);
        record.known = /** @type {Record<string, unknown>} */ (r.known || {});
        put();
        const changed = Object.keys({ ...before, ...record.known }).filter(k => JSON.stringify(before[k]) !== JSON.stringify(record.known[k]));
        if (changed.length) knownHooks.changed(changed);
        continue;
      }
      if (r.ok) record.version = Number(r.version);
      if (!r.ok || r.saved === false) knownHooks.failed(r.error || 'What this computer knows could not be kept');
      channel?.postMessage({ address });
      return;
    }
    knownHooks.failed('What this computer knows changed in another page again and again: this change was not kept');
  });
}

/**
 * The program's list says where each unit's record stands: one that moved is read again.
 * @param {{ address: string, known?: number }[]} units
 */
export function takeKnownVersions(units) {
  const row = units.find(u => u.address === record.address);
  if (row && typeof row.known === 'number' && row.known !== record.version) queue(async () => {
    if (row.known !== record.version) await read();
  });
}

/**
 * Once the unit's address changed, its record is read again.
 * @param {string} address
 */
export function followAddress(address) {
  if (!address || address === record.address || !record.address) return;
  // nothing of the old address is shown or written for the new one meanwhile
  record.known = {};
  record.address = address;
  queue(read);
}

/** The keeper the page's store hands its values to. @type {UnitStore} */
export const knownStore = { key: (/** @type {string} */ what) => what, get: knownGet, set: knownSet, update: knownUpdate };
