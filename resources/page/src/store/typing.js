// @ts-check
// A value typed into a box, as opposed to one moved by a gesture from the value shown: the
// number box says so while its edit is made.
let typedNow = false;
/** @param {() => void} fn */
export function typed(fn) { typedNow = true; try { fn(); } finally { typedNow = false; } }
export const isTyped = () => typedNow;
