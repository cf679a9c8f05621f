// @ts-check
// Every meter of the console on one canvas laid over it: the bars, the held peaks and
// their numbers. A meter record marks what moved by a pixel; one animation frame then
// draws those parts only, so a record that moves nothing draws nothing and asks for no
// frame, and there is no loop at rest.

/**
 * Where one meter is drawn, in the canvas's pixels.
 * @typedef {{ x: number, y: number, w: number, h: number }} Box
 * @typedef {Object} Face
 * @property {HTMLElement} well   the meter's well: the bar and the peak line fill it
 * @property {HTMLElement} label  the box of the held peak's number
 * @property {number} level       0-100
 * @property {number} peak        0-100, 0: none
 * @property {number} height      the bar's height in pixels
 * @property {number} peakAt      the peak line's row, -1: none
 * @property {boolean} live       lit, or grey while the unit is away
 * @property {string} text        the peak's number
 * @property {boolean} barDue     the bar changed since it was drawn
 * @property {boolean} textDue
 * @property {Box} bar
 * @property {Box} tag
 * @property {CanvasGradient | null} lit
 */

/** @type {Face[]} */
const faces = [];
/** @type {HTMLCanvasElement | null} */
let canvas = null;
/** @type {CanvasRenderingContext2D | null} */
let ctx = null;
let frame = 0, font = '';
/** @type {CanvasGradient | string} */
let grey = '#3a3f46';
const NONE = { x: 0, y: 0, w: 0, h: 0 };

/**
 * A meter to draw; its parts are set through the face and marked due.
 * @param {HTMLElement} well @param {HTMLElement} label
 * @returns {Face}
 */
export function addFace(well, label) {
  const f = { well, label, level: 0, peak: 0, height: 0, peakAt: -1, live: false, text: '', barDue: true, textDue: true, bar: NONE, tag: NONE, lit: null };
  faces.push(f);
  observer?.observe(well);
  return f;
}

/**
 * A meter's values: due to be drawn only when that moves a pixel.
 * @param {Face} f @param {number} level @param {number} peak @param {boolean} live
 */
export function setBar(f, level, peak, live) {
  f.level = level; f.peak = peak;
  const h = f.bar.h, height = Math.round(h * level / 100), peakAt = peak > 0 ? Math.max(0, Math.round(h * (1 - peak / 100)) - 1) : -1;
  if (height === f.height && peakAt === f.peakAt && live === f.live) return;
  f.height = height; f.peakAt = peakAt; f.live = live; f.barDue = true;
}
/** @param {Face} f @param {string} text */
export function setText(f, text) {
  if (text !== f.text) { f.text = text; f.textDue = true; }
}

/** Draws what is due in the next frame: at most one frame per call, none while one waits. */
export function drawSoon() {
  if (!frame && ctx && faces.some(f => f.barDue || f.textDue)) frame = requestAnimationFrame(paint);
}

/** @type {ResizeObserver | null} */
let observer = null;
/**
 * The canvas over box (the console), measured again whenever the box or a meter changes size.
 * @param {HTMLElement} box
 */
export function setupMeterCanvas(box) {
  canvas = document.createElement('canvas');
  canvas.id = 'meters-cv';
  canvas.setAttribute('aria-hidden', 'true');
  box.append(canvas);
  ctx = canvas.getContext('2d');
  observer = new ResizeObserver(layout);
  observer.observe(box);
  for (const f of faces) observer.observe(f.well);
}

/**
 * @param {DOMRect} r @param {DOMRect} origin @param {number} k
 * @returns {Box}
 */
const boxOf = (r, origin, k) => {
  const x = Math.round((r.left - origin.left) * k), y = Math.round((r.top - origin.top) * k);
  return { x, y, w: Math.round((r.right - origin.left) * k) - x, h: Math.round((r.bottom - origin.top) * k) - y };
};

function layout() {
  if (!canvas || !ctx) return;
  const k = window.devicePixelRatio || 1;
  const origin = canvas.getBoundingClientRect();
  const w = Math.max(1, Math.round(origin.width * k)), h = Math.max(1, Math.round(origin.height * k));
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  else ctx.clearRect(0, 0, w, h);
  font = `${Math.round(9 * k)}px ${getComputedStyle(faces[0]?.label || canvas).fontFamily}`;
  for (const f of faces) {
    const r = f.well.getBoundingClientRect();
    // inside the well's border
    const inner = new DOMRect(r.left + f.well.clientLeft, r.top + f.well.clientTop, f.well.clientWidth, f.well.clientHeight);
    f.bar = boxOf(inner, origin, k);
    f.tag = boxOf(f.label.getBoundingClientRect(), origin, k);
    const g = ctx.createLinearGradient(0, f.bar.y + f.bar.h, 0, f.bar.y);
    for (const [p, col] of /** @type {[number, string][]} */ ([[0, '#2bb866'], [0.55, '#38d67a'], [0.55, '#ffd02e'], [0.85, '#ffb02e'], [0.85, '#ff4b4b'], [1, '#ff4b4b']])) g.addColorStop(p, col);
    f.lit = g;
    setBar(f, f.level, f.peak, f.live);
    // the canvas is blank now: only what shows is drawn again
    f.barDue = f.height > 0 || f.peakAt >= 0;
    f.textDue = f.text !== '';
  }
  const first = faces[0]?.bar || NONE;
  const gg = ctx.createLinearGradient(0, first.y + first.h, 0, first.y);
  gg.addColorStop(0, '#3a3f46'); gg.addColorStop(1, '#4a5058');
  grey = gg;
  // drawn now, before the resized canvas is shown blank
  if (frame) { cancelAnimationFrame(frame); frame = 0; }
  paint();
}

function paint() {
  frame = 0;
  if (!ctx) return;
  for (const f of faces) {
    if (f.barDue) {
      f.barDue = false;
      const { x, y, w, h } = f.bar;
      ctx.clearRect(x, y, w, h);
      ctx.fillStyle = (f.live && f.lit) || grey;
      if (f.height > 0) ctx.fillRect(x, y + h - f.height, w, f.height);
      if (f.peakAt >= 0) {
        ctx.fillStyle = f.live ? 'rgba(255,255,255,.85)' : 'rgba(160,160,160,.5)';
        ctx.fillRect(x, y + f.peakAt, w, 2);
      }
    }
    if (f.textDue) {
      f.textDue = false;
      const { x, y, w, h } = f.tag;
      ctx.clearRect(x, y, w, h);
      ctx.font = font; ctx.fillStyle = '#8b939e'; ctx.textAlign = 'center'; ctx.textBaseline = 'middle';
      ctx.fillText(f.text, x + w / 2, y + h / 2 + 0.5);
    }
  }
}
