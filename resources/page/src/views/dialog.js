// The page's own dialog: shows the store's question and gives the chosen answer. Escape and
// Cancel answer with the first choice, and so does Enter until the focus is moved.
import { S, subscribe } from '../store/state.js';
import { $, el } from '../widgets/dom.js';

export function setupDialog() {
  let shown = null;
  const key = e => {
    const q = S.question;
    if (!q) return;
    if (e.key === 'Escape') { e.preventDefault(); q.answer(q.choices[0].value); } else if (e.key === 'Tab') {
      // keep the focus inside the dialog
      const box = $('#modal .btns'), bs = [...box.children], i = bs.indexOf(document.activeElement);
      e.preventDefault();
      bs[(i + (e.shiftKey ? bs.length - 1 : 1)) % bs.length].focus();
    }
  };
  subscribe('question', () => {
    const q = S.question;
    if (q === shown) return;
    shown = q;
    const box = $('#modal .btns');
    if (!q) {
      $('#modal-back').classList.remove('on');
      document.removeEventListener('keydown', key, true);
      box.replaceChildren();
      $('#modal-list').replaceChildren();
      return;
    }
    $('#modal-text').textContent = q.text;
    $('#modal-list').replaceChildren(...(q.lines || []).map(t => el('li', { text: t })));
    box.replaceChildren(...q.choices.map((b, i) => {
      const btn = el('button', { text: b.label, class: b.primary ? 'primary' : '' });
      if (b.primary) btn.id = 'modal-ok'; else if (i === 0) btn.id = 'modal-cancel';
      btn.addEventListener('click', () => q.answer(b.value));
      return btn;
    }));
    $('#modal-back').classList.add('on');
    document.addEventListener('keydown', key, true);
    // the focus starts on Cancel (the first answer): a stray Enter never confirms
    /** @type {HTMLElement} */ (box.firstChild).focus();
  });
}
