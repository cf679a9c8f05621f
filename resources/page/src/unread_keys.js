// @ts-check
// The unit's values the program never read, as the page's parameter keys and in words:
// the program names them by their place in the preset ("/inputs/1/gain").
import { chName } from './util.js';
import { N_IN } from './vocab.js';

// place under a channel -> the parameter kind that shows it
/** @type {Record<string, string>} */
const KIND_OF_PLACE = { name: 'name', gain: 'gain', muted: 'mute', polarity: 'polarity', delay: 'delay', gate: 'gate', comp: 'comp', 'xover/hp': 'hp', 'xover/lp': 'lp', limiter: 'limiter', lim: 'limiter' };
/** @type {Record<string, string>} */
const WORDS_OF_PLACE = { name: 'name', gain: 'gain', muted: 'mute', polarity: 'polarity', delay: 'delay', gate: 'gate', comp: 'compressor', 'xover/hp': 'high-pass', 'xover/lp': 'low-pass', limiter: 'limiter', lim: 'limiter', matrix: 'routing', matrix_db: 'mix levels', link_mask: 'link' };

/**
 * @param {string} path
 * @returns {{ c: number, out: boolean, place: string } | null}
 */
function parse(path) {
  const m = /^\/(inputs|outputs)\/(\d+)\/(.+)$/.exec(path);
  if (!m) return null;
  const out = m[1] === 'outputs';
  return { c: Number(m[2]) + (out ? N_IN : 0), out, place: m[3] };
}

/**
 * The keys of the parameters that rest on unread places: "gain:1", "band:1,6", "links:0".
 * @param {unknown} paths
 * @returns {Set<string>}
 */
export function unreadKeys(paths) {
  /** @type {Set<string>} */
  const keys = new Set();
  if (!Array.isArray(paths)) return keys;
  for (const p of paths) {
    const at = typeof p === 'string' ? parse(p) : null;
    if (!at) continue;
    const { c, out, place } = at;
    const band = /^eq\/(\d+)$/.exec(place);
    if (band) keys.add(`band:${c},${band[1]}`);
    else if (KIND_OF_PLACE[place]) keys.add(`${KIND_OF_PLACE[place]}:${c}`);
    else if (place === 'matrix' && out) keys.add(`matrix:${c - N_IN}`);
    else if (place === 'matrix_db' && out) for (let k = 0; k < N_IN; k++) keys.add(`mixdb:${c - N_IN},${k}`);
    else if (place === 'link_mask') keys.add(`links:${out ? 1 : 0}`);
  }
  return keys;
}

/**
 * One unread place in words: "In 2 gain", "Out 8 EQ band 7".
 * @param {string} path
 */
export function placeWords(path) {
  const at = parse(path);
  if (!at) return path;
  const band = /^eq\/(\d+)$/.exec(at.place);
  return `${chName(at.c)} ${band ? `EQ band ${Number(band[1]) + 1}` : WORDS_OF_PLACE[at.place] || at.place}`;
}

/**
 * A list of unread places in words, the first few named: "In 2 gain, In 2 delay and 84 more".
 * @param {string[]} paths
 * @param {number} [named]
 */
export function placesWords(paths, named = 6) {
  const words = [...new Set(paths.map(placeWords))];
  if (words.length <= named) return words.length > 1 ? `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}` : words.join('');
  return `${words.slice(0, named).join(', ')} and ${words.length - named} more`;
}
