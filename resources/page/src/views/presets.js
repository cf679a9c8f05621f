// The Unit presets card: recall, store and the working preset's name.
import { pushFile } from '../actions/push.js';
import { nameWorkingPreset, presetLabel, recallPreset, storePreset } from '../actions/presets.js';
import { presetName } from '../rules/names.js';
import { ask } from '../store/question.js';
import { S, subscribe } from '../store/state.js';
import { status, warnName } from '../store/status.js';
import { guarded } from '../widgets/guarded.js';
import { $, el } from '../widgets/dom.js';

function syncPresetLists() {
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
export function setupPresets() {
  $('#recall-btn').addEventListener('click', e => guarded(e.target, async () => {
    if ($('#recall-select').value === '') { status('Choose the preset to recall', 'warn'); return; }
    const n = Number($('#recall-select').value), nm = presetLabel(n);
    const what = `preset ${n}${nm ? ` "${nm}"` : ''}`;
    const extra = S.mode === 'file' ? ` The page then shows the unit instead of "${S.file}"${S.dirty ? ', whose edits are not saved' : ''}.` : '';
    if (!await ask(`Recall ${what}? It replaces all of the unit's current settings.${extra}`, 'Recall')) return;
    await recallPreset(n, what);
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
    if (await storePreset(n, name)) $('#store-name').value = '';
  }));
  $('#wp-set').addEventListener('click', e => guarded(e.target, async () => {
    const typed = $('#wp-name').value, name = presetName(typed);
    warnName(typed, name);
    await nameWorkingPreset(name);
  }));
  $('#wp-name').addEventListener('keydown', e => { if (e.key === 'Enter') $('#wp-set').click(); });
  $('#store-name').addEventListener('keydown', e => { if (e.key === 'Enter') $('#store-btn').click(); });
  subscribe('live', syncPresetLists);
  subscribe('slot-names', () => { $('#recall-select').dataset.names = ''; syncPresetLists(); });
  // the working preset's name, unless the user is typing one (or it was set here)
  subscribe('preset-name', always => { const box = $('#wp-name'); if (always || document.activeElement !== box) box.value = S.ui.preset_name || ''; });
  syncPresetLists();
  $('#wp-name').value = S.ui.preset_name || '';
}
