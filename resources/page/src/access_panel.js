// Settings → Remote access, on this computer only: the listener (on, address, port), the
// pairing code with the certificate's fingerprint, the paired devices with their roles,
// the operators' level limits and the show lock's PIN.
import { $, el } from './dom.js';
import { ago } from './access_rules.js';
import { onAccess, refreshAccess } from './access_mode.js';
import { ask } from './dialogs.js';
import { status } from './status.js';

const PANEL_POLL_MS = 1000;
const ROLES = ['viewer', 'operator', 'administrator'];
let timer = 0;
let devicesShown = '';

async function call(method, path, body) {
  const r = await fetch(path, method === 'GET' ? { cache: 'no-store' } : { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body ?? {}) });
  const a = await r.json().catch(() => ({ ok: false, error: `HTTP ${r.status}` }));
  if (!r.ok && a.ok !== false) return { ok: false, error: `HTTP ${r.status}` };
  return a;
}

const roleSelect = (value, onchange, id = null) => el('select', id ? { id, onchange } : { onchange }, ...ROLES.map(r => {
  const o = el('option', { value: r, text: r });
  if (r === value) o.selected = true;
  return o;
}));

function build() {
  const box = $('#settings-panel');
  const num = (id, title) => el('input', { id, type: 'number', step: '0.5', class: 'num', title });
  box.replaceChildren(
    el('h2', { text: 'Remote access' }),
    el('p', { class: 'hint', text: 'Lets tablets and laptops on the venue\'s network pair with this program over HTTPS. Off, the program answers only on this computer.' }),
    el('form', { id: 'ra-form', class: 'frow', autocomplete: 'off', onsubmit: e => { e.preventDefault(); apply(); } },
      el('label', {}, el('input', { type: 'checkbox', id: 'ra-on' }), ' On'),
      el('label', { for: 'ra-address', text: 'Address' }),
      el('input', { id: 'ra-address', list: 'ra-addresses', spellcheck: 'false', placeholder: 'IPv4 of this computer', title: 'An IPv4 address of this computer that the devices reach' }),
      el('datalist', { id: 'ra-addresses' }),
      el('label', { for: 'ra-port', text: 'Port' }),
      el('input', { id: 'ra-port', type: 'number', min: '1', max: '65535', class: 'num' }),
      el('button', { type: 'submit', class: 'primary', text: 'Apply' })),
    el('div', { id: 'ra-state', class: 'hint', role: 'status' }),
    el('div', { class: 'frow' },
      el('label', { for: 'ra-code-role', text: 'Pair a device as' }),
      roleSelect('viewer', null, 'ra-code-role'),
      el('button', { id: 'ra-code-btn', text: 'Show a code', onclick: showCode })),
    el('div', { id: 'ra-code', 'aria-live': 'polite' }),
    el('h3', { text: 'Paired devices' }),
    el('table', { id: 'ra-devices', class: 'ra-devices' }),
    el('h3', { text: 'Operators may raise gains up to' }),
    el('form', { class: 'frow', onsubmit: e => { e.preventDefault(); saveLimits(); } },
      el('label', { for: 'ra-lim-in', text: 'Inputs' }), num('ra-lim-in', 'Empty: as far as the unit goes'), el('span', { class: 'hint', text: 'dB' }),
      el('label', { for: 'ra-lim-out', text: 'Outputs' }), num('ra-lim-out', 'Empty: as far as the unit goes'), el('span', { class: 'hint', text: 'dB' }),
      el('button', { type: 'submit', text: 'Save' })),
    el('h3', { text: 'Show lock' }),
    el('form', { class: 'frow', autocomplete: 'off', onsubmit: e => { e.preventDefault(); setPin($('#ra-pin').value); } },
      el('label', { for: 'ra-pin', text: 'PIN' }),
      el('input', { id: 'ra-pin', type: 'password', inputmode: 'numeric', maxlength: '12', placeholder: '4 to 12 digits', autocomplete: 'new-password' }),
      el('button', { type: 'submit', text: 'Set PIN' }),
      el('button', { type: 'button', id: 'ra-pin-clear', text: 'Remove PIN', onclick: () => setPin('') })),
    el('div', { class: 'frow' }, el('button', { type: 'button', text: 'Close', onclick: close })));
}

