// The generic controls: slider, number box, labelled row, list.
import { fmt, fmtLimit, parseNum, quantize } from './control_kinds.js';
import { el } from './dom.js';
import { newGesture } from './edits.js';
import { status } from './status.js';
import { clamp } from './util.js';

// Slider: drag (Shift for fine), arrows nudge, PageUp/PageDown big steps, double-click resets.
export function makeSlider(ctl) {
  const s = el('div', { class: `slider ${ctl.vertical ? 'v' : 'h'}`, tabindex: '0', role: 'slider', 'aria-label': ctl.label || '' });
  const track = el('div', { class: 'track' }), fill = el('div', { class: 'fill' }), cap = el('div', { class: 'cap' });
  s.append(track, fill);
  if (ctl.zero !== undefined) { const z = el('div', { class: 'zero' }); s.append(z); s._zero = z; }
  s.append(cap);
  const len = () => (ctl.vertical ? s.clientHeight : s.clientWidth) - 8;
  let value = ctl.get();
  const place = () => {
    const p = clamp(ctl.taper.toPos(value), 0, 1), L = len();
    if (ctl.vertical) { cap.style.bottom = `${4 + p * L}px`; fill.style.height = `${p * L}px`; } else { cap.style.left = `${4 + p * L}px`; fill.style.width = `${p * L}px`; }
    if (s._zero) { const pz = clamp(ctl.taper.toPos(ctl.zero), 0, 1); s._zero.style.bottom = `${4 + pz * L}px`; }
    s.setAttribute('aria-valuenow', String(value));
    s.title = `${ctl.label || ''} ${fmt(value, ctl)} ${ctl.unit || ''}`.trim();
  };
  s.sync = () => { value = ctl.get(); place(); };
  let drag = null;
  s.addEventListener('pointerdown', e => {
    if (e.button !== 0) return;
    s.focus();
    s.setPointerCapture(e.pointerId);
    drag = { start: ctl.vertical ? e.clientY : e.clientX, p0: ctl.taper.toPos(value), g: newGesture() };
    e.preventDefault();
  });
  s.addEventListener('pointermove', e => {
    if (!drag) return;
    const d = (ctl.vertical ? drag.start - e.clientY : e.clientX - drag.start) / len() * (e.shiftKey ? 0.15 : 1);
    const v = quantize(ctl.taper.fromPos(clamp(drag.p0 + d, 0, 1)), ctl);
    if (v !== value) { value = v; place(); ctl.set(v, drag.g); }
  });
  const end = () => { drag = null; };
  s.addEventListener('pointerup', end);
  s.addEventListener('pointercancel', end);
  s.addEventListener('dblclick', () => { if (ctl.reset !== undefined) { value = ctl.reset; place(); ctl.set(value, newGesture()); } });
  s.addEventListener('keydown', e => {
    const st = ctl.step * (e.shiftKey ? 10 : 1);
    let v = null;
    if (e.key === 'ArrowUp' || e.key === 'ArrowRight') v = value + st;
    else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') v = value - st;
    else if (e.key === 'PageUp') v = value + ctl.step * 10;
    else if (e.key === 'PageDown') v = value - ctl.step * 10;
    else if (e.key === 'Home') v = ctl.taper.min;
    else if (e.key === 'End') v = ctl.taper.max;
    if (v === null) return;
    e.preventDefault();
    if (ctl.log && (e.key.startsWith('Arrow'))) v = value * Math.pow(2, (e.key === 'ArrowUp' || e.key === 'ArrowRight' ? 1 : -1) / (e.shiftKey ? 3 : 24));
    v = quantize(v, ctl);
    if (v !== value) { value = v; place(); ctl.set(v, 'nudge'); }
  });
  new ResizeObserver(place).observe(s);
  place();
  return s;
}
// Number box: Enter (or leaving the box) commits, Escape restores, arrows nudge.
export function makeNumBox(ctl) {
  const b = el('input', { type: 'text', class: 'num', spellcheck: 'false', 'aria-label': ctl.label || '' });
  const show = () => { b.value = fmt(ctl.get(), ctl); b.dataset.committed = b.value; b.classList.remove('bad'); };
  b.sync = () => { if (document.activeElement !== b || b.value === b.dataset.committed) show(); };
  const commit = () => {
    if (b.value === b.dataset.committed) return;
    const v = parseNum(b.value, ctl.unit === 'Hz');
    if (v === null) { b.classList.add('bad'); status(`Not a number: "${b.value}"`, 'warn'); return; }
    // the unit's own steps show once it has the value; a value out of range says so
    const q = quantize(v, ctl);
    if (v > ctl.taper.max || v < ctl.taper.min) status(`${ctl.label ? `${ctl.label} ` : ''}limited to ${fmtLimit(q, ctl)}`, 'note');
    ctl.set(q, newGesture());
    show();
  };
  b.addEventListener('keydown', e => {
    if (e.key === 'Enter') { e.preventDefault(); commit(); b.select(); }
    else if (e.key === 'Escape') { show(); b.select(); }
    else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const cur = parseNum(b.value, ctl.unit === 'Hz') ?? ctl.get();
      const dir = e.key === 'ArrowUp' ? 1 : -1;
      const v = ctl.log ? cur * Math.pow(2, dir / (e.shiftKey ? 3 : 24)) : cur + dir * ctl.step * (e.shiftKey ? 10 : 1);
      ctl.set(quantize(v, ctl), 'nudge');
      show(); b.select();
    }
  });
  b.addEventListener('change', commit);
  b.addEventListener('blur', () => { if (b.classList.contains('bad')) show(); });
  b.addEventListener('focus', () => b.select());
  show();
  return b;
}
// A labelled slider with its number box, bound to one field of a parameter.
let fieldSeq = 0;
export const nextFieldId = () => `field-${++fieldSeq}`;
export function paramRow(label, ctl) {
  const sl = makeSlider(ctl), nb = makeNumBox(ctl);
  nb.id = nextFieldId();
  const row = el('div', { class: 'prow' }, el('label', { text: label, for: nb.id }), sl, nb, el('span', { class: 'unit', text: ctl.unit || '' }));
  row.sync = () => { sl.sync(); nb.sync(); };
  return row;
}
export function selectOf(options, get, set, attrs = {}) {
  const s = el('select', attrs);
  options.forEach((o, i) => s.append(el('option', { value: String(i), text: o })));
  s.sync = () => { s.value = String(get()); };
  s.addEventListener('change', () => set(Number(s.value)));
  s.sync();
  return s;
}
