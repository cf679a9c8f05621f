// The program's live feed: while it is open the page asks nothing periodically, yet the
// meters move and a program that falls silent is shown as gone; without a feed the page
// polls as before.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, freezeProgram, thawProgram, programsBack, feedCaughtUp, readsDone } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => {
  await browser.close();
  await programsBack();
});

// The requests the page starts during ms, the feed's own left out, and whether a meter moved.
async function quietFor(page, ms) {
  const seen = [];
  const note = r => { const u = new URL(r.url()); if (u.pathname !== '/api/stream') seen.push(`${r.method()} ${u.pathname}`); };
  page.on('request', note);
  const levels = () => page.$$eval('.meter', ms => ms.map(m => m.level ?? 0));
  const first = await levels();
  let moved = false;
  const end = Date.now() + ms;
  while (Date.now() < end) {
    await page.waitForTimeout(250);
    moved = moved || (await levels()).some((v, k) => v !== first[k]);
  }
  page.off('request', note);
  return { seen, moved };
}
const feedOpened = page => page.waitForRequest(r => new URL(r.url()).pathname === '/api/stream', { timeout: 15000 });

test('while the feed is open the page makes no periodic request, and the meters move', async () => {
  const { page, errors } = await openPage(browser);
  // the start-up reads, the backups listed once connected among them, are done
  await readsDone(page);
  const { seen, moved } = await quietFor(page, 6000);
  assert.deepEqual(seen, [], 'no request at rest');
  assert.ok(moved, 'the meters move from the feed');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a program that falls silent is shown as gone within seconds, and its feed comes back', async () => {
  const { page } = await openPage(browser);
  await feedCaughtUp(page);   // the feed runs
  const t0 = Date.now();
  freezeProgram('server');
  try {
    await page.waitForSelector('#conn[data-state=server]', { timeout: 10000 });
  } finally { thawProgram('server'); }
  const gone = Date.now() - t0;
  console.log(`frozen program seen after ${gone} ms`);
  assert.ok(gone < 4000, `seen after ${gone} ms`);
  const again = feedOpened(page);
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 15000 });
  await again;
  await readsDone(page);   // the reads of a program found again
  const { seen, moved } = await quietFor(page, 3000);
  assert.deepEqual(seen, [], 'the feed carries the page again');
  assert.ok(moved);
  await page.close();
});

test('a program without the feed is polled as before', async () => {
  const page = await browser.context.newPage();
  await page.route('**/api/stream*', r => r.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' }));
  await page.goto(`${process.env.D73_URL || 'http://127.0.0.1:5000'}/`);
  await page.waitForSelector('#conn[data-state=connected]', { timeout: 60000 });
  const { seen, moved } = await quietFor(page, 2000);
  assert.ok(seen.filter(r => r === 'GET /api/state').length >= 4, `the state is polled: ${seen.length} requests`);
  assert.ok(moved);
  await page.close();
});
