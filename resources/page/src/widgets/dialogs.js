// The page's own dialog, and buttons that wait for their action.
import { $, el } from './dom.js';
import { status } from '../store/status.js';

export async function guarded(btn, fn) {
  const btns = Array.isArray(btn) ? btn : [btn];
  btns.forEach(b => { b.disabled = true; });
  try { await fn(); } catch (e) { status(e.message, 'error'); } finally { btns.forEach(b => { b.disabled = false; }); }
}
// A question in the page's own dialog; one at a time. buttons: an OK label, or a list of
// { label, value, primary }. Escape and Cancel answer false (or the list's first value),
// and so does Enter until the focus is moved.
export let askChain = Promise.resolve();
/**
 * @param {string} text
 * @param {string | { label: string, value: unknown, primary?: boolean }[]} [buttons]
 * @returns {Promise<any>} the chosen button's value
 */
export function ask(text, buttons = 'OK') {
  const list = Array.isArray(buttons) ? buttons : [{ label: 'Cancel', value: false }, { label: buttons, value: true, primary: true }];
  const run = () => new Promise(resolve => {
    $('#modal-text').textContent = text;
    const box = $('#modal .btns');
    const cancelValue = list[0].value;
    const done = v => { $('#modal-back').classList.remove('on'); document.removeEventListener('keydown', key, true); box.replaceChildren(); resolve(v); };
    box.replaceChildren(...list.map((b, i) => {
      const btn = el('button', { text: b.label, class: b.primary ? 'primary' : '' });
      if (b.primary) btn.id = 'modal-ok'; else if (i === 0) btn.id = 'modal-cancel';
      btn.addEventListener('click', () => done(b.value));
      return btn;
    }));
    const key = e => {
      if (e.key === 'Escape') { e.preventDefault(); done(cancelValue); } else if (e.key === 'Tab') {
        // keep the focus inside the dialog
        const bs = [...box.children], i = bs.indexOf(document.activeElement);
        e.preventDefault();
        bs[(i + (e.shiftKey ? bs.length - 1 : 1)) % bs.length].focus();
      }
    };
    $('#modal-back').classList.add('on');
    document.addEventListener('keydown', key, true);
    // the focus starts on Cancel (the first answer): a stray Enter never confirms
    /** @type {HTMLElement} */ (box.firstChild).focus();
  });
  const p = askChain.then(run);
  askChain = p.catch(() => {});
  return p;
}
