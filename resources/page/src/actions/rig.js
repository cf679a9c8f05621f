// @ts-check
// The rig's actions: read the rig and the open show into the store, and ask the program to
// mute, unmute, trim, bind and keep shows. Confirmations are asked here, where the counts
// are known; the answers are told in the status line.
import { unitNamed } from './plans.js';
import { api, postAnswer, POLL_TIMEOUT_MS } from '../net/api.js';
import { feeding } from '../net/feed.js';
import { planLines, planWords } from '../rules/plan_lines.js';
import { groupReport, muteQuestion, muteReport, parseMembers } from '../rules/rig_rules.js';
import { ask } from '../store/question.js';
import { RIG } from '../store/rig.js';
import { emit } from '../store/state.js';
import { status } from '../store/status.js';

/** @typedef {import('../types').RigAnswer} RigAnswer */
/** @typedef {import('../types').RigUnit} RigUnit */

// Without the feed the open view reads the rig this often.
export const RIG_POLL_MS = 1000;
// The longest a bound unit's first read may take: its handshake.
const BIND_WAIT_MS = 90000;

/** What the feed brings. @param {RigAnswer} answer */
export function takeRig(answer) {
  RIG.rig = answer;
  emit('rig');
}

export async function readRig() {
  try {
    const [r, s, list] = await Promise.all([
      api('GET', '/api/rig', undefined, { timeout: POLL_TIMEOUT_MS }),
      api('GET', '/api/show', undefined, { timeout: POLL_TIMEOUT_MS }),
      api('GET', '/api/shows', undefined, { timeout: POLL_TIMEOUT_MS }),
    ]);
    RIG.rig = /** @type {any} */ (r);
    RIG.show = /** @type {any} */ (s).show;
    RIG.shows = /** @type {any} */ (list).shows || [];
  } catch { /* the connection state says why */ }
  emit('rig');
}

// The open view's poll: the feed brings the rows; the open show and the list of shows are
// read here all the same (another tab may open or save one).
export const pollRig = () => (!feeding() ? readRig() : readShow());

export async function readShow() {
  try {
    const [s, list] = await Promise.all([
      api('GET', '/api/show', undefined, { timeout: POLL_TIMEOUT_MS }),
      api('GET', '/api/shows', undefined, { timeout: POLL_TIMEOUT_MS }),
    ]);
    RIG.show = /** @type {any} */ (s).show;
    RIG.shows = /** @type {any} */ (list).shows || [];
  } catch { /* as above */ }
  emit('rig');
}

/** @param {string} path @param {object} body @param {string} what */
export async function groupChange(path, body, what) {
  const r = /** @type {import('../types').GroupAnswer} */ (await postAnswer(path, body));
  if (r.error && r.changed === undefined) { status(r.error, 'error'); return; }
  status(groupReport(what, r), r.ok ? 'info' : 'warn');
  await readRig();
}

/** @param {boolean} mute @param {RigUnit} [only] */
export async function muteAll(mute, only) {
  if (!RIG.rig) await readRig();
  const rig = RIG.rig;
  if (!rig) return;
  if (!await ask(muteQuestion(rig, mute, only), mute ? 'Mute' : 'Unmute')) return;
  const r = /** @type {import('../types').MuteAnswer} */ (await postAnswer('/api/mute_all', only ? { mute, id: only.id } : { mute }));
  status(r.error || muteReport(r), r.ok ? 'info' : 'warn');
  await readRig();
}

export async function undoMute() {
  const undo = RIG.rig?.undo;
  if (!undo) return;
  if (!await ask(`Unmute the ${undo} outputs the last Mute all muted?`, 'Unmute')) return;
  const r = /** @type {import('../types').MuteAnswer} */ (await postAnswer('/api/mute_all', { undo: true }));
  status(r.error || muteReport(r), r.ok ? 'info' : 'warn');
  await readRig();
}

/** A show request; its refusal is told and changes nothing. @param {string} path @param {object} body @param {string} done */
export async function showAction(path, body, done) {
  try {
    const r = await postAnswer(path, body);
    if (r.ok) status(done); else status(r.error || 'Refused', 'error');
  } catch (e) {
    status(/** @type {Error} */ (e).message, 'error');
  }
  await readRig();
}

