// The generic controls: slider, number box, labelled row, list.
import { fmt, fmtLimit, parseNum, quantize } from './control_kinds.js';
import { $, el } from './dom.js';
import { newGesture, typed } from './edits.js';
import { restingStatus, status } from './status.js';
import { LEVEL_KEYS, limitRise, nudge } from './steps.js';
import { clamp } from './util.js';

// A key or pointer gesture on a level never raises it by more than a few dB at once.
const gestureValue = (from, to, ctl) => quantize(ctl.level ? limitRise(from, to, ctl) : to, ctl);

// Slider: drag (Shift for fine), arrows nudge to the unit's next step, PageUp/PageDown big
// steps, double-click resets; on a level, Home/End and double-click rise by a few dB at most.
export function makeSlider(ctl) {
  const s = el('div', { class: `slider ${ctl.vertical ? 'v' : 'h'}`, tabindex: '0', role: 'slider', 'aria-label': ctl.label || '' });
  const track = el('div', { class: 'track' }), fill = el('div', { class: 'fill' }), cap = el('div', { class: 'cap' });
  s.append(track, fill);
  if (ctl.zero !== undefined) { const z = el('div', { class: 'zero' }); s.append(z); s._zero = z; }
  s.append(cap);
  const len = () => (ctl.vertical ? s.clientHeight : s.clientWidth) - 8;
  let value = ctl.get();
  // placed by the style from one number: no layout is read, and nothing is written when the
  // value shows already
  let shown = '';
  if (s._zero) s.style.setProperty('--pz', String(clamp(ctl.taper.toPos(ctl.zero), 0, 1)));
  const place = () => {
    const now = String(value);
    if (now === shown) return;
    shown = now;
    s.style.setProperty('--p', String(clamp(ctl.taper.toPos(value), 0, 1)));
    s.setAttribute('aria-valuenow', now);
    s.title = `${ctl.label || ''} ${fmt(value, ctl)} ${ctl.unit || ''}`.trim() + (ctl.level ? `\n${LEVEL_KEYS}` : '');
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
    const v = gestureValue(value, ctl.taper.fromPos(clamp(drag.p0 + d, 0, 1)), ctl);
    if (v !== value) { value = v; place(); ctl.set(v, drag.g); }
  });
  const end = () => { drag = null; };
  s.addEventListener('pointerup', end);
  s.addEventListener('pointercancel', end);
  s.addEventListener('dblclick', () => {
    if (ctl.reset === undefined) return;
    const v = gestureValue(value, ctl.reset, ctl);
    if (v !== value) { value = v; place(); ctl.set(value, newGesture()); }
  });
  s.addEventListener('keydown', e => {
    let v = null;
    if (e.key === 'ArrowUp' || e.key === 'ArrowRight') v = nudge(value, 1, ctl, e.shiftKey);
    else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') v = nudge(value, -1, ctl, e.shiftKey);
    else if (e.key === 'PageUp') v = nudge(value, 1, ctl, true);
    else if (e.key === 'PageDown') v = nudge(value, -1, ctl, true);
    else if (e.key === 'Home') v = ctl.taper.min;
    else if (e.key === 'End') v = ctl.taper.max;
    if (v === null) return;
    e.preventDefault();
    v = gestureValue(value, v, ctl);
    if (v !== value) { value = v; place(); ctl.set(v, 'nudge'); }
  });
  place();
  return s;
}
// Number box: Enter (or leaving the box) commits, Escape restores, arrows nudge.
export function makeNumBox(ctl) {
  const b = el('input', { type: 'text', class: 'num', spellcheck: 'false', 'aria-label': ctl.label || '' });
  if (ctl.level) b.title = `Type a value and press Enter · ${LEVEL_KEYS}`;
  const show = () => { b.value = fmt(ctl.get(), ctl); b.dataset.committed = b.value; b.classList.remove('bad'); };
  b.sync = () => { if (document.activeElement !== b || b.value === b.dataset.committed) show(); };
  const commit = () => {
    if (b.value === b.dataset.committed) return;
    const v = parseNum(b.value, ctl.unit === 'Hz');
    if (v === null) { b.classList.add('bad'); status(`Not a number: "${b.value}"`, 'warn'); return; }
    // the unit's own steps show once it has the value; a value out of range says so, and
    // a note about an earlier value goes with this edit
    const q = quantize(v, ctl);
    if ($('#status').dataset.kind === 'note') status(restingStatus());
    if (v > ctl.taper.max || v < ctl.taper.min) status(`${ctl.label ? `${ctl.label} ` : ''}limited to ${fmtLimit(q, ctl)}`, 'note');
    typed(() => ctl.set(q, newGesture()));
    show();
  };
  b.addEventListener('keydown', e => {
    if (e.key === 'Enter') { e.preventDefault(); commit(); b.select(); }
    else if (e.key === 'Escape') { show(); b.select(); }
    else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const cur = parseNum(b.value, ctl.unit === 'Hz') ?? ctl.get();
      ctl.set(gestureValue(cur, nudge(cur, e.key === 'ArrowUp' ? 1 : -1, ctl, e.shiftKey), ctl), 'nudge');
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
