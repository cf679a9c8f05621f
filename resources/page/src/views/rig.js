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
import { drawSoon } from '../widgets/meter_canvas.js';
import { BAR_H, BAR_PX, flushLevels, levelCanvas, METERS_W, queueRow, sizeLevels } from '../widgets/rig_levels.js';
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
  if (on) { built = ''; builtGroups = ''; readRig(); } else drawSoon();   // the console's meters, held while out of view
  schedule();
}

// A rig of 32 units brings 384 levels twice a second: every row's bars are on one canvas
// laid over the rows' meter cells, drawn in whole pixels and only where a row's levels
// changed, so a level costs the page no style, layout or paint of its own.
/** @type {WeakMap<Element, string>} */
const drawn = new WeakMap();
// Where the rows' meter cells are on the canvas: measured when the rows are built and when
// the view's width changes, never while levels are drawn.
const levels = { x: 0, y: 0, pitch: 0 };
function placeLevels() {
  const list = $('#rig-rows'), canvas = /** @type {HTMLCanvasElement | null} */ (list.querySelector('#rig-levels'));
  if (!canvas) return;   // the rows are not built yet
  const cells = list.querySelectorAll('.rmeters');
  if (!cells.length) { canvas.hidden = true; return; }
  const first = cells[0].getBoundingClientRect(), box = list.getBoundingClientRect();
  levels.x = first.left - box.left + list.scrollLeft;
  levels.y = first.top - box.top + list.scrollTop;
  levels.pitch = cells.length > 1 ? cells[1].getBoundingClientRect().top - first.top : BAR_H;
  canvas.hidden = false;
  const h = Math.ceil(levels.y + levels.pitch * (cells.length - 1) + BAR_H);
  sizeLevels(METERS_W, h);
  // a canvas handed to a worker takes no size from the page: its box is set here
  Object.assign(canvas.style, { left: `${levels.x}px`, width: `${METERS_W}px`, height: `${h}px` });
  for (const row of list.querySelectorAll('.rrow')) drawn.delete(row);
}
/** @param {Element} row @param {number} k @param {(number | null | undefined)[]} lv @param {boolean[]} clip @param {boolean[]} limit */
function drawBars(row, k, lv, clip, limit) {
  const px = lv.map(p => { const w = barWidth(p); return w === null ? -1 : Math.round(w * (BAR_PX - 2) / 100); });
  const key = `${px.join(',')}|${clip.map(Number).join('')}|${limit.map(Number).join('')}`;
  if (drawn.get(row) === key) return;
  drawn.set(row, key);
  queueRow({ y: Math.round(levels.y + k * levels.pitch), px, clip, limit });
}
/** @param {HTMLElement} e @param {string} key @param {string} value */
const setData = (e, key, value) => { if (e.dataset[key] !== value) e.dataset[key] = value; };
/** @param {HTMLElement} e @param {string} value */
const setTitle = (e, value) => { if (e.title !== value) e.title = value; };
/** @param {HTMLElement} e @param {boolean} value */
const setHidden = (e, value) => { if (e.hidden !== value) e.hidden = value; };
/** @param {HTMLElement} e @param {boolean} value */
const setDisabled = (e, value) => { const b = /** @type {HTMLButtonElement} */ (e); if (b.disabled !== value) b.disabled = value; };

// A row's cells, made once; setRow writes what they show.
function rowCells() {
  const meters = el('span', { class: 'rmeters', role: 'img', 'aria-label': 'Levels of In 1-4 and Out 1-8' });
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

// Each row's cells, found once when the row is built: a rig event touches every row.
/** @type {WeakMap<Element, Record<string, HTMLElement>>} */
const cellsOf = new WeakMap();
const CELLS = ['udot', 'rname', 'rrole', 'raddr', 'rstate', 'rclip', 'rlim', 'rmutes', 'rpreset', 'rdiff', 'rbackup', 'rmute'];
/** @param {HTMLElement} row */
function cells(row) {
  let c = cellsOf.get(row);
  if (!c) { c = Object.fromEntries(CELLS.map(n => [n, $(`.${n}`, row)])); cellsOf.set(row, c); }
  return c;
}

/** @param {HTMLElement} row @param {number} k @param {RigUnit} u */
function setRow(row, k, u) {
  const c = cells(row);
  /** @param {HTMLElement} e @param {string} text */
  const text = (e, text) => { if (e.textContent !== text) e.textContent = text; };
  setData(row, 'state', u.connected ? 'connected' : u.phase);
  setTitle(row, `Open the console of ${u.name}`);
  setData(c.udot, 'state', u.connected ? 'connected' : u.phase === 'offline' ? 'offline' : u.state);
  setTitle(c.udot, u.state);
  text(c.rname, u.name);
  text(c.rrole, u.role);
  text(c.raddr, u.address ?? '—');
  text(c.rstate, u.state);
  const m = u.meters;
  drawBars(row, k, [...(m?.inputs ?? Array(4)), ...(m?.outputs ?? Array(8))],
    m?.clip ?? Array(12).fill(false), [...Array(4).fill(false), ...(m?.limiting ?? Array(8).fill(false))]);
  setHidden(c.rclip, !m?.clip.some(Boolean));
  setHidden(c.rlim, !m?.limiting.some(Boolean));
  text(c.rmutes, muteMarks(u));
  text(c.rpreset, u.preset ? u.preset.name || `Preset ${u.preset.number}` : '—');
  text(c.rdiff, differencesText(u));
  setData(c.rdiff, 'differ', String((u.differences ?? 0) > 0));
  text(c.rbackup, u.last_backup ?? '—');
  setTitle(c.rmute, `Mute all 8 outputs of ${u.name}`);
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
    }), levelCanvas(() => { placeLevels(); renderRows(); }));
    placeLevels();
  }
  rig.units.forEach((u, k) => setRow(/** @type {HTMLElement} */ (list.children[k]), k, u));
  flushLevels();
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
  setHidden($('#rig-bind'), !units.length);
  setHidden($('#rig-add-group'), !units.length);
  if (pick.dataset.list === now) return;
  pick.dataset.list = now;
  const was = pick.value;
  pick.replaceChildren(...units.map(u => el('option', { value: u.id, text: u.name })));
  if (units.some(u => u.id === was)) pick.value = was;
}

function renderShowBar() {
  const { rig, show, shows } = RIG;
  /** @param {string} sel @param {string} text */
  const text = (sel, text) => { const e = $(sel); if (e.textContent !== text) e.textContent = text; };
  text('#rig-show-name', show ? `${show.name}${show.changed ? ' (changed)' : ''}` : 'No show: every unit the program runs');
  const pick = $('#rig-show-pick');
  const now = JSON.stringify(shows);
  if (pick.dataset.list !== now) {
    pick.dataset.list = now;
    pick.replaceChildren(...shows.map(n => el('option', { value: n, text: n })));
  }
  setDisabled($('#rig-save'), !show);
  setDisabled($('#rig-close'), !show);
  setDisabled($('#rig-show-open'), !shows.length);
  setHidden($('#rig-unmute-undo'), !(rig && rig.undo > 0));
  if (rig) text('#rig-unmute-undo', `Unmute what this muted (${rig.undo})`);
  text('#rig-count', rig ? `${rig.units.length} units, ${rig.outputs} outputs` : '');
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
  // the rows' cells move with the view's width: the levels are placed and drawn again
  new ResizeObserver(() => { if (open && RIG.rig) { placeLevels(); renderRows(); } }).observe($('#rig-rows'));
}
