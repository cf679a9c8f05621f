// Shared set-up: one headless chromium per test file, pages on the server under test,
// and direct API reads to check what the unit holds.
import { chromium } from 'playwright-core';
import { mkdtempSync, mkdirSync, rmSync, readFileSync, writeFileSync, openSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const URL = process.env.D73_URL || 'http://127.0.0.1:5000';
export const ARTIFACTS = process.env.D73_ARTIFACTS || path.resolve('build/test-artifacts');
mkdirSync(ARTIFACTS, { recursive: true });

export async function launch() {
  const profile = mkdtempSync(path.join(tmpdir(), 'd73-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1440, height: 920 },
  });
  return {
    context,
    async close() { await context.close(); rmSync(profile, { recursive: true, force: true }); },
  };
}

// Opens the page and records every console error and uncaught exception on it. feed: false
// opens it as a browser without server-sent events would, so the page polls the program
// and a test can answer its polls.
export async function openPage(browser, { width = 1440, height = 920, feed = true } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  if (!feed) await page.addInitScript(() => { delete window.EventSource; });
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(e.message));
  watchRequests(page);
  await page.goto(URL + '/');
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 60000 });
  // the panels beside the console are built once its first values show
  await page.waitForSelector('body[data-built]', { state: 'attached', timeout: 10000 });
  return { page, errors };
}

// The colour the meters' canvas shows in the middle of meter ch's well, at `up` (0 the
// bottom row, 1 the top row) of its height: [r, g, b, a]. Asked of the page: a worker may
// hold the canvas's drawing, and answers after what it was given before.
export async function meterPixel(page, ch, up) {
  return page.evaluate(([c, u]) => {
    const cv = document.querySelector('#meters-cv'), o = cv.getBoundingClientRect(), k = window.devicePixelRatio || 1;
    const w = document.querySelector(`.meter[data-ch="${c}"] .well`), r = w.getBoundingClientRect();
    const x = Math.floor((r.left + w.clientLeft + w.clientWidth / 2 - o.left) * k);
    const y = Math.floor((r.top + w.clientTop + (1 - u) * (w.clientHeight - 1) - o.top) * k);
    return cv.pixelAt(x, y);
  }, [ch, up]);
}

export async function apiGet(route) {
  const r = await fetch(URL + route);
  if (!r.ok) throw new Error(`${route}: HTTP ${r.status}`);
  return r.json();
}
export async function apiPost(route, body = {}) {
  const r = await fetch(URL + route, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!r.ok) throw new Error(`${route}: HTTP ${r.status}`);
  return r.json();
}

// What the unit holds now: read its memory again, then its decoded preset.
export async function unitPreset() {
  const r = await apiPost('/api/refresh');
  if (!r.ok) throw new Error('refresh failed: the unit is not connected');
  return apiGet('/api/livestate');
}

// Waits until the page has no control value left to send.
export async function settled(page) {
  await page.waitForFunction(() => document.body.dataset.sending === '0', null, { timeout: 10000 });
}

// Answers the page's question with its OK button. The question must come: one that never
// comes fails the test, so a caller that is not sure the page asks finds out first.
export async function confirmAsked(page, timeout = 10000) {
  await page.waitForSelector('#modal-back.on', { timeout });
  await page.click('#modal-ok');
}

// Resolves once a request the page makes now has been seen, and with it every request the
// page made before: "nothing was sent" can then be checked without waiting a while.
export async function requestsSeen(page) {
  const marker = '/api/meters?seen=' + Math.random().toString(36).slice(2);
  const seen = page.waitForRequest(r => r.url().endsWith(marker));
  await page.evaluate(m => { fetch(m).catch(() => {}); }, marker);
  await seen;
}

// Resolves once the page has drawn two feed events sent after now (its meters moved twice):
// every change the program had made before now has reached the page with them or earlier.
// "The page did not take it" can then be checked without waiting a while.
export async function feedCaughtUp(page) {
  const levels = () => page.$$eval('.meter', ms => ms.map(m => m.level ?? 0));
  for (let k = 0; k < 2; k++) {
    const before = await levels();
    await page.waitForFunction(b => [...document.querySelectorAll('.meter')].some((m, i) => (m.level ?? 0) !== b[i]),
      before, { timeout: 10000, polling: 20 });
  }
}

// The page's requests to the program: those not yet answered, how many began, how many
// feeds were opened (the feed's own request stays open, so it is counted apart).
const requestsOf = new WeakMap();
function watchRequests(page) {
  const r = { open: new Set(), began: 0, feeds: 0 };
  page.on('request', q => {
    if (new globalThis.URL(q.url()).pathname === '/api/stream') r.feeds++;
    else { r.open.add(q); r.began++; }
  });
  const done = q => r.open.delete(q);
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  requestsOf.set(page, r);
}

