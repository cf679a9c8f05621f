// The level meters, their held peaks and clip latches.
import { addFace, drawSoon, setBar, setText } from './meter_canvas.js';
import { el } from './dom.js';
import { chName, pctToDb } from '../rules/util.js';
import { N_IN, N_OUT } from '../rules/vocab.js';
import { S } from '../store/state.js';

export const meters = [];
// The box of the held peak's number: the meters' canvas draws it.
export function peakLabel() {
  return el('div', { class: 'peak', title: 'Peak level held, dB' });
}
export function makeMeter(c, peakLabel, limLamp) {
  const clip = el('div', { class: 'clip', title: 'Clip: click to clear' });
  const well = el('div', { class: 'well' });
  const node = el('div', { class: 'meter', 'data-ch': String(c), role: 'meter', 'aria-label': `${chName(c)} level`, 'aria-valuemin': '0', 'aria-valuemax': '100' },
    clip, well);
  const m = { level: -1, peak: 0, peakAt: 0, clipped: false, node, shownPeak: -1, peakText: '', lim: null, live: null };
  m.clearClip = () => { m.clipped = false; clip.classList.remove('on'); };
  clip.addEventListener('click', m.clearClip);
  const face = addFace(well, peakLabel);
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
      setBar(face, pct, pk, live);
    }
    // the peak's number is drawn too: text in the page would lay it out again
    const db = pctToDb(m.shownPeak);
    const text = m.shownPeak ? (db > 0 ? '+' : '') + db.toFixed(0) : '-∞';
    if (text !== m.peakText) { m.peakText = text; setText(face, text); }
    const lo = !!limOn;
    if (limLamp && c >= N_IN && lo !== m.lim) { m.lim = lo; limLamp.classList.toggle('on', lo); }
  };
  meters[c] = m;
  return m;
}
// The meters of one answer of the state: what changed is drawn in the next frame.
export function showMeters(st) {
  const r = st.meters || {};
  const now = performance.now();
  for (let i = 0; i < N_IN; i++) meters[i].update(Number(r.inputs?.[i]) || 0, 0, now);
  for (let j = 0; j < N_OUT; j++) meters[N_IN + j].update(Number(r.outputs?.[j]) || 0, r.limactive?.[j], now);
  drawSoon();
}
