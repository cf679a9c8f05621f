// Channel and preset names as the unit stores them.
import { status } from '../store/status.js';

// What the unit stores of a typed name: channel names in ASCII (8 characters), preset names
// in Latin-1 (14); any other character becomes "?".
export function unitName(text, max, top) {
  return [...String(text)].map(ch => (ch.codePointAt(0) <= top ? ch : '?')).slice(0, max).join('');
}
export const channelName = t => unitName(t, 8, 0x7f);
export const presetName = t => unitName(t, 14, 0xff);
export function warnName(typed, stored) {
  if ([...typed].slice(0, stored.length).join('') !== stored) status(`The unit cannot hold some characters of "${typed}": they are stored as "?"`, 'note');
}
