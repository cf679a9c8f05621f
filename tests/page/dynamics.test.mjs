// The limiter-off rule and the transfer curves of the gate, compressor and limiter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cases, page } from './cases.mjs';

const { limiterLim, limiterOff, transferCurve, TRANSFER_FLOOR_DB } = await page('rules/dynamics_rules');
const { quantize, CTL_THR } = await page('rules/control_kinds');

test('a limiter set from the page is off from +20 dB, as the unit counts it', () => {
  for (const row of cases('limiter_off').cases) {
    const set = quantize(row.in, CTL_THR);
    assert.equal(set, row.page, `threshold typed ${row.in}`);
    assert.equal(limiterLim(set), row.lim, `threshold typed ${row.in}`);
    assert.equal(limiterOff(set), row.lim === null, `threshold typed ${row.in}`);
  }
});

test('a gate passes what is above its threshold and shuts what is below', () => {
  const out = transferCurve('gate', { threshold: -50, attack: 1, hold: 10, release: 100 });
  assert.equal(out(-40), -40);
  assert.equal(out(-50), -50);
  assert.equal(out(-60), TRANSFER_FLOOR_DB);
});

test('a compressor divides what is above its threshold by its ratio; type Bypass and Limit as named', () => {
  const comp = (o) => transferCurve('comp', { threshold: -20, ratio: 5, attack: 10, release: 100, knee: 0, type: 1, ...o });
  assert.equal(comp()(-30), -30);
  assert.equal(comp()(0), -20 + 20 / 2);            // ratio index 5 is 1:2
  assert.equal(comp({ type: 0 })(0), 0);              // bypassed: a straight line
  assert.equal(comp({ ratio: 15 })(10), -20);         // Limit holds the threshold
  const soft = comp({ knee: 6 });
  assert.ok(soft(-20) < -20 && soft(-20) > -21.5, `inside the knee the curve bends early (${soft(-20)})`);
  assert.equal(soft(-23), -23);                       // at the knee's lower edge
  assert.equal(soft(-10), -20 + 10 / 2);              // above the knee as without one
});

test('a limiter draws with its ratio and knee whatever its type', () => {
  const out = transferCurve('lim', { threshold: 0, attack: 1, release: 100, ratio: 15, knee: 0 });
  assert.equal(out(-10), -10);
  assert.equal(out(12), 0);
});
