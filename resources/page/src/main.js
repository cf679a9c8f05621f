// The page's start: reads the unit's state, builds the console with the first values, then
// the other panels, and starts the polls.
import { setupAccess, takeAccess } from './access_mode.js';
import { setupAccessPanel } from './access_panel.js';
import { api, chosen, netHooks } from './api.js';
import { applyLiveState, netLost, netSeen, renderConn } from './connection.js';
import { applyLink } from './connection_word.js';
import { setupCopy } from './channel_copy.js';
import { loadSelected, markSelected, select, syncChannelSelect } from './detail.js';
import { $, $all } from './dom.js';
import { setupEqImport } from './eq_import.js';
import { setupEqCanvas } from './eq_plot.js';
import { feedHooks } from './feed.js';
import { loadKnown } from './known.js';
import { loadFiles, renderFiles, setupFiles } from './files.js';
import { buildSystem } from './generator_io.js';
import { setupGenAlarm } from './gen_guard.js';
import { holdSelectKeys } from './select_commit.js';
import { loadInterfaces, setupHeader } from './header.js';
import { adoptLive, LIVE_POLL_MS, noteLive, scheduleLivePoll } from './live.js';
import { setupMeterCanvas } from './meter_canvas.js';
import { pollMeters, showMeters } from './meters.js';
import { watchOtherTabs } from './pending.js';
import { setupPresets, syncPresetLists } from './presets.js';
import { buildRouting } from './routing.js';
import { loadBackups, setupSafety, takeVerify } from './safety.js';
import { S } from './state.js';
import { status } from './status.js';
import { alignScales, buildScale, buildStrip, fitName, syncLinkTags } from './strips.js';
import { checkChoice, loadChoice, setupUnits, takeUnits } from './units.js';
import { N_IN } from './vocab.js';

// The header's actions, at once: it says what the connection does from the start.
function setupTop() {
  setupGenAlarm();
  holdSelectKeys();
  setupHeader();
  setupUnits();
  setupAccess();
  setupAccessPanel();
}
// The console: strips and meters. Built when the first answers are in, so it shows their
// values in its first frame; without them by CONSOLE_LATEST_MS, as not read.
let consoleBuilt = false;
const CONSOLE_LATEST_MS = 150;
function buildConsole() {
  if (consoleBuilt) return;
  consoleBuilt = true;
  const gi = $('#grp-in'), go = $('#grp-out');
  buildScale(gi); buildScale(go);
  for (let c = 0; c < 12; c++) (c < N_IN ? gi : go).append(buildStrip(c));
  setupMeterCanvas($('#console'));
  new ResizeObserver(() => { alignScales(); $all('.strip input.name').forEach(fitName); }).observe($('#console'));
  syncLinkTags();
  markSelected();
}
// Everything else, once the first values show: each panel reads the state as it is then.
function buildPanels() {
  if (S.panels) return;
  S.panels = true;
  buildRouting();
  buildSystem();
  setupEqCanvas();
  setupPresets();
  setupFiles();
  setupEqImport();
  setupSafety();
  setupCopy();
  syncChannelSelect();
  select(S.sel);
  syncPresetLists();
  renderFiles();
  for (const e of $all('.later')) e.classList.remove('later');
  document.body.dataset.built = 'true';
}
// Without an answer the panels come this long after the start.
const PANELS_LATEST_MS = 1000;
// Resolves once a frame was drawn (or after a while, where frames are not drawn: a tab in
// the background).
const afterFrame = () => new Promise(resolve => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
  setTimeout(resolve, 200);
});
// The unit's state and parameters, both at once.
const readUnit = () => Promise.all([api('GET', '/api/state'), api('GET', '/api/livestate')]);
// What the program's feed brings goes where the polls' answers go.
function takeFeed() {
  // as a poll's answer: the header also follows what this page did meanwhile (a Connect)
  feedHooks.state = st => { if (S.net === 'ok') applyLiveState(st); showMeters(st); renderConn(); };
  feedHooks.live = noteLive;
  feedHooks.link = applyLink;
  feedHooks.units = takeUnits;
  feedHooks.verify = takeVerify;
  feedHooks.access = takeAccess;
  // a silent feed is a program gone; the polls find it again, then open a new feed
  feedHooks.broke = silent => {
    if (silent) netLost();
    scheduleLivePoll(LIVE_POLL_MS);
    pollMeters();
  };
}
async function start() {
  netHooks.lost = netLost;
  netHooks.seen = netSeen;
  takeFeed();
  watchOtherTabs();
  // the unit this browser shows names every request from the first on
  loadChoice();
  loadSelected();
  // the first reads go out before anything is built; a unit chosen earlier is checked
  // against the program's list first
  const early = chosen.unit ? null : readUnit();
  early?.catch(() => {});
  const known = chosen.unit ? null : loadKnown();
  setupTop();
  const consoleLatest = setTimeout(buildConsole, CONSOLE_LATEST_MS);
  const latest = setTimeout(buildPanels, PANELS_LATEST_MS);
  await checkChoice();
  try {
    // what this computer knows of the unit is in place before its values are shown
    const [[st, lp]] = await Promise.all([early || readUnit(), known || loadKnown()]);
    clearTimeout(consoleLatest);
    buildConsole();
    applyLiveState(st);   // also takes this address's pending edits and remembered values
    adoptLive(lp, 0, true);
    showMeters(st);
    if (S.live.connected) status('Connected: the page shows the unit');
  } catch (e) {
    buildConsole();
    status(`Could not read the unit's state: ${e.message}`, 'error');
  }
  renderConn();
  await afterFrame();
  clearTimeout(latest);
  buildPanels();
  pollMeters();   // opens the feed when the program has one
  scheduleLivePoll(LIVE_POLL_MS);
  loadFiles().catch(e => status(`Could not list preset files: ${e.message}`, 'error'));
  loadBackups().catch(() => {});
  loadInterfaces();
}
start();
