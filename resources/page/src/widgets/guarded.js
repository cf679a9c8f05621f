// Buttons that wait for their action: disabled while it runs, its failure in the footer.
import { status } from '../store/status.js';

export async function guarded(btn, fn) {
  const btns = Array.isArray(btn) ? btn : [btn];
  btns.forEach(b => { b.disabled = true; });
  try { await fn(); } catch (e) { status(e.message, 'error'); } finally { btns.forEach(b => { b.disabled = false; }); }
}
