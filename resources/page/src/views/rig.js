// @ts-check
// The rig view: the open show, one row per unit (its state, meters with clip and limiter
// lamps, output mutes, running preset, differences from the show and last backup), mute all
// with its undo, and a strip per group. A row's click opens that unit's console. Hidden, it
// costs nothing: what the feed brings is only kept.
import { addGroup, addShowUnit, bind, groupChange, leaveShow, muteAll, pollRig, readRig, RIG_POLL_MS, showAction, undoMute } from '../actions/rig.js';
import { chooseUnit } from '../actions/units.js';
import { ask } from '../store/question.js';
import { RIG } from '../store/rig.js';
import { subscribe } from '../store/state.js';
import { barWidth, differencesText, muteMarks } from '../rules/rig_rules.js';
import { guarded } from '../widgets/guarded.js';
import { $, el } from '../widgets/dom.js';

/** @typedef {import('../types').RigUnit} RigUnit */

let open = false;
/** @type {ReturnType<typeof setTimeout> | undefined} */
let poll;
// the units the rows were built for: rows are rebuilt only when that changes
let built = '';

function schedule() {
  clearTimeout(poll);
  if (!open) return;
  poll = setTimeout(async () => {
    await pollRig();
    schedule();
  }, RIG_POLL_MS);
}

/** @param {boolean} on */
function showView(on) {
  open = on;
  $('#rig').hidden = !on;
  $('#app').hidden = on;
  $('#rig-open').setAttribute('aria-pressed', String(on));
  $('#rig-open').classList.toggle('on', on);
  if (on) { built = ''; builtGroups = ''; readRig(); }
  schedule();
}

/** A meter's bar; drawn by setBar. */
const bar = () => el('span', { class: 'rbar' }, el('i'));

/** @param {Element} b @param {number | null | undefined} pct @param {boolean} [clip] @param {boolean} [limit] */
function setBar(b, pct, clip = false, limit = false) {
  const w = barWidth(pct);
  b.className = `rbar${clip ? ' clip' : ''}${limit ? ' lim' : ''}${w === null ? ' unknown' : ''}`;
  /** @type {HTMLElement} */ (b.firstChild).style.width = `${w ?? 0}%`;
}

// A row's cells, made once; setRow writes what they show.
function rowCells() {
  const meters = el('span', { class: 'rmeters' });
  for (let i = 0; i < 12; i++) {
    if (i === 4) meters.append(el('span', { class: 'rgap' }));
    meters.append(bar());
  }
  return [
    el('span', { class: 'udot' }),
    el('span', { class: 'rname' }),
    el('span', { class: 'rrole hint' }),
    el('span', { class: 'raddr' }),
    el('span', { class: 'rstate' }),
    el('span', { class: 'rmeter-cell' }, meters, el('span', { class: 'umark rclip', text: 'CLIP', hidden: '' }), el('span', { class: 'umark lim rlim', text: 'LIM', hidden: '' })),
    el('span', { class: 'rmutes', title: 'Output mutes: M muted, · open, ? not read' }),
    el('span', { class: 'rpreset' }),
    el('span', { class: 'rdiff' }),
    el('span', { class: 'rbackup hint' }),
    el('button', { class: 'rmute', text: 'Mute' }),
  ];
}

/** @param {HTMLElement} row @param {RigUnit} u */
function setRow(row, u) {
  /** @param {string} sel @param {string} text */
  const text = (sel, text) => { const e = $(sel, row); if (e.textContent !== text) e.textContent = text; };
  row.dataset.state = u.connected ? 'connected' : u.phase;
  row.title = `Open the console of ${u.name}`;
  const dot = $('.udot', row);
  dot.dataset.state = u.connected ? 'connected' : u.phase === 'offline' ? 'offline' : u.state;
  dot.title = u.state;
  text('.rname', u.name);
  text('.rrole', u.role);
  text('.raddr', u.address ?? '—');
  text('.rstate', u.state);
  const m = u.meters;
  const bars = row.querySelectorAll('.rbar');
  for (let i = 0; i < 4; i++) setBar(bars[i], m?.inputs[i], m?.clip[i]);
  for (let j = 0; j < 8; j++) setBar(bars[4 + j], m?.outputs[j], m?.clip[4 + j], m?.limiting[j]);
  $('.rclip', row).hidden = !m?.clip.some(Boolean);
  $('.rlim', row).hidden = !m?.limiting.some(Boolean);
  text('.rmutes', muteMarks(u));
  text('.rpreset', u.preset ? u.preset.name || `Preset ${u.preset.number}` : '—');
  text('.rdiff', differencesText(u));
  $('.rdiff', row).dataset.differ = String((u.differences ?? 0) > 0);
  text('.rbackup', u.last_backup ?? '—');
  $('.rmute', row).title = `Mute all 8 outputs of ${u.name}`;
}

