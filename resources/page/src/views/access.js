// The page's role and the show lock: the header shows the lock and who this page is; while
// the page may not change something (the lock, or a device's role) its controls are greyed
// and held back, so no stray key or touch tries what the program would refuse.
import { lockShow, readAccessUnlessFed, refreshAccess, unlockShow } from '../actions/access.js';
import { allowedFor, CONTROL, greyRule, heldBack } from '../rules/access_rules.js';
import { ask } from '../store/question.js';
import { S, subscribe } from '../store/state.js';
import { status } from '../store/status.js';
import { $, el } from '../widgets/dom.js';

export const ACCESS_POLL_MS = 2000;
const me = S.access;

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
  await lockShow();
}

async function unlock(e) {
  e.preventDefault();
  const input = $('#lock-pin'), pin = input.value;
  input.value = '';
  if (await unlockShow(pin)) $('#lock-panel').hidden = true;
}

export function setupAccess() {
  document.head.append(el('style', { id: 'access-style' }));
  for (const type of ['pointerdown', 'mousedown', 'click', 'dblclick', 'keydown', 'wheel', 'input', 'change', 'submit', 'paste', 'drop'])
    window.addEventListener(type, gate, { capture: true, passive: false });
  $('#lock-open').addEventListener('click', lockOrOpen);
  $('#lock-form').addEventListener('submit', unlock);
  subscribe('access', () => {
    if (S.accessRevoked) location.reload(); else show();
  });
  show();
  refreshAccess();
  setInterval(readAccessUnlessFed, ACCESS_POLL_MS);
}
