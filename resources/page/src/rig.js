// @ts-check
// The rig view: the open show, one row per unit (its state, meters with clip and limiter
// lamps, output mutes, running preset, differences from the show and last backup), mute all
// with its confirmation and undo, and a strip per group. A row's click opens that unit's
// console. Hidden, it costs nothing: what the feed brings is only kept.
import { api, postAnswer, POLL_TIMEOUT_MS } from './api.js';
import { ask, guarded } from './dialogs.js';
import { $, el } from './dom.js';
import { feeding } from './feed.js';
import { barWidth, differencesText, groupReport, muteMarks, muteQuestion, muteReport, parseMembers } from './rig_rules.js';
import { status } from './status.js';
import { switchTo } from './units.js';

/** @typedef {import('./types').RigAnswer} RigAnswer */
/** @typedef {import('./types').RigUnit} RigUnit */
/** @typedef {import('./types').ShowAnswer} ShowAnswer */

// Without the feed the open view reads the rig this often.
export const RIG_POLL_MS = 1000;
/** @type {RigAnswer | null} */
let rig = null;
/** @type {ShowAnswer['show']} */
let show = null;
/** @type {string[]} */
let shows = [];
let open = false;
/** @type {ReturnType<typeof setTimeout> | undefined} */
let poll;
// the units the rows were built for: rows are rebuilt only when that changes
let built = '';

/** What the feed brings: kept, and drawn while the view is open. @param {RigAnswer} answer */
export function takeRig(answer) {
  rig = answer;
  if (open) render();
}

async function readRig() {
  try {
    const [r, s, list] = await Promise.all([
      api('GET', '/api/rig', undefined, { timeout: POLL_TIMEOUT_MS }),
      api('GET', '/api/show', undefined, { timeout: POLL_TIMEOUT_MS }),
      api('GET', '/api/shows', undefined, { timeout: POLL_TIMEOUT_MS }),
    ]);
    rig = /** @type {any} */ (r);
    show = /** @type {any} */ (s).show;
    shows = /** @type {any} */ (list).shows || [];
  } catch { /* the connection state says why */ }
  if (open) render();
}

function schedule() {
  clearTimeout(poll);
  if (!open) return;
  poll = setTimeout(async () => {
    // the feed brings the rows; the show's list and groups are read here all the same
    if (!feeding() || !show) await readRig(); else await readShow();
    schedule();
  }, RIG_POLL_MS);
}

async function readShow() {
  try { show = /** @type {any} */ (await api('GET', '/api/show', undefined, { timeout: POLL_TIMEOUT_MS })).show; } catch { /* as above */ }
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
  if (!u.address) { status(`${u.name}: Offline: not on a unit. Give it an address to open its console.`, 'warn'); return; }
  await switchTo(u.address);
}

