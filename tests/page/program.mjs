// The page's actions in node, free of the page: a fake control program behind fetch, the
// browser's storage, and a fresh store before each test.
import { page } from './cases.mjs';

// Strings by key, as localStorage and sessionStorage keep them.
function fakeStorage() {
  const m = new Map();
  return { clear: () => m.clear(), getItem: k => (m.has(k) ? m.get(k) : null), setItem: (k, v) => { m.set(k, String(v)); }, removeItem: k => { m.delete(k); } };
}
globalThis.localStorage = fakeStorage();
globalThis.sessionStorage = fakeStorage();

// The program: every POST is recorded and answered by `answer` (ok unless a test says
// otherwise; a promise holds the answer back). Reads answer only where a test says (`read`),
// so no poll runs on after it.
const never = () => new Promise(() => {});
export const program = {
  /** @type {[string, any][]} */ posts: [],
  /** @type {(path: string, body: any) => any} */ answer: () => ({ ok: true }),
  /** @type {(path: string) => any} */ read: never,
};
globalThis.fetch = async (path, opt) => {
  if (opt.method === 'GET') return { ok: true, status: 200, headers: new Headers(), text: async () => JSON.stringify(await program.read(path)) };
  const body = JSON.parse(opt.body);
  program.posts.push([path, body]);
  const a = await program.answer(path, body);
  return { ok: true, status: 200, headers: new Headers(), text: async () => JSON.stringify(a) };
};

export const { S, subscribe } = await page('store/state');
const { defaultUi } = await page('rules/model');
const { history } = await page('actions/edits');
const { waitIdle } = await page('net/sender');

// A page that shows a connected unit with the default preset, nothing pending, no history.
export async function fresh() {
  await waitIdle();
  localStorage.clear();
  program.posts.length = 0;
  program.answer = () => ({ ok: true });
  program.read = never;
  Object.assign(S, {
    ui: defaultUi(), unitLive: defaultUi(), live: { connected: true, ip: '127.0.0.1', preset: 1, preset_names: [] },
    net: 'ok', mode: 'unit', file: null, dirty: false, pending: new Map(), pendingAsked: false,
    gen: null, eqbyp: Array(12).fill(null), aes: [null, null], busy: null, question: null, status: { text: 'Ready', kind: 'info' }, unreadKeys: new Set(), liveText: null, liveHeld: false,
  });
  history.undo.length = 0; history.redo.length = 0;
}
// Answers the next question the page asks with the choice `value`; resolves with its text.
export function answerNext(value) {
  return new Promise(resolve => {
    const off = subscribe('question', () => {
      const q = S.question;
      if (!q) return;
      off();
      resolve(q.text);
      q.answer(value);
    });
  });
}
// The POSTs to one route, as [path, body] pairs.
export const postsTo = path => program.posts.filter(([p]) => p === path);
