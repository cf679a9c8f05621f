// Link groups: the members an edit reaches and the names the page shows, from the masks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cases, page } from './cases.mjs';

const { groupMembers, masksToGroups, groupsToMasks } = await page('rules/links');
const table = cases('link_groups').cases;

test('an edit of a channel reaches the members the unit mirrors it to', () => {
  for (const row of table)
    row.masks.forEach((_, p) => assert.deepEqual(groupMembers(row.masks, p), row.members[p], `${row.what}, position ${p}`));
});

test('each group shows one name, named across both blocks', () => {
  for (const row of table) assert.deepEqual(masksToGroups(row.masks, row.block), row.groups, row.what);
});

test('the names chosen on the page give the masks the unit keeps', () => {
  for (const row of table.filter(r => r.canonical)) assert.deepEqual(groupsToMasks(row.groups), row.masks, row.what);
});

test('a name on one channel alone makes no group', () => {
  assert.deepEqual(groupsToMasks(['L1', '', '', '']), [1, 2, 4, 8]);
  assert.deepEqual(groupsToMasks(['L1', 'L2', 'L2', 'L1']), [9, 6, 0, 0]);
});
