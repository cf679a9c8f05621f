// The page's three costs in one run, beside an empty page:
//  - at rest: the page and an empty page, each in a headless chromium of its own, open side
//    by side over the same window (60 s by default) with the meters running and nobody
//    touching anything; the CPU time of each browser's renderer and of all its processes,
//    from /proc (the processes' own time, which other programs' load does not inflate the
//    way task durations grow), in slices of 10 s and over the whole window;
//  - the first live values: reloads of the page, from the start of the load (the page's
//    own clock) to the unit's values adopted and a meter drawn;
//  - a click on a control to its request leaving the page: 100 clicks on a mute button,
//    from the click event to the page's fetch (wrapped before the page loads), and the same
//    on a plain button of the empty page, the floor of any page on this machine.
// With D73_BENCH_RIG=N a third browser shows the Rig view of the program's N units, at rest
// over the same window, against the page of one unit.
// The machine's load average is printed at the start and the end.
// Usage: node page.mjs URL [WINDOW_S]   (NODE_PATH names the folder holding playwright-core)
import { rmSync } from 'node:fs';
import { browserCpu, load, openChromium } from './browser.mjs';

const [url = 'http://127.0.0.1:5000/', seconds = '60'] = process.argv.slice(2);
const windowS = Number(seconds);
const SLICE_S = 10, RELOADS = 10, CLICKS = 100;

async function open(target) {
  return { ...(await openChromium()), target };
}

// Milliseconds from each click's event to the page's fetch that matches `sent`.
async function clickToRequest(page, selector, sent, settled) {
  const lat = [];
  for (let i = 0; i < CLICKS; i++) {
    await page.evaluate(() => { window.__sent.length = 0; window.__clicks.length = 0; });
    await page.click(selector);
    await page.waitForFunction(s => window.__sent.some(([p]) => p.endsWith(s)), sent, { timeout: 5000 });
    lat.push(await page.evaluate(s => window.__sent.find(([p]) => p.endsWith(s))[1] - window.__clicks[0], sent));
    await settled();
    await page.waitForTimeout(60);
  }
  return lat.sort((a, b) => a - b);
}

