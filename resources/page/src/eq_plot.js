// The EQ plot: grid, curves, band and crossover handles, and their mouse and keys.
import { CTL_EQG, CTL_FREQ, CTL_Q, quantize } from './control_kinds.js';
import { limitRise, nudge, stepTowards } from './steps.js';
import { $ } from './dom.js';
import { change, newGesture } from './edits.js';
import { syncBandRows } from './eq_panel.js';
import { bandResponse, channelResponse, DB_RANGE, F_MAX, F_MIN, freqAxis } from './filters.js';
import { chan, S } from './state.js';
import { clamp, clone, fmtHz } from './util.js';
import { EQ_TYPES, GAIN_TYPES, N_IN } from './vocab.js';
import { isUnread } from './unread_marks.js';

// overlays: other curves of a channel drawn beside its own ({ channel, values, colour, dash })
export const eqView = { handles: [], drag: null, overlays: [] };
export function eqGeom(cv) {
  const W = cv.clientWidth, H = cv.clientHeight, L = 34, R = 8, T = 8, B = 18;
  return {
    W, H, x: f => L + (W - L - R) * Math.log(f / F_MIN) / Math.log(F_MAX / F_MIN),
    y: db => T + (H - T - B) * (DB_RANGE - clamp(db, -DB_RANGE - 5, DB_RANGE + 5)) / (2 * DB_RANGE),
    f: x => F_MIN * Math.pow(F_MAX / F_MIN, clamp((x - L) / (W - L - R), 0, 1)),
    db: y => DB_RANGE - (y - T) / (H - T - B) * 2 * DB_RANGE, L, R, T, B,
  };
}
// Every change asks for the plot; it is drawn once, when the work at hand is done, and
// only once its canvas is set up: the page's first values come before the plot.
let eqAsked = false, eqReady = false;
export function drawEq() {
  if (eqAsked || !eqReady) return;
  eqAsked = true;
  queueMicrotask(() => { eqAsked = false; paintEq(); });
}
function paintEq() {
  const cv = $('#eq-canvas');
  const dpr = window.devicePixelRatio || 1;
  if (!cv.clientWidth || !cv.clientHeight) return;
  if (cv.width !== Math.round(cv.clientWidth * dpr) || cv.height !== Math.round(cv.clientHeight * dpr)) {
    cv.width = Math.round(cv.clientWidth * dpr); cv.height = Math.round(cv.clientHeight * dpr);
  }
  const g = eqGeom(cv), ctx = cv.getContext('2d');
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, g.W, g.H);
  ctx.font = '10px ' + getComputedStyle(document.body).fontFamily;
  ctx.lineWidth = 1;
  for (const f of [20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000]) {
    const major = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000].includes(f);
    ctx.strokeStyle = major ? '#262b32' : '#181b20';
    const x = Math.round(g.x(f)) + 0.5;
    ctx.beginPath(); ctx.moveTo(x, g.T); ctx.lineTo(x, g.H - g.B); ctx.stroke();
    if (major) { ctx.fillStyle = '#66707c'; ctx.textAlign = f === 20 ? 'left' : f === 20000 ? 'right' : 'center'; ctx.fillText(fmtHz(f), x, g.H - 5); }
  }
  for (const db of [-15, -12, -9, -6, -3, 0, 3, 6, 9, 12, 15]) {
    const y = Math.round(g.y(db)) + 0.5;
    ctx.strokeStyle = db === 0 ? '#3a424c' : '#1c2026';
    ctx.beginPath(); ctx.moveTo(g.L, y); ctx.lineTo(g.W - g.R, y); ctx.stroke();
    if (db % 6 === 0) { ctx.fillStyle = '#66707c'; ctx.textAlign = 'right'; ctx.fillText(db > 0 ? `+${db}` : String(db), g.L - 4, y + 3); }
  }
  const c = S.sel, byp = S.eqbyp[c];
  // bands and filters never read from the unit are left out of the curve
  const unreadBand = i => isUnread(`band:${c},${i}`);
  const ch = shownChannel(chan(c), c);
  const { eq, xo } = channelResponse(ch, byp, c >= N_IN);
  const path = (arr) => { ctx.beginPath(); arr.forEach((v, i) => { const X = g.x(freqAxis[i]), Y = g.y(v); if (i) ctx.lineTo(X, Y); else ctx.moveTo(X, Y); }); };
  // selected band shaded
  const sb = unreadBand(S.band) ? null : ch.eq[S.band];
  const sr = sb && !byp ? bandResponse(sb) : null;
  if (sr) {
    path(sr); ctx.lineTo(g.x(F_MAX), g.y(0)); ctx.lineTo(g.x(F_MIN), g.y(0)); ctx.closePath();
    ctx.fillStyle = 'rgba(62,166,255,0.14)'; ctx.fill();
  }
  if (xo) { path(xo); ctx.strokeStyle = '#ff8a3d'; ctx.setLineDash([5, 4]); ctx.lineWidth = 1.5; ctx.stroke(); ctx.setLineDash([]); }
  const total = xo ? eq.map((v, i) => v + xo[i]) : eq;
  path(total); ctx.strokeStyle = byp ? '#6b7380' : '#e9eef5'; ctx.lineWidth = 2; ctx.stroke();
  for (const o of eqView.overlays) if (o.channel === c) { path(o.values); ctx.strokeStyle = o.colour; ctx.lineWidth = 2; ctx.setLineDash(o.dash || []); ctx.stroke(); ctx.setLineDash([]); }
  // handles
  eqView.handles = [];
  ch.eq.forEach((b, i) => {
    if (unreadBand(i)) return;
    const hy = GAIN_TYPES.has(b.t) ? b.g : 0;
    const X = g.x(clamp(b.f, F_MIN, F_MAX)), Y = g.y(hy);
    eqView.handles.push({ kind: 'band', i, X, Y });
    ctx.beginPath(); ctx.arc(X, Y, i === S.band ? 8 : 6.5, 0, 2 * Math.PI);
    ctx.fillStyle = b.bypass || byp ? '#2a2f36' : (i === S.band ? '#3ea6ff' : '#1f6fb5');
    ctx.fill(); ctx.strokeStyle = i === S.band ? '#fff' : '#9ccfff'; ctx.lineWidth = 1; ctx.stroke();
    ctx.fillStyle = '#fff'; ctx.textAlign = 'center'; ctx.fillText(String(i + 1), X, Y + 3.5);
  });
  if (c >= N_IN) for (const [k, label] of [['hp', 'HP'], ['lp', 'LP']]) {
    const fl = ch.xover[k];
    if (isUnread(`${k}:${c}`)) continue;
    const X = g.x(clamp(fl.f, F_MIN, F_MAX)), Y = g.y(fl.on ? -3 : -DB_RANGE + 1.5);
    eqView.handles.push({ kind: k, X, Y });
    ctx.fillStyle = fl.on ? '#ff8a3d' : '#4a3a2e';
    ctx.fillRect(X - 8, Y - 6, 16, 12);
    ctx.fillStyle = '#111'; ctx.textAlign = 'center'; ctx.fillText(label, X, Y + 3.5);
  }
  cv.dataset.curve = total.map(v => v.toFixed(2)).join(' ');
  const rb = ch.eq[S.band];
  $('#eq-readout').textContent = rb && unreadBand(S.band) ? `Band ${S.band + 1} not read from the unit` : rb ? `Band ${S.band + 1}  ${EQ_TYPES[rb.t]}  ${fmtHz(rb.f)} Hz  ${rb.g > 0 ? '+' : ''}${rb.g.toFixed(1)} dB  Q ${rb.q.toFixed(1)}${byp ? '  (EQ bypassed)' : ''}` : '';
}
// The channel as the curve draws it: what was not read contributes nothing.
function shownChannel(ch, c) {
  const eq = ch.eq.map((b, i) => (isUnread(`band:${c},${i}`) ? { ...b, bypass: true } : b));
  if (!ch.xover) return { ...ch, eq };
  const off = k => (isUnread(`${k}:${c}`) ? { ...ch.xover[k], on: false } : ch.xover[k]);
  return { ...ch, eq, xover: { hp: off('hp'), lp: off('lp') } };
}
export function setupEqCanvas() {
  const cv = $('#eq-canvas');
  eqReady = true;
  const hit = (e) => {
    const r = cv.getBoundingClientRect(), x = e.clientX - r.left, y = e.clientY - r.top;
    let best = null, bd = 14 * 14;
    for (const h of eqView.handles) { const d = (h.X - x) ** 2 + (h.Y - y) ** 2; if (d < bd) { bd = d; best = h; } }
    return { h: best, x, y };
  };
  cv.addEventListener('pointerdown', e => {
    const { h } = hit(e);
    if (!h) return;
    if (h.kind === 'band') { S.band = h.i; syncBandRows(); }
    cv.setPointerCapture(e.pointerId);
    eqView.drag = { h, g: newGesture() };
    drawEq();
    e.preventDefault();
  });
  cv.addEventListener('pointermove', e => {
    const d = eqView.drag;
    if (!d) { cv.style.cursor = hit(e).h ? 'grab' : 'crosshair'; return; }
    const r = cv.getBoundingClientRect(), g = eqGeom(cv);
    const f = quantize(g.f(e.clientX - r.left), CTL_FREQ);
    const c = S.sel;
    if (d.h.kind === 'band') {
      const b = clone(chan(c).eq[d.h.i]);
      b.f = f;
      // a pointer move raises a band by a few dB at most, as on every level
      if (GAIN_TYPES.has(b.t)) b.g = quantize(limitRise(b.g, g.db(e.clientY - r.top), CTL_EQG), CTL_EQG);
      change('band', [c, d.h.i], b, { gesture: d.g });
    } else {
      change(d.h.kind, [c], { ...chan(c).xover[d.h.kind], f }, { gesture: d.g });
    }
  });
  const end = () => { eqView.drag = null; };
  cv.addEventListener('pointerup', end);
  cv.addEventListener('pointercancel', end);
  cv.addEventListener('wheel', e => {
    const { h } = hit(e);
    if (!h || h.kind !== 'band') return;
    e.preventDefault();
    S.band = h.i; syncBandRows();
    const b = clone(chan(S.sel).eq[h.i]);
    b.q = stepTowards(b.q, b.q * (e.deltaY < 0 ? 1.1 : 1 / 1.1), CTL_Q);
    change('band', [S.sel, h.i], b, { gesture: 'wheel' });
  }, { passive: false });
  cv.addEventListener('keydown', e => {
    const c = S.sel, b = clone(chan(c).eq[S.band]);
    if (!b) return;
    if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') b.f = nudge(b.f, e.key === 'ArrowRight' ? 1 : -1, CTL_FREQ, e.shiftKey);
    else if ((e.key === 'ArrowUp' || e.key === 'ArrowDown') && GAIN_TYPES.has(b.t)) b.g = nudge(b.g, e.key === 'ArrowUp' ? 1 : -1, CTL_EQG, e.shiftKey);
    else if (/^[1-9]$/.test(e.key) && Number(e.key) <= chan(c).eq.length) { S.band = Number(e.key) - 1; syncBandRows(); drawEq(); e.preventDefault(); return; }
    else return;
    e.preventDefault();
    change('band', [c, S.band], b, { gesture: 'nudge' });
  });
  new ResizeObserver(() => drawEq()).observe($('#eq-wrap'));
}
