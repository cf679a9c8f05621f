// What the detail area shows: the channel, the tab, the EQ band. Nothing here is sent.
import { clamp } from '../rules/util.js';
import { emit, S } from '../store/state.js';

// The channel shown in detail is this tab's own choice, kept across its reloads.
const SEL_KEY = 'd73.sel';
export function loadSelected() {
  try { S.sel = clamp(Number(sessionStorage.getItem(SEL_KEY)) || 0, 0, 11); } catch { /* storage off */ }
}
export function select(c) {
  S.sel = clamp(c, 0, 11);
  try { sessionStorage.setItem(SEL_KEY, String(S.sel)); } catch { /* storage off */ }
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
