// The shapes the page exchanges with the control program, and its own records.

/** One EQ band: frequency Hz, gain dB, Q, type index into EQ_TYPES. */
export interface Band { f: number; g: number; q: number; t: number; bypass: boolean }
/** A crossover filter: type indexes the crossover slope list. */
export interface Filter { on: boolean; f: number; type: number }
export interface Gate { threshold: number; attack: number; hold: number; release: number }
export interface Comp { threshold: number; ratio: number; attack: number; release: number; knee: number; type: number }
export interface Limiter { threshold: number; attack: number; release: number; ratio: number; knee: number }

interface ChannelBase { name: string; gain: number; delay: number; muted: boolean; polarity: boolean; eq: Band[]; link_mask: number }
export interface InputChannel extends ChannelBase { gate: Gate; comp: Comp }
export interface OutputChannel extends ChannelBase {
  matrix: number[]; matrix_db: number[]; lim: number | null; limiter: Limiter; xover: { hp: Filter; lp: Filter };
}
export type Channel = InputChannel | OutputChannel;
/** A channel taken by device index: the members of its own direction are there. */
export type AnyChannel = ChannelBase & Partial<Omit<InputChannel, keyof ChannelBase>> & Partial<Omit<OutputChannel, keyof ChannelBase>>;
/** A whole preset in the page's shape, as /api/livestate and /api/prs/load give it. */
// unread: the places of the unit's values the program never read (the unit's live preset only)
export interface UiPreset { preset_name: string; inputs: InputChannel[]; outputs: OutputChannel[]; unread?: string[] }

/** The meters record: bar positions 0-100 per channel, limiter lamps per output. */
export interface Meters { inputs?: number[]; outputs?: number[]; limactive?: number[] }
/** What /api/state gives. */
export interface LiveState { connected: boolean; ip: string; preset: number; preset_names: string[]; meters?: Meters; offline?: string; offline_unit?: string }

/** The generator as last set from this page. */
export interface Generator { source: number; freq_idx: number }
/** One edit on its way to the unit, or kept because it did not reach it; group: the channels a linked edit changed when it was made. */
export interface Edit { kind: string; args: number[]; value: unknown; via?: string; group?: number[] }
/** Values the unit never reports, as last sent from this computer. */
export interface SetHere { eqbyp: (boolean | null)[]; gen: Generator | null; aes: (boolean | null)[] }

/** The JSON answers of the program's routes; each route fills the members it has. */
export interface Answer {
  ok?: boolean; error?: string; file?: string; ip?: string; sent?: number;
  state?: LiveState; pushed?: Record<string, number>;
  /** places of values not read from the unit: left out of a push or restore, not read back */
  skipped?: string[]; unread?: string[];
  /** /api/state: the LiveState with its meters */
  connected?: boolean; preset_names?: string[]; meters?: Meters;
  /** a slot number in /api/state, a whole preset in /api/prs/load */
  preset?: number | UiPreset;
  /** /api/livestate: the unit's preset */
  preset_name?: string; inputs?: InputChannel[]; outputs?: OutputChannel[];
  /** /api/units, and the address /api/units/add and /remove took; saved is false when the list could not be saved */
  units?: UnitRow[]; address?: string; saved?: boolean; name?: string;
  /** /api/unit_ip and /api/units/remove: a long operation runs on the unit and the change waits for a yes */
  running?: string;
  /** /api/known: what this computer knows of the unit, and where its record stands */
  known?: Record<string, unknown>; version?: number; conflict?: boolean;
  /** /api/eq_import: every band of the channel as the unit will hold it, and what changed on the way */
  bands?: { band: number; gain: number; freq: number; q: number; type: number; bypass: boolean }[]; notes?: string[];
  /** /api/backups, newest first */
  backups?: { name: string; address: string; time: string; preset_name: string }[];
  /** /api/compare (a, b) and /api/verify (unit, expected) */
  differences?: { what: string; a?: unknown; b?: unknown; unit?: unknown; expected?: unknown; units?: string }[];
  /** /api/events: whether the history records, a page of its rows, newest first, and the id to go on below */
  history?: { running: boolean; error?: string | null }; events?: HistoryRow[]; next?: number | null;
  /** a push's or a restore's first call: the plan to approve; its second: the unit's outcome */
  plan?: Plan;
}
/** A change of many values as the program plans it: per unit from -> to, counts, time */
export interface Plan {
  id: string; source?: string; count: number; seconds: number; state?: string;
  units?: { unit: string; count: number; not_known: number; commands: number; seconds: number; raises?: boolean; muted_first?: string[];
    changes: { path: string; what: string; from: unknown; to: unknown; units?: string }[];
    kept: { path: string; why: string }[] }[];
  result?: string;
}

/** One row of the program's history: a change with its values, or an event. */
export interface HistoryRow {
  id: number; time: string; time_ms: number; unit: string; source: string; detail: string; kind: string;
  path: string; what: string; from: unknown; to: unknown; units: string;
}

/** One unit of /api/units: its name, its state in the words of the status line, its working preset, whether a meter clips or a limiter acts, and the version of what this computer knows of it. */
export interface UnitRow { address: string; name: string; connected: boolean; state: string; first: boolean; preset: string; clip: boolean; limiting: boolean; known?: number }

/** Key-value storage as the browser's localStorage offers it. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** One unit of /api/rig; null where the program does not know the value. */
export interface RigUnit {
  id: string; name: string; role: string; address: string | null;
  state: string; phase: string; connected: boolean;
  meters: { inputs: number[]; outputs: number[]; clip: boolean[]; limiting: boolean[] } | null;
  mutes: { inputs: (boolean | null)[]; outputs: (boolean | null)[] } | null;
  preset: { number: number; name: string } | null;
  differences: number | null; unread_blocks: number | null; last_backup: string | null;
}
/** /api/rig: every unit of the open show (or every unit the program runs). */
export interface RigAnswer { show: string | null; units: RigUnit[]; outputs: number; undo: number }
/** /api/mute_all */
export interface MuteAnswer {
  ok?: boolean; error?: string; muted?: number; unmuted?: number; already?: number;
  failed?: { unit: string; cause: string }[]; undo?: number;
}
/** /api/groups/trim, mute, polarity */
export interface GroupAnswer {
  ok?: boolean; error?: string; changed?: number; in_show?: number;
  clamped?: { unit: string; channel: string; stopped_at: string }[];
  failed?: { unit: string; channel: string; cause: string }[];
}
/** /api/show */
export interface ShowAnswer {
  show: { name: string; changed: boolean; units: { id: string; name: string; role: string; address: string | null }[];
    groups: { name: string; members: { unit: string; channel: number; label: string }[] }[] } | null;
}
