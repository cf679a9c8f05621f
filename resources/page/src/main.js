// The page's start, and the one place that wires it: the network's news goes to the
// actions, the views are built and subscribe to the store. Reads the unit's state first,
// builds the console with the first values, then the other panels, and starts the polls.
import { applyLink, applyLiveState, connectedWords, netLost, netSeen, readInterfaces } from './actions/connection.js';
import { loadFiles } from './actions/files.js';
import { takeAccess } from './actions/access.js';
import { takeRig } from './actions/rig.js';
import { adoptLive } from './actions/live.js';
import { otherPageChanged } from './actions/pending.js';
import { loadPlans } from './actions/plans.js';
import { loadBackups, takeVerify } from './actions/safety.js';
import { loadSelected } from './actions/selection.js';
import { checkChoice, loadChoice, takeUnits } from './actions/units.js';
import { api, chosen, netHooks } from './net/api.js';
import { feedHooks } from './net/feed.js';
import { knownHooks, knownStore, loadKnown } from './net/known.js';
import { LIVE_POLL_MS, noteLive, pollMeters, scheduleLivePoll } from './net/polls.js';
import { updateConn } from './store/conn.js';
import { S } from './store/state.js';
import { status } from './store/status.js';
import { keepIn } from './store/storage.js';
import { setupAccess } from './views/access.js';
import { setupAccessPanel } from './views/access_panel.js';
import { setupBusy } from './views/busy.js';
import { setupCopy } from './views/channel_copy.js';
import { setupConnection } from './views/connection.js';
import { setupDetail } from './views/detail.js';
import { setupDialog } from './views/dialog.js';
import { setupDynamics } from './views/dynamics.js';
import { setupEqImport } from './views/eq_import.js';
import { setupEqPanel } from './views/eq_panel.js';
import { setupEqCanvas } from './views/eq_plot.js';
import { setupFiles } from './views/files.js';
import { setupGenAlarm } from './views/gen_alarm.js';
import { buildSystem } from './views/generator_io.js';
import { setupHeader } from './views/header.js';
import { setupHistory } from './views/history.js';
import { setupHistoryPanel } from './views/history_panel.js';
import { setupPending } from './views/pending.js';
import { setupPresets } from './views/presets.js';
import { buildRouting } from './views/routing.js';
import { setupSafety } from './views/safety.js';
import { setupSheet } from './views/sheet.js';
import { setupStatusLine } from './views/status_line.js';
import { buildConsole as buildStrips } from './views/strips.js';
import { setupUnread } from './views/unread.js';
import { markAll as markUnread, setupUnreadMarks } from './views/unread_marks.js';
import { setupUnits } from './views/units.js';
import { setupRig } from './views/rig.js';
import { $all, $ } from './widgets/dom.js';
import { setupMeterCanvas } from './widgets/meter_canvas.js';
import { showMeters } from './widgets/meters.js';
import { holdSelectKeys } from './widgets/select_commit.js';

// The header and footer, at once: they say what the connection does from the start.
function setupTop() {
  setupDialog();
  setupStatusLine();
  setupConnection();
  setupBusy();
  setupHistory();
  setupPending();
  setupGenAlarm();
  holdSelectKeys();
  setupHeader();
  setupUnits();
  setupRig();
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
  buildStrips();
  setupMeterCanvas($('#console'));
  setupUnread();
  setupUnreadMarks();
}
// Everything else, once the first values show: each panel reads the state as it is then.
function buildPanels() {
  if (S.panels) return;
  S.panels = true;
  buildRouting();
  buildSystem();
  setupDetail();
  setupEqPanel();
  setupDynamics();
  setupEqCanvas();
  setupPresets();
  setupFiles();
  setupSheet();
  setupEqImport();
  setupSafety();
  setupCopy();
  markUnread();
  setupHistoryPanel();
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
// What the program's feed and the polls bring goes to the actions.
function takeNews() {
  netHooks.lost = netLost;
  netHooks.seen = netSeen;
  // as a poll's answer: the header also follows what this page did meanwhile (a Connect)
  feedHooks.state = st => { if (S.net === 'ok') applyLiveState(st); showMeters(st); updateConn(); };
  feedHooks.live = noteLive;
  feedHooks.link = applyLink;
  feedHooks.units = takeUnits;
  feedHooks.verify = takeVerify;
  feedHooks.preset = adoptLive;
  feedHooks.access = takeAccess;
  feedHooks.rig = takeRig;
  // a silent feed is a program gone; the polls find it again, then open a new feed
  feedHooks.broke = silent => {
    if (silent) netLost();
    scheduleLivePoll(LIVE_POLL_MS);
    pollMeters();
  };
  // what this computer knows is the program's: another page's change comes from it
  keepIn(knownStore);
  knownHooks.changed = otherPageChanged;
  knownHooks.failed = error => status(error, 'warn');
}
async function start() {
  takeNews();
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
    if (S.live.connected) status(connectedWords());
  } catch (e) {
    buildConsole();
    status(`Could not read the unit's state: ${e.message}`, 'error');
  }
  updateConn();
  await afterFrame();
  clearTimeout(latest);
  buildPanels();
  pollMeters();   // opens the feed when the program has one
  scheduleLivePoll(LIVE_POLL_MS);
  loadFiles().catch(e => status(`Could not list preset files: ${e.message}`, 'error'));
  loadBackups().catch(() => {});
  loadPlans().catch(() => {});
  readInterfaces();
}
start();
