// Shared set-up: one headless chromium per test file, pages on the server under test,
// and direct API reads to check what the unit holds.
import { chromium } from 'playwright-core';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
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

// Opens the page and records every console error and uncaught exception on it.
export async function openPage(browser, { width = 1440, height = 920 } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(e.message));
  await page.goto(URL + '/');
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 60000 });
  return { page, errors };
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

// Answers the page's confirmation dialog when it asks.
export async function confirmIfAsked(page, timeout = 1500) {
  try {
    await page.waitForSelector('#modal-back.on', { timeout });
    await page.click('#modal-ok');
  } catch { /* it did not ask */ }
}

export async function commitNumber(page, selector, value) {
  await page.fill(selector, String(value));
  await page.press(selector, 'Enter');
}
