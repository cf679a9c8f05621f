// The channel strips of the console: name, fader, gain, mute, polarity, delay, link tag.
import { change } from '../actions/edits.js';
import { select } from '../actions/selection.js';
import { CTL_DELAY, CTL_GAIN, GAIN_TAPER } from '../rules/control_kinds.js';
import { masksToGroups } from '../rules/links.js';
import { channelName } from '../rules/names.js';
import { chName, ladderPct } from '../rules/util.js';
import { LINK_COLOURS, N_IN } from '../rules/vocab.js';
import { PARAMS } from '../store/params.js';
import { chan, S, subscribe } from '../store/state.js';
import { warnName } from '../store/status.js';
import { $, $all, el } from '../widgets/dom.js';
import { makeMeter, meters, peakLabel } from '../widgets/meters.js';
import { makeNumBox, makeSlider } from '../widgets/widgets.js';

export const SCALE_MARKS = [20, 14, 10, 6, 0, -6, -10, -20, -30, -45];
export const FADER_MARKS = [12, 6, 0, -6, -12, -20, -40, -60];
function buildScale(box) {
  const scale = $('.scale', box);
  scale.append(el('b', { text: 'dB' }));
  for (const db of SCALE_MARKS) scale.append(el('span', { text: db > 0 ? `+${db}` : String(db), style: `bottom:${ladderPct(db)}%` }));
  scale.addEventListener('click', () => meters.forEach(m => m.clearClip()));
}
// The dB marks follow the meters' own ladder, so they line up with the bars whatever the layout.
function alignScales() {
  // every box read before any is moved: one layout, not one per group
  const moves = [];
  for (const box of $all('#console .group')) {
    const scale = $('.scale', box), well = $('.meter .well', box);
    if (!scale || !well) continue;
    const w = well.getBoundingClientRect(), g = box.getBoundingClientRect();
    moves.push([scale, `${w.top - g.top - 5}px`, `${w.height}px`]);
  }
  for (const [scale, top, height] of moves) { scale.style.marginTop = top; scale.style.height = height; }
}
// The fader's own scale: its marks sit where the fader's cap stands for that gain. Made
// once; every strip gets a copy.
let fscale = null;
function faderScale() {
  if (!fscale) {
    fscale = el('div', { class: 'fscale', 'aria-hidden': 'true' });
    for (const db of FADER_MARKS) fscale.append(el('span', { text: db > 0 ? `+${db}` : String(db), style: `bottom:calc(4px + ${(GAIN_TAPER.toPos(db) * 100).toFixed(2)}% - ${(GAIN_TAPER.toPos(db) * 8).toFixed(2)}px)` }));
  }
  return fscale.cloneNode(true);
}
function buildStrip(c) {
  const isOut = c >= N_IN, cn = chName(c);
  const strip = el('div', { class: 'strip', 'data-ch': String(c), role: 'group', 'aria-label': cn });
  const tag = el('button', { class: 'tag', text: cn, title: 'Show this channel in the detail area', onclick: () => select(c) });
  const ltag = el('span', { class: 'ltag', 'aria-hidden': 'true' });
  const name = el('input', { 'data-key': `name:${c}`, type: 'text', class: 'name', maxlength: '8', spellcheck: 'false', 'aria-label': `${cn} name`, title: 'Channel name: up to 8 characters' });
  const showName = () => { name.value = chan(c).name; name.dataset.committed = name.value; fitName(name); };
  name.addEventListener('input', () => fitName(name));
  name.addEventListener('keydown', e => { if (e.key === 'Enter') { e.preventDefault(); name.blur(); } else if (e.key === 'Escape') { showName(); name.blur(); } });
  name.addEventListener('change', () => {
    const stored = channelName(name.value);
    warnName(name.value, stored);
    change('name', [c], stored);
    showName();
  });
  subscribe(`name:${c}`, () => { if (document.activeElement !== name) showName(); });
  showName();

  const lim = el('div', { class: `lim${isOut ? '' : ' none'}`, text: 'LIM', title: 'Limiter active' });
  const peak = peakLabel();
  const m = makeMeter(c, peak, lim);
  const gctl = { ...CTL_GAIN, label: `${cn} gain`, get: () => chan(c).gain, set: (v, g) => change('gain', [c], v, { gesture: g }) };
  const fader = makeSlider({ ...gctl, vertical: true });
  fader.classList.add('fader');
  fader.dataset.key = `gain:${c}`;
  const gbox = makeNumBox(gctl);
  gbox.classList.add('gain-box');
  gbox.dataset.key = `gain:${c}`;
  subscribe(`gain:${c}`, () => { fader.sync(); gbox.sync(); });

  const mute = el('button', { 'data-key': `mute:${c}`, class: 'tog mute', text: 'M', title: 'Mute', 'aria-label': `${cn} mute`, 'aria-pressed': 'false' });
  mute.addEventListener('click', () => change('mute', [c], !chan(c).muted));
  const drawMute = () => { mute.classList.toggle('on', chan(c).muted); mute.setAttribute('aria-pressed', String(chan(c).muted)); };
  subscribe(`mute:${c}`, drawMute);
  const pol = el('button', { 'data-key': `polarity:${c}`, class: 'tog pol', text: 'Ø', title: 'Polarity invert', 'aria-label': `${cn} polarity invert`, 'aria-pressed': 'false' });
  pol.addEventListener('click', () => change('polarity', [c], !chan(c).polarity));
  const drawPol = () => { pol.classList.toggle('on', chan(c).polarity); pol.setAttribute('aria-pressed', String(chan(c).polarity)); };
  subscribe(`polarity:${c}`, drawPol);
  drawMute(); drawPol();

  const dctl = { ...CTL_DELAY, label: `${cn} delay`, get: () => chan(c).delay, set: (v, g) => change('delay', [c], v, { gesture: g }) };
  const dbox = makeNumBox(dctl);
  dbox.classList.add('delay-box');
  dbox.dataset.key = `delay:${c}`;
  dbox.id = `delay-${c}`;
  subscribe(`delay:${c}`, () => dbox.sync());

  strip.append(el('div', { class: 'tagrow' }, tag, ltag), name, lim, peak, el('div', { class: 'mf' }, m.node, fader, faderScale()), gbox,
    el('div', { class: 'row2' }, mute, pol), el('label', { class: 'lbl', text: 'delay ms', for: dbox.id }), dbox,
    el('div', { class: 'unread', text: 'not read' }));
  return strip;
}
// A long name in a narrow strip gets a smaller type rather than being cut. Read only when
// a name or the window's width changes.
function fitName(input) {
  if (!input.isConnected || !input.clientWidth) return;
  let size = 11;
  input.style.fontSize = '';
  while (input.scrollWidth > input.clientWidth && size > 8.5) { size -= 0.5; input.style.fontSize = `${size}px`; }
}
// Link groups on the strips: the group's name in its colour.
function syncLinkTags() {
  const tags = [...masksToGroups(PARAMS.links.get(0), 0), ...masksToGroups(PARAMS.links.get(1), 1)];
  $all('.strip').forEach(s => {
    const c = Number(s.dataset.ch), name = tags[c], lt = $('.ltag', s);
    if (lt.textContent === name) return;
    lt.textContent = name;
    lt.style.background = LINK_COLOURS[name] || '';
    s.dataset.link = name;
    s.style.setProperty('--link', LINK_COLOURS[name] || 'var(--line)');
    lt.title = name ? `Linked group ${name}: the unit copies an edit of one member to every member` : '';
    $('.tag', s).setAttribute('aria-label', name ? `${chName(c)}, linked group ${name}` : chName(c));
  });
}
// The console marks the channel shown in detail.
function markSelected() {
  $all('.strip').forEach(s => s.classList.toggle('sel', Number(s.dataset.ch) === S.sel));
}
// The console: a scale per group and the twelve strips.
export function buildConsole() {
  const gi = $('#grp-in'), go = $('#grp-out');
  buildScale(gi); buildScale(go);
  for (let c = 0; c < 12; c++) (c < N_IN ? gi : go).append(buildStrip(c));
  new ResizeObserver(() => { alignScales(); $all('.strip input.name').forEach(fitName); }).observe($('#console'));
  subscribe('links', syncLinkTags);
  subscribe('preset', syncLinkTags);
  subscribe('sel', markSelected);
  syncLinkTags();
  markSelected();
}
