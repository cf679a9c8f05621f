// @ts-check
// The program's word on the connection (/api/connection), read into what the page shows:
// the pill's state, the handshake's progress and the values the unit did not send.
import { N_IN } from './vocab.js';

/**
 * @typedef {{ state: string, done?: number, total?: number, error?: string, unread_blocks?: number[], unread?: string[] }} Link
 */

// "connected" while the state says not: the connection just dropped and the program tries
// again at once, or the two answers crossed
/** @type {Record<string, string>} */
export const LINK_STATE = { connected: 'connecting', connecting: 'connecting', unreachable: 'unit', not_answering: 'silent', elsewhere: 'elsewhere' };

/**
 * The handshake's progress as the program reports it: [done, total], or null.
 * @param {Link | null} l
 * @returns {[number, number] | null}
 */
export function linkProgress(l) {
  if (!l || l.state !== 'connecting') return null;
  const done = Number(l.done), total = Number(l.total);
  return Number.isFinite(done) && Number.isFinite(total) && total > 0 ? [Math.min(Math.max(done, 0), total), total] : null;
}

/**
 * @param {Link | null} l
 * @returns {string[]}
 */
export const unreadList = l => (l && Array.isArray(l.unread) ? l.unread.filter(p => typeof p === 'string') : []);

/**
 * Values the unit did not send, by channel: { 1: ['gain', 'eq/3'], 5: ['muted'] }.
 * @param {string[]} paths
 * @returns {Record<number, string[]>}
 */
export function unreadByChannel(paths) {
  /** @type {Record<number, string[]>} */
  const out = {};
  for (const p of paths) {
    const m = /^\/(inputs|outputs)\/(\d+)\/(.+)$/.exec(p);
    if (!m) continue;
    const c = Number(m[2]) + (m[1] === 'outputs' ? N_IN : 0);
    (out[c] = out[c] || []).push(m[3]);
  }
  return out;
}
