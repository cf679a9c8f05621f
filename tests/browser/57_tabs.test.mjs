// Many tabs of one browser. A browser opens at most six connections to one program and a
// feed holds one, so six tabs with a feed each left every tab's requests waiting. Tabs now
// share a unit's feed, a tab that goes hands it to another, and at most four feeds run at
// once: every tab's requests still go out. 127.0.0.3 to .7 have no unit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, URL as BASE, apiGet, apiPost } from './lib.mjs';

const OTHERS = ['127.0.0.3', '127.0.0.4', '127.0.0.5', '127.0.0.6', '127.0.0.7'];
const MUTE = '.strip[data-ch="11"] .tog.mute';
let browser;
let streams = [];   // the feeds opened, by every tab of the browser
before(async () => {
  browser = await launch();
  browser.context.on('request', r => { if (new URL(r.url()).pathname === '/api/stream') streams.push(r.url()); });
});
after(async () => {
  const listed = (await apiGet('/api/units')).units.map(u => u.address);
  for (const address of OTHERS) if (listed.includes(address)) await apiPost('/api/units/remove', { address });
  await browser.close();
});

// A tab showing `unit` ('' the first), once its first reads are done.
async function tab(unit = '') {
  const page = await browser.context.newPage();
  await page.addInitScript(u => sessionStorage.setItem('d73.unit', u), unit);
  await page.goto(`${BASE}/`);
  await page.waitForFunction(() => document.querySelector('#conn')?.dataset.state && document.body.dataset.built !== undefined,
    null, { timeout: 30000, polling: 100 });
  return page;
}
// Whether a request of the tab's own is answered within 5 s.
const answered = page => page.evaluate(async () => {
  const stop = new AbortController();
  setTimeout(() => stop.abort(), 5000);
  try { return (await fetch('/api/state', { signal: stop.signal })).ok; } catch { return false; }
});
const shows = (page, pressed) => page.waitForFunction(([s, p]) => document.querySelector(s).getAttribute('aria-pressed') === p,
  [MUTE, pressed], { timeout: 8000, polling: 100 });
// Waits (up to 10 s) until what the browser did meets cond.
async function until(cond, what) {
  for (const end = Date.now() + 10000; !cond();) {
    if (Date.now() > end) assert.fail(`${what}: not within 10 s`);
    await new Promise(r => setTimeout(r, 20));
  }
}
const states = pages => Promise.all(pages.map(p => p.$eval('#conn', e => e.dataset.state)));

test('eight tabs of one unit read one feed, each request goes out, and a closed reader hands the feed on', async () => {
  const tabs = [];
  for (let i = 0; i < 8; i++) tabs.push(await tab());
  assert.deepEqual(await Promise.all(tabs.map(answered)), tabs.map(() => true), 'every tab is answered');

  // once every tab shows an edit made from the last one, all of them are fed: by one feed
  const before = await tabs[0].getAttribute(MUTE, 'aria-pressed');
  const flipped = String(before !== 'true');
  await tabs[7].click(MUTE);
  await Promise.all(tabs.map(p => shows(p, flipped)));
  assert.equal(streams.length, 1, `feeds opened: ${streams.length}`);

  // the tab reading the feed goes: another reads it, and nothing tells of a program gone
  await tabs.shift().close();
  await until(() => streams.length >= 2, 'another tab opens the feed');
  await tabs[6].click(MUTE);
  await Promise.all(tabs.map(p => shows(p, before)));
  assert.equal(streams.length, 2, 'one other tab opened the feed');
  assert.deepEqual(await states(tabs), tabs.map(() => 'connected'));
  for (const p of tabs) await p.close();
});

test('tabs of six units: four feeds, the other two tabs poll, and every tab is answered', async () => {
  for (const address of OTHERS) assert.equal((await apiPost('/api/units/add', { address })).ok, true, address);
  streams = [];
  const tabs = [];
  for (const unit of ['', ...OTHERS]) tabs.push(await tab(unit));
  await until(() => new Set(streams).size >= 4, 'four feeds open');
  assert.deepEqual(await Promise.all(tabs.map(answered)), tabs.map(() => true), 'every tab is answered');
  assert.equal(new Set(streams).size, 4, `feeds: ${streams.join(', ')}`);
  // each shows its own unit's state: the first connected, the others with no unit there
  const shown = await states(tabs);
  assert.equal(shown[0], 'connected');
  assert.ok(shown.slice(1).every(s => s !== 'connected' && s !== 'server'), shown.join(', '));
  for (const p of tabs) await p.close();
});
