// @ts-check
// Building and finding the page's elements.

/**
 * The first element that matches. Panels reach elements of many kinds by their ids, so the
 * result is left untyped.
 * @param {string} sel
 * @param {ParentNode} [root]
 * @returns {any}
 */
export const $ = (sel, root = document) => root.querySelector(sel);

/**
 * Every element that matches, in document order.
 * @param {string} sel
 * @returns {NodeListOf<HTMLElement>}
 */
export const $all = sel => document.querySelectorAll(sel);

/**
 * A new element: attrs sets class, text, on<event> listeners and other attributes.
 * @param {string} tag
 * @param {Record<string, any>} [attrs]
 * @param {...(Node | string | null | undefined)} kids
 * @returns {any}
 */
export const el = (tag, attrs = {}, ...kids) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const k of kids) if (k != null) e.append(k);
  return e;
};
