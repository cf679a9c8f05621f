// Opens the page in headless chromium, waits until it shows a connected unit, then reads
// chromium's performance metrics at the start and end of a quiet window. Prints the main
// thread's busy share (task, script, layout and style time) and the CPU time of the whole
// browser (all its processes, from /proc) over the same window.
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
  await page.goto(url);
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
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