// Resolves once the reads of a page's start (or of a program found again) are done: its
// feed is open, every request it began is answered, and two feed events came after that
// with no new request. A quiet window after this sees only what the page does at rest.
export async function readsDone(page, timeout = 15000) {
  const r = requestsOf.get(page);
  if (!r) throw new Error('readsDone needs a page opened by openPage');
  const end = Date.now() + timeout;
  for (;;) {
    while (r.feeds === 0 || r.open.size) {
      if (Date.now() > end) throw new Error(`the page's reads did not end: ${[...r.open].map(q => q.url()).join(' ')}`);
      await new Promise(res => setTimeout(res, 20));
    }
    const began = r.began;
    await feedCaughtUp(page);
    if (r.began === began && !r.open.size) return;
  }
}

// Linking channels whose settings differ asks which settings the group takes: keep them.
// The question must come (make the channels differ first).
export async function keepLinkedAsTheyAre(page, timeout = 10000) {
  await page.waitForSelector('#modal-back.on', { timeout });
  await page.click('#modal .btns button:text-is("Keep them as they are")');
}

export async function commitNumber(page, selector, value) {
  await page.fill(selector, String(value));
  await page.press(selector, 'Enter');
}

// ---- the programs under test, stopped and started again by tests of their absence ----
// tests/browser/run keeps each program's process id in WORK/{sim,server}.pid.
const WORK = process.env.D73_WORK;
const pidOf = name => Number(readFileSync(path.join(WORK, `${name}.pid`), 'utf8'));
const alive = pid => { try { process.kill(pid, 0); return true; } catch { return false; } };

export async function stopProgram(name) {
  const pid = pidOf(name);
  process.kill(pid, 'SIGTERM');
  for (let i = 0; i < 100 && alive(pid); i++) await new Promise(r => setTimeout(r, 50));
}
// The emulator on its address again (its frame log in WORK/sim.again.log), or the server in
// its folder (a new handshake follows). extra: more options for the emulator (its faults).
export async function startProgram(name, extra = []) {
  const log = openSync(path.join(WORK, `${name}.again.log`), 'a');
  const child = name === 'sim'
    ? spawn(process.env.D73_SIM, ['--host', '127.0.0.1', '--port', '9761', '-v', ...extra], { stdio: ['ignore', log, log], detached: true })
    : spawn(path.join(WORK, 'bin', 'd73-server'), [], { cwd: WORK, stdio: ['ignore', log, log], detached: true });
  child.unref();
  writeFileSync(path.join(WORK, `${name}.pid`), String(child.pid));
  if (name === 'sim') await new Promise(r => setTimeout(r, 300));
}
// A program that stops answering without going away.
export const freezeProgram = name => process.kill(pidOf(name), 'SIGSTOP');
export const thawProgram = name => process.kill(pidOf(name), 'SIGCONT');

// After a file that stops the programs, whatever happened in it: both run, the server thawed
// and connected, so one failed test does not fail every file after it.
export async function programsBack() {
  try { thawProgram('server'); } catch { /* gone */ }
  for (const name of ['sim', 'server']) {
    let running = false;
    try { running = alive(pidOf(name)); } catch { /* never started again */ }
    if (!running) await startProgram(name);
  }
  await waitConnected();
}

// The server started again answers requests (with or without a unit behind it).
export async function serverAnswers(timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    try { await apiGet('/api/connection'); return; } catch { /* not listening yet */ }
    if (Date.now() > end) throw new Error('the server did not answer');
    await new Promise(r => setTimeout(r, 100));
  }
}
export async function waitConnected(timeout = 90000) {
  const end = Date.now() + timeout;
  for (;;) {
    try { if ((await apiGet('/api/state')).connected) return; } catch { /* not answering yet */ }
    if (Date.now() > end) throw new Error('the server did not connect to the emulator');
    await new Promise(r => setTimeout(r, 500));
  }
}

// What the program knows of its units beyond what they report (pending edits, values set
// here) is kept by it for every browser. Each test file starts as a fresh browser did: with
// nothing known.
export async function forgetKnown() {
  const units = (await apiGet('/api/units')).units || [];
  for (const u of units) {
    const unit = u.first ? {} : { unit: u.address };
    const known = await apiGet(`/api/known${u.first ? '' : `?unit=${encodeURIComponent(u.address)}`}`);
    for (const section of Object.keys(known.known || {})) await apiPost('/api/known', { section, value: null, ...unit });
  }
}
try { await forgetKnown(); } catch { /* the program is not up: it starts knowing nothing */ }
// A request that may reach a unit: a POST, but not what the page hands the program to keep.
export const toUnit = r => r.method() === 'POST' && new globalThis.URL(r.url()).pathname !== '/api/known';
