// @ts-check
// Every meter of the console on one canvas laid over it: the bars, the held peaks and
// their numbers. A meter record marks what moved by a pixel; only those parts are drawn,
// so a record that moves nothing draws nothing, and there is no loop at rest. In chromium
// a worker draws on the canvas handed to it, so a meter record costs the page no frame of
// its own (style, layout, paint); elsewhere one animation frame per record draws here.
import { meterLook, meterWorkerSource, paintMarks } from './meter_paint.js';

/**
 * @typedef {import('./meter_paint.js').Mark} Mark
 * @typedef {import('./meter_paint.js').Look} Look
 * @typedef {import('./meter_paint.js').Order} Order
 * @typedef {Object} FaceOwn
 * @property {HTMLElement} well   the meter's well: the bar and the peak line fill it
 * @property {HTMLElement} label  the box of the held peak's number
 * @property {number} level       0-100
 * @property {number} peak        0-100, 0: none
 * @typedef {Mark & FaceOwn} Face
 */

/** @type {Face[]} */
const faces = [];
/** @type {HTMLCanvasElement | null} */
let canvas = null;
/** @type {HTMLElement | null} */
let holder = null;
/** @type {CanvasRenderingContext2D | null} */
let ctx = null;
/** @type {Worker | null} */
let worker = null;
/** @type {Look | null} */
let look = null;
let frame = 0;
/** @type {((px: number[]) => void)[]} */
const asked = [];
const NONE = { x: 0, y: 0, w: 0, h: 0 };

/**
 * A meter to draw; its parts are set through the face and marked due.
 * @param {HTMLElement} well @param {HTMLElement} label
 * @returns {Face}
 */
