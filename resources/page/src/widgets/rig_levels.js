// @ts-check
// The rig rows' levels on one canvas. In chromium a worker draws on the canvas handed to
// it, as the console's meters are drawn, so a row's new levels cost the page no paint or
// frame of its own; elsewhere they are drawn here at once.

/**
 * @typedef {{ well: string, line: string, ok: string, lim: string, clip: string }} Colors
 * @typedef {{ y: number, px: number[], clip: boolean[], limit: boolean[] }} Row
 * @typedef {{ getContext(kind: '2d'): CanvasRenderingContext2D | null }} OffCanvas a canvas handed to a worker, as it draws on it
 * @typedef {{ canvas?: OffCanvas, size?: { w: number, h: number }, colors?: Colors, rows?: Row[], pixel?: number[] }} Order
 */

export const BAR_PX = 14, BAR_H = 12, STEP = 16, GAP = 6;
export const METERS_W = 11 * STEP + GAP + BAR_PX;

/**
 * One row's twelve bars: px the filled width of each (-1: not known, a dim empty well).
 * Self-contained: the worker runs it from its text.
 * @param {CanvasRenderingContext2D} g @param {Colors} c @param {Row} r
 */
export function paintRow(g, c, r) {
  const BAR_PX = 14, BAR_H = 12, STEP = 16, GAP = 6;
  g.clearRect(0, r.y, 11 * STEP + GAP + BAR_PX, BAR_H);
  r.px.forEach((w, n) => {
    const x = n * STEP + (n >= 4 ? GAP : 0), tone = r.clip[n] ? c.clip : r.limit[n] ? c.lim : '';
    g.globalAlpha = w < 0 ? 0.35 : 1;
    g.fillStyle = tone || c.line;
    g.fillRect(x, r.y, BAR_PX, BAR_H);
    g.fillStyle = c.well;
    g.fillRect(x + 1, r.y + 1, BAR_PX - 2, BAR_H - 2);
    if (w > 0) { g.fillStyle = tone || c.ok; g.fillRect(x + 1, r.y + 1, w, BAR_H - 2); }
  });
  g.globalAlpha = 1;
}

// The worker: the canvas first, then sizes, colours and rows drawn as they come.
function levelWorker() {
  /** @type {CanvasRenderingContext2D | null} */
  let g = null;
  /** @type {Colors | null} */
  let c = null;
  self.onmessage = e => {
    const o = /** @type {Order} */ (e.data);
    if (o.canvas) {
      try { g = o.canvas.getContext('2d'); } catch { g = null; }
      if (!g) self.postMessage({ failed: true });
    }
    if (!g) return;
    if (o.size) { g.canvas.width = o.size.w; g.canvas.height = o.size.h; }
    if (o.colors) c = o.colors;
    if (c) for (const r of o.rows || []) paintRow(g, c, r);
    if (o.pixel) self.postMessage({ pixel: [...g.getImageData(o.pixel[0], o.pixel[1], 1, 1).data] });
  };
}

/** @type {Worker | null | undefined} */
let worker;
/** @type {HTMLCanvasElement | null} */
let canvas = null;
/** @type {CanvasRenderingContext2D | null} */
let ctx = null;
/** @type {Colors | null} */
let colors = null;
/** @type {Row[]} */
let queued = [];
/** @type {((px: number[]) => void)[]} */
const asked = [];

function startWorker() {
  if (typeof Worker !== 'function' || !('OffscreenCanvas' in window) || !('transferControlToOffscreen' in HTMLCanvasElement.prototype)) return null;
  // the desktop window's engine shows a worker's frame only when the page draws again
  if (!/Chrom(e|ium)\//.test(navigator.userAgent)) return null;
  try {
    const w = new Worker(URL.createObjectURL(new Blob([`${paintRow}\n(${levelWorker})();`], { type: 'text/javascript' })));
    w.onmessage = e => {
      if (e.data?.failed) drawHere();
      else if (e.data?.pixel) asked.shift()?.(e.data.pixel);
    };
    w.onerror = () => drawHere();
    return w;
  } catch {
    return null;
  }
}

function barColors() {
  if (!colors) {
    const css = getComputedStyle(document.documentElement);
    const v = (/** @type {string} */ n) => css.getPropertyValue(n).trim();
    colors = { well: '#0d0f11', line: v('--line2'), ok: v('--green'), lim: v('--amber'), clip: v('--red') };
  }
  return colors;
}

/** The worker could not draw: a fresh canvas drawn here from now on. */
function drawHere() {
  worker?.terminate();
  worker = null;
  for (const answer of asked.splice(0)) answer([0, 0, 0, 0]);
  if (canvas) canvas.replaceWith(levelCanvas());
  onLost();
}
let onLost = () => {};

/**
 * A new canvas for the rows' levels, drawn by the worker where one can; lost is called when
 * the rows must be drawn again on a replacement.
 * @param {() => void} [lost]
 * @returns {HTMLCanvasElement}
 */
export function levelCanvas(lost) {
  if (lost) onLost = lost;
  if (worker === undefined) worker = startWorker();
  const cv = document.createElement('canvas');
  cv.id = 'rig-levels';
  cv.setAttribute('aria-hidden', 'true');
  // the colour drawn at a point, as [r, g, b, a], for tests and tools
  Object.assign(cv, { pixelAt });
  canvas = cv; ctx = null; queued = [];
  if (worker) {
    const off = /** @type {HTMLCanvasElement & { transferControlToOffscreen(): OffCanvas }} */ (cv).transferControlToOffscreen();
    worker.postMessage(/** @type {Order} */ ({ canvas: off, colors: barColors() }), [/** @type {Transferable} */ (/** @type {unknown} */ (off))]);
  } else ctx = cv.getContext('2d');
  return cv;
}

/** The canvas's size in pixels; what was drawn is gone. @param {number} w @param {number} h */
export function sizeLevels(w, h) {
  queued = [];
  if (worker) worker.postMessage(/** @type {Order} */ ({ size: { w, h } }));
  else if (canvas) { canvas.width = w; canvas.height = h; }
}

/** A row to draw at the next flush. @param {Row} r */
export const queueRow = r => { queued.push(r); };

/** Draws the rows queued: one message to the worker, or here at once. */
export function flushLevels() {
  if (!queued.length) return;
  const rows = queued;
  queued = [];
  if (worker) worker.postMessage(/** @type {Order} */ ({ rows }));
  else if (ctx) { const c = barColors(); for (const r of rows) paintRow(ctx, c, r); }
}

/** @param {number} x @param {number} y @returns {Promise<number[]>} */
function pixelAt(x, y) {
  if (worker) {
    const w = worker;
    return new Promise(resolve => { asked.push(resolve); w.postMessage(/** @type {Order} */ ({ pixel: [x, y] })); });
  }
  return Promise.resolve(ctx ? [...ctx.getImageData(x, y, 1, 1).data] : [0, 0, 0, 0]);
}
