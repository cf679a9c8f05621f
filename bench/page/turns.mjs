// The first live values of several pages, in turns: before each reload the next page is
// copied where the server reads it, so every page meets the machine's load alike. Timed as
// page.mjs does: from the start of the load (the page's own clock) to the unit's values
// adopted and a meter drawn.
// Usage: node turns.mjs URL SERVED_FILE PAGE...   (D73_BENCH_ROUNDS reloads of each, 15)
import { copyFileSync, rmSync } from 'node:fs';
import { load, openChromium } from './browser.mjs';

const [url, served, ...pages] = process.argv.slice(2);
const ROUNDS = Number(process.env.D73_BENCH_ROUNDS || 15);

console.log(`load average at the start: ${load()}`);
const { profile, context, page } = await openChromium();
try {
  await page.goto(url);
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 90000 });
  await page.waitForTimeout(2000);
  const times = pages.map(() => []);
  for (let r = 0; r < ROUNDS; r++) {
    for (let i = 0; i < pages.length; i++) {
      copyFileSync(pages[i], served);
      await page.reload({ waitUntil: 'commit' });
      times[i].push(await page.evaluate(() => new Promise(resolve => {
        const seen = () => document.body?.dataset.nodata === 'false' && document.querySelector('.meter')?.level !== undefined;
        const poll = () => (seen() ? resolve(performance.now()) : requestAnimationFrame(poll));
        poll();
      })));
      await page.waitForTimeout(600);
    }
  }
  for (let i = 0; i < pages.length; i++) {
    const s = [...times[i]].sort((a, b) => a - b);
    console.log(`${pages[i]}: first live values, median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, slowest ${s[s.length - 1].toFixed(0)} ms (${times[i].map(v => v.toFixed(0)).join(', ')})`);
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  console.log(`load average at the end: ${load()}`);
}
