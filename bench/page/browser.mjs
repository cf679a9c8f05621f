// What the page benches share: a headless chromium with a profile folder of its own, whose
// processes are found by that folder's name, and their CPU time from /proc.
// NODE_PATH names the folder holding playwright-core.
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const require = createRequire(path.join(process.env.NODE_PATH || '.', 'x.js'));
const { chromium } = require('playwright-core');
const TICKS = 100;   // USER_HZ on Linux

export const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// A browser of its own, its first page at 1440 x 920.
export async function openChromium() {
  const profile = mkdtempSync(path.join(tmpdir(), 'd73-bench-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1440, height: 920 },
  });
  const page = context.pages()[0] || await context.newPage();
  return { profile, context, page };
}

// CPU seconds used so far by one browser's processes (all, and its renderers alone).
export function browserCpu(profile) {
  let total = 0, renderer = 0;
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const cmd = readFileSync(`/proc/${d}/cmdline`, 'utf8');
      if (!cmd.includes(profile)) continue;
      const s = readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      const t = Number(f[11]) + Number(f[12]);
      total += t;
      if (cmd.includes('--type=renderer')) renderer += t;
    } catch { /* gone */ }
  }
  return { total: total / TICKS, renderer: renderer / TICKS };
}
