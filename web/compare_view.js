// Two profiles compared on the page: the second file beside the first, compared by the core in
// a worker of its own; its figures, worst colours and the tag table side by side, and the
// second's primaries and outline on the diagram, its slices and its solid in the 3D view
// (through the page's redraw).
import { diagramLayout, diagramViews } from './figures.js';
import { withOutline } from './transform_figures.js';
import { figureLines, headerRows, stateWords, tagRows, worstColours } from './compare.js';

const $ = (id) => document.getElementById(id);
const svgNS = 'http://www.w3.org/2000/svg';

// The two files (the first is the one the page examines), the comparison of the latest pair,
// and the worker that makes it: a newer pair stops the worker busy with an older one.
const pair = { first: null, second: null, id: 0, worker: null, busy: false, result: null, redraw: () => {}, url: null };

// A line that says how the comparison stands, read out when it changes.
function statusLine(text, className = 'compare-status') {
  const line = element('p', text, $('compare'), className);
  line.setAttribute('role', 'status');
  return line;
}

function element(tag, text, parent, className) {
  const made = document.createElement(tag);
  if (text !== undefined && text !== null) {
    made.textContent = text;
  }
  if (className) {
    made.className = className;
  }
  parent?.appendChild(made);
  return made;
}

// `workerUrl` is the page's worker; `redraw` redraws the diagram and the 3D view, which take
// the second's figures from secondRecord().
export function startComparing(workerUrl, redraw) {
  pair.url = workerUrl;
  pair.redraw = redraw;
  $('compare-clear').addEventListener('click', () => {
    pair.second = null;
    run();
  });
}

// The second's record once compared, and its file's name; null without one.
export function secondRecord() {
  return pair.result && pair.second ? { record: pair.result.b, name: pair.second.name } : null;
}

// The page examines a new first file: compared again with the second, if there is one.
export function compareFirst(file) {
  pair.first = file;
  run();
}

export function compareSecond(file) {
  pair.second = file;
  run();
}

