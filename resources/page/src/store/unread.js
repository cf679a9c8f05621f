// @ts-check
// The unit's values the program never read: they keep no value here, none is shown or sent
// as the unit's. A file's values are all its own.
import { S } from './state.js';

/** @param {string} key */
export const isUnread = key => S.mode === 'unit' && S.unreadKeys.has(key);
