// @ts-check
// Link groups: the unit keeps one mask per channel. The lowest member of a group holds the
// group's bits, other members 0, a channel on its own holds its own bit.
import { bits } from './util.js';
import { LINK_NAMES } from './vocab.js';

/**
 * The members of a channel's link group within its block (itself alone when it is in
 * none), from the block's link masks: positions 0-based within the block.
 * @param {number[]} masks
 * @param {number} pos
 * @returns {number[]}
 */
export function groupMembers(masks, pos) {
  for (const mask of masks) {
    const m = mask & ((1 << masks.length) - 1);
    if (bits(m) >= 2 && ((m >> pos) & 1)) return masks.map((_, q) => q).filter(q => (m >> q) & 1);
  }
  return [pos];
}

/**
 * The group name of each channel of a block ('' for none), named in the block's order.
 * @param {number[]} masks
 * @param {number} blk 0 inputs, 1 outputs
 * @returns {string[]}
 */
export function masksToGroups(masks, blk) {
  const groups = masks.map(() => '');
  let g = 0;
  masks.forEach((m, p) => {
    if (bits(m & ((1 << masks.length) - 1)) >= 2 && !groups[p]) {
      const name = LINK_NAMES[blk][g++] || `G${g}`;
      for (let q = 0; q < masks.length; q++) if ((m >> q) & 1) groups[q] = name;
    }
  });
  return groups;
}
/**
 * The masks for a block whose channels carry these group names; a name on one channel alone
 * makes no group.
 * @param {string[]} groups
 * @returns {number[]}
 */
export function groupsToMasks(groups) {
  const masks = groups.map((_, p) => 1 << p);
  for (const name of new Set(groups.filter(Boolean))) {
    const members = groups.map((g, p) => (g === name ? p : -1)).filter(p => p >= 0);
    if (members.length < 2) continue;
    masks[members[0]] = members.reduce((m, p) => m | (1 << p), 0);
    for (const p of members.slice(1)) masks[p] = 0;
  }
  return masks;
}