/** @param {RigUnit} u */
async function openConsole(u) {
  // one off the network opens on its show settings, named by its id
  await chooseUnit(u.connected && u.address ? u.address : u.id);
  location.reload();
}

function renderRows() {
  const rig = RIG.rig;
  if (!rig) return;
  const key = JSON.stringify(rig.units.map(u => [u.id, u.address]));
  const list = $('#rig-rows');
  if (key !== built) {
    built = key;
    list.replaceChildren(...rig.units.map(u => {
      const row = el('div', { class: 'rrow', role: 'row', 'data-id': u.id, tabindex: '0' }, ...rowCells());
      row.addEventListener('click', e => {
        const unit = RIG.rig?.units.find(x => x.id === u.id);
        if (!unit) return;
        if (/** @type {HTMLElement} */ (e.target).closest('.rmute')) { guarded(/** @type {any} */ (e.target), () => muteAll(true, unit)); return; }
        openConsole(unit);
      });
      row.addEventListener('keydown', e => {
        const unit = RIG.rig?.units.find(x => x.id === u.id);
        if (e.key === 'Enter' && e.target === row && unit) openConsole(unit);
      });
      return row;
    }));
  }
  rig.units.forEach((u, k) => setRow(/** @type {HTMLElement} */ (list.children[k]), u));
}

// the groups the strips were built for: rebuilt only when they change, so a button is never
// replaced under the pointer
let builtGroups = '';
function renderGroups() {
  const show = RIG.show;
  const groups = show?.groups || [];
  const key = JSON.stringify([groups, show?.units.map(u => [u.id, u.name])]);
  if (key === builtGroups) return;
  builtGroups = key;
  $('#rig-groups').replaceChildren(...groups.map(g => {
    const names = [...new Set(g.members.map(m => show?.units.find(u => u.id === m.unit)?.name ?? m.unit))];
    /** @param {string} label @param {string} title @param {() => Promise<void>} fn */
    const btn = (label, title, fn) => {
      const b = el('button', { text: label, title });
      b.addEventListener('click', () => guarded(b, fn));
      return b;
    };
    return el('div', { class: 'gstrip', 'data-group': g.name },
      el('b', { text: g.name }),
      el('span', { class: 'hint', text: `${g.members.length} channels of ${names.join(', ')}`, title: g.members.map(m => `${show?.units.find(u => u.id === m.unit)?.name ?? m.unit} ${m.label}`).join(', ') }),
      btn('−1 dB', 'Every member 1 dB down', () => groupChange('/api/groups/trim', { name: g.name, db: -1 }, 'Trim −1 dB')),
      btn('+1 dB', 'Every member 1 dB up', () => groupChange('/api/groups/trim', { name: g.name, db: 1 }, 'Trim +1 dB')),
      btn('Mute', 'Mute every member', () => groupChange('/api/groups/mute', { name: g.name, muted: true }, 'Mute')),
      btn('Unmute', 'Unmute every member', () => groupChange('/api/groups/mute', { name: g.name, muted: false }, 'Unmute')),
      btn('Invert', 'Invert the polarity of every member', () => groupChange('/api/groups/polarity', { name: g.name, inverted: true }, 'Polarity inverted')),
      btn('Normal', 'Every member at normal polarity', () => groupChange('/api/groups/polarity', { name: g.name, inverted: false }, 'Polarity normal')),
      btn('Remove', 'Remove the group from the show (its channels stay as they are)', async () => {
        if (await ask(`Remove the group ${g.name} from the show? Its channels stay as they are.`, 'Remove'))
          await showAction('/api/groups/remove', { name: g.name }, `Group ${g.name} removed`);
      }));
  }));
}

