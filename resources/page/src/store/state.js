// @ts-check
// The page's one state: the preset it shows, what it knows of the unit and the program,
// and the selection, with a topic for each kind of change. Actions change it and emit the
// topic; views subscribe to the topics they draw. Nothing here touches the page.
//
// Topics:
//   'gain:3', 'band:4,2'  one parameter's value (its key, rules/keys.js)
//   'gain', 'band', ...   any value of that kind; the arguments come along
//   preset       a whole preset was loaded (a file, or the unit again)
//   preset-name  the working preset's name
//   conn         the connection as the pill says it (net, live, link, connectBusy)
//   live         the unit's LiveState was taken (address, slot names, preset number)
//   unread       the program's list of values it could not read
//   unread-keys  the unit's values not read changed (S.unreadKeys)
//   source       what the page shows: the unit or a file, edited, read or not
//   sel, tab, band-sel  the channel, tab and EQ band shown
//   history      the undo and redo lists      status    the footer's message
//   question     a question waits             busy      a push or recall runs
//   sending      edits are on their way       pending   the pending list changed
//   files        the preset file list         push      a push's result
//   verify-offer Verify asks to be used       eq        the EQ plot's overlays
//   slot-names   a slot was named here        interfaces  this computer's interfaces
//   units        the program's unit list     access    this page's role and the show lock     backups   the backup list
//   verify       what the unit did not take    events    the History tab's rows
import { defaultUi } from '../rules/model.js';
import { N_IN } from '../rules/vocab.js';
import { keyOf } from '../rules/keys.js';

/**
 * @typedef {import('../types').UiPreset} UiPreset
 * @typedef {import('../types').AnyChannel} AnyChannel
 * @typedef {import('../types').InputChannel} InputChannel
 * @typedef {import('../types').OutputChannel} OutputChannel
 * @typedef {import('../types').Edit} Edit
 * @typedef {import('../types').Generator} Generator
 * @typedef {import('../types').SetHere} SetHere
 * @typedef {{ connected: boolean, ip: string, preset: number, preset_names: string[], offline?: string, offlineName?: string }} Live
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
 * @property {import('../rules/link_word.js').Link | null} link  the program's word on the connection, null until read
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
 * @property {{ text: string, kind: string }} status  the footer's message: info, note, warn or error
 * @property {Question | null} question  the question the page's dialog shows
 * @property {Busy | null} busy          a push or recall that runs, edits waiting behind it
 * @property {boolean} sending           edits are on their way to the unit
 * @property {{ file: string, answer: import('../types').Answer } | null} push  the last push's result
 * @property {import('../types').Plan[]} plans  the last plans applied, the latest first
 * @property {boolean} verifyOffer       Verify asks to be used (after a push, restore or import)
 * @property {{ channel: number, values: unknown, colour: string, dash?: number[] }[]} overlays  curves drawn beside the EQ's own
 * @property {import('../types').UnitRow[]} units  the units the program runs
 * @property {{ name: string, address: string, time: string, preset_name: string, partial?: boolean, unread?: string[] }[]} backups  the program's backups, newest first
 * @property {string} backupError      why the last backup of this unit could not be written, as the program says
 * @property {{ what: string, unit: unknown, expected: unknown }[]} verify  what the unit did not take of what was sent
 * @property {{ listener: string, role: import('../rules/access_rules.js').Role, acting_role: import('../rules/access_rules.js').Role, name: string | null, lock: { locked: boolean, has_pin: boolean } }} access  what the program says of this page
 * @property {boolean} accessRevoked    this device is no longer paired
 * @property {string[]} interfaces       this computer's network interfaces, as "name address"
 * @property {HistoryLog} events          the History tab's rows of the program's log
 */
/**
 * @typedef {{ since?: string, until?: string, unit?: string, source?: string, kind?: string }} HistoryFilters
 * @typedef {Object} HistoryLog
 * @property {HistoryFilters} filters     those the rows were read with
 * @property {import('../types').HistoryRow[]} rows  newest first
 * @property {number | null} next         the id to read on below, null at the oldest
 * @property {boolean} read               an answer came for these filters
 * @property {boolean} running            the history records
 * @property {string} stopped             why it does not, as the program says
 * @property {string} error               why the last read failed
 */
/**
 * @typedef {{ label: string, value: unknown, primary?: boolean }} Choice
 * @typedef {{ text: string, lines?: string[], choices: Choice[], answer: (v: unknown) => void }} Question
 * @typedef {{ what: string, total: number, estimate: (ms: number) => number, t0: number, held: Map<string, Edit>, progress?: { unit: string, sent: number, commands: number }[] }} Busy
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
  status: { text: 'Ready', kind: 'info' },
  question: null,
  busy: null,
  sending: false,
  push: null,
  plans: [],
  verifyOffer: false,
  overlays: [],
  interfaces: [],
  access: { listener: 'local', role: 'administrator', acting_role: 'administrator', name: null, lock: { locked: false, has_pin: false } },
  accessRevoked: false,
  units: [],
  backups: [],
  backupError: '',
  verify: [],
  events: { filters: {}, rows: [], next: null, read: false, running: true, stopped: '', error: '' },
};

/** @type {Map<string, Set<(...data: any[]) => void>>} */
const topics = new Map();
/**
 * Calls fn at every emit of the topic, until the returned function is called.
 * @param {string} topic
 * @param {(...data: any[]) => void} fn
 * @returns {() => void}
 */
export function subscribe(topic, fn) {
  let fns = topics.get(topic);
  if (!fns) topics.set(topic, (fns = new Set()));
  fns.add(fn);
  const list = fns;
  return () => { list.delete(fn); };
}
/** @type {((key: string) => void)[]} */
const afterValues = [];
// Told after every emit of a parameter's topic, so a mark on what the controls show stays on.
/** @param {(key: string) => void} fn */
export function afterValue(fn) { afterValues.push(fn); }
/** @param {string} topic @param {...any} data */
export function emit(topic, ...data) {
  const fns = topics.get(topic);
  if (fns) for (const fn of [...fns]) fn(...data);
  if (topic.includes(':')) for (const fn of afterValues) fn(topic);
}
/**
 * One parameter changed: its own topic, then its kind's with the arguments.
 * @param {string} kind @param {number[]} args
 */
export function emitValue(kind, args) {
  emit(keyOf(kind, args));
  emit(kind, args);
}
// A whole new preset: every parameter's topic.
export function emitValues() {
  for (const topic of [...topics.keys()]) if (topic.includes(':')) emit(topic);
}

/**
 * A channel by device index: inputs 0-3, outputs 4-11.
 * @param {number} c
 * @returns {AnyChannel}
 */
export const chan = c => (c < N_IN ? S.ui.inputs[c] : S.ui.outputs[c - N_IN]);
