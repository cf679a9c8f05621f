// Values the unit never reports, as last sent from this computer, and the slope chosen
// for a filter while it is off.
import { linkGroup } from './params.js';
import { emitValue, S } from './state.js';
import { store } from './storage.js';
import { clone } from '../rules/util.js';

// Values the unit never reports, as last sent from this computer (per unit address), and
// the slope chosen for a filter while it is off (the unit keeps no slope for an off filter).
export function loadSetHere() {
  const h = store.get('set-here', /** @type {Partial<import('../types').SetHere>} */ ({}));
  S.setHere = { eqbyp: Array.isArray(h.eqbyp) ? h.eqbyp.slice(0, 12) : Array(12).fill(null), gen: h.gen ?? null, aes: Array.isArray(h.aes) ? h.aes.slice(0, 2) : [null, null] };
  while (S.setHere.eqbyp.length < 12) S.setHere.eqbyp.push(null);
  S.eqbyp = clone(S.setHere.eqbyp); S.gen = clone(S.setHere.gen); S.aes = clone(S.setHere.aes);
  S.offSlopes = store.get('off-slopes', {});
  for (let c = 0; c < 12; c++) emitValue('eqbyp', [c]);
  emitValue('gen', []); emitValue('aes', [0]); emitValue('aes', [1]);
}
export function recordSetHere(e) {
  if (e.kind !== 'eqbyp' && e.kind !== 'gen' && e.kind !== 'aes') return;
  const group = e.kind === 'eqbyp' ? linkGroup(e.args[0]) : [];
  // made on the values as kept: another page may have set another of them
  store.update('set-here', (/** @type {Partial<import('../types').SetHere> | null} */ kept) => {
    const h = kept ?? {};
    h.eqbyp = Array.isArray(h.eqbyp) ? h.eqbyp : Array(12).fill(null);
    h.aes = Array.isArray(h.aes) ? h.aes : [null, null];
    h.gen = h.gen ?? null;
    if (e.kind === 'eqbyp') for (const t of group) h.eqbyp[t] = e.value;
    else if (e.kind === 'gen') h.gen = clone(e.value);
    else h.aes[e.args[0]] = e.value;
    return h;
  });
  S.setHere = /** @type {import('../types').SetHere} */ (store.get('set-here', null));
}
export function rememberSlope(kind, c, v) {
  if (v.on) return;
  S.offSlopes[`${kind}:${c}`] = v.type;
  store.set('off-slopes', S.offSlopes);
}
