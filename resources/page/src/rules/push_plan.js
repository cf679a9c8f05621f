// @ts-check
// What a push of a preset sends: its commands counted as the program issues them, and how
// far it has come after a while, from the program's pacing.
import { bits } from './util.js';

/** @typedef {import('../types').UiPreset} UiPreset */

// the program's pauses, plus the time a command takes to go out
export const PUSH_PARAM_MS = 47, PUSH_BEFORE_LINKS_MS = 350, PUSH_LINK_MS = 60, PUSH_GROUP_LINK_MS = 300, PUSH_LINK_BLOCK_MS = 150;

/**
 * @param {UiPreset} ui the preset as the page reads the file
 * @returns {{ total: number, estimate: (ms: number) => number }}
 */
export function pushPlan(ui) {
  const chans = [...ui.inputs, ...ui.outputs];
  const bands = chans.reduce((n, c) => n + c.eq.length, 0);
  const routed = ui.outputs.reduce((n, o) => n + o.matrix.filter(Boolean).length, 0);
  // names, gains, delays, mutes, phases; matrices; bands; gates and compressors; two filters
  // and a limiter per output; mix levels
  const params = chans.length * 5 + ui.outputs.length + bands + ui.inputs.length * 2 + ui.outputs.length * 3 + routed;
  const links = chans.length, grouped = chans.filter(c => bits(c.link_mask) >= 2).length;
  const paramMs = params * PUSH_PARAM_MS;
  const linkMs = PUSH_BEFORE_LINKS_MS + (links - grouped) * PUSH_LINK_MS + grouped * PUSH_GROUP_LINK_MS + 2 * PUSH_LINK_BLOCK_MS;
  const total = params + links;
  return {
    total,
    // never all of them before the program says it is done
    estimate: ms => Math.min(total - 1, ms <= paramMs ? Math.floor(ms / PUSH_PARAM_MS) : params + Math.floor((ms - paramMs) / linkMs * links)),
  };
}
