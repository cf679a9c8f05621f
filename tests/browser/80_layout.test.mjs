// The page reads well: every control reachable when zoomed in, named for assistive
// technology, sized to its content, grown with a tall window; and in the native window
// under a light desktop theme the page's own controls stay readable.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, copyFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, openPage, settled, commitNumber, apiGet, apiPost, ARTIFACTS } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const TABS = ['eq', 'dyn', 'route', 'sys'];

// Controls that no scrolling brings fully into view, or that something else covers there.
const unreachable = page => page.evaluate(() => {
  const bad = [];
  const controls = [...document.querySelectorAll('button, input, select, [tabindex="0"], .slider')]
    .filter(e => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden' && !e.closest('#modal-back'));
  for (const e of controls) {
    e.scrollIntoView({ block: 'center', inline: 'center' });
    const r = e.getBoundingClientRect();
    const x = r.left + r.width / 2, y = r.top + r.height / 2;
    const inView = r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
    const hit = document.elementFromPoint(x, y);
    if (!inView || !(hit === e || e.contains(hit) || hit?.closest('label')?.control === e)) bad.push(e.id || e.getAttribute('aria-label') || e.className || e.textContent);
  }
  window.scrollTo(0, 0);
  return bad;
});

test('at 150 % zoom in a 1440 x 920 window every control can be reached', async () => {
  // 150 % of 1440 x 920 leaves 960 x 613 CSS pixels
  const { page, errors } = await openPage(browser, { width: 960, height: 613 });
  for (const tab of TABS) {
    await page.click(`.tabs button[data-tab=${tab}]`);
    for (const ch of ['0', '4']) {
      await page.selectOption('#ch-select', ch);
      assert.deepEqual(await unreachable(page), [], `${tab} tab, channel ${ch}`);
    }
  }
  await page.screenshot({ path: path.join(ARTIFACTS, 'page-zoom150.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('every control has a name; toggles say whether they are on and which channel they belong to', async () => {
  const { page } = await openPage(browser);
  for (const tab of TABS) {
    await page.click(`.tabs button[data-tab=${tab}]`);
    const unnamed = await page.evaluate(() => [...document.querySelectorAll('button, input, select, [role=slider], [role=option]')]
      .filter(e => e.getClientRects().length)
      .filter(e => !(e.labels?.length || e.getAttribute('aria-label') || e.getAttribute('aria-labelledby') || (e.tagName === 'BUTTON' || e.getAttribute('role') === 'option') && e.textContent.trim().length > 1))
      .map(e => e.outerHTML.slice(0, 80)));
    assert.deepEqual(unnamed, [], `${tab} tab`);
  }
  // Each toggle says what the unit holds: one channel muted and another inverted first, so
  // that both values show.
  const was = await apiGet('/api/state');
  await apiPost('/api/mute', { channel: 4, muted: true });
  await apiPost('/api/phase', { channel: 1, inverted: true });
  const st = await apiGet('/api/state');
  const expected = [...st.inputs.map((c, i) => [`In ${i + 1}`, c]), ...st.outputs.map((c, j) => [`Out ${j + 1}`, c])]
    .flatMap(([n, c]) => [[`${n} mute`, String(c.mute)], [`${n} polarity invert`, String(c.phase)]]);
  assert.equal(expected.length, 24);
  assert.ok(expected.some(([, p]) => p === 'true'));
  const toggles = () => page.$$eval('.strip .tog', bs => bs.map(b => [b.getAttribute('aria-label'), b.getAttribute('aria-pressed')]));
  // the page shows the unit's values at its next read of the state
  await page.waitForFunction(exp => JSON.stringify([...document.querySelectorAll('.strip .tog')]
    .map(b => [b.getAttribute('aria-label'), b.getAttribute('aria-pressed')])) === JSON.stringify(exp), expected, { timeout: 10000 })
    .catch(() => { /* the comparison below shows the difference */ });
  assert.deepEqual(await toggles(), expected);
  await apiPost('/api/mute', { channel: 4, muted: was.outputs[0].mute });
  await apiPost('/api/phase', { channel: 1, inverted: was.inputs[1].phase });
  const before = await page.getAttribute('.strip[data-ch="6"] .mute', 'aria-pressed');
  await page.click('.strip[data-ch="6"] .mute');
  assert.equal(await page.getAttribute('.strip[data-ch="6"] .mute', 'aria-pressed'), String(before !== 'true'));
  await page.click('.strip[data-ch="6"] .mute');
  await settled(page);
  assert.equal(await page.$eval('.strip[data-ch="9"] .delay-box', e => e.labels[0].textContent), 'delay ms');
  await page.close();
});

test('meters and faders grow with a tall window; mix levels and eight-character names fit', async () => {
  const size = async (w, h) => {
    const { page } = await openPage(browser, { width: w, height: h });
    const r = await page.$eval('.strip[data-ch="0"]', s => [s.querySelector('.meter .well').clientHeight, s.querySelector('.fader').clientHeight]);
    return { page, meter: r[0], fader: r[1] };
  };
  const small = await size(1440, 920);
  const tall = await size(1440, 1300);
  assert.ok(tall.meter > small.meter + 150 && tall.fader > small.fader + 150, `meter ${small.meter} -> ${tall.meter}, fader ${small.fader} -> ${tall.fader}`);
  await small.page.close();
  await tall.page.close();

  const { page } = await openPage(browser, { width: 1100, height: 700 });
  await page.click('.tabs button[data-tab=route]');
  const mix = '.xpt[data-out="0"][data-in="1"] .mix';
  await commitNumber(page, mix, '-12');
  assert.equal(await page.inputValue(mix), '-12.0');
  const clipped = sel => page.$eval(sel, e => e.scrollWidth > e.clientWidth);
  assert.equal(await clipped(mix), false, '"-12.0" shows whole');
  for (const name of ['SUBWOOFR', 'MONITOR8', 'Fill L R']) {
    await page.fill('.strip[data-ch="11"] input.name', name);   // not committed: the fit is the question
    assert.equal(await clipped('.strip[data-ch="11"] input.name'), false, `${name} fits at 1100 px`);
  }
  await page.press('.strip[data-ch="11"] input.name', 'Escape');
  await commitNumber(page, mix, '0');

  // the longest numbers a box can hold, as the unit gives them back
  await page.selectOption('#ch-select', '4');
  await page.click('.tabs button[data-tab=eq]');
  await commitNumber(page, '.xrow[data-filter="lp"] .xo-freq', '12000');
  await commitNumber(page, '.band-row[data-band="8"] .b-freq', '15000');
  await settled(page);
  await page.waitForFunction(() => document.querySelector('.xrow[data-filter="lp"] .xo-freq').value.includes('.'));
  for (const tab of TABS) {
    await page.click(`.tabs button[data-tab=${tab}]`);
    const cut = await page.$$eval('input.num', bs => bs.filter(b => b.getClientRects().length && b.scrollWidth > b.clientWidth).map(b => `${b.getAttribute('aria-label')}: ${b.value}`));
    assert.deepEqual(cut, [], `${tab} tab`);
  }
  await page.close();
});

// ---- the native window ----
const BIN = process.env.D73_BIN_DIR;
const have = cmd => { try { execFileSync('sh', ['-c', `command -v ${cmd}`], { stdio: 'ignore' }); return true; } catch { return false; } };
const canShowWindow = BIN && existsSync(path.join(BIN, 'd73-desktop')) && ['Xvfb', 'xdotool', 'import', 'convert'].every(have);

// Relative luminance contrast between two sRGB colours, as accessibility guidelines count it.
function contrast(a, b) {
  const lum = c => { const [r, g, bl] = c.map(v => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * bl; };
  const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}
// The background (most common colour) and the colour farthest from it, in a region of an image.
function textAndBackground(file, box) {
  const out = execFileSync('convert', [file, '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, '-depth', '8', 'txt:-']).toString();
  const counts = new Map();
  for (const m of out.matchAll(/\((\d+),(\d+),(\d+)/g)) { const k = `${m[1]},${m[2]},${m[3]}`; counts.set(k, (counts.get(k) || 0) + 1); }
  const bg = [...counts.entries()].sort((p, q) => q[1] - p[1])[0][0].split(',').map(Number);
  let fg = bg, far = -1;
  for (const k of counts.keys()) { const c = k.split(',').map(Number); const d = Math.abs(c[0] - bg[0]) + Math.abs(c[1] - bg[1]) + Math.abs(c[2] - bg[2]); if (d > far) { far = d; fg = c; } }
  return { bg, fg };
}

test('in the native window under light and dark desktop themes a closed select\'s text is readable', { skip: !canShowWindow && 'no desktop program, Xvfb or ImageMagick' }, async () => {
  // where the recall select sits in a 1440 x 920 view, from chromium
  const { page } = await openPage(browser);
  const box = await page.$eval('#recall-select', e => { const r = e.getBoundingClientRect(); return { x: Math.round(r.left) + 4, y: Math.round(r.top) + 4, width: Math.round(r.width) - 24, height: Math.round(r.height) - 8 }; });
  await page.close();

  for (const theme of ['Adwaita', 'Adwaita:dark']) {
    const box_ = mkdtempSync(path.join(tmpdir(), 'd73-window-'));
    const bin = path.join(box_, 'bin'), res = path.join(bin, 'resources');
    mkdirSync(res, { recursive: true });
    mkdirSync(path.join(box_, 'home'));
    copyFileSync(path.join(BIN, 'd73-desktop'), path.join(bin, 'd73-desktop'));
    copyFileSync(path.join(process.env.D73_DATA_DIR, 'index.html'), path.join(res, 'index.html'));
    copyFileSync(path.join(process.env.D73_DATA_DIR, '00_base.prs'), path.join(res, '00_base.prs'));
    // no unit at this address: the window's own program leaves the emulator to the server under test
    writeFileSync(path.join(res, 'config.json'), '{"unit_ip": "127.0.0.2"}');
    let n = 57;
    while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n++;
    const display = `:${n}`;
    const xvfb = spawn('Xvfb', [display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    let desktop = null;
    try {
      for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await new Promise(r => setTimeout(r, 100));
      const env = { ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '', GTK_THEME: theme, HOME: path.join(box_, 'home') };
      desktop = spawn(path.join(bin, 'd73-desktop'), [], { cwd: box_, env, stdio: 'ignore' });
      const x = (...args) => execFileSync(args[0], args.slice(1), { env }).toString();
      let id = '';
      for (let i = 0; i < 120 && !id; i++) {
        try { id = x('xdotool', 'search', '--name', 'Varizi FIR DSP D73').split('\n')[0]; } catch { await new Promise(r => setTimeout(r, 500)); }
      }
      assert.ok(id, 'the window opened');
      const pos = /Position: (\d+),(\d+)/.exec(x('xdotool', 'getwindowgeometry', id));
      const shot = path.join(ARTIFACTS, `desktop-${theme.replace(':', '-')}.png`);
      let colours = null;
      for (let i = 0; i < 40; i++) {
        await new Promise(r => setTimeout(r, 500));
        x('import', '-window', 'root', shot);
        colours = textAndBackground(shot, { ...box, x: box.x + Number(pos[1]), y: box.y + Number(pos[2]) });
        if (contrast(colours.fg, colours.bg) > 1.5) break;   // the page has drawn
      }
      const ratio = contrast(colours.fg, colours.bg);
      assert.ok(ratio >= 4.5, `${theme}: select text ${colours.fg} on ${colours.bg}, contrast ${ratio.toFixed(1)}; see ${shot}`);
    } finally {
      desktop?.kill();
      xvfb.kill();
      rmSync(box_, { recursive: true, force: true });
    }
  }
});
