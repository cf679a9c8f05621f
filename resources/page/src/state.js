// @ts-check
// The page's one state: the preset it shows, what it knows of the unit and the program,
// and the selection. Panels read and write it; nothing here touches the page.
import { defaultUi } from './model.js';
import { N_IN } from './vocab.js';

/**
 * @typedef {import('./types').UiPreset} UiPreset
 * @typedef {import('./types').AnyChannel} AnyChannel
 * @typedef {import('./types').InputChannel} InputChannel
 * @typedef {import('./types').OutputChannel} OutputChannel
 * @typedef {import('./types').Edit} Edit
 * @typedef {import('./types').Generator} Generator
 * @typedef {import('./types').SetHere} SetHere
 * @typedef {{ connected: boolean, ip: string, preset: number, preset_names: string[] }} Live
 */

/**
 * @typedef {Object} State
 * @property {UiPreset} ui              the preset the page shows
 * @property {Live} live                the unit as the program last reported it
 * @property {(boolean | null)[]} eqbyp values the unit never reports: null until set here
 * @property {Generator | null} gen
 * @property {(boolean | null)[]} aes
 * @property {'unit' | 'file'} mode     the page shows the unit or an opened file
 * @property {string | null} file
 * @property {boolean} dirty
 * @property {number} sel               the channel in the detail area
 * @property {number} band              the selected EQ band
 * @property {string} tab
 * @property {string[]} files
 * @property {string | null} fileSel
 * @property {'ok' | 'lost' | 'resync'} net   the control program
 * @property {string} conn              what the pill shows: connected, connecting, unit, silent, elsewhere, server
 * @property {import('./link_word.js').Link | null} link  the program's word on the connection, null until read
 * @property {number} connectSince      when this page saw a handshake begin or asked for one
 * @property {boolean} connectBusy      a handshake this page asked for is running
 * @property {Map<string, Edit>} pending edits the unit has not received, by key
 * @property {boolean} pendingAsked
 * @property {SetHere | null} setHere
 * @property {Record<string, number>} offSlopes  the slope chosen for a filter while it is off
 * @property {UiPreset | null} unitLive the unit's parameters as last read
 * @property {string | null} liveText   that read as text, to skip an unchanged one
 * @property {boolean} liveHeld         values were kept back from that read, to read again
 * @property {boolean} panels           the panels beside the console are built
 * @property {boolean} leaving          the page reloads itself (another unit): the browser need not ask
 * @property {Set<string>} unreadKeys   the unit's values the program never read, by key
 */

/** @type {State} */
export const S = {
  ui: defaultUi(),
  live: { connected: false, ip: '', preset: 1, preset_names: [] },
  // values the unit never reports: null until set from this computer
  eqbyp: Array(12).fill(null),
  gen: null,
  aes: [null, null],
  mode: 'unit', file: null, dirty: false,
  sel: 0, band: 0, tab: 'eq',
  files: [], fileSel: null,
  net: 'ok',            // the control program: ok, lost, resync
  conn: '',             // what the pill shows: connected, connecting, unit, silent, elsewhere, server
  link: null,           // the program's word on the connection (/api/connection), null until read
  connectSince: 0,      // when this page saw a handshake begin or asked for one
  connectBusy: false,
  pending: new Map(),   // key -> { kind, args, value }: edits the unit has not received
  pendingAsked: false,
  setHere: null,
  offSlopes: {},
  unitLive: null,
  liveText: null,
  liveHeld: false,
  panels: false,
  leaving: false,
  unreadKeys: new Set(),
};

/**
 * A channel by device index: inputs 0-3, outputs 4-11.
 * @param {number} c
 * @returns {AnyChannel}
 */
export const chan = c => (c < N_IN ? S.ui.inputs[c] : S.ui.outputs[c - N_IN]);