export function addFace(well, label) {
  /** @type {Face} */
  const f = { well, label, level: 0, peak: 0, height: 0, peakAt: -1, live: false, text: '', barDue: true, textDue: true, bar: NONE, tag: NONE };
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

/** Draws what is due: handed to the worker at once, or in the next frame here. */
export function drawSoon() {
  // meters out of view (the Rig view over the console) keep what is due for their return
  if (holder?.closest('[hidden]')) return;
  if (worker) {
    /** @type {(number | string | null)[]} */
    const moved = [];
    faces.forEach((f, i) => {
      if (!f.barDue && !f.textDue) return;
      moved.push(i, f.barDue ? f.height : -1, f.peakAt, f.live ? 1 : 0, f.textDue ? f.text : null);
      f.barDue = f.textDue = false;
    });
    if (moved.length) worker.postMessage(/** @type {Order} */ ({ moved }));
  } else if (!frame && ctx && faces.some(f => f.barDue || f.textDue)) frame = requestAnimationFrame(paint);
}

/** @type {ResizeObserver | null} */
let observer = null;
/**
 * The canvas over box (the console), measured again whenever the box or a meter changes size.
 * @param {HTMLElement} box
 */
export function setupMeterCanvas(box) {
  holder = box;
  placeCanvas(offscreenWorker());
  observer = new ResizeObserver(layout);
  observer.observe(box);
  for (const f of faces) observer.observe(f.well);
}

/**
 * A worker that draws, when the browser can hand it a canvas and shows the worker's frames
 * by themselves; none otherwise. The desktop window's engine takes the canvas but shows a
 * worker's frame only when the page itself draws again: the meters would stand still.
 * @returns {Worker | null}
 */
function offscreenWorker() {
  if (typeof Worker !== 'function' || !('OffscreenCanvas' in window) || !('transferControlToOffscreen' in HTMLCanvasElement.prototype)) return null;
  if (!/Chrom(e|ium)\//.test(navigator.userAgent)) return null;
  try {
    const w = new Worker(URL.createObjectURL(new Blob([meterWorkerSource()], { type: 'text/javascript' })));
    w.onmessage = e => {
      if (e.data?.failed) drawHere(w);
      else if (e.data?.pixel) asked.shift()?.(e.data.pixel);
    };
    w.onerror = () => drawHere(w);
    return w;
  } catch {
    return null;
  }
}

/**
 * A new canvas over the holder, drawn by w, or here without one.
 * @param {Worker | null} w
 */
function placeCanvas(w) {
  if (!holder) return;
  const cv = document.createElement('canvas');
  cv.id = 'meters-cv';
  cv.setAttribute('aria-hidden', 'true');
  // the colour drawn at a point of the canvas, as [r, g, b, a], for tests and tools
  Object.assign(cv, { pixelAt: pixelAt });
  canvas?.replaceWith(cv);
  if (!cv.isConnected) holder.append(cv);
  canvas = cv; worker = w; ctx = null; look = null;
  if (w) {
    const off = /** @type {HTMLCanvasElement & { transferControlToOffscreen(): Transferable }} */ (cv).transferControlToOffscreen();
    w.postMessage({ canvas: off }, [off]);
  } else ctx = cv.getContext('2d');
}

/**
 * The worker could not draw: the meters are drawn here from now on, on a new canvas.
 * @param {Worker} w
 */
function drawHere(w) {
  if (worker !== w) return;
  w.terminate();
  for (const answer of asked.splice(0)) answer([0, 0, 0, 0]);
  placeCanvas(null);
  layout();
}

/**
 * @param {number} x @param {number} y
 * @returns {Promise<number[]>}
 */
function pixelAt(x, y) {
  if (worker) {
    const w = worker;
    return new Promise(resolve => { asked.push(resolve); w.postMessage(/** @type {Order} */ ({ pixel: [x, y] })); });
  }
  return Promise.resolve(ctx ? [...ctx.getImageData(x, y, 1, 1).data] : [0, 0, 0, 0]);
}

/**
 * @param {DOMRect} r @param {DOMRect} origin @param {number} k
 * @returns {import('./meter_paint.js').Box}
 */
const boxOf = (r, origin, k) => {
  const x = Math.round((r.left - origin.left) * k), y = Math.round((r.top - origin.top) * k);
  return { x, y, w: Math.round((r.right - origin.left) * k) - x, h: Math.round((r.bottom - origin.top) * k) - y };
};

function layout() {
  if (!canvas || (!ctx && !worker)) return;
  const k = window.devicePixelRatio || 1;
  const origin = canvas.getBoundingClientRect();
  const w = Math.max(1, Math.round(origin.width * k)), h = Math.max(1, Math.round(origin.height * k));
  const font = `${Math.round(9 * k)}px ${getComputedStyle(faces[0]?.label || canvas).fontFamily}`;
  for (const f of faces) {
    const r = f.well.getBoundingClientRect();
    // inside the well's border
    const inner = new DOMRect(r.left + f.well.clientLeft, r.top + f.well.clientTop, f.well.clientWidth, f.well.clientHeight);
    f.bar = boxOf(inner, origin, k);
    f.tag = boxOf(f.label.getBoundingClientRect(), origin, k);
    setBar(f, f.level, f.peak, f.live);
  }
  if (worker) {
    /** @type {[number, Mark][]} */
    const marks = faces.map((f, i) => [i, { bar: f.bar, tag: f.tag, height: f.height, peakAt: f.peakAt, live: f.live, text: f.text, barDue: true, textDue: true }]);
    for (const f of faces) f.barDue = f.textDue = false;
    worker.postMessage(/** @type {Order} */ ({ marks, size: { w, h, font } }));
    return;
  }
  if (!ctx) return;
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  else ctx.clearRect(0, 0, w, h);
  for (const f of faces) f.barDue = f.textDue = true;
  look = meterLook(ctx, faces, font);
  // drawn now, before the resized canvas is shown blank
  if (frame) { cancelAnimationFrame(frame); frame = 0; }
  paint();
}

function paint() {
  frame = 0;
  if (ctx && look) paintMarks(ctx, look, faces);
}
