// @ts-check
// The rig view's words and numbers, from the answers of /api/rig and /api/mute_all. Pure.

/** @typedef {import('../types').RigUnit} RigUnit */
/** @typedef {import('../types').RigAnswer} RigAnswer */
/** @typedef {import('../types').MuteAnswer} MuteAnswer */

/** @param {number} n @param {string} one @param {string} [many] */
const count = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/**
 * The confirmation of a mute (or unmute) of the whole rig or one unit.
 * @param {RigAnswer} rig @param {boolean} mute @param {RigUnit} [only]
 */
export function muteQuestion(rig, mute, only) {
  const verb = mute ? 'Mute' : 'Unmute';
  if (only) return `${verb} all 8 outputs of ${only.name}?`;
  return `${verb} all ${rig.outputs} outputs of ${count(rig.units.length, 'unit')}?`;
}

/**
 * What a mute did, in counts; the failed units named with their causes.
 * @param {MuteAnswer} a
 */
export function muteReport(a) {
  const mute = 'muted' in a;
  const done = (mute ? a.muted : a.unmuted) ?? 0;
  const parts = [`${mute ? 'Muted' : 'Unmuted'} ${count(done, 'output')}`];
  if (a.already) parts.push(`${a.already} already ${mute ? 'muted' : 'unmuted'}`);
  const failed = a.failed || [];
  if (failed.length) parts.push(`failed: ${failed.map(f => `${f.unit} (${f.cause})`).join(', ')}`);
  return parts.join('; ');
}

/**
 * A meter's bar width in percent, or null while the unit sends none.
 * @param {number | null | undefined} pct
 */
export const barWidth = pct => (typeof pct === 'number' && Number.isFinite(pct) ? Math.max(0, Math.min(100, pct)) : null);

/**
 * The differences column: a count, or a dash while they are not known.
 * @param {RigUnit} u
 */
export function differencesText(u) {
  if (u.differences == null) return '—';
  if (u.differences === 0) return u.unread_blocks ? 'same so far' : 'as the show';
  return `${count(u.differences, 'difference')}${u.unread_blocks ? ' so far' : ''}`;
}

/**
 * The outputs' mutes as eight marks: M muted, · open, ? not known; none for a unit with no
 * mutes known.
 * @param {RigUnit} u
 */
export function muteMarks(u) {
  const outs = u.mutes?.outputs;
  if (!outs) return '';
  return outs.map(m => (m === true ? 'M' : m === false ? '·' : '?')).join('');
}

/**
 * What a group's change did.
 * @param {string} what "Trim −1 dB" @param {import('../types').GroupAnswer} a
 */
export function groupReport(what, a) {
  const parts = [`${what}: ${count(a.changed ?? 0, 'member')} on units`];
  if (a.in_show) parts.push(`${a.in_show} in the show only`);
  if (a.clamped?.length) parts.push(`stopped at a limit: ${a.clamped.map(c => `${c.unit} ${c.channel} (${c.stopped_at})`).join(', ')}`);
  if (a.failed?.length) parts.push(`failed: ${a.failed.map(c => `${c.unit} ${c.channel} (${c.cause})`).join(', ')}`);
  return parts.join('; ');
}

/**
 * A group's members as the page's form takes them: "Sub L: Out 7-8; Sub R: Out 7, In 1".
 * Units by their show names; channels "In 1"-"In 4" and "Out 1"-"Out 8", ranges within one
 * kind. The members as the API takes them, or the first thing wrong.
 * @param {string} text @param {{ id: string, name: string }[]} units
 * @returns {{ members: { unit: string, channel: number }[] } | { error: string }}
 */
export function parseMembers(text, units) {
  /** @type {{ unit: string, channel: number }[]} */
  const members = [];
  const parts = text.split(';').map(p => p.trim()).filter(Boolean);
  if (!parts.length) return { error: 'Name the members: "Sub L: Out 7-8; Sub R: Out 7"' };
  for (const part of parts) {
    const colon = part.lastIndexOf(':');
    if (colon < 0) return { error: `"${part}": a unit's name, a colon, then its channels` };
    const name = part.slice(0, colon).trim();
    const unit = units.find(u => u.name === name);
    if (!unit) return { error: `No unit named "${name}" in the show` };
    for (const item of part.slice(colon + 1).split(',').map(c => c.trim()).filter(Boolean)) {
      const m = /^(in|out)\s*(\d+)(?:\s*-\s*(\d+))?$/i.exec(item);
      const kind = m?.[1].toLowerCase(), first = Number(m?.[2]), last = Number(m?.[3] ?? m?.[2]);
      const count = kind === 'in' ? 4 : 8;
      if (!m || first < 1 || last < first || last > count) return { error: `"${item}" of ${name}: In 1-4 or Out 1-8` };
      for (let n = first; n <= last; n++) members.push({ unit: unit.id, channel: (kind === 'in' ? 0 : 4) + n - 1 });
    }
  }
  return { members };
}
