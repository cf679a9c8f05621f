// @ts-check
// Values kept in this browser for the unit address the page shows.
import { makeStore } from '../rules/storage.js';
import { S } from './state.js';

export const store = makeStore(() => localStorage, () => S.live.ip);
