// The request that sends each parameter to the unit (store/params.js says where its value
// sits in the page).
import { post } from './api.js';
import { groupIds } from '../rules/channel_groups.js';
import { bits, sleep } from '../rules/util.js';
import { N_IN } from '../rules/vocab.js';

export function bandBody(c, b, v) { return { channel: c, band: b, gain: v.g, freq: v.f, q: v.q, type: v.t, bypass: v.bypass }; }
export function filterBody(c, v) { return v.on ? { channel: c, on: true, type: v.type, freq: v.f } : { channel: c, on: false, freq: v.f }; }
export const SENDS = {
  name: (c, v) => post('/api/name', { channel: c, name: v }),
  gain: (c, v) => post('/api/gain', { channel: c, db: v }),
  mute: (c, v) => post('/api/mute', { channel: c, muted: v }),
  polarity: (c, v) => post('/api/phase', { channel: c, inverted: v }),
  delay: (c, v) => post('/api/delay', { channel: c, ms: v }),
  band: (c, b, v) => post('/api/eq', bandBody(c, b, v)),
  eqbyp: (c, v) => post('/api/eq_bypass', { channel: c, bypass: v }),
  gate: (c, v) => post('/api/gate', { channel: c, attack: v.attack, release: v.release, hold: v.hold, threshold: v.threshold }),
  comp: (c, v) => post('/api/comp', { channel: c, ratio: v.ratio, attack: v.attack, release: v.release, threshold: v.threshold, knee: v.knee, type: v.type }),
  hp: (c, v) => post('/api/hpf', filterBody(c, v)),
  lp: (c, v) => post('/api/lpf', filterBody(c, v)),
  limiter: (c, v) => post('/api/limiter', { channel: c, threshold: v.threshold, attack: v.attack, release: v.release, ratio: v.ratio, knee: v.knee }),
  matrix: (o, v) => post('/api/matrix', { output: o, mask: v }),
  mixdb: (o, k, v) => post('/api/matrix_level', { output: o, input: k, db: v }),
  links: (blk, v) => sendLinks(blk, v),
  chans: (m, ...a) => sendChannels(m, a.slice(0, -1), a[a.length - 1]),
  gen: v => post('/api/generator', { source: v.source, freq_idx: v.freq_idx }),
  aes: (side, v) => post('/api/aes', { is_output: side === 1, use_aes: v }),
};
// The unit mirrors edits across a group once linked and may drop back-to-back
// commands, so a block's links go out one channel at a time with pauses.
export async function sendLinks(blk, masks) {
  const base = blk ? N_IN : 0;
  let ok = true;
  for (let p = 0; p < masks.length; p++) {
    const r = await post('/api/link', { channel: base + p, mask: masks[p] });
    ok = ok && r.ok;
    await sleep(bits(masks[p]) >= 2 ? 280 : 40);
  }
  return { ok };
}
// One channel after another: the program paces each channel's commands, and two series
// at once would crowd the unit.
export async function sendChannels(mask, targets, values) {
  let ok = true;
  for (let i = 0; i < targets.length; i++) {
    const r = await post('/api/channel_apply', { channel: targets[i], groups: groupIds(mask), settings: values[i] });
    ok = ok && r.ok;
  }
  return { ok };
}
