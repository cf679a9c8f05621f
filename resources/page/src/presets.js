// The Unit presets card: recall, store and the working preset's name.
import { api, post } from './api.js';
import { exclusive } from './busy.js';
import { applyLiveState } from './connection.js';
import { ask, guarded } from './dialogs.js';
import { $, el } from './dom.js';
import { pushFile } from './files.js';
import { showUnit } from './live.js';
import { presetName, warnName } from './names.js';
import { waitIdle } from './sender.js';
import { S } from './state.js';
import { status } from './status.js';
import { store } from './known.js';

// The unit's slot names as the program read them at connection; it does not read every
// slot. A store made here names the slot as the unit keeps it.
export const NOT_READ = '(name not read)';
export const slotRead = n => n === 0 || n - 1 < S.live.preset_names.length;
export function presetLabel(n) {
  if (n === 0) return 'Factory';
  const nm = S.live.preset_names[n - 1] || store.get('slot-names', {})[n] || '';
  return nm || (slotRead(n) ? '' : NOT_READ);
}
export function syncPresetLists() {
  // built with the panels: a list filled before would only be read again by the browser
  if (!S.panels) return;
  const names = JSON.stringify([S.live.preset_names, S.live.preset]);
  const rs = $('#recall-select'), ss = $('#store-slot');
  if (rs.dataset.names !== names) {
    const keepR = rs.value, keepS = ss.value;
    // both lists start on no choice: a click on Recall or Store never acts on a slot not chosen
    const none = () => el('option', { value: '', text: '— choose —', disabled: '' });
    rs.replaceChildren(none(), ...Array.from({ length: 21 }, (_, n) => el('option', { value: String(n), text: `${String(n).padStart(2, '0')}  ${presetLabel(n) || '—'}` })));
    ss.replaceChildren(none(), ...Array.from({ length: 20 }, (_, k) => el('option', { value: String(k + 1), text: `${String(k + 1).padStart(2, '0')}  ${presetLabel(k + 1) || '(empty name)'}` })));
    rs.value = keepR; ss.value = keepS;
    rs.dataset.names = names;
  }
}
export async function storePreset(n, name) {
  const old = presetLabel(n);
  if (old === NOT_READ && !await ask(`The name of slot ${n} was not read from the unit: it may hold a preset. Store over it?`, 'Store')) return;
  if (old && old !== NOT_READ && !await ask(`Slot ${n} holds "${old}". Store over it?`, 'Store')) return;
  await waitIdle();
  const body = name.trim() ? { preset: n, name } : { preset: n };
  const r = await post('/api/preset/store', body);
  if (!r.ok) { status('Not stored: the unit is not connected', 'warn'); return; }
  store.set('preset-known', n);
  // an unnamed store keeps the working preset's name in the slot
  const kept = name.trim() || S.ui.preset_name.trim();
  store.update('slot-names', names => ({ ...(names || {}), [n]: kept }));
  // the lists follow the program's names; this one is kept here, and a state that came
  // with the store may already have made them without it
  $('#recall-select').dataset.names = '';
  applyLiveState(await api('GET', '/api/state'));
  status(`Stored the unit's settings in slot ${n}${kept ? ` as "${kept}"` : ''}`);
  $('#store-name').value = '';
}
export function setupPresets() {
  $('#recall-btn').addEventListener('click', e => guarded(e.target, async () => {
    if ($('#recall-select').value === '') { status('Choose the preset to recall', 'warn'); return; }
    const n = Number($('#recall-select').value), nm = presetLabel(n);
    const what = `preset ${n}${nm ? ` "${nm}"` : ''}`;
    const extra = S.mode === 'file' ? ` The page then shows the unit instead of "${S.file}"${S.dirty ? ', whose edits are not saved' : ''}.` : '';
    if (!await ask(`Recall ${what}? It replaces all of the unit's current settings.${extra}`, 'Recall')) return;
    status(`Recalling ${what}…`);
    await waitIdle();
    await exclusive(`Recalling ${what}`, 0, () => 0, async () => {
      const r = await post('/api/preset/recall', { preset: n });
      if (!r.ok) { if (r.state) applyLiveState(r.state); status(`Preset ${n} not recalled: the unit is not connected`, 'warn'); return; }
      store.set('preset-known', n);
      if (r.state) applyLiveState(r.state);
      await showUnit(`Recalled ${what}`);
    });
  }));
  $('#store-btn').addEventListener('click', e => guarded(e.target, async () => {
    if ($('#store-slot').value === '') { status('Choose the slot to store in', 'warn'); return; }
    const n = Number($('#store-slot').value), typed = $('#store-name').value, name = presetName(typed);
    warnName(typed, name);
    if (S.mode === 'file') {
      const choice = await ask(`Store keeps the unit's current settings in slot ${n}, not the file "${S.file}" shown in the page. Push the file to the unit first?`,
        [{ label: 'Cancel', value: false }, { label: 'Store the unit\'s settings', value: 'unit' }, { label: 'Push the file, then store', value: 'push', primary: true }]);
      if (!choice) return;
      if (choice === 'push' && !await pushFile(S.file, S.ui)) return;
    }
    await storePreset(n, name);
  }));
  $('#wp-set').addEventListener('click', e => guarded(e.target, async () => {
    const typed = $('#wp-name').value, name = presetName(typed);
    warnName(typed, name);
    const r = await post('/api/preset/name', { name });
    if (r.ok) { S.ui.preset_name = name; $('#wp-name').value = name; }
    status(r.ok ? `Working preset named "${name}"` : 'Not named: the unit is not connected', r.ok ? 'info' : 'warn');
  }));
  $('#wp-name').addEventListener('keydown', e => { if (e.key === 'Enter') $('#wp-set').click(); });
  $('#store-name').addEventListener('keydown', e => { if (e.key === 'Enter') $('#store-btn').click(); });
}
