// @ts-check
// What the page knows of the rig: the last answer of /api/rig (or the feed's), the open show
// and the shows' names. Topic "rig" when any of it changes.

/** @type {{ rig: import('../types').RigAnswer | null, show: import('../types').ShowAnswer['show'], shows: string[] }} */
export const RIG = { rig: null, show: null, shows: [] };
