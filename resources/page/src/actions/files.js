// The preset file list, and what a push leaves for the page to show.
import { api } from '../net/api.js';
import { emit, S } from '../store/state.js';

export async function loadFiles() {
  const list = await api('GET', '/api/prs/list');
  S.files = Array.isArray(list) ? list : [];
  if (S.fileSel && !S.files.includes(S.fileSel)) S.fileSel = null;
  emit('files');
}
// The file the list has chosen, where the buttons below it act.
export function chooseFile(f) {
  S.fileSel = f;
  emit('files', f);
}
// A push's or a restore's answer, for the push card.
export function notePush(file, answer) {
  S.push = { file, answer };
  emit('push');
}
// After a push, a restore or an EQ import: the Verify button asks to be used.
export function offerVerify(on = true) {
  S.verifyOffer = on;
  emit('verify-offer');
}