function fill(a, first) {
  const r = a.remote || {};
  if (first) {
    $('#ra-on').checked = !!r.enabled;
    $('#ra-address').value = r.address || '';
    $('#ra-port').value = String(r.port || 8443);
    const l = a.limits || {};
    $('#ra-lim-in').value = l.input_gain_max_db ?? '';
    $('#ra-lim-out').value = l.output_gain_max_db ?? '';
  }
  const where = `https://${r.address}:${r.port}`;
  $('#ra-state').textContent = r.listening ? `Listening at ${where}` : r.enabled ? `Not listening: ${r.error || 'starting'}` : 'Off';
  $('#ra-state').dataset.kind = r.listening ? 'ok' : r.enabled ? 'error' : '';
  const code = $('#ra-code');
  if (a.code) {
    const c = a.code.code, m = Math.floor(a.code.seconds_left / 60), s = String(a.code.seconds_left % 60).padStart(2, '0');
    code.replaceChildren(
      el('div', { class: 'ra-code', text: `${c.slice(0, 3)} ${c.slice(3)}` }),
      el('div', { class: 'hint', text: `Valid ${m}:${s} for one ${a.code.role}. On the device open ${where} and enter it.` }),
      el('div', { class: 'hint' }, 'Certificate SHA-256 ', el('code', { class: 'ra-fp', text: r.fingerprint || '—' })));
  } else if (a.pairing_blocked_s) {
    code.replaceChildren(el('div', { class: 'hint', text: `Pairing is locked for ${Math.ceil(a.pairing_blocked_s / 60)} min after five wrong codes.` }));
  } else {
    code.replaceChildren(r.fingerprint ? el('div', { class: 'hint' }, 'Certificate SHA-256 ', el('code', { class: 'ra-fp', text: r.fingerprint })) : '');
  }
  const list = a.devices || [];
  const shape = JSON.stringify(list.map(d => [d.id, d.name, d.role]));
  const now = Date.now() / 1000;
  if (shape !== devicesShown) {
    devicesShown = shape;
    $('#ra-devices').replaceChildren(...(list.length ? list.map(d => el('tr', { 'data-id': d.id },
      el('td', { text: d.name }),
      el('td', {}, roleSelect(d.role, e => setRole(d.id, e.target.value))),
      el('td', { class: 'ra-used hint' }),
      el('td', {}, el('button', { text: 'Revoke', onclick: () => revoke(d) })))) : [el('tr', {}, el('td', { class: 'hint', text: 'None yet' }))]));
  }
  for (const d of list) {
    const cell = $(`#ra-devices tr[data-id="${d.id}"] .ra-used`);
    if (cell) cell.textContent = `used ${ago(d.last_use, now)}`;
  }
}

async function refresh(first = false) {
  const a = await call('GET', '/api/access');
  if (a.ok) fill(a, first);
  else if (first) status(`Remote access: ${a.error}`, 'error');
}
async function say(a, done) {
  if (a.ok) status(done); else status(`Remote access: ${a.error}`, 'error');
  await refresh(true);
  refreshAccess();
}
async function apply() {
  const body = { enabled: $('#ra-on').checked, address: $('#ra-address').value.trim(), port: Number($('#ra-port').value) };
  const a = await call('POST', '/api/access/settings', body);
  say(a, body.enabled ? 'Remote access on' : 'Remote access off');
}
async function showCode() {
  const a = await call('POST', '/api/access/code', { role: $('#ra-code-role').value });
  if (!a.ok) status(`Remote access: ${a.error}`, 'error');
  refresh();
}
async function setRole(id, role) { say(await call('POST', '/api/access/role', { id, role }), `Role set to ${role}`); }
async function revoke(d) {
  if (!await ask(`Revoke "${d.name}"? It loses access at once and must be paired again.`, 'Revoke')) return;
  devicesShown = '';
  say(await call('POST', '/api/access/revoke', { id: d.id }), `Revoked "${d.name}"`);
}
async function saveLimits() {
  const v = id => ($(id).value === '' ? null : Number($(id).value));
  say(await call('POST', '/api/access/limits', { input_gain_max_db: v('#ra-lim-in'), output_gain_max_db: v('#ra-lim-out') }), 'Level limits saved');
}
async function setPin(pin) {
  $('#ra-pin').value = '';
  say(await call('POST', '/api/access/pin', { pin }), pin ? 'Show lock PIN set' : 'Show lock PIN removed');
}

function close() {
  $('#settings-panel').hidden = true;
  clearInterval(timer);
}
async function open() {
  const box = $('#settings-panel');
  if (!box.hidden) { close(); return; }
  build();
  devicesShown = '';
  box.hidden = false;
  await refresh(true);
  clearInterval(timer);
  timer = setInterval(refresh, PANEL_POLL_MS);
  const list = await call('GET', '/api/interfaces').catch(() => []);
  if (Array.isArray(list))
    $('#ra-addresses').replaceChildren(...list.filter(i => !i.ip.startsWith('127.')).map(i => el('option', { value: i.ip, text: i.name })));
}

export function setupAccessPanel() {
  $('#settings-open').addEventListener('click', open);
  onAccess(me => { if (me.listener !== 'local') close(); });
}