function renderRows() {
  if (!rig) return;
  const key = JSON.stringify(rig.units.map(u => [u.id, u.address]));
  const list = $('#rig-rows');
  if (key !== built) {
    built = key;
    list.replaceChildren(...rig.units.map(u => {
      const row = el('div', { class: 'rrow', role: 'row', 'data-id': u.id, tabindex: '0' }, ...rowCells());
      row.addEventListener('click', e => {
        const unit = rig?.units.find(x => x.id === u.id);
        if (!unit) return;
        if (/** @type {HTMLElement} */ (e.target).closest('.rmute')) { guarded(/** @type {any} */ (e.target), () => muteAll(true, unit)); return; }
        openConsole(unit);
      });
      row.addEventListener('keydown', e => {
        const unit = rig?.units.find(x => x.id === u.id);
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
  const units = show?.units || [];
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

/** @param {string} path @param {object} body @param {string} what */
async function groupChange(path, body, what) {
  const r = /** @type {import('./types').GroupAnswer} */ (await postAnswer(path, body));
  if (r.error && r.changed === undefined) { status(r.error, 'error'); return; }
  status(groupReport(what, r), r.ok ? 'info' : 'warn');
  await readRig();
}

/** @param {boolean} mute @param {RigUnit} [only] */
async function muteAll(mute, only) {
  if (!rig) await readRig();
  if (!rig) return;
  if (!await ask(muteQuestion(rig, mute, only), mute ? 'Mute' : 'Unmute')) return;
  const r = /** @type {import('./types').MuteAnswer} */ (await postAnswer('/api/mute_all', only ? { mute, id: only.id } : { mute }));
  status(r.error || muteReport(r), r.ok ? 'info' : 'warn');
  await readRig();
}

async function undoMute() {
  if (!rig?.undo) return;
  if (!await ask(`Unmute the ${rig.undo} outputs the last Mute all muted?`, 'Unmute')) return;
  const r = /** @type {import('./types').MuteAnswer} */ (await postAnswer('/api/mute_all', { undo: true }));
  status(r.error || muteReport(r), r.ok ? 'info' : 'warn');
  await readRig();
}

/** A show request; its refusal is told and changes nothing. @param {string} path @param {object} body @param {string} done */
async function showAction(path, body, done) {
  try {
    const r = await postAnswer(path, body);
    if (r.ok) status(done); else status(r.error || 'Refused', 'error');
  } catch (e) {
    status(/** @type {Error} */ (e).message, 'error');
  }
  await readRig();
}

// The longest a bound unit's first read may take: its handshake.
const BIND_WAIT_MS = 90000;

/**
 * Gives a show unit its address, waits for the unit's settings, then offers what to do with
 * the differences: leave both (the safe answer, and Escape's), take the unit's into the show,
 * or send the show's to the unit.
 * @param {string} id @param {string} address
 */
async function bind(id, address) {
  let r = await postAnswer('/api/show/bind', address ? { id, address } : { id });
  const until = performance.now() + BIND_WAIT_MS;
  while (r.ok && r.differences === null && performance.now() < until) {
    status(`${r.id}: waiting for the unit's settings (${r.state})…`);
    await new Promise(resolve => setTimeout(resolve, RIG_POLL_MS));
    r = await postAnswer('/api/show/bind', { id });
  }
  await readRig();
  if (!r.ok) { status(r.error || 'Not bound', 'error'); return; }
  const name = show?.units.find(u => u.id === id)?.name ?? id;
  if (r.differences === null) { status(`${name}: the unit's settings were not read (${r.state})`, 'warn'); return; }
  if (!r.differences.length) { status(`${name} at ${r.address} holds the show's settings`); return; }
  const listed = r.differences.slice(0, 6).map((/** @type {any} */ d) => d.what).join('; ');
  const more = r.differences.length > 6 ? `; and ${r.differences.length - 6} more` : '';
  const choice = await ask(`${name} at ${r.address}: ${r.differences.length} parameters differ from the show (${listed}${more}).`, [
    { label: 'Leave both', value: 'leave' },
    { label: 'Take the unit\'s into the show', value: 'take' },
    { label: 'Send the show\'s to the unit', value: 'send', primary: true },
  ]);
  if (choice === 'take') {
    const t = await postAnswer('/api/show/bind/take', { id });
    status(t.ok ? `${name}: the show now holds the unit's settings` : t.error, t.ok ? 'info' : 'error');
  } else if (choice === 'send') {
    status(`${name}: sending the show's settings…`);
    const p = await postAnswer('/api/show/bind/send', { id });
    status(p.ok ? `${name}: the show's settings were sent` : p.error, p.ok ? 'info' : 'error');
  } else {
    status(`${name}: both left as they are`);
  }
  await readRig();
}

// Whether the open show may be left: asked first when it has changes not saved.
async function leaveShow() {
  await readShow();
  if (!show?.changed) return true;
  return ask(`The show ${show.name} has changes that are not saved. Leave it without saving them?`, 'Leave without saving');
}

// A unit at an address the program reads starts from what it holds; any other from the
// seed, to be bound and compared when its unit is at hand.
/** @param {string} name @param {string} role @param {string} address */
async function addUnit(name, role, address) {
  const body = { name, role, address: address || null };
  let r = address ? await postAnswer('/api/show/units/add', { ...body, from: 'unit' }) : null;
  let seeded = false;
  if (!r?.ok && !(r?.error && !/not been read/.test(r.error))) {
    r = await postAnswer('/api/show/units/add', { ...body, from: 'seed' });
    seeded = !!address;
  }
  if (!r.ok) status(r.error || 'The unit was not added', 'error');
  else status(seeded ? `Unit ${name} added with the seed's settings: bind it to compare with its unit` : `Unit ${name} added to the show`);
  await readRig();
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
    const parsed = parseMembers($('#rig-group-members').value, show?.units || []);
    if ('error' in parsed) { status(parsed.error, 'error'); return; }
    showAction('/api/groups/add', { name, members: parsed.members }, `Group ${name} added`);
  });
  $('#rig-add-unit').addEventListener('submit', e => {
    e.preventDefault();
    const name = $('#rig-unit-name').value.trim(), role = $('#rig-unit-role').value.trim(), address = $('#rig-unit-address').value.trim();
    addUnit(name, role, address);
  });
}
