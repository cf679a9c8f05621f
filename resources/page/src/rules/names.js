// Channel and preset names as the unit stores them.
// What the unit stores of a typed name: channel names in ASCII (8 characters), preset names
// in Latin-1 (14); any other character becomes "?".
export function unitName(text, max, top) {
  return [...String(text)].map(ch => (ch.codePointAt(0) <= top ? ch : '?')).slice(0, max).join('');
}
export const channelName = t => unitName(t, 8, 0x7f);
export const presetName = t => unitName(t, 14, 0xff);
// A value the unit never reports: unknown until set here, then the last value set here.
export const NOT_REPORTED = 'not reported by the unit';
/** "Unit 2 · 127.0.0.2": how the page names a unit. @param {{ name?: string, address: string }} u */
export const unitLabel = u => (u.name ? `${u.name} · ${u.address}` : u.address);
