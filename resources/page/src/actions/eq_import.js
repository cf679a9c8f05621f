// EQ from filter text: the program reads the text as the unit would take it, and sends it on
// Apply; the unit's EQ as text for a file.
import { change, takeSent } from './edits.js';
import { offerVerify } from './files.js';
import { chosen, forUnit, post, postAnswer } from '../net/api.js';
import { scheduleLivePoll } from '../net/polls.js';
import { waitIdle } from '../net/sender.js';
import { EQ_GROUP } from '../rules/channel_groups.js';
import { answerBands } from '../rules/eq_text.js';
import { chName } from '../rules/util.js';
import { PARAMS } from '../store/params.js';
import { S } from '../store/state.js';
import { shortPaths, status } from '../store/status.js';

// The bands the unit would hold after the text, and the program's notes; nothing is sent.
/** @returns {Promise<import('../types').Answer>} */
export async function previewImport(c, text) {
  try { return await post('/api/eq_import', { channel: c, text, apply: false }); } catch (e) { return { ok: false, error: e.message }; }
}
// The text's EQ on channel c, as one edit (one undo step). bands: the preview's, which an
// opened file takes as they are; the unit gets the text by the preview's plan, once. True
// when it was taken.
export async function applyImport(c, text, bands, plan = '') {
  const args = [EQ_GROUP, c], before = PARAMS.chans.get(...args);
  if (S.mode === 'file') {
    // an opened file takes it as an edit of the page, sent only by a push
    change('chans', args, [{ eq: bands }]);
    status(`Imported the EQ of ${chName(c)} into the page (not sent to the unit)`);
    return true;
  }
  await waitIdle();
  status(`Sending the imported EQ to ${chName(c)}…`);
  const r = await postAnswer('/api/eq_import', { channel: c, text, apply: true, plan });
  if (!r.ok && !r.sent) { status(`EQ not imported: ${shortPaths(r.error)}`, 'error'); return false; }
  takeSent('chans', args, before, [{ eq: answerBands(r.bands || []) }]);
  scheduleLivePoll(80);
  offerVerify();
  if (r.ok) status(`Imported the EQ of ${chName(c)}: ${r.sent} bands sent. Undo restores the EQ from before.`);
  else status(`EQ import stopped: ${shortPaths(r.error)}`, 'error');
  return true;
}
// The unit's EQ of channel c as text, or null (the footer says why).
export async function exportText(c) {
  const r = await fetch(forUnit('GET', `/api/eq_export?channel=${c}`, undefined, chosen.unit).path);
  const text = await r.text();
  if (r.ok) return text;
  let why = text;
  try { why = JSON.parse(text).error || text; } catch { /* plain text */ }
  status(`EQ not exported: ${shortPaths(why)}`, 'error');
  return null;
}
