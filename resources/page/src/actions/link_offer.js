// Linking channels whose settings differ: the unit would only copy later edits across the
// group, so the page says what differs and offers which channel's settings the group takes,
// sent before the link.
import { change } from './edits.js';
import { groupMembers } from '../rules/links.js';
import { PARAMS } from '../store/params.js';
import { ask } from '../store/question.js';
import { chan, emitValue } from '../store/state.js';
import { sendersIdle } from '../net/sender.js';
import { chName, clone, same, sleep } from '../rules/util.js';
import { N_IN } from '../rules/vocab.js';

const LABEL = { gain: 'gain', mute: 'mute', polarity: 'polarity', delay: 'delay', band: 'EQ', gate: 'gate', comp: 'compressor', hp: 'high-pass', lp: 'low-pass', limiter: 'limiter' };
// The settings the unit mirrors across a group, of one channel.
function mirrored(c) {
  /** @type {[string, number[]][]} */
  const list = ['gain', 'mute', 'polarity', 'delay'].map(k => [k, [c]]);
  for (let b = 0; b < chan(c).eq.length; b++) list.push(['band', [c, b]]);
  for (const k of c < N_IN ? ['gate', 'comp'] : ['hp', 'lp', 'limiter']) list.push([k, [c]]);
  return list;
}
// What differs between the members of a group, by label.
function differences(members) {
  const out = new Set();
  for (const [kind, args] of mirrored(members[0])) {
    const v = PARAMS[kind].get(...args);
    if (members.slice(1).some(m => !same(PARAMS[kind].get(m, ...args.slice(1)), v))) out.add(LABEL[kind]);
  }
  return [...out];
}
/**
 * Changes a block's links; a new group whose members differ is asked about first.
 * @param {number} blk
 * @param {number[]} masks
 */
export async function changeLinks(blk, masks) {
  const base = blk ? N_IN : 0, before = PARAMS.links.get(blk);
  const seen = new Set();
  for (let p = 0; p < masks.length; p++) {
    const members = groupMembers(masks, p);
    if (members.length < 2 || seen.has(members[0])) continue;
    seen.add(members[0]);
    // only members that are not yet together in a group
    if (same(groupMembers(before, p), members)) continue;
    const chans = members.map(q => base + q), diff = differences(chans);
    if (!diff.length) continue;
    const names = chans.map(chName);
    const choice = await ask(`${names.join(', ')} differ in ${diff.join(', ')}. Linked, the unit copies each later edit of one to the others but does not make them equal. Which channel's settings should the group take?`,
      [{ label: 'Cancel', value: null }, { label: 'Keep them as they are', value: -1 }, ...chans.map((c, i) => ({ label: names[i], value: c, primary: i === 0 }))]);
    if (choice === null) { emitValue('links', [blk]); return; }
    if (choice >= 0) {
      for (const t of chans) if (t !== choice) {
        for (const [kind, args] of mirrored(choice)) change(kind, [t, ...args.slice(1)], clone(PARAMS[kind].get(...args)));
      }
      // the settings are on the unit before the link makes it mirror them
      for (const end = Date.now() + 20000; !sendersIdle() && Date.now() < end;) await sleep(20);
    }
  }
  change('links', [blk], masks);
}
