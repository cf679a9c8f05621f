import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ago, allowedFor, greyRule, heldBack, LOOK, OPERATE } from '../../resources/page/src/access_rules.js';

test('each role touches what the program lets it change, and no more', () => {
  assert.equal(allowedFor('administrator'), null);
  assert.deepEqual(allowedFor('viewer'), LOOK);
  assert.deepEqual(allowedFor('operator'), OPERATE);
  for (const s of ['.strip .fader', '.strip .mute', '#recall-btn']) {
    assert.ok(OPERATE.includes(s), s);
    assert.ok(!LOOK.includes(s), s);
  }
  // nothing of a crossover, limiter, routing, link, file or setting is an operator's
  for (const s of OPERATE) assert.doesNotMatch(s, /xover|lim|route|link|file|push|save|store|ip-/);
  assert.equal(greyRule('administrator'), '');
  assert.match(greyRule('viewer'), /:not\(:is\(.*\.strip \.tag \*/);
});

test('the lock is named before the role', () => {
  assert.match(heldBack('operator', true), /show lock/);
  assert.equal(heldBack('viewer', false), 'Not allowed for the viewer role');
});

test('last use in words', () => {
  const cases = [[1000, 1000, 'just now'], [1000, 1059, 'just now'], [1000, 1060, '1 min ago'],
    [0, 7200, '2 h ago'], [0, 86400 * 3, '3 days ago'], [2000, 1000, 'just now']];
  for (const [then, now, words] of cases) assert.equal(ago(then, now), words, `${then} ${now}`);
});
