// The level meters, their held peaks and clip latches, and the poll of the state that
// feeds them.
import { api, POLL_TIMEOUT_MS } from './api.js';
import { applyLiveState, renderConn } from './connection.js';
import { pollLink } from './connection_word.js';
import { el } from './dom.js';
import { noteLiveVersion } from './live.js';
import { S } from './state.js';
import { chName, pctToDb } from './util.js';
import { N_IN, N_OUT } from './vocab.js';

export const meters = [];
// The held peak in dB, on a small canvas of its own.
export function peakLabel() {
  const cv = el('canvas', { class: 'peak', title: 'Peak level held, dB' });
  let ctx = null, text = '', font = '';
  const paint = () => {
    if (!ctx) return;
    ctx.clearRect(0, 0, cv.width, cv.height);
    ctx.font = font; ctx.fillStyle = '#8b939e'; ctx.textAlign = 'center'; ctx.textBaseline = 'middle';
    ctx.fillText(text, cv.width / 2, cv.height / 2 + 0.5);
  };
  new ResizeObserver(() => {
    const dpr = window.devicePixelRatio || 1;
    cv.width = Math.max(1, Math.round(cv.clientWidth * dpr)); cv.height = Math.max(1, Math.round(cv.clientHeight * dpr));
    ctx = cv.getContext('2d');
    font = `${Math.round(9 * dpr)}px ${getComputedStyle(cv).fontFamily}`;
    paint();
  }).observe(cv);
  cv.draw = t => { text = t; paint(); };
  return cv;
}
export function makeMeter(c, peakLabel, limLamp) {
  const clip = el('div', { class: 'clip', title: 'Clip: click to clear' });
  const cv = el('canvas', { class: 'mcv' });
  const node = el('div', { class: 'meter', 'data-ch': String(c), role: 'meter', 'aria-label': `${chName(c)} level`, 'aria-valuemin': '0', 'aria-valuemax': '100' },
    clip, el('div', { class: 'well' }, cv));
  const m = { level: -1, peak: 0, peakAt: 0, clipped: false, node, shownPeak: -1, peakText: '', lim: null, live: null };
  m.clearClip = () => { m.clipped = false; clip.classList.remove('on'); };
  clip.addEventListener('click', m.clearClip);
  let ctx = null, W = 0, H = 0, lit = null, grey = null;
  // The bar is drawn on its own small canvas: a new level costs no style, layout or layer work.
  const draw = () => {
    if (!ctx) return;
    ctx.clearRect(0, 0, W, H);
    const h = Math.round(H * m.level / 100);
    ctx.fillStyle = m.live ? lit : grey;
    if (h > 0) ctx.fillRect(0, H - h, W, h);
    if (m.shownPeak > 0) { ctx.fillStyle = m.live ? 'rgba(255,255,255,.85)' : 'rgba(160,160,160,.5)'; ctx.fillRect(0, Math.max(0, Math.round(H * (1 - m.shownPeak / 100)) - 1), W, 2); }
  };
  new ResizeObserver(() => {
    const dpr = window.devicePixelRatio || 1;
    W = Math.max(1, Math.round(cv.clientWidth * dpr)); H = Math.max(1, Math.round(cv.clientHeight * dpr));
    cv.width = W; cv.height = H;
    ctx = cv.getContext('2d');
    const g = (stops) => { const gr = ctx.createLinearGradient(0, H, 0, 0); stops.forEach(([p, col]) => gr.addColorStop(p, col)); return gr; };
    lit = g([[0, '#2bb866'], [0.55, '#38d67a'], [0.55, '#ffd02e'], [0.85, '#ffb02e'], [0.85, '#ff4b4b'], [1, '#ff4b4b']]);
    grey = g([[0, '#3a3f46'], [1, '#4a5058']]);
    draw();
  }).observe(cv);
  m.update = (pct, limOn, now) => {
    // Hold the peak long enough to read, then let it fall slowly.
    if (pct >= m.peak) { m.peak = pct; m.peakAt = now; } else if (now - m.peakAt > 1500) m.peak = Math.max(pct, m.peak - (now - m.peakAt - 1500) / 1000 * 8);
    if (pct >= 100 && !m.clipped) { m.clipped = true; clip.classList.add('on'); }
    const pk = m.peak > 0.5 ? Math.round(m.peak * 4) / 4 : 0;
    // meters keep their last values while the unit or the program is away: drawn grey
    const live = S.conn === 'connected';
    if (pct !== m.level || pk !== m.shownPeak || live !== m.live) {
      m.level = pct; m.shownPeak = pk; m.live = live;
      node.level = pct;   // for tests and tools; an attribute would restyle
      draw();
    }
    // the peak's number is drawn too: text in the page would lay it out again
    const db = pctToDb(m.shownPeak);
    const text = m.shownPeak ? (db > 0 ? '+' : '') + db.toFixed(0) : '-∞';
    if (text !== m.peakText) { m.peakText = text; peakLabel.draw(text); }
    const lo = !!limOn;
    if (limLamp && c >= N_IN && lo !== m.lim) { m.lim = lo; limLamp.classList.toggle('on', lo); }
  };
  meters[c] = m;
  return m;
}
// The unit answers about four meter frames a second; polling faster only costs. The
// state carries the meters, so one request a turn serves both.
export const METER_POLL_MS = 250;
// The meters of one answer of the state.
export function showMeters(st) {
  const r = st.meters || {};
  const now = performance.now();
  for (let i = 0; i < N_IN; i++) meters[i].update(Number(r.inputs?.[i]) || 0, 0, now);
  for (let j = 0; j < N_OUT; j++) meters[N_IN + j].update(Number(r.outputs?.[j]) || 0, r.limactive?.[j], now);
}
export async function pollMeters() {
  try {
    const st = await api('GET', '/api/state', undefined, { timeout: POLL_TIMEOUT_MS, onHeaders: noteLiveVersion });
    if (S.net === 'ok') applyLiveState(st);
    showMeters(st);
  } catch { /* shown by the connection state */ }
  if (S.net === 'ok') await pollLink();
  renderConn();
  setTimeout(pollMeters, S.net === 'ok' ? METER_POLL_MS : 1000);
}
