// Every parameter of the unit the page controls: where its value sits in the page's
// preset. The request that sends each is net/sends.js.
import { groupKeys, putSettings, settingsOf } from '../rules/channel_groups.js';
import { limiterLim } from '../rules/dynamics_rules.js';
import { groupMembers } from '../rules/links.js';
import { chan, emit, S } from './state.js';
import { clone } from '../rules/util.js';
import { N_IN, N_OUT } from '../rules/vocab.js';

// mirror: the unit copies an edit of a linked channel to every member of its group.
// unreported: the unit never tells this value; the page remembers what it set.
export const PARAMS = {
  name: { get: c => chan(c).name, set: (c, v) => { chan(c).name = v; } },
  gain: { mirror: true, get: c => chan(c).gain, set: (c, v) => { chan(c).gain = v; } },
  mute: { mirror: true, get: c => chan(c).muted, set: (c, v) => { chan(c).muted = v; } },
  polarity: { mirror: true, get: c => chan(c).polarity, set: (c, v) => { chan(c).polarity = v; } },
  delay: { mirror: true, get: c => chan(c).delay, set: (c, v) => { chan(c).delay = v; } },
  band: { mirror: true, get: (c, b) => chan(c).eq[b], set: (c, b, v) => { chan(c).eq[b] = v; } },
  eqbyp: { mirror: true, unreported: true, get: c => S.eqbyp[c], set: (c, v) => { S.eqbyp[c] = v; }, local: true },
  gate: { mirror: true, get: c => chan(c).gate, set: (c, v) => { chan(c).gate = v; } },
  comp: { mirror: true, get: c => chan(c).comp, set: (c, v) => { chan(c).comp = v; } },
  hp: { mirror: true, get: c => chan(c).xover.hp, set: (c, v) => { chan(c).xover.hp = v; } },
  lp: { mirror: true, get: c => chan(c).xover.lp, set: (c, v) => { chan(c).xover.lp = v; } },
  limiter: {
    mirror: true,
    get: c => chan(c).limiter,
    // keep the page's summary in step with the unit's rule for an active limiter
    set: (c, v) => { chan(c).limiter = v; chan(c).lim = limiterLim(v.threshold); },
  },
  matrix: {
    get: o => S.ui.outputs[o].matrix.reduce((m, x, k) => m | (x ? 1 << k : 0), 0),
    set: (o, v) => { S.ui.outputs[o].matrix = [0, 1, 2, 3].map(k => ((v >> k) & 1)); },
  },
  mixdb: { get: (o, k) => S.ui.outputs[o].matrix_db[k], set: (o, k, v) => { S.ui.outputs[o].matrix_db[k] = v; } },
  links: {
    get: blk => (blk ? S.ui.outputs : S.ui.inputs).map(ch => ch.link_mask),
    set: (blk, v) => { (blk ? S.ui.outputs : S.ui.inputs).forEach((ch, p) => { ch.link_mask = v[p]; }); },
  },
  // groups of settings of several channels at once (args: group mask, targets; the value one
  // record per target), as a copy or an EQ import sets them and their undo restores them
  chans: {
    get: (m, ...ts) => ts.map(t => settingsOf(chan(t), m)),
    set: (m, ...a) => {
      const v = a.pop();
      // the unit copies them to a target's link group
      a.forEach((t, i) => { for (const u of linkGroup(t)) { putSettings(chan(u), v[i]); for (const k of groupKeys(m, u, chan(u).eq.length)) emit(k); } });
    },
  },
  gen: { unreported: true, get: () => S.gen, set: v => { S.gen = v; }, local: true },
  aes: { unreported: true, get: side => S.aes[side], set: (side, v) => { S.aes[side] = v; }, local: true },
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
