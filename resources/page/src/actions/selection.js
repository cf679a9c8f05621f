// What the detail area shows: the channel, the tab, the EQ band. Nothing here is sent.
import { clamp } from '../rules/util.js';
import { emit, S } from '../store/state.js';

export function select(c) {
  S.sel = clamp(c, 0, 11);
  emit('sel');
}
export function showTab(t) {
  S.tab = t;
  emit('tab');
}
export function selectBand(b) {
  if (S.band === b) return;
  S.band = b;
  emit('band-sel');
}
// Curves drawn beside the EQ's own, such as an import's preview.
export function setOverlays(list) {
  S.overlays = list;
  emit('eq');
}
