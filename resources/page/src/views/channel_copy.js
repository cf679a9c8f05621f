// Copying a channel: its chosen groups of settings to other channels of its kind, after a
// confirmation naming them, as one edit (one undo step) sent one channel after another.
import { copyTargets, groupKeys, groupsOf, groupWords, settingsOf } from '../rules/channel_groups.js';
import { $, $all, el } from '../widgets/dom.js';
import { change } from '../actions/edits.js';
import { shownUnitName } from '../actions/units.js';
import { toolsBlocked } from '../store/conn.js';
import { linkGroup, PARAMS } from '../store/params.js';
import { ask } from '../store/question.js';
import { chan, S } from '../store/state.js';
import { status } from '../store/status.js';
import { isUnread } from '../store/unread.js';
import { chName, same } from '../rules/util.js';
import { N_IN } from '../rules/vocab.js';

const copy = { source: -1 };
const nameOf = c => `${chName(c)} · ${chan(c).name}`;
const list = cs => (cs.length > 1 ? `${cs.slice(0, -1).join(', ')} and ${cs[cs.length - 1]}` : cs[0]);

export function openCopy() {
  if (toolsBlocked()) { status(toolsBlocked(), 'warn'); return; }
  const c = copy.source = S.sel;
  $('#copy-title').textContent = `Copy settings of ${nameOf(c)} on ${shownUnitName()}`;
  $('#copy-groups').replaceChildren(el('legend', { text: 'Settings' }), ...groupsOf(c).map(g => el('label', {},
    el('input', { type: 'checkbox', value: String(g.bit), 'data-group': g.id }), ` ${g.label[0].toUpperCase()}${g.label.slice(1)}`)));
  $('#copy-targets').replaceChildren(el('legend', { text: `To ${c < N_IN ? 'inputs' : 'outputs'}` }), ...copyTargets(c).map(t => el('label', {},
    el('input', { type: 'checkbox', value: String(t), 'data-target': String(t) }), ` ${nameOf(t)}`)));
  $('#copy-back').hidden = false;
  $('#copy-groups input').focus();
}
export const closeCopy = () => { $('#copy-back').hidden = true; copy.source = -1; };

async function runCopy() {
  const c = copy.source;
  const mask = [...$all('#copy-groups input:checked')].reduce((m, i) => m | Number(i.getAttribute('value')), 0);
  const targets = [...$all('#copy-targets input:checked')].map(i => Number(i.getAttribute('value')));
  if (!mask || !targets.length) { status(!mask ? 'Choose the settings to copy' : 'Choose the channels to copy to', 'warn'); return; }
  // what was never read from the unit cannot be copied: the page holds no value of it
  const unread = groupKeys(mask, c, chan(c).eq.length).filter(isUnread);
  if (unread.length) { status(`Not copied: ${unread.length} of the chosen settings of ${chName(c)} were not read from the unit. Refresh reads it again`, 'warn'); return; }
  // the unit copies each target's settings on to its link group
  const followers = [...new Set(targets.flatMap(t => linkGroup(t)))].filter(u => u !== c && !targets.includes(u));
  const names = targets.map(chName), what = groupWords(mask);
  closeCopy();
  const sure = await ask(`Copy the ${what} of ${nameOf(c)} to ${list(names)}? It replaces those settings there.${followers.length ? ` Linked to them, ${list(followers.map(chName))} follow${followers.length === 1 ? 's' : ''}.` : ''}`, 'Copy');
  if (!sure) { status('Copy cancelled: nothing sent'); return; }
  const why = toolsBlocked();
  if (why) { status(why, 'warn'); return; }
  const value = settingsOf(chan(c), mask), values = targets.map(() => value);
  if (same(PARAMS.chans.get(mask, ...targets), values)) { status(`${list(names)} already ${targets.length === 1 ? 'holds' : 'hold'} the ${what} of ${chName(c)}: nothing sent`); return; }
  change('chans', [mask, ...targets], values);
  status(`Copied the ${what} of ${chName(c)} to ${list(names)}${S.mode === 'file' ? ' in the page (not sent to the unit)' : ''}`);
}

export function setupCopy() {
  const back = el('div', { id: 'copy-back', hidden: '' }, el('div', { id: 'copy-panel', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'copy-title' },
    el('h3', { id: 'copy-title' }),
    el('fieldset', { id: 'copy-groups' }),
    el('fieldset', { id: 'copy-targets' }),
    el('div', { class: 'btns' }, el('button', { id: 'copy-cancel', text: 'Cancel' }), el('button', { id: 'copy-go', class: 'primary', text: 'Copy…' }))));
  // inside the app: nothing there takes a click while the control program is away
  $('#app').append(back);
  back.addEventListener('keydown', e => {
    if (e.key === 'Escape') { e.preventDefault(); closeCopy(); status('Copy cancelled: nothing sent'); }
    if ((e.ctrlKey || e.metaKey) && /^[zy]$/i.test(e.key)) { e.preventDefault(); e.stopPropagation(); }   // no undo behind the panel
  });
  $('#copy-cancel').addEventListener('click', () => { closeCopy(); status('Copy cancelled: nothing sent'); });
  $('#copy-go').addEventListener('click', runCopy);
  $('#copy-open').addEventListener('click', openCopy);
}
