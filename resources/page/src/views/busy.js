// While a push or recall runs, the header shows how far it is and how many edits wait.
import { S, subscribe } from '../store/state.js';
import { $ } from '../widgets/dom.js';
import { plural } from '../rules/util.js';

export function setupBusy() {
  const box = $('#busy');
  let timer = null;
  const draw = () => {
    const run = S.busy;
    if (!run) { box.hidden = true; clearInterval(timer); timer = null; return; }
    if (!timer) timer = setInterval(draw, 250);
    // the program's own count once it told it; until then the estimate at the pacing
    const told = run.progress?.length ? run.progress.reduce((a, p) => ({ n: a.n + p.sent, total: a.total + p.commands }), { n: 0, total: 0 }) : null;
    const n = Math.min(run.total, Math.max(0, Math.floor(run.estimate(performance.now() - run.t0))));
    box.hidden = false;
    box.textContent = `${run.what}: ${told ? `${told.n} of ${told.total} commands sent` : run.total ? `about ${n} of ${run.total} commands` : 'working'}${run.held.size ? ` · ${plural(run.held.size, 'edit')} waiting` : ''}`;
    box.title = 'Edits made now are kept and sent when this ends';
  };
  subscribe('busy', draw);
  draw();
}
