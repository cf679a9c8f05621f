// The meters' drawing and the worker that runs it from its source text: the script must
// stand alone, also as the bundler minifies it, and draw what the page itself would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { page } from './cases.mjs';

const plain = await page('widgets/meter_paint');
// The module as the page's bundle carries it: minified, its names changed.
const minified = await import('data:text/javascript,' + encodeURIComponent(execFileSync('esbuild', [
  fileURLToPath(new URL('../../resources/page/src/widgets/meter_paint.js', import.meta.url)), '--bundle', '--minify', '--format=esm',
  '--log-level=warning'], { encoding: 'utf8' })));

// A 2D context that writes down what is drawn, with the fill style in force.
function recorder(width = 100, height = 50, { refuse = false } = {}) {
  const calls = [];
  let gradients = 0;
  const ctx = {
    fillStyle: '', font: '', textAlign: '', textBaseline: '',
    createLinearGradient: (...at) => ({ id: `g${gradients++}(${at})`, addColorStop() {} }),
    clearRect: (...a) => calls.push(['clear', ...a]),
    fillRect: (...a) => calls.push(['fill', ctx.fillStyle.id ?? ctx.fillStyle, ...a]),
    fillText: (...a) => calls.push(['text', ctx.font, ...a]),
    getImageData: (x, y) => ({ data: [x, y, calls.length, 255] }),
  };
  const canvas = { width, height, getContext: () => (refuse ? null : ctx) };
  ctx.canvas = canvas;
  return { ctx, canvas, calls };
}

// A worker's global scope running the script: what it posts back is kept.
function startWorker(source) {
  const posted = [];
  // copied out as a message is, from the script's own realm
  const self = { postMessage: m => posted.push(JSON.parse(JSON.stringify(m))) };
  vm.runInNewContext(source, { self });
  return { send: data => self.onmessage({ data }), posted };
}

const mark = (i, over = {}) => ({
  bar: { x: 10 * i, y: 5, w: 6, h: 40 }, tag: { x: 10 * i, y: 46, w: 8, h: 4 },
  height: 10 + i, peakAt: i % 2 ? -1 : 3, live: i !== 2, text: `-${i}`, barDue: true, textDue: true, ...over,
});
const marks = () => [0, 1, 2].map(i => mark(i));

for (const [name, mod] of [['as written', plain], ['minified', minified]]) {
  test(`the worker's script draws what the page draws (${name})`, () => {
    const here = recorder();
    const mine = marks();
    plain.paintMarks(here.ctx, plain.meterLook(here.ctx, mine, '9px sans'), mine);
    assert.ok(mine.every(m => !m.barDue && !m.textDue), 'drawn parts are no longer due');

    const w = startWorker(mod.meterWorkerSource());
    const there = recorder(1, 1);
    w.send({ canvas: there.canvas });
    w.send({ marks: marks().map((m, i) => [i, m]), size: { w: 100, h: 50, font: '9px sans' } });
    assert.deepEqual(there.calls, here.calls);
    assert.deepEqual([there.canvas.width, there.canvas.height], [100, 50], 'sized as told');
    assert.deepEqual(w.posted, []);
  });
}

test('the worker draws again only the parts that moved, and clears the canvas for a new layout', () => {
  const w = startWorker(minified.meterWorkerSource());
  const r = recorder(100, 50);
  w.send({ canvas: r.canvas });
  w.send({ marks: marks().map((m, i) => [i, m]), size: { w: 100, h: 50, font: '9px sans' } });
  assert.deepEqual(r.calls[0], ['clear', 0, 0, 100, 50], 'same size: cleared, not resized');

  r.calls.length = 0;
  w.send({ moved: [1, 30, -1, 1, null] });
  assert.deepEqual(r.calls, [['clear', 10, 5, 6, 40], ['fill', 'g1(0,45,0,5)', 10, 15, 6, 30]], 'meter 2\'s bar alone, in its own colours');

  r.calls.length = 0;
  w.send({ moved: [2, -1, 3, 0, '-∞'] });
  assert.deepEqual(r.calls, [['clear', 20, 46, 8, 4], ['text', '9px sans', '-∞', 24, 48.5]], 'meter 3\'s number alone');

  r.calls.length = 0;
  w.send({ moved: [0, 10, 3, 0, null, 7, 5, 5, 1, 'x'] });
  assert.equal(r.calls[1][1], 'g3(0,45,0,5)', 'a meter of a unit away is grey');
  assert.equal(r.calls.length, 3, 'a meter not laid out is left');
});

test('the worker answers a pixel after what it was given before, and says when it cannot draw', () => {
  const w = startWorker(plain.meterWorkerSource());
  const r = recorder();
  w.send({ canvas: r.canvas });
  w.send({ marks: marks().map((m, i) => [i, m]), size: { w: 100, h: 50, font: '9px sans' }, pixel: [7, 8] });
  assert.deepEqual(w.posted, [{ pixel: [7, 8, r.calls.length, 255] }], 'asked after the drawing');

  const none = startWorker(plain.meterWorkerSource());
  none.send({ canvas: recorder(1, 1, { refuse: true }).canvas });
  none.send({ marks: [[0, mark(0)]], size: { w: 100, h: 50, font: '9px sans' } });
  assert.deepEqual(none.posted, [{ failed: true }]);
});
