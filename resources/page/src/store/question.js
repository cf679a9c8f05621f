// @ts-check
// A question for the user: the store holds it until it is answered, the page's dialog shows
// it. One at a time; the next waits for the answer to the one before.
import { emit, S } from './state.js';

/** @typedef {import('./state.js').Choice} Choice */

let chain = Promise.resolve();
/**
 * @param {string} text
 * @param {string | Choice[]} [buttons] an OK label (with Cancel before it), or the choices;
 *   the first choice is the answer of Escape and Cancel
 * @param {string[]} [lines] listed under the text: what a plan changes
 * @returns {Promise<any>} the chosen value
 */
export function ask(text, buttons = 'OK', lines = []) {
  const choices = Array.isArray(buttons) ? buttons : [{ label: 'Cancel', value: false }, { label: buttons, value: true, primary: true }];
  const run = () => new Promise(resolve => {
    /** @type {import('./state.js').Question} */
    const q = { text, lines, choices, answer: v => { if (S.question !== q) return; S.question = null; emit('question'); resolve(v); } };
    S.question = q;
    emit('question');
  });
  const p = chain.then(run);
  chain = p.catch(() => {});
  return p;
}
