// Lists that send only a chosen value: on a closed list the arrow, page and letter keys
// move the shown choice without sending it; Enter sends it, Escape or leaving the list
// puts the value back. Choosing from the open list sends as before.
// lists that only choose what the page shows or acts on after a button keep the keys
const FREE = new Set(['ch-select', 'recall-select', 'store-slot']);
const MOVE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);

function enabledIndexes(s) { return [...s.options].map((o, i) => (o.disabled ? -1 : i)).filter(i => i >= 0); }
function target(s, key) {
  const idx = enabledIndexes(s);
  if (!idx.length) return -1;
  const at = Math.max(0, idx.indexOf(s.selectedIndex));
  if (key === 'Home' || key === 'PageUp') return idx[0];
  if (key === 'End' || key === 'PageDown') return idx[idx.length - 1];
  if (key === 'ArrowUp' || key === 'ArrowLeft') return idx[Math.max(0, s.selectedIndex < 0 || !idx.includes(s.selectedIndex) ? 0 : at - 1)];
  if (key === 'ArrowDown' || key === 'ArrowRight') return idx[s.selectedIndex < 0 || !idx.includes(s.selectedIndex) ? 0 : Math.min(idx.length - 1, at + 1)];
  // a letter: the next choice that begins with it
  const k = key.toLowerCase(), n = s.options.length;
  for (let j = 1; j <= n; j++) {
    const i = (s.selectedIndex + j + n) % n;
    if (idx.includes(i) && s.options[i].text.trim().toLowerCase().startsWith(k)) return i;
  }
  return -1;
}
const revert = s => { if ('held' in s.dataset) { s.value = s.dataset.held; delete s.dataset.held; s.classList.remove('proposed'); } };

export function holdSelectKeys(root = document) {
  root.addEventListener('keydown', e => {
    const s = e.target;
    if (!(s instanceof HTMLSelectElement) || FREE.has(s.id) || e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === 'Enter') {
      if (!('held' in s.dataset)) return;
      e.preventDefault();
      const was = s.dataset.held;
      delete s.dataset.held; s.classList.remove('proposed');
      if (s.value !== was) s.dispatchEvent(new Event('change', { bubbles: true }));
      return;
    }
    if (e.key === 'Escape' && 'held' in s.dataset) { e.preventDefault(); e.stopPropagation(); revert(s); return; }
    if (!MOVE_KEYS.has(e.key) && !(e.key.length === 1 && /\S/.test(e.key))) return;
    e.preventDefault();
    const i = target(s, e.key);
    if (i < 0) return;
    if (!('held' in s.dataset)) s.dataset.held = s.value;
    s.selectedIndex = i;
    s.classList.toggle('proposed', s.value !== s.dataset.held);
  }, true);
  root.addEventListener('focusout', e => { if (e.target instanceof HTMLSelectElement) revert(e.target); }, true);
}
