// At 150 % zoom (the CSS size of 1440 x 920 and 1280 x 720 then) the header with the
// connection stays in view, nothing needs scrolling sideways, and small text is legible.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// the contrast of an element's text against the first painted background behind it
const contrastOf = el => {
  const rgb = c => c.match(/[\d.]+/g).map(Number);
  const lum = ([r, g, b]) => { const f = v => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); }; return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
  let bg = null;
  for (let e = el; e && !bg; e = e.parentElement) { const c = getComputedStyle(e).backgroundColor; if (rgb(c)[3] !== 0 && !c.startsWith('rgba(0, 0, 0, 0')) bg = c; }
  const a = lum(rgb(getComputedStyle(el).color)), b = lum(rgb(bg || 'rgb(18, 20, 23)'));
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
};

for (const [w, h] of [[960, 613], [853, 480]]) {
  test(`${w} x ${h} CSS pixels: the header stays, everything is reachable without scrolling sideways`, async () => {
    const { page, errors } = await openPage(browser, { width: w, height: h });
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(sideways <= 0, `the page scrolls ${sideways} px sideways`);
    for (const sel of ['#status', '#btn-undo', '#preset-badge', '#card-files', '#card-push', '#file-push', '#store-btn']) {
      await page.$eval(sel, e => e.scrollIntoView({ block: 'center' }));
      const r = await page.$eval(sel, e => { const b = e.getBoundingClientRect(); return { l: b.left, r: b.right, t: b.top, b: b.bottom }; });
      assert.ok(r.l >= 0 && r.r <= w && r.t >= 0 && r.b <= h, `${sel} within the window: ${JSON.stringify(r)}`);
      const conn = await page.$eval('#conn', e => { const b = e.getBoundingClientRect(); return { t: b.top, b: b.bottom }; });
      assert.ok(conn.t >= 0 && conn.b <= h, `the connection state stays in view beside ${sel}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('scale and lamp text reach a contrast of 4.5:1', async () => {
  const { page } = await openPage(browser);
  for (const sel of ['.scale span', '.fscale span', '.lim:not(.none)', '.strip .lbl']) {
    const c = await page.$eval(sel, contrastOf);
    assert.ok(c >= 4.5, `${sel}: ${c.toFixed(2)}:1`);
  }
  await page.close();
});
