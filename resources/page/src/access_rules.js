// @ts-check
// What each role may touch on the page: one list, read by the event gate and by the style
// that greys out the rest. The program refuses the same actions; the page only keeps them
// from being tried.

/** @typedef {'viewer' | 'operator' | 'administrator'} Role */

// Looking around: panels, channels, units, dialogs, the lock and the settings themselves.
export const LOOK = ['.tabs [data-tab]', '#ch-prev', '#ch-next', '#ch-select', '.strip .tag',
  '#unit-pick', '#unit-panel', '#modal', '#lock-open', '#lock-panel', '#settings-open', '#settings-panel'];
// An operator's changes: gains, mutes, the recall of a slot.
export const OPERATE = [...LOOK, '.strip .fader', '.strip .gain-box', '.strip .mute', '#recall-select', '#recall-btn'];
// What counts as a control: anything else (text, scrolling) is never held back.
export const CONTROL = 'input, select, textarea, button, [role=slider], canvas, [tabindex], form';

/**
 * The selectors of what a role may touch; none: everything.
 * @param {Role} role
 * @returns {string[] | null}
 */
export const allowedFor = role => (role === 'administrator' ? null : role === 'operator' ? OPERATE : LOOK);

/**
 * Why an action is held back: the lock first, since it is what the user can lift.
 * @param {Role} role the page's own role
 * @param {boolean} locked
 */
export const heldBack = (role, locked) => (locked
  ? 'The show lock is on: changes wait until its PIN is entered'
  : `Not allowed for the ${role} role`);

/**
 * The style that greys out what a role may not touch.
 * @param {Role} role
 */
export function greyRule(role) {
  const allowed = allowedFor(role);
  if (!allowed) return '';
  const keep = allowed.flatMap(s => [s, `${s} *`]).join(', ');
  return `:is(header, #app, #side) :is(${CONTROL}):not(:is(${keep})) { opacity: .45; cursor: not-allowed; }`;
}

/**
 * How long ago a time was, in words.
 * @param {number} seconds since the epoch
 * @param {number} now seconds since the epoch
 */
export function ago(seconds, now) {
  const d = Math.max(0, Math.round(now - seconds));
  if (d < 60) return 'just now';
  if (d < 3600) return `${Math.floor(d / 60)} min ago`;
  if (d < 86400) return `${Math.floor(d / 3600)} h ago`;
  return `${Math.floor(d / 86400)} days ago`;
}