const quantiles = lat => {
  const q = p => lat[Math.min(lat.length - 1, Math.floor(p * lat.length))].toFixed(2);
  return `median ${q(0.5)} ms, p99 ${q(0.99)} ms, max ${lat[lat.length - 1].toFixed(2)} ms`;
};
const pct = (a, b, wall) => (100 * (b - a) / wall);
const f2 = v => v.toFixed(2);
console.log(`load average at the start: ${load()}`);
const rigUnits = Number(process.env.D73_BENCH_RIG || 0);
const shown = await open(url), empty = await open('blank');
const rig = rigUnits > 1 ? await open(url) : null;
try {
  const { page } = shown;
  // every request the page starts, by the page's own clock, and every click it receives
  await page.addInitScript(() => {
    window.__sent = []; window.__clicks = [];
    const f = window.fetch;
    window.fetch = (p, opt) => { window.__sent.push([String(p), performance.now()]); return f(p, opt); };
    document.addEventListener('click', e => window.__clicks.push(e.timeStamp), true);
  });
  await empty.page.goto('data:text/html,<!doctype html><title>blank</title>');
  await page.goto(url);
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
  if (rig) {
    // every row of the rig connected, as at rest in a show
    await rig.page.goto(url);
    await rig.page.click('#rig-open');
    await rig.page.waitForFunction(n => document.querySelectorAll('#rig-rows .rrow[data-state=connected]').length === n,
      rigUnits, { timeout: 180000 });
  }
  await page.waitForTimeout(3000);   // start-up work done

  // at rest, side by side
  const cdp = await shown.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value]));
  const rigCdp = rig ? await rig.context.newCDPSession(rig.page) : null;
  if (rigCdp) await rigCdp.send('Performance.enable');
  const rigMetrics = async () => (rigCdp ? Object.fromEntries((await rigCdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value])) : {});
  const g0 = await rigMetrics();
  const m0 = await metrics(), p0 = browserCpu(shown.profile), e0 = browserCpu(empty.profile), t0 = performance.now();
  const r0 = rig ? browserCpu(rig.profile) : null;
  const slices = [];
  let pa = p0, ea = e0, ta = t0;
  while ((performance.now() - t0) / 1000 < windowS - 0.5) {
    await new Promise(r => setTimeout(r, Math.min(SLICE_S, windowS - (performance.now() - t0) / 1000) * 1000));
    const pb = browserCpu(shown.profile), eb = browserCpu(empty.profile), tb = performance.now(), w = (tb - ta) / 1000;
    slices.push([pct(pa.renderer, pb.renderer, w), pct(ea.renderer, eb.renderer, w)]);
    pa = pb; ea = eb; ta = tb;
  }
  const m1 = await metrics(), wall = (ta - t0) / 1000;
  const r1 = rig ? browserCpu(rig.profile) : null;
  const g1 = await rigMetrics();
  const pr = pct(p0.renderer, pa.renderer, wall), er = pct(e0.renderer, ea.renderer, wall);
  console.log(`at rest, ${wall.toFixed(1)} s side by side, page ${url}`);
  console.log(`  page's renderer: ${f2(pr)} % of one core; empty page's renderer: ${f2(er)} %; above the empty page: ${f2(pr - er)} points`);
  console.log(`  whole browser: page ${f2(pct(p0.total, pa.total, wall))} %, empty page ${f2(pct(e0.total, ea.total, wall))} %`);
  console.log(`  slices of ${SLICE_S} s (page / empty): ${slices.map(([a, b]) => `${f2(a)}/${f2(b)}`).join('  ')}`);
  if (r0 && r1) {
    const rr = pct(r0.renderer, r1.renderer, wall);
    console.log(`  Rig view of ${rigUnits} units: renderer ${f2(rr)} %, above the empty page ${f2(rr - er)} points (${f2((rr - er) / Math.max(pr - er, 1e-9))}× the page's; goal ≤ 1.5×), whole browser ${f2(pct(r0.total, r1.total, wall))} %`);
    console.log(`  Rig view's main thread busy (TaskDuration) ${f2(100 * (g1.TaskDuration - g0.TaskDuration) / wall)} %, script ${f2(100 * (g1.ScriptDuration - g0.ScriptDuration) / wall)} %, layouts ${g1.LayoutCount - g0.LayoutCount}, style recalcs ${g1.RecalcStyleCount - g0.RecalcStyleCount}, DOM nodes ${g1.Nodes}`);
  }
  const mp = k => f2(100 * (m1[k] - m0[k]) / wall);
  console.log(`  page's main thread busy (TaskDuration) ${mp('TaskDuration')} %, script ${mp('ScriptDuration')} %, layouts ${m1.LayoutCount - m0.LayoutCount}, style recalcs ${m1.RecalcStyleCount - m0.RecalcStyleCount}, DOM nodes ${m1.Nodes}`);

  // first live values: the unit's parameters adopted and a meter drawn from the state
  const firstMs = [];
  for (let i = 0; i < RELOADS; i++) {
    await page.reload({ waitUntil: 'commit' });
    firstMs.push(await page.evaluate(() => new Promise(resolve => {
      const seen = () => document.body?.dataset.nodata === 'false' && document.querySelector('.meter')?.level !== undefined;
      const poll = () => (seen() ? resolve(performance.now()) : requestAnimationFrame(poll));
      poll();
    })));
    await page.waitForTimeout(500);
  }
  const sortedFirst = [...firstMs].sort((a, b) => a - b);
  console.log(`first live values after the load starts (${RELOADS} loads): median ${sortedFirst[Math.floor(RELOADS / 2)].toFixed(0)} ms, slowest ${sortedFirst[RELOADS - 1].toFixed(0)} ms (${firstMs.map(v => v.toFixed(0)).join(', ')})`);
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
  await page.waitForTimeout(1000);

  // click to request: the mute of output 8, on and off, each click once the last one went out
  const lat = await clickToRequest(page, '.strip[data-ch="11"] .tog.mute', '/api/mute',
    () => page.waitForFunction(() => document.body.dataset.sending === '0', null, { timeout: 5000 }));
  console.log(`click to request (${CLICKS} clicks): ${quantiles(lat)}`);
  // The same clicks on a plain button of the empty page whose handler only fetches: what the
  // browser itself takes to bring a click to a page, on this machine at this time.
  await empty.page.evaluate(() => {
    window.__sent = []; window.__clicks = [];
    const f = window.fetch;
    window.fetch = (p, opt) => { window.__sent.push([String(p), performance.now()]); return f(p, opt); };
    document.addEventListener('click', e => window.__clicks.push(e.timeStamp), true);
    document.body.innerHTML = '<button id="mute">Mute</button>';
    document.getElementById('mute').onclick = () => fetch('data:,mute').catch(() => {});
  });
  const floor = await clickToRequest(empty.page, '#mute', 'mute', async () => {});
  console.log(`  the same on a plain button of an empty page: ${quantiles(floor)}`);
} finally {
  for (const b of [shown, empty, rig]) {
    if (!b) continue;
    await b.context.close();
    rmSync(b.profile, { recursive: true, force: true });
  }
  console.log(`load average at the end: ${load()}`);
}
