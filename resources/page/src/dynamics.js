// The Dynamics tab: gate and compressor of an input, limiter of an output, with their
// transfer curves.
import { CTL_KNEE, CTL_THR, CTL_TIME, linTaper } from './control_kinds.js';
import { detailSyncers } from './detail.js';
import { ask } from './dialogs.js';
import { limiterOff, transferCurve } from './dynamics_rules.js';
import { $, el } from './dom.js';
import { change } from './edits.js';
import { PARAMS } from './params.js';
import { chan, S } from './state.js';
import { chName, clamp, clone } from './util.js';
import { COMP_TYPES, N_IN, RATIOS } from './vocab.js';
import { nextFieldId, paramRow, selectOf } from './widgets.js';

let askingOff = false;
export function objRow(kind, c, field, label, ctl) {
  const send = (v, g) => change(kind, [c], { ...clone(PARAMS[kind].get(c)), [field]: v }, { gesture: g });
  const s = { ...ctl, label, get: () => PARAMS[kind].get(c)[field], set: async (v, g) => {
    // a threshold that switches an active limiter off is sent only after a yes
    if (kind === 'limiter' && field === 'threshold' && limiterOff(v) && !limiterOff(PARAMS[kind].get(c).threshold)) {
      if (askingOff) return;
      askingOff = true;
      try {
        if (!await ask(`A limiter threshold of +20 dB switches the limiter of ${chName(c)} off. Switch it off?`, 'Switch off')) { row.sync(); return; }
      } finally { askingOff = false; }
    }
    send(v, g);
  } };
  const row = paramRow(label, s);
  row.dataset.field = `${kind}.${field}`;
  detailSyncers.push([`${kind}:${c}`, row.sync]);
  return row;
}
export function objSelect(kind, c, field, label, options) {
  const s = selectOf(options, () => PARAMS[kind].get(c)[field], v => change(kind, [c], { ...clone(PARAMS[kind].get(c)), [field]: v }), { 'aria-label': label, 'data-field': `${kind}.${field}` });
  detailSyncers.push([`${kind}:${c}`, s.sync]);
  s.id = nextFieldId();
  return el('div', { class: 'prow' }, el('label', { text: label, for: s.id }), s);
}
export function buildDynamics() {
  const box = $('#dyn'), c = S.sel;
  box.replaceChildren();
  if (c < N_IN) {
    box.append(el('div', { class: 'section', id: 'sec-gate', 'data-key': `gate:${c}` }, el('h3', { text: 'Noise gate' }), el('div', { class: 'dsec' }, el('div', {},
      objRow('gate', c, 'threshold', 'Threshold', { ...CTL_THR, taper: linTaper(-90, 0) }),
      objRow('gate', c, 'attack', 'Attack', CTL_TIME),
      objRow('gate', c, 'hold', 'Hold', CTL_TIME),
      objRow('gate', c, 'release', 'Release', CTL_TIME)),
      el('canvas', { class: 'tf', id: 'tf-gate' }))));
    box.append(el('div', { class: 'section', id: 'sec-comp', 'data-key': `comp:${c}` }, el('h3', { text: 'Compressor' }), el('div', { class: 'dsec' }, el('div', {},
      objSelect('comp', c, 'type', 'Type', COMP_TYPES),
      objSelect('comp', c, 'ratio', 'Ratio', RATIOS),
      objRow('comp', c, 'threshold', 'Threshold', CTL_THR),
      objRow('comp', c, 'attack', 'Attack', CTL_TIME),
      objRow('comp', c, 'release', 'Release', CTL_TIME),
      objRow('comp', c, 'knee', 'Knee', CTL_KNEE)),
      el('canvas', { class: 'tf', id: 'tf-comp' }))));
  } else {
    const state = el('span', { class: 'hint', id: 'lim-state' });
    detailSyncers.push([`limiter:${c}`, () => { state.textContent = limiterOff(chan(c).limiter.threshold) ? '(off: threshold at +20 dB)' : ''; }]);
    box.append(el('div', { class: 'section', id: 'sec-limiter', 'data-key': `limiter:${c}` }, el('h3', {}, 'Limiter ', state), el('div', { class: 'dsec' }, el('div', {},
      objRow('limiter', c, 'threshold', 'Threshold', CTL_THR),
      objRow('limiter', c, 'attack', 'Attack', CTL_TIME),
      objRow('limiter', c, 'release', 'Release', CTL_TIME),
      objSelect('limiter', c, 'ratio', 'Ratio', RATIOS),
      objRow('limiter', c, 'knee', 'Knee', CTL_KNEE)),
      el('canvas', { class: 'tf', id: 'tf-limiter' }))));
    box.append(el('div', { class: 'section' }, el('h3', { text: 'Crossover' }),
      el('div', { class: 'hint', text: 'High-pass and low-pass filters are on the EQ & Crossover tab, drawn with the EQ.' })));
  }
}
// Static input/output curves: how the dynamics settings shape levels. Drawn once when the
// work at hand is done, and only while they show (showing the tab draws them).
let transferAsked = false;
export function drawTransfer() {
  if (transferAsked) return;
  transferAsked = true;
  queueMicrotask(() => { transferAsked = false; if (S.tab === 'dyn') paintTransfer(); });
}
function paintTransfer() {
  const c = S.sel;
  /** @type {[string, any, 'gate' | 'comp' | 'lim'][]} */
  const curves = c < N_IN ? [['tf-gate', chan(c).gate, 'gate'], ['tf-comp', chan(c).comp, 'comp']] : [['tf-limiter', chan(c).limiter, 'lim']];
  for (const [id, p, kind] of curves) {
    const cv = /** @type {HTMLCanvasElement | null} */ (document.getElementById(id));
    if (!cv || !cv.clientWidth) continue;
    const dpr = window.devicePixelRatio || 1;
    cv.width = cv.clientWidth * dpr; cv.height = cv.clientHeight * dpr;
    const ctx = cv.getContext('2d'), W = cv.clientWidth, H = cv.clientHeight;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const lo = -90, hi = 20, X = v => 4 + (W - 8) * (v - lo) / (hi - lo), Y = v => H - 4 - (H - 8) * (clamp(v, lo, hi) - lo) / (hi - lo);
    ctx.strokeStyle = '#262b32';
    for (let v = -80; v <= 20; v += 20) { ctx.beginPath(); ctx.moveTo(X(v), 0); ctx.lineTo(X(v), H); ctx.moveTo(0, Y(v)); ctx.lineTo(W, Y(v)); ctx.stroke(); }
    ctx.strokeStyle = '#3a424c'; ctx.beginPath(); ctx.moveTo(X(lo), Y(lo)); ctx.lineTo(X(hi), Y(hi)); ctx.stroke();
    const out = transferCurve(kind, p);
    ctx.strokeStyle = '#3ea6ff'; ctx.lineWidth = 2; ctx.beginPath();
    for (let x = lo; x <= hi; x += 0.5) { const px = X(x), py = Y(out(x)); if (x === lo) ctx.moveTo(px, py); else ctx.lineTo(px, py); }
    ctx.stroke(); ctx.lineWidth = 1;
    ctx.fillStyle = '#66707c'; ctx.font = '10px sans-serif'; ctx.fillText('in →', W - 30, H - 6); ctx.fillText('out', 6, 12);
  }
}
