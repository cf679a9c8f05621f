// A push's commands counted as the program issues them, and its progress over time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page } from './cases.mjs';

const { pushPlan } = await page('rules/push_plan');
const { defaultUi } = await page('rules/model');

test('a full preset without links or routing is 216 commands; each routed input and each group adds to it', () => {
  const ui = defaultUi();
  assert.equal(pushPlan(ui).total, 216);
  ui.outputs[0].matrix = [1, 0, 1, 0];
  assert.equal(pushPlan(ui).total, 218, 'one mix level per routed input');
});

test('the progress rises with time and never claims the end before the program says so', () => {
  const ui = defaultUi();
  ui.outputs[2].link_mask = 12; ui.outputs[3].link_mask = 0;
  const plan = pushPlan(ui);
  let last = -1;
  for (let ms = 0; ms <= 60000; ms += 250) {
    const n = plan.estimate(ms);
    assert.ok(n >= last, `at ${ms} ms`);
    last = n;
  }
  assert.equal(last, plan.total - 1);
  assert.equal(plan.estimate(0), 0);
});
