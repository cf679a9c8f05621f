// The program's unread places as the page's parameter keys and in words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { placesWords, placeWords, unreadKeys } from '../../resources/page/src/unread_keys.js';

test('each unread place becomes the key of the parameter that shows it', () => {
  const cases = [
    ['/inputs/1/gain', ['gain:1']],
    ['/inputs/0/muted', ['mute:0']],
    ['/outputs/7/polarity', ['polarity:11']],
    ['/inputs/1/eq/6', ['band:1,6']],
    ['/outputs/0/xover/hp', ['hp:4']],
    ['/outputs/7/lim', ['limiter:11']],
    ['/outputs/2/matrix', ['matrix:2']],
    ['/outputs/2/matrix_db', ['mixdb:2,0', 'mixdb:2,1', 'mixdb:2,2', 'mixdb:2,3']],
    ['/inputs/3/link_mask', ['links:0']],
    ['/outputs/3/link_mask', ['links:1']],
    ['/inputs/2/comp', ['comp:2']],
    ['/nowhere/1/gain', []],
    ['/inputs/x/gain', []],
  ];
  for (const [path, keys] of cases) assert.deepEqual([...unreadKeys([path])], keys, path);
  assert.deepEqual([...unreadKeys(null)], []);
  assert.deepEqual([...unreadKeys(['/outputs/7/limiter', '/outputs/7/lim'])], ['limiter:11'], 'one key for both places');
});

test('unread places in words, the first few named', () => {
  assert.equal(placeWords('/inputs/1/gain'), 'In 2 gain');
  assert.equal(placeWords('/outputs/7/eq/6'), 'Out 8 EQ band 7');
  assert.equal(placesWords(['/inputs/1/gain']), 'In 2 gain');
  assert.equal(placesWords(['/inputs/1/gain', '/outputs/7/muted']), 'In 2 gain and Out 8 mute');
  assert.equal(placesWords(['/outputs/7/limiter', '/outputs/7/lim']), 'Out 8 limiter', 'said once');
  const many = Array.from({ length: 10 }, (_, b) => `/outputs/0/eq/${b}`);
  assert.equal(placesWords(many, 2), 'Out 1 EQ band 1, Out 1 EQ band 2 and 8 more');
});
