// @ts-check
// The unit's vocabularies in the orders of its lists, and the fixed numbers of the page.
// The program's tests read these literals: keep each on one declaration.

export const EQ_TYPES = ['Peak', 'Lo-shelf', 'Hi-shelf', 'LP-6', 'LP-12', 'HP-6', 'HP-12', 'Allpass1', 'Allpass2'];
export const XOVER_SLOPES = ['BW-6', 'BL-6', 'BW-12', 'BL-12', 'LR-12', 'BW-18', 'BL-18', 'BW-24', 'BL-24', 'LR-24',
  'BW-30', 'BL-30', 'BW-36', 'BL-36', 'LR-36', 'BW-42', 'BL-42', 'BW-48', 'BL-48', 'LR-48'];
export const COMP_TYPES = ['Bypass', 'LC-6', 'LC-12', 'HC-6', 'HC-12', '1.0', '2.0', '3.0', '5.0', '10'];
export const RATIOS = ['1:1', '1:1.1', '1:1.3', '1:1.5', '1:1.7', '1:2', '1:2.5', '1:3', '1:3.5', '1:4', '1:5', '1:6', '1:8', '1:10', '1:20', 'Limit'];
export const RATIO_VALUES = [1, 1.1, 1.3, 1.5, 1.7, 2, 2.5, 3, 3.5, 4, 5, 6, 8, 10, 20, Infinity];
export const GEN_SOURCES = ['Analogue inputs', 'Pink noise', 'White noise', 'Sine'];
export const SINE_FREQS = [20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800,
  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000];
/** @type {[number, number][]} */
export const METER_LADDER = [[-45, 0], [-30, 12], [-10, 35], [0, 55], [14, 85], [20, 100]];
export const FS = 96000;
export const N_IN = 4, N_OUT = 8;
export const GAIN_TYPES = new Set([0, 1, 2]);   // EQ types whose gain changes the response
// Link groups are named across both blocks, so a name means one group wherever it shows.
export const LINK_NAMES = [['L1', 'L2'], ['L3', 'L4', 'L5', 'L6']];
/** @type {Record<string, string>} */
export const LINK_COLOURS = { L1: '#3ea6ff', L2: '#38d67a', L3: '#ffb02e', L4: '#d86bff', L5: '#ff6b8b', L6: '#4fe0d0' };
