// The Unit presets card: recall, store and the working preset's name.
import { api, post } from './api.js';
import { applyLiveState } from './connection.js';
import { ask, guarded } from './dialogs.js';
import { $, el } from './dom.js';
import { pushFile } from './files.js';
import { showUnit } from './live.js';
import { presetName, warnName } from './names.js';
import { waitIdle } from './sender.js';
import { S } from './state.js';
import { status } from './status.js';
import { store } from './storage.js';

export function presetLabel(n) {
  if (n === 0) return 'Factory';
  const nm = S.live.preset_names[n - 1];
  return nm ? nm : '';
}
export function syncPresetLists() {
  const names = JSON.stringify([S.live.preset_names, S.live.preset]);
  const rs = $('#recall-select'), ss = $('#store-slot');
  if (rs.dataset.names !== names) {
    const keepR = rs.value, keepS = ss.value;
    rs.replaceChildren(...Array.from({ length: 21 }, (_, n) => el('option', { value: String(n), text: `${String(n).padStart(2, '0')}  ${presetLabel(n) || '—'}` })));
    ss.replaceChildren(...Array.from({ length: 20 }, (_, k) => el('option', { value: String(k + 1), text: `${String(k + 1).padStart(2, '0')}  ${presetLabel(k + 1) || '(empty name)'}` })));
    rs.value = (document.activeElement === rs && keepR) ? keepR : String(S.live.preset ?? 1);
    ss.value = keepS || String(Math.max(1, S.live.preset || 1));
    rs.dataset.names = names;
  }
}
export async function storePreset(n, name) {
  const old = S.live.preset_names[n - 1];
  if (old && !await ask(`Slot ${n} holds "${old}". Store over it?`, 'Store')) return;
  await waitIdle();
  const body = name.trim() ? { preset: n, name } : { preset: n };
  const r = await post('/api/preset/store', body);
  if (!r.ok) { status('Not stored: the unit is not connected', 'warn'); return; }
  store.set('preset-known', true);
  applyLiveState(await api('GET', '/api/state'));
  status(`Stored the unit's settings in slot ${n}${name.trim() ? ` as "${name.trim()}"` : ''}`);
  $('#store-name').value = '';
}
export function setupPresets() {
  $('#recall-btn').addEventListener('click', e => guarded(e.target, async () => {
    const n = Number($('#recall-select').value), nm = presetLabel(n);
    const what = `preset ${n}${nm ? ` "${nm}"` : ''}`;
    const extra = S.mode === 'file' ? ` The page then shows the unit instead of "${S.file}"${S.dirty ? ', whose edits are not saved' : ''}.` : '';
    if (!await ask(`Recall ${what}? It replaces all of the unit's current settings.${extra}`, 'Recall')) return;
    status(`Recalling ${what}…`);
    await waitIdle();
    const r = await post('/api/preset/recall', { preset: n });
    if (!r.ok) { if (r.state) applyLiveState(r.state); status(`Preset ${n} not recalled: the unit is not connected`, 'warn'); return; }
    store.set('preset-known', true);
    if (r.state) applyLiveState(r.state);
    await showUnit(`Recalled ${what}`);
  }));
  $('#store-btn').addEventListener('click', e => guarded(e.target, async () => {
    const n = Number($('#store-slot').value), typed = $('#store-name').value, name = presetName(typed);
    warnName(typed, name);
    if (S.mode === 'file') {
      const choice = await ask(`Store keeps the unit's current settings in slot ${n}, not the file "${S.file}" shown in the page. Push the file to the unit first?`,
        [{ label: 'Cancel', value: false }, { label: 'Store the unit\'s settings', value: 'unit' }, { label: 'Push the file, then store', value: 'push', primary: true }]);
      if (!choice) return;
      if (choice === 'push' && !await pushFile(S.file)) return;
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
