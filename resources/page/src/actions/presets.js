// The unit's preset slots: their names as known here, recall, store and the working
// preset's name.
import { exclusive } from './busy.js';
import { applyLiveState } from './connection.js';
import { showUnit } from './live.js';
import { api, post } from '../net/api.js';
import { waitIdle } from '../net/sender.js';
import { ask } from '../store/question.js';
import { emit, S } from '../store/state.js';
import { status } from '../store/status.js';
import { store } from '../store/storage.js';

// The unit's slot names as the program read them at connection; it does not read every
// slot. A store made here names the slot as the unit keeps it.
export const NOT_READ = '(name not read)';
export const slotRead = n => n === 0 || n - 1 < S.live.preset_names.length;
export function presetLabel(n) {
  if (n === 0) return 'Factory';
  const nm = S.live.preset_names[n - 1] || store.get('slot-names', {})[n] || '';
  return nm || (slotRead(n) ? '' : NOT_READ);
}
// True when it was stored.
export async function storePreset(n, name) {
  const old = presetLabel(n);
  if (old === NOT_READ && !await ask(`The name of slot ${n} was not read from the unit: it may hold a preset. Store over it?`, 'Store')) return false;
  if (old && old !== NOT_READ && !await ask(`Slot ${n} holds "${old}". Store over it?`, 'Store')) return false;
  await waitIdle();
  const body = name.trim() ? { preset: n, name } : { preset: n };
  const r = await post('/api/preset/store', body);
  if (!r.ok) { status('Not stored: the unit is not connected', 'warn'); return false; }
  store.set('preset-known', n);
  // an unnamed store keeps the working preset's name in the slot
  const kept = name.trim() || S.ui.preset_name.trim();
  store.update('slot-names', names => ({ ...(names || {}), [n]: kept }));
  // the lists follow the program's names and this one kept here
  emit('slot-names');
  applyLiveState(await api('GET', '/api/state'));
  status(`Stored the unit's settings in slot ${n}${kept ? ` as "${kept}"` : ''}`);
  return true;
}
export async function recallPreset(n, what) {
  status(`Recalling ${what}…`);
  await waitIdle();
  await exclusive(`Recalling ${what}`, 0, () => 0, async () => {
    const r = await post('/api/preset/recall', { preset: n });
    if (!r.ok) { if (r.state) applyLiveState(r.state); status(`Preset ${n} not recalled: the unit is not connected`, 'warn'); return; }
    store.set('preset-known', n);
    if (r.state) applyLiveState(r.state);
    await showUnit(`Recalled ${what}`);
  });
}
export async function nameWorkingPreset(name) {
  const r = await post('/api/preset/name', { name });
  if (r.ok) { S.ui.preset_name = name; emit('preset-name', true); }
  status(r.ok ? `Working preset named "${name}"` : 'Not named: the unit is not connected', r.ok ? 'info' : 'warn');
}