function startWorker() {
  const worker = new Worker(pair.url);
  worker.onmessage = (event) => {
    if (worker === pair.worker && event.data.id === pair.id) {
      pair.busy = false;
      received(event.data);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (worker === pair.worker) {
      pair.worker = null;
      if (pair.busy) {
        pair.busy = false;
        received({ kind: 'failed', message: `the comparison stopped (${event.message || 'no memory?'})` });
      }
    }
  };
  return worker;
}

// Asks for the comparison of the current pair (or clears it, without a second).
function run() {
  pair.id += 1;
  pair.result = null;
  $('compare').replaceChildren();
  $('compare').hidden = pair.second === null;
  $('compare-clear').hidden = pair.second === null;
  $('second-name').textContent = pair.second ? `Compared with: ${pair.second.name}` : '';
  if (pair.second === null) {
    pair.redraw();
    return;
  }
  if (pair.first === null) {
    statusLine(`${pair.second.name} will be compared with the first profile chosen.`);
    return;
  }
  if (pair.busy || !pair.worker) {
    pair.worker?.terminate();
    pair.worker = startWorker();
  }
  pair.busy = true;
  statusLine(`Comparing ${pair.first.name} (A) with ${pair.second.name} (B) ...`);
  pair.worker.postMessage({ id: pair.id, compare: [pair.first, pair.second] });
  pair.redraw();
}

function received(message) {
  const holder = $('compare');
  holder.replaceChildren();
  if (message.kind !== 'compared') {
    statusLine(`${pair.first.name} and ${pair.second.name} not compared: ${String(message.message).replace(/\.?$/, '.')}`,
      'compare-status failed');
    return;
  }
  pair.result = message.result;
  drawComparison(holder, message.result, pair.first.name, pair.second.name);
  pair.redraw();
}

function drawComparison(holder, { a, b, compare }, nameA, nameB) {
  element('h2', 'Compared', holder).id = 'compare-heading';
  element('p', `A: ${nameA}${a?.description ? ` (${a.description})` : ''}; B: ${nameB}` +
    `${b?.description ? ` (${b.description})` : ''}.`, holder, 'compare-names');
  if (compare?.identical) {
    element('p', 'The two profiles are the same bytes.', holder, 'compare-identical');
  }
  const list = element('dl', null, holder, 'compare-figures');
  for (const [term, words] of figureLines(compare)) {
    element('dt', term, list);
    element('dd', words, list);
  }
  const worst = worstColours(compare?.delta_e2000);
  if (worst) {
    const figure = element('div', null, holder, 'worst');
    element('p', `The colours that part most${worst.max !== null ? ` (ΔE2000 ${worst.max.toFixed(2)})` : ''}, at device ` +
      `value ${worst.device}:`, figure);
    for (const swatch of worst.swatches) {
      const item = element('span', null, figure, 'worst-colour');
      const patch = element('span', null, item, 'patch');
      patch.setAttribute('role', 'img');
      patch.setAttribute('aria-label', `${swatch.which}'s colour there`);
      if (swatch.colour) {
        patch.style.background = swatch.colour;
      }
      element('span', swatch.text, item);
    }
  }
  const header = headerRows(compare?.header);
  if (header.length > 0) {
    table(holder, 'Header fields that differ', ['Field', 'A', 'B'], header.map((cells) => ({ cells, state: 'different' })));
  }
  const size = (side) => (side ? `${side.type ?? '?'}, ${side.size ?? '?'} bytes` : '');
  const rows = tagRows(a, b, compare?.tags).map((row) => ({ cells: [row.signature, size(row.a), size(row.b),
    stateWords[row.state]], state: row.state }));
  const marked = rows.filter((row) => row.state !== 'same').length;
  table(holder, `Tags side by side (${marked} of ${rows.length} differ)`, ['Tag', 'A', 'B', ''], rows);
}

// A table of rows ({ cells, state }), those that differ marked.
function table(holder, caption, heads, rows) {
  const made = element('table', null, holder, 'compare-table');
  element('caption', caption, made);
  const head = element('tr', null, element('thead', null, made));
  heads.forEach((text) => element('th', text, head).setAttribute('scope', 'col'));
  const body = element('tbody', null, made);
  for (const { cells, state } of rows) {
    const row = element('tr', null, body, state === 'same' ? null : `differs ${state}`);
    cells.forEach((text, i) => element('td', text, row, i === 0 && heads[0] === 'Tag' ? 'sig' : null));
  }
}

// The second's primaries, gamut outline and white on the chromaticity diagram drawn for the
// first: in the view the diagram shows (as stored, or at the native white where the switch is on).
export function overlayDiagram(locus) {
  const svg = $('chroma-svg');
  const second = secondRecord();
  if (!svg || !second) {
    return;
  }
  const record = second.record;
  const views = record?.primaries ? withOutline(diagramViews(record), record) : null;
  if (!views) {
    return;
  }
  const native = $('native').checked && !$('native-switch').hidden && views.native !== null;
  const layout = diagramLayout(native ? views.native : views.stored, [], locus);
  const add = (tag, attributes, title) => {
    const made = document.createElementNS(svgNS, tag);
    Object.entries(attributes).forEach(([key, value]) => made.setAttribute(key, value));
    const titled = document.createElementNS(svgNS, 'title');
    titled.textContent = title;
    made.appendChild(titled);
    svg.appendChild(made);
  };
  if (layout.gamut) {
    add('polygon', { class: 'second-gamut', points: layout.gamut.map((p) => p.join(',')).join(' ') },
      `B (${second.name}): its primaries`);
  }
  if (layout.outline) {
    add('polygon', { class: 'second-outline', points: layout.outline.map((p) => p.join(',')).join(' ') },
      `B (${second.name}): its gamut's outline`);
  }
  for (const mark of layout.marks.filter((m) => m.key === 'white' && m.kind === 'point')) {
    add('circle', { class: 'second-white', cx: mark.x, cy: mark.y, r: 5 }, `B (${second.name}): ${mark.value}`);
  }
}
