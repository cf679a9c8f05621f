// @ts-check
// The groups of a channel's settings that go to other channels of its kind together, and
// the edit that carries them: a key "chans:mask,target,…" whose value holds one group
// record per target.
import { clone } from './util.js';
import { N_IN } from './vocab.js';

/**
 * @typedef {import('../types').AnyChannel} AnyChannel
 * @typedef {{ id: string, bit: number, label: string, kinds: string[], fields: string[], outputsOnly?: boolean }} ChannelGroup
 */

/** @type {ChannelGroup[]} */
export const CHANNEL_GROUPS = [
  { id: 'gain_delay', bit: 1, label: 'gain and delay', kinds: ['gain', 'delay'], fields: ['gain', 'delay'] },
  { id: 'eq', bit: 2, label: 'EQ', kinds: ['band'], fields: ['eq'] },
  // an input's gate and compressor, an output's limiter (and the page's summary of it)
  { id: 'dynamics', bit: 4, label: 'dynamics', kinds: ['gate', 'comp', 'limiter'], fields: ['gate', 'comp', 'limiter', 'lim'] },
  { id: 'crossover', bit: 8, label: 'crossover', kinds: ['hp', 'lp'], fields: ['xover'], outputsOnly: true },
];
export const EQ_GROUP = 2;

/** @param {number} c @returns {ChannelGroup[]} the groups a channel has */
export const groupsOf = c => CHANNEL_GROUPS.filter(g => c >= N_IN || !g.outputsOnly);
/** @param {number} mask */
const chosen = mask => CHANNEL_GROUPS.filter(g => mask & g.bit);
/** @param {number} mask @returns {string[]} the groups' names as the program takes them */
export const groupIds = mask => chosen(mask).map(g => g.id);
/** @param {number} mask @returns {string} the groups in words: "gain and delay, EQ and dynamics" */
export function groupWords(mask) {
  const w = chosen(mask).map(g => g.label);
  return w.length > 1 ? `${w.slice(0, -1).join(', ')} and ${w[w.length - 1]}` : (w[0] || '');
}

/** @param {number} a @param {number} b */
export const sameKind = (a, b) => (a < N_IN) === (b < N_IN);
/** @param {number} c @returns {number[]} every other channel of c's kind */
export const copyTargets = c => Array.from({ length: 12 }, (_, t) => t).filter(t => t !== c && sameKind(t, c));

/**
 * A copy of the chosen groups' values of a channel.
 * @param {AnyChannel} ch
 * @param {number} mask
 * @returns {Record<string, unknown>}
 */
export function settingsOf(ch, mask) {
  const src = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (ch));
  /** @type {Record<string, unknown>} */
  const out = {};
  for (const g of chosen(mask)) for (const f of g.fields) if (f in src) out[f] = clone(src[f]);
  return out;
}
/**
 * Puts a group record's values on a channel; fields it does not have are left alone.
 * @param {AnyChannel} ch
 * @param {Record<string, unknown>} v
 */
export function putSettings(ch, v) {
  const dst = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (ch));
  for (const [f, x] of Object.entries(v)) if (f in dst) dst[f] = clone(x);
}
/**
 * The keys of the single values a group record changes on channel c, to redraw them.
 * @param {number} mask
 * @param {number} c
 * @param {number} bands
 * @returns {string[]}
 */
export function groupKeys(mask, c, bands) {
  /** @type {string[]} */
  const keys = [];
  for (const g of chosen(mask)) {
    for (const k of g.kinds) {
      if (k === 'band') for (let b = 0; b < bands; b++) keys.push(`band:${c},${b}`);
      else if ((k === 'gate' || k === 'comp') === c < N_IN || g.id !== 'dynamics') keys.push(`${k}:${c}`);
    }
  }
  return keys;
}
/**
 * Whether the edit under key sets the value of kind on one of the channels in members (a
 * channel's link group): a read of the unit must not take that value back meanwhile.
 * @param {string} key
 * @param {string} kind
 * @param {number[]} members
 */
export function chansCovers(key, kind, members) {
  if (!key.startsWith('chans:')) return false;
  const [mask, ...targets] = key.slice(6).split(',').map(Number);
  const g = CHANNEL_GROUPS.find(x => x.kinds.includes(kind));
  return !!g && !!(mask & g.bit) && targets.some(t => members.includes(t));
}
