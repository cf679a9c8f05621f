// Every parameter of the unit the page controls: where its value sits in the page's
// preset, and the API call that sends it.
import { groupIds, groupKeys, putSettings, settingsOf } from '../rules/channel_groups.js';
import { limiterLim } from '../rules/dynamics_rules.js';
import { groupMembers } from '../rules/links.js';
import { post } from '../net/api.js';
import { chan, S } from './state.js';
import { sync } from './sync.js';
import { bits, clone, sleep } from '../rules/util.js';
import { N_IN, N_OUT } from '../rules/vocab.js';

export function bandBody(c, b, v) { return { channel: c, band: b, gain: v.g, freq: v.f, q: v.q, type: v.t, bypass: v.bypass }; }
export function filterBody(c, v) { return v.on ? { channel: c, on: true, type: v.type, freq: v.f } : { channel: c, on: false, freq: v.f }; }
// mirror: the unit copies an edit of a linked channel to every member of its group.
// unreported: the unit never tells this value; the page remembers what it set.
export const PARAMS = {
  name: { get: c => chan(c).name, set: (c, v) => { chan(c).name = v; }, send: (c, v) => post('/api/name', { channel: c, name: v }) },
  gain: { mirror: true, get: c => chan(c).gain, set: (c, v) => { chan(c).gain = v; }, send: (c, v) => post('/api/gain', { channel: c, db: v }) },
  mute: { mirror: true, get: c => chan(c).muted, set: (c, v) => { chan(c).muted = v; }, send: (c, v) => post('/api/mute', { channel: c, muted: v }) },
  polarity: { mirror: true, get: c => chan(c).polarity, set: (c, v) => { chan(c).polarity = v; }, send: (c, v) => post('/api/phase', { channel: c, inverted: v }) },
  delay: { mirror: true, get: c => chan(c).delay, set: (c, v) => { chan(c).delay = v; }, send: (c, v) => post('/api/delay', { channel: c, ms: v }) },
  band: { mirror: true, get: (c, b) => chan(c).eq[b], set: (c, b, v) => { chan(c).eq[b] = v; }, send: (c, b, v) => post('/api/eq', bandBody(c, b, v)) },
  eqbyp: { mirror: true, unreported: true, get: c => S.eqbyp[c], set: (c, v) => { S.eqbyp[c] = v; }, send: (c, v) => post('/api/eq_bypass', { channel: c, bypass: v }), local: true },
  gate: { mirror: true, get: c => chan(c).gate, set: (c, v) => { chan(c).gate = v; },
    send: (c, v) => post('/api/gate', { channel: c, attack: v.attack, release: v.release, hold: v.hold, threshold: v.threshold }) },
  comp: { mirror: true, get: c => chan(c).comp, set: (c, v) => { chan(c).comp = v; },
    send: (c, v) => post('/api/comp', { channel: c, ratio: v.ratio, attack: v.attack, release: v.release, threshold: v.threshold, knee: v.knee, type: v.type }) },
  hp: { mirror: true, get: c => chan(c).xover.hp, set: (c, v) => { chan(c).xover.hp = v; }, send: (c, v) => post('/api/hpf', filterBody(c, v)) },
  lp: { mirror: true, get: c => chan(c).xover.lp, set: (c, v) => { chan(c).xover.lp = v; }, send: (c, v) => post('/api/lpf', filterBody(c, v)) },
  limiter: {
    mirror: true,
    get: c => chan(c).limiter,
    // keep the page's summary in step with the unit's rule for an active limiter
    set: (c, v) => { chan(c).limiter = v; chan(c).lim = limiterLim(v.threshold); },
    send: (c, v) => post('/api/limiter', { channel: c, threshold: v.threshold, attack: v.attack, release: v.release, ratio: v.ratio, knee: v.knee }),
  },
  matrix: {
    get: o => S.ui.outputs[o].matrix.reduce((m, x, k) => m | (x ? 1 << k : 0), 0),
    set: (o, v) => { S.ui.outputs[o].matrix = [0, 1, 2, 3].map(k => ((v >> k) & 1)); },
    send: (o, v) => post('/api/matrix', { output: o, mask: v }),
  },
  mixdb: { get: (o, k) => S.ui.outputs[o].matrix_db[k], set: (o, k, v) => { S.ui.outputs[o].matrix_db[k] = v; },
    send: (o, k, v) => post('/api/matrix_level', { output: o, input: k, db: v }) },
  links: {
    get: blk => (blk ? S.ui.outputs : S.ui.inputs).map(ch => ch.link_mask),
    set: (blk, v) => { (blk ? S.ui.outputs : S.ui.inputs).forEach((ch, p) => { ch.link_mask = v[p]; }); },
    send: (blk, v) => sendLinks(blk, v),
  },
  // groups of settings of several channels at once (args: group mask, targets; the value one
  // record per target), as a copy or an EQ import sets them and their undo restores them
  chans: {
    get: (m, ...ts) => ts.map(t => settingsOf(chan(t), m)),
    set: (m, ...a) => {
      const v = a.pop();
      // the unit copies them to a target's link group
      a.forEach((t, i) => { for (const u of linkGroup(t)) { putSettings(chan(u), v[i]); for (const k of groupKeys(m, u, chan(u).eq.length)) sync(k); } });
    },
    send: (m, ...a) => sendChannels(m, a.slice(0, -1), a[a.length - 1]),
  },
  gen: { unreported: true, get: () => S.gen, set: v => { S.gen = v; }, send: v => post('/api/generator', { source: v.source, freq_idx: v.freq_idx }), local: true },
  aes: { unreported: true, get: side => S.aes[side], set: (side, v) => { S.aes[side] = v; }, send: (side, v) => post('/api/aes', { is_output: side === 1, use_aes: v }), local: true },
};
// Every key the unit reports through its live preset, with where its value sits in a preset.
export function reportedKeys() {
  /** @type {[string, number[]][]} */
  const keys = [];
  for (let c = 0; c < N_IN + N_OUT; c++) {
    for (const k of ['name', 'gain', 'mute', 'polarity', 'delay']) keys.push([k, [c]]);
    for (let b = 0; b < chan(c).eq.length; b++) keys.push(['band', [c, b]]);
    if (c < N_IN) keys.push(['gate', [c]], ['comp', [c]]); else keys.push(['hp', [c]], ['lp', [c]], ['limiter', [c]]);
  }
  for (let o = 0; o < N_OUT; o++) { keys.push(['matrix', [o]]); for (let k = 0; k < N_IN; k++) keys.push(['mixdb', [o, k]]); }
  keys.push(['links', [0]], ['links', [1]]);
  return keys;
}
// Reads a parameter from another preset with the same getters.
export function getIn(ui, kind, args) { const cur = S.ui; S.ui = ui; try { return clone(PARAMS[kind].get(...args)); } finally { S.ui = cur; } }
// The members of c's link group (c alone when it is in none), from the page's link masks.
export function linkGroup(c) {
  const isOut = c >= N_IN, base = isOut ? N_IN : 0, list = isOut ? S.ui.outputs : S.ui.inputs;
  return groupMembers(list.map(ch => ch.link_mask), c - base).map(q => base + q);
}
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
