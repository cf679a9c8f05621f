// Small test pages side by side, each in a headless chromium of its own, over the same
// window: the CPU time of each one's renderer and of all its processes, from /proc, and
// the difference to the page named "empty" if it is among them. The pages draw meters on a
// canvas four times a second in the page or in a worker, or read a feed of server-sent
// events like the program's (FULL_STATE: a file holding one state to send, four a second).
// Usage: node sides.mjs WINDOW_S PAGE...   (NODE_PATH names the folder holding playwright-core)
//   e.g. node sides.mjs 40 empty timer main wPosted feedMain feedWorker
import { readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { browserCpu, load, openChromium } from './browser.mjs';
const windowS = Number(process.argv[2] || 40);
const names = process.argv.slice(3);

const draw = `
function drawAll(ctx, W, H, t) {
  ctx.clearRect(0, 0, W, H);
  for (let i = 0; i < 12; i++) {
    const x = 40 + i * 110, lv = 0.3 + 0.3 * Math.sin(t / 700 + i);
    const g = ctx.createLinearGradient(0, 400, 0, 40);
    g.addColorStop(0, '#2bb866'); g.addColorStop(0.55, '#38d67a'); g.addColorStop(0.55, '#ffd02e'); g.addColorStop(1, '#ff4b4b');
    ctx.fillStyle = g; ctx.fillRect(x, 400 - 360 * lv, 14, 360 * lv);
    ctx.fillStyle = '#fff'; ctx.fillRect(x, 400 - 360 * lv - 20, 14, 2);
    ctx.font = '9px sans-serif'; ctx.fillStyle = '#8b939e'; ctx.textAlign = 'center';
    ctx.fillText((-20 + i).toFixed(0), x + 7, 420);
  }
}`;
const shell = body => `<!doctype html><html><head><meta charset=utf-8><title>t</title></head><body style="margin:0;background:#1b1e22">${body}</body></html>`;
const worker = code => `const src = ${JSON.stringify(draw + code)};
const wk = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));`;
const pages = {
  empty: shell(''),
  timer: shell(`<script>let n=0; setInterval(() => { n++; }, 250);</script>`),
  main: shell(`<canvas id=c width=1440 height=450 style="position:absolute;left:0;top:0;width:1440px;height:450px"></canvas><script>${draw}
const ctx = c.getContext('2d'); setInterval(() => requestAnimationFrame(t => drawAll(ctx, 1440, 450, t)), 250);</script>`),
  mainDirect: shell(`<canvas id=c width=1440 height=450 style="position:absolute;left:0;top:0;width:1440px;height:450px"></canvas><script>${draw}
const ctx = c.getContext('2d'); setInterval(() => drawAll(ctx, 1440, 450, performance.now()), 250);</script>`),
  wTimer: shell(`<canvas id=c width=1440 height=450 style="position:absolute;left:0;top:0;width:1440px;height:450px"></canvas><script>
${worker(`onmessage = e => { const cv = e.data; const ctx = cv.getContext('2d'); setInterval(() => drawAll(ctx, 1440, 450, performance.now()), 250); };`)}
const off = c.transferControlToOffscreen(); wk.postMessage(off, [off]);</script>`),
  wRaf: shell(`<canvas id=c width=1440 height=450 style="position:absolute;left:0;top:0;width:1440px;height:450px"></canvas><script>
${worker(`onmessage = e => { const cv = e.data; const ctx = cv.getContext('2d'); setInterval(() => requestAnimationFrame(t => drawAll(ctx, 1440, 450, t)), 250); };`)}
const off = c.transferControlToOffscreen(); wk.postMessage(off, [off]);</script>`),
  wPosted: shell(`<canvas id=c width=1440 height=450 style="position:absolute;left:0;top:0;width:1440px;height:450px"></canvas><script>
${worker(`let ctx; onmessage = e => { if (e.data instanceof OffscreenCanvas) { ctx = e.data.getContext('2d'); return; } drawAll(ctx, 1440, 450, e.data); };`)}
const off = c.transferControlToOffscreen(); wk.postMessage(off, [off]); setInterval(() => wk.postMessage(performance.now()), 250);</script>`),
  sseFull: shell(`<script>const s = new EventSource('/sse/full'); let n = 0; s.addEventListener('state', e => { n += JSON.parse(e.data).meters ? 1 : 0; });</script>`),
  fetchFull: shell(`<script>(async () => { const r = await fetch('/sse/full'); const rd = r.body.getReader(); const dec = new TextDecoder(); let buf = '', n = 0;
for (;;) { const { value, done } = await rd.read(); if (done) break; buf += dec.decode(value, { stream: true }); let i; while ((i = buf.indexOf('\\n\\n')) >= 0) { const ev = buf.slice(0, i); buf = buf.slice(i + 2); const d = ev.slice(ev.indexOf('data: ') + 6); n += JSON.parse(d).meters ? 1 : 0; } } })();</script>`),
  feedMain: shell(`<canvas id=c width=1440 height=450 style="position:absolute;left:0;top:0;width:1440px;height:450px"></canvas><script>${draw}
const ctx = c.getContext('2d'); const s = new EventSource('/sse/full'); s.addEventListener('state', e => { const m = JSON.parse(e.data).meters; requestAnimationFrame(t => drawAll(ctx, 1440, 450, t)); });</script>`),
  feedWorker: shell(`<canvas id=c width=1440 height=450 style="position:absolute;left:0;top:0;width:1440px;height:450px"></canvas><script>
${worker(`let ctx; onmessage = e => { if (e.data instanceof OffscreenCanvas) { ctx = e.data.getContext('2d'); return; } drawAll(ctx, 1440, 450, e.data); };`)}
const off = c.transferControlToOffscreen(); wk.postMessage(off, [off]); const s = new EventSource('/sse/full'); s.addEventListener('state', e => { const m = JSON.parse(e.data).meters; wk.postMessage(performance.now()); });</script>`),
  wSmall: shell(`<canvas id=c width=360 height=120 style="position:absolute;left:0;top:0;width:360px;height:120px"></canvas><script>
${worker(`let ctx; onmessage = e => { if (e.data instanceof OffscreenCanvas) { ctx = e.data.getContext('2d'); return; } ctx.save(); ctx.scale(0.25, 0.25); drawAll(ctx, 1440, 450, e.data); ctx.restore(); };`)}
const off = c.transferControlToOffscreen(); wk.postMessage(off, [off]); setInterval(() => wk.postMessage(performance.now()), 250);</script>`),
  mainSmall: shell(`<canvas id=c width=360 height=120 style="position:absolute;left:0;top:0;width:360px;height:120px"></canvas><script>${draw}
const ctx = c.getContext('2d'); ctx.scale(0.25, 0.25); setInterval(() => requestAnimationFrame(t => drawAll(ctx, 1440, 450, t)), 250);</script>`),
  sseSmall: shell(`<script>const s = new EventSource('/sse/small'); let n = 0; s.addEventListener('meters', e => { n += JSON.parse(e.data).inputs ? 1 : 0; });</script>`),
};
const full = process.env.FULL_STATE ? readFileSync(process.env.FULL_STATE, 'utf8').replace(/\n/g, '') : JSON.stringify({ meters: { inputs: [1, 2, 3, 4], outputs: [1, 2, 3, 4, 5, 6, 7, 8] }, pad: 'x'.repeat(20000) });
const small = JSON.stringify({ inputs: [12.5, 30.25, 0, 0], outputs: [10, 11, 12, 13, 14, 15, 16, 17], limactive: [0, 0, 0, 0, 0, 0, 0, 0] });
const server = http.createServer((req, res) => {
  const p = req.url.replace(/\?.*/, '');
  if (p.startsWith('/sse/')) {
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
    const iv = setInterval(() => res.write(p === '/sse/full' ? `event: state\ndata: ${full}\n\n` : `event: meters\ndata: ${small}\n\n`), 250);
    req.on('close', () => clearInterval(iv));
    return;
  }
  const name = p.slice(1);
  if (!pages[name]) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': 'text/html' }); res.end(pages[name]);
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const cpu = (profile, all) => browserCpu(profile)[all ? 'total' : 'renderer'];
console.log(`load at start ${load()}; ${windowS} s; ${names.join(' ')}`);
const open = [];
for (const n of names) {
  const { profile, context, page } = await openChromium();
  page.on('console', m => { if (!/404/.test(m.text())) console.log(n, m.text()); }); page.on('pageerror', e => console.log(n, 'ERR', e.message));
  await page.goto(base + n);
  open.push({ n, profile, context });
}
await new Promise(r => setTimeout(r, 3000));
const a = open.map(o => cpu(o.profile)), A = open.map(o => cpu(o.profile, true)), t0 = performance.now();
await new Promise(r => setTimeout(r, windowS * 1000));
const b = open.map(o => cpu(o.profile)), B = open.map(o => cpu(o.profile, true)), w = (performance.now() - t0) / 1000;
const e = names.indexOf('empty'), pc = open.map((o, i) => 100 * (b[i] - a[i]) / w), pt = open.map((o, i) => 100 * (B[i] - A[i]) / w);
for (let i = 0; i < open.length; i++) console.log(`${open[i].n.padEnd(12)} ${pc[i].toFixed(2)} %` + (e >= 0 ? `  (+${(pc[i] - pc[e]).toFixed(2)})` : '') + `   whole browser ${pt[i].toFixed(2)} %` + (e >= 0 ? ` (+${(pt[i] - pt[e]).toFixed(2)})` : ''));
for (const o of open) { await o.context.close(); rmSync(o.profile, { recursive: true, force: true }); }
server.close();
console.log(`load at end ${load()}`);
