// Opens the page in headless chromium, waits until it shows a connected unit, then reads
// chromium's performance metrics at the start and end of a quiet window. Prints the main
// thread's busy share (task, script, layout and style time) and the CPU time of the whole
// browser (all its processes, from /proc) over the same window. Then the time from the
// start of the load to the unit's first values on screen, and from a click on a control to
// its request leaving the page. The url "blank" measures an empty page over the same window.
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const require = createRequire(path.join(process.env.NODE_PATH || '.', 'x.js'));
const { chromium } = require('playwright-core');
const [url = 'http://127.0.0.1:5000/', seconds = '20'] = process.argv.slice(2);
const windowS = Number(seconds);

const ticks = 100;   // USER_HZ on Linux
// CPU seconds used so far by the browser's processes (all, and the page's renderer alone),
// from /proc: unlike task durations these do not grow when other programs load the machine.
function treeCpu(rootPid) {
  const parent = new Map(), cpu = new Map();
  let renderer = 0;
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const s = readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(d), Number(f[1]));
      cpu.set(Number(d), Number(f[11]) + Number(f[12]));
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, t] of cpu) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p !== rootPid) continue;
      total += t;
      try { if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) renderer += t; } catch { /* gone */ }
      break;
    }
  }
  return { total: total / ticks, renderer: renderer / ticks };
}

const profile = mkdtempSync(path.join(tmpdir(), 'd73-bench-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
  viewport: { width: 1440, height: 920 },
});
try {
  const page = await context.newPage();
  const blank = url === 'blank';
  // every request the page starts, by the page's own clock, and every click it receives
  await page.addInitScript(() => {
    window.__sent = []; window.__clicks = [];
    const f = window.fetch;
    window.fetch = (path, opt) => { window.__sent.push([String(path), performance.now()]); return f(path, opt); };
    document.addEventListener('click', e => window.__clicks.push(e.timeStamp), true);
  });
  if (blank) await page.goto('data:text/html,<!doctype html><title>blank</title>');
  else {
    await page.goto(url);
    await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
  }
  await page.waitForTimeout(3000);   // start-up work done
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value]));
  const browserPid = context.browser()?.process?.()?.pid ?? findBrowserPid();
  const a = await read(), ca = browserPid ? treeCpu(browserPid) : null, t0 = performance.now();
  await page.waitForTimeout(windowS * 1000);
  const b = await read(), cb = browserPid ? treeCpu(browserPid) : null, wall = (performance.now() - t0) / 1000;
  const pct = k => (100 * (b[k] - a[k]) / wall).toFixed(2);
  console.log(`window: ${wall.toFixed(1)} s, page ${url}`);
  console.log(`main thread busy (TaskDuration): ${pct('TaskDuration')} % of one core`);
  console.log(`  script ${pct('ScriptDuration')} %, layout ${pct('LayoutDuration')} %, style ${pct('RecalcStyleDuration')} %`);
  console.log(`  layouts ${b.LayoutCount - a.LayoutCount}, style recalcs ${b.RecalcStyleCount - a.RecalcStyleCount}, DOM nodes ${b.Nodes}`);
  if (browserPid) {
    console.log(`page's renderer process: ${(100 * (cb.renderer - ca.renderer) / wall).toFixed(2)} % of one core`);
    console.log(`whole browser (all processes): ${(100 * (cb.total - ca.total) / wall).toFixed(2)} % of one core`);
  }
  if (!blank) {
    // first live values: the unit's parameters adopted and a meter drawn from the state
    const firstMs = [];
    for (let i = 0; i < 5; i++) {
      await page.reload({ waitUntil: 'commit' });
      firstMs.push(await page.evaluate(() => new Promise(resolve => {
        const seen = () => document.body.dataset.nodata === 'false' && document.querySelector('.meter')?.level !== undefined;
        const poll = () => (seen() ? resolve(performance.now()) : requestAnimationFrame(poll));
        poll();
      })));
    }
    console.log(`first live values on screen after the load starts: ${firstMs.map(v => v.toFixed(0)).join(', ')} ms`);
    await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
    await page.waitForTimeout(1000);
    // click to request: the mute of output 8, on and off, each click once the last one went out
    const lat = [];
    for (let i = 0; i < 100; i++) {
      await page.evaluate(() => { window.__sent.length = 0; window.__clicks.length = 0; });
      await page.click('.strip[data-ch="11"] .tog.mute');
      await page.waitForFunction(() => window.__sent.some(([p]) => p.endsWith('/api/mute')), null, { timeout: 5000 });
      lat.push(await page.evaluate(() => window.__sent.find(([p]) => p.endsWith('/api/mute'))[1] - window.__clicks[0]));
      await page.waitForFunction(() => document.body.dataset.sending === '0', null, { timeout: 5000 });
      await page.waitForTimeout(60);
    }
    lat.sort((a, b) => a - b);
    const q = p => lat[Math.min(lat.length - 1, Math.floor(p * lat.length))].toFixed(2);
    console.log(`click to request (${lat.length} clicks): median ${q(0.5)} ms, p99 ${q(0.99)} ms, max ${lat[lat.length - 1].toFixed(2)} ms`);
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}

function findBrowserPid() {
  // persistent contexts hide the process: find the chromium whose command line names our profile
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const cmd = readFileSync(`/proc/${d}/cmdline`, 'utf8');
      if (cmd.includes(profile) && !cmd.includes('--type=')) return Number(d);
    } catch { /* gone */ }
  }
  return 0;
}