/**
 * Gives a show unit its address, waits for the unit's settings, then offers what to do with
 * the differences: leave both (the safe answer, and Escape's), take the unit's into the show,
 * or send the show's to the unit.
 * @param {string} id @param {string} address
 */
export async function bind(id, address) {
  /** @type {any} */
  let r = await postAnswer('/api/show/bind', address ? { id, address } : { id });
  const until = performance.now() + BIND_WAIT_MS;
  while (r.ok && r.differences === null && performance.now() < until) {
    status(`${r.id}: waiting for the unit's settings (${r.state})…`);
    await new Promise(resolve => setTimeout(resolve, RIG_POLL_MS));
    r = await postAnswer('/api/show/bind', { id });
  }
  await readRig();
  if (!r.ok) { status(r.error || 'Not bound', 'error'); return; }
  const name = RIG.show?.units.find(u => u.id === id)?.name ?? id;
  if (r.differences === null) { status(`${name}: the unit's settings were not read (${r.state})`, 'warn'); return; }
  if (!r.differences.length) { status(`${name} at ${r.address} holds the show's settings`); return; }
  // the show's settings as a plan first: the choice to send is its approval, so the question
  // lists the plan's values from -> to; without a plan it names the differences
  /** @type {any} */
  const plan = await postAnswer('/api/show/bind/send', { id });
  const planned = plan.ok && plan.plan;
  const listed = r.differences.slice(0, 6).map((/** @type {any} */ d) => d.what).join('; ');
  const more = r.differences.length > 6 ? `; and ${r.differences.length - 6} more` : '';
  const words = planned ? planWords(plan.plan, 'The unit holds the values the show sends.') : ` (${listed}${more}).`;
  const choice = await ask(`${name} at ${r.address}: ${r.differences.length} parameters differ from the show.${words}`, [
    { label: 'Leave both', value: 'leave' },
    { label: 'Take the unit\'s into the show', value: 'take' },
    { label: 'Send the show\'s to the unit', value: 'send', primary: true },
  ], planned ? planLines(plan.plan, unitNamed) : []);
  if (choice === 'take') {
    const t = await postAnswer('/api/show/bind/take', { id });
    status(t.ok ? `${name}: the show now holds the unit's settings` : t.error, t.ok ? 'info' : 'error');
  } else if (choice === 'send') {
    status(`${name}: sending the show's settings…`);
    const p = planned ? await postAnswer('/api/show/bind/send', { id, plan: plan.plan.id }) : plan;
    status(p.ok ? `${name}: the show's settings were sent` : p.error, p.ok ? 'info' : 'error');
  } else {
    status(`${name}: both left as they are`);
  }
  await readRig();
}

// Whether the open show may be left: asked first when it has changes not saved.
export async function leaveShow() {
  await readShow();
  const show = RIG.show;
  if (!show?.changed) return true;
  return ask(`The show ${show.name} has changes that are not saved. Leave it without saving them?`, 'Leave without saving');
}

// A unit at an address the program reads starts from what it holds; any other from the
// seed, to be bound and compared when its unit is at hand.
/** @param {string} name @param {string} role @param {string} address */
export async function addShowUnit(name, role, address) {
  const body = { name, role, address: address || null };
  /** @type {any} */
  let r = address ? await postAnswer('/api/show/units/add', { ...body, from: 'unit' }) : null;
  let seeded = false;
  if (!r?.ok && !(r?.error && !/not been read/.test(r.error))) {
    r = await postAnswer('/api/show/units/add', { ...body, from: 'seed' });
    seeded = !!address;
  }
  if (!r.ok) status(r.error || 'The unit was not added', 'error');
  else status(seeded ? `Unit ${name} added with the seed's settings: bind it to compare with its unit` : `Unit ${name} added to the show`);
  await readRig();
}

/** A group from the form's text. @param {string} name @param {string} text */
export async function addGroup(name, text) {
  const parsed = parseMembers(text, RIG.show?.units || []);
  if ('error' in parsed) { status(parsed.error, 'error'); return; }
  await showAction('/api/groups/add', { name, members: parsed.members }, `Group ${name} added`);
}
