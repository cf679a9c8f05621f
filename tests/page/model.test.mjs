// A partial preset from the program or a file is completed with the page's defaults.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cases, page } from './cases.mjs';

const { defaultUi, normalizeUi } = await page('rules/model');

test('a missing or damaged preset gives every control a value', () => {
  for (const p of [undefined, null, {}, { inputs: 'x' }, { inputs: [], outputs: [null] }]) {
    const ui = normalizeUi(p);
    assert.deepEqual(ui, defaultUi(), JSON.stringify(p));
    assert.equal(ui.inputs.length, 4);
    assert.equal(ui.outputs.length, 8);
    assert.equal(ui.inputs[3].eq.length, 8);
    assert.equal(ui.outputs[7].eq.length, 9);
  }
});

test('present values win, values of the wrong kind fall back, and extra members stay', () => {
  const ui = normalizeUi({ preset_name: 'Live', inputs: [{ gain: -6, muted: 'yes', extra: 1, eq: [{ f: 500 }] }],
    outputs: [{ lim: 3, limiter: { threshold: 3 } }, { lim: null }] });
  assert.equal(ui.preset_name, 'Live');
  assert.equal(ui.inputs[0].gain, -6);
  assert.equal(ui.inputs[0].muted, false);
  assert.equal(ui.inputs[0].extra, 1);
  assert.deepEqual(ui.inputs[0].eq[0], { ...defaultUi().inputs[0].eq[0], f: 500 });
  assert.equal(ui.outputs[0].lim, 3);
  assert.equal(ui.outputs[0].limiter.threshold, 3);
  assert.equal(ui.outputs[0].limiter.ratio, 15);
  assert.equal(ui.outputs[1].lim, null);
  assert.equal(ui.outputs[2].lim, null, 'a limiter the program did not report is off');
});

test('the defaults: own link bit, limiter off at +20 dB, crossovers off as LR-24, bands spread over the range', () => {
  const ui = defaultUi();
  assert.deepEqual(ui.inputs.map(c => c.link_mask), [1, 2, 4, 8]);
  assert.deepEqual(ui.outputs.map(c => c.link_mask), [1, 2, 4, 8, 16, 32, 64, 128]);
  for (const o of ui.outputs) {
    assert.equal(o.limiter.threshold, 20);
    assert.equal(o.lim, null);
    assert.deepEqual(o.xover, { hp: { on: false, f: 20, type: 9 }, lp: { on: false, f: 20000, type: 9 } });
  }
  const fs = ui.outputs[0].eq.map(b => b.f);
  assert.ok(fs.every((f, i) => i === 0 || f > fs[i - 1]) && fs[0] > 20 && fs[8] < 20000, fs.join(' '));
});

test('the defaults of a partial preset are the program\'s for a record without those keys', () => {
  const want = cases('ui_defaults');
  const ui = normalizeUi({ inputs: [{ comp: { threshold: -10 } }], outputs: [{ limiter: { threshold: 3 }, xover: { hp: { on: false, f: 80 } } }] });
  assert.equal(ui.inputs[0].comp.knee, want.comp.knee);
  assert.equal(ui.inputs[0].comp.type, want.comp.type);
  assert.equal(ui.outputs[0].limiter.ratio, want.limiter.ratio);
  assert.equal(ui.outputs[0].limiter.knee, want.limiter.knee);
  assert.equal(ui.outputs[0].xover.hp.type, want.xover_type_off);
});
