// The page's role and the show lock: the header shows the lock and who this page is; while
// the page may not change something (the lock, or a device's role) its controls are greyed
// and held back, so no stray key or touch tries what the program would refuse.
import { ask } from './dialogs.js';
import { $, el } from './dom.js';
import { allowedFor, CONTROL, greyRule, heldBack } from './access_rules.js';
import { feeding } from './feed.js';
import { status } from './status.js';

export const ACCESS_POLL_MS = 2000;
// What the program says of this page: listener, role, acting_role, name, lock.
/** @type {{ listener: string, role: import('./access_rules.js').Role, acting_role: import('./access_rules.js').Role, name: string | null, lock: { locked: boolean, has_pin: boolean } }} */
export const me = { listener: 'local', role: 'administrator', acting_role: 'administrator', name: null, lock: { locked: false, has_pin: false } };
const listeners = new Set();
/** Calls fn whenever what the program says of this page changes. */
export const onAccess = fn => { listeners.add(fn); return () => listeners.delete(fn); };

async function readMe() {
  let r;
  try {
    r = await fetch('/api/access/me', { cache: 'no-store' });
  } catch { return; }
  // a device revoked meanwhile: the pairing form comes with the next load
  if (r.status === 401) { location.reload(); return; }
  if (!r.ok) return;
  const next = await r.json().catch(() => null);
  if (!next) return;
  const changed = JSON.stringify(next) !== JSON.stringify(me);
  Object.assign(me, next);
  if (changed) { show(); for (const fn of listeners) fn(me); }
}

function show() {
  const acting = me.acting_role;
  document.body.dataset.acting = acting;
  document.body.dataset.listener = me.listener;
  $('#access-style').textContent = greyRule(acting);
  const btn = $('#lock-open');
  const mayLock = me.role !== 'viewer';
  btn.hidden = !me.lock.locked && !(me.lock.has_pin && mayLock);
  btn.classList.toggle('locked', me.lock.locked);
  btn.textContent = me.lock.locked ? 'Locked' : 'Lock';
  btn.title = me.lock.locked
    ? 'The show lock is on: every page only shows until its PIN is entered'
    : 'Lock the show: every page, here and on paired devices, only shows until the PIN is entered';
  if (!me.lock.locked) $('#lock-panel').hidden = true;
  const who = $('#access-who');
  who.hidden = me.listener === 'local';
  who.textContent = me.listener === 'local' ? '' : `${me.name ?? 'This device'} · ${me.role}`;
  $('#settings-open').hidden = me.listener !== 'local';
}

// Held back before any handler of the page sees it.
let lastSaid = -Infinity;
function gate(e) {
  const allowed = allowedFor(me.acting_role);
  if (!allowed) return;
  const t = e.target instanceof Element ? e.target : null;
  // undo and redo, from wherever the focus is, may take back any kind of change
  const undo = e.type === 'keydown' && (e.ctrlKey || e.metaKey) && /^[zy]$/i.test(e.key);
  if (!undo) {
    if (!t || !t.closest('header, #app, #side')) return;
    if (!t.closest(CONTROL) || allowed.some(s => t.closest(s))) return;
  }
  if (e.type === 'keydown' && (e.key === 'Tab' || e.key === 'Escape')) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (e.type !== 'wheel' && e.type !== 'pointermove' && performance.now() - lastSaid > 800) {
    lastSaid = performance.now();
    status(heldBack(me.role, me.lock.locked), 'warn');
  }
}

async function lockOrOpen() {
  if (me.lock.locked) {
    const box = $('#lock-panel');
    box.hidden = !box.hidden;
    if (!box.hidden) $('#lock-pin').focus();
    return;
  }
  if (!await ask('Lock the show? Every page, here and on paired devices, only shows until the PIN is entered.', 'Lock')) return;
  const r = await fetch('/api/access/lock', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
  const a = await r.json().catch(() => ({}));
  if (!a.ok) status(`Not locked: ${a.error || `HTTP ${r.status}`}`, 'error');
  else status('Show lock on');
  readMe();
}

async function unlock(e) {
  e.preventDefault();
  const input = $('#lock-pin');
  const r = await fetch('/api/access/unlock', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ pin: input.value }) });
  const a = await r.json().catch(() => ({}));
  input.value = '';
  if (a.ok) { status('Show lock off'); $('#lock-panel').hidden = true; } else status(a.error || `Not unlocked: HTTP ${r.status}`, 'error');
  readMe();
}

export function setupAccess() {
  document.head.append(el('style', { id: 'access-style' }));
  for (const type of ['pointerdown', 'mousedown', 'click', 'dblclick', 'keydown', 'wheel', 'input', 'change', 'submit', 'paste', 'drop'])
    window.addEventListener(type, gate, { capture: true, passive: false });
  $('#lock-open').addEventListener('click', lockOrOpen);
  $('#lock-form').addEventListener('submit', unlock);
  show();
  readMe();
  // while the feed is open it says when to look again; without it the page asks
  setInterval(() => { if (!feeding()) readMe(); }, ACCESS_POLL_MS);
}
// The feed's word on remote access: the lock, and a number that moves with every change of
// devices and roles. This page's own standing is read again when either moved.
let lastAccess = '';
export function takeAccess(a) {
  const seen = JSON.stringify(a);
  if (seen === lastAccess) return;
  lastAccess = seen;
  readMe();
}
/** Reads what the program says of this page now (after a change made here). */
export const refreshAccess = readMe;
