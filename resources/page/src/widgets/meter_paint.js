// @ts-check
// Drawing the meters on a 2D context, in the page or in the meters' worker. The worker runs
// the source text of these functions, so each stands alone: no name from outside it but the
// others here and the language's own.

/**
 * Where one meter is drawn, in the canvas's pixels.
 * @typedef {{ x: number, y: number, w: number, h: number }} Box
 * What one meter shows, and which of its parts are due to be drawn again.
 * @typedef {Object} Mark
 * @property {Box} bar        inside the meter's well
 * @property {Box} tag        the box of the held peak's number
 * @property {number} height  the bar's height in pixels
 * @property {number} peakAt  the peak line's row, -1: none
 * @property {boolean} live   lit, or grey while the unit is away
 * @property {string} text    the peak's number
 * @property {boolean} barDue
 * @property {boolean} textDue
 * The colours of one layout: a gradient per bar (each starts at its own bar's foot).
 * @typedef {{ font: string, lit: CanvasGradient[], grey: CanvasGradient }} Look
 * A message to the meters' worker: the canvas; a layout (every mark, the canvas's size); the
 * meters that moved since, five items each (index, the bar's height or -1 when the bar did
 * not move, the peak's row, 1 when lit, the peak's number or null when it did not move),
 * flat and small, as one goes four times a second; a pixel to read.
 * @typedef {{ canvas?: unknown, size?: { w: number, h: number, font: string }, marks?: [number, Mark][], moved?: (number | string | null)[], pixel?: [number, number] }} Order
 */

/**
 * @param {CanvasRenderingContext2D} ctx @param {Mark[]} marks @param {string} font
 * @returns {Look}
 */
export function meterLook(ctx, marks, font) {
  const lit = marks.map(({ bar }) => {
    const g = ctx.createLinearGradient(0, bar.y + bar.h, 0, bar.y);
    for (const [p, col] of /** @type {[number, string][]} */ ([[0, '#2bb866'], [0.55, '#38d67a'], [0.55, '#ffd02e'], [0.85, '#ffb02e'], [0.85, '#ff4b4b'], [1, '#ff4b4b']])) g.addColorStop(p, col);
    return g;
  });
  const first = marks.length ? marks[0].bar : { y: 0, h: 0 };
  const grey = ctx.createLinearGradient(0, first.y + first.h, 0, first.y);
  grey.addColorStop(0, '#3a3f46'); grey.addColorStop(1, '#4a5058');
  return { font, lit, grey };
}

/**
 * Draws the parts that are due, and marks them drawn.
 * @param {CanvasRenderingContext2D} ctx @param {Look} look @param {Mark[]} marks
 */
export function paintMarks(ctx, look, marks) {
  marks.forEach((f, i) => {
    if (f.barDue) {
      f.barDue = false;
      const { x, y, w, h } = f.bar;
      ctx.clearRect(x, y, w, h);
      ctx.fillStyle = f.live ? look.lit[i] : look.grey;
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
      ctx.font = look.font; ctx.fillStyle = '#8b939e'; ctx.textAlign = 'center'; ctx.textBaseline = 'middle';
      ctx.fillText(f.text, x + w / 2, y + h / 2 + 0.5);
    }
  });
}

/**
 * The meters' worker: takes the canvas first, then layouts (every meter drawn again) and
 * the meters that moved, drawn at once: the worker's frame shows them without a frame of the
 * page. A pixel asked for is answered from the canvas as drawn so far.
 */
export function meterWorker() {
  /** @type {CanvasRenderingContext2D | null} */
  let ctx = null;
  /** @type {Mark[]} */
  let marks = [];
  /** @type {Look | null} */
  let look = null;
  self.onmessage = e => {
    const order = /** @type {Order} */ (e.data);
    if (order.canvas) {
      const cv = /** @type {HTMLCanvasElement} */ (order.canvas);
      try { ctx = cv.getContext('2d'); } catch { ctx = null; }
      if (!ctx) self.postMessage({ failed: true });
      return;
    }
    if (!ctx) return;
    for (const [i, m] of order.marks || []) marks[i] = m;
    const moved = order.moved || [];
    for (let k = 0; k + 4 < moved.length; k += 5) {
      const m = marks[Number(moved[k])], height = Number(moved[k + 1]), text = moved[k + 4];
      if (!m) continue;
      if (height >= 0) { m.height = height; m.peakAt = Number(moved[k + 2]); m.live = moved[k + 3] === 1; m.barDue = true; }
      if (typeof text === 'string') { m.text = text; m.textDue = true; }
    }
    if (order.size) {
      const cv = ctx.canvas, { w, h, font } = order.size;
      if (cv.width !== w || cv.height !== h) { cv.width = w; cv.height = h; } else ctx.clearRect(0, 0, w, h);
      look = meterLook(ctx, marks, font);
    }
    if (look) paintMarks(ctx, look, marks);
    if (order.pixel) self.postMessage({ pixel: [...ctx.getImageData(order.pixel[0], order.pixel[1], 1, 1).data] });
  };
}

/** The worker's script: the functions above as text. */
export const meterWorkerSource = () => `${meterLook}\n${paintMarks}\n(${meterWorker})();`;