function renderBindForm() {
  const pick = $('#rig-bind-unit');
  const units = RIG.show?.units || [];
  const now = JSON.stringify(units.map(u => [u.id, u.name]));
  $('#rig-bind').hidden = !units.length;
  $('#rig-add-group').hidden = !units.length;
  if (pick.dataset.list === now) return;
  pick.dataset.list = now;
  const was = pick.value;
  pick.replaceChildren(...units.map(u => el('option', { value: u.id, text: u.name })));
  if (units.some(u => u.id === was)) pick.value = was;
}

function renderShowBar() {
  const { rig, show, shows } = RIG;
  $('#rig-show-name').textContent = show ? `${show.name}${show.changed ? ' (changed)' : ''}` : 'No show: every unit the program runs';
  const pick = $('#rig-show-pick');
  const now = JSON.stringify(shows);
  if (pick.dataset.list !== now) {
    pick.dataset.list = now;
    pick.replaceChildren(...shows.map(n => el('option', { value: n, text: n })));
  }
  $('#rig-save').disabled = !show;
  $('#rig-close').disabled = !show;
  $('#rig-show-open').disabled = !shows.length;
  $('#rig-unmute-undo').hidden = !(rig && rig.undo > 0);
  if (rig) $('#rig-unmute-undo').textContent = `Unmute what this muted (${rig.undo})`;
  $('#rig-count').textContent = rig ? `${rig.units.length} units, ${rig.outputs} outputs` : '';
}

function render() {
  renderShowBar();
  renderBindForm();
  renderRows();
  renderGroups();
}

export function setupRig() {
  $('#rig-bind').addEventListener('submit', e => {
    e.preventDefault();
    const id = $('#rig-bind-unit').value, address = $('#rig-bind-address').value.trim();
    if (id) guarded($('#rig-bind button'), () => bind(id, address));
  });
  $('#rig-open').addEventListener('click', () => showView(!open));
  $('#rig-back').addEventListener('click', () => showView(false));
  $('#rig-mute').addEventListener('click', () => guarded($('#rig-mute'), () => muteAll(true)));
  $('#rig-unmute').addEventListener('click', () => guarded($('#rig-unmute'), () => muteAll(false)));
  $('#rig-unmute-undo').addEventListener('click', () => guarded($('#rig-unmute-undo'), undoMute));
  $('#rig-show-open').addEventListener('click', async () => {
    const name = $('#rig-show-pick').value;
    if (await leaveShow()) await showAction('/api/shows/open', { name }, `Show ${name} opened`);
  });
  $('#rig-save').addEventListener('click', () => showAction('/api/shows/save', {}, 'Show saved'));
  $('#rig-close').addEventListener('click', async () => {
    if (await leaveShow()) await showAction('/api/shows/close', {}, 'Show closed');
  });
  $('#rig-new').addEventListener('click', async () => {
    const name = $('#rig-new-name').value.trim();
    if (await leaveShow()) await showAction('/api/shows/new', { name }, `Show ${name} made`);
  });
  $('#rig-save-as').addEventListener('click', () => {
    const name = $('#rig-new-name').value.trim();
    showAction('/api/shows/save_as', { name }, `Show saved as ${name}`);
  });
  $('#rig-add-group').addEventListener('submit', e => {
    e.preventDefault();
    const name = $('#rig-group-name').value.trim();
    addGroup(name, $('#rig-group-members').value);
  });
  $('#rig-add-unit').addEventListener('submit', e => {
    e.preventDefault();
    const name = $('#rig-unit-name').value.trim(), role = $('#rig-unit-role').value.trim(), address = $('#rig-unit-address').value.trim();
    addShowUnit(name, role, address);
  });
  subscribe('rig', () => { if (open) render(); });
}
