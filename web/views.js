// The page's views beside the report: the summary, the tag table, the file's map, the tone
// curves and the chromaticity diagram, drawn from the core's record of the profile.
import {
  className, curveLabel, fixed, intentName, noteText, sharesText, spaceName, spanText, valueAt, whiteText,
} from './figures.js';

const svgNS = 'http://www.w3.org/2000/svg';
export const $ = (id) => document.getElementById(id);

function svgElement(tag, attributes, parent) {
  const element = document.createElementNS(svgNS, tag);
  for (const [key, value] of Object.entries(attributes)) {
    element.setAttribute(key, value);
  }
  if (parent) {
    parent.appendChild(element);
  }
  return element;
}

export function htmlElement(tag, text, parent, className) {
  const element = document.createElement(tag);
  if (text !== undefined && text !== null) {
    element.textContent = text;
  }
  if (className) {
    element.className = className;
  }
  if (parent) {
    parent.appendChild(element);
  }
  return element;
}

// A mark whose value shows on hover (as a tooltip) and in its figure's readout.
function titled(element, text) {
  svgElement('title', {}, element).textContent = text;
  element.dataset.value = text;
  return element;
}

// A figure's values are also reached by keyboard: the figure takes the focus, and the arrow
// keys step through its marks, each shown in the readout line.
function readable(svg, readout, onSelect) {
  const marks = () => [...svg.querySelectorAll('[data-value]')];
  let current = -1;
  const select = (index) => {
    const all = marks();
    svg.querySelector('.selected')?.classList.remove('selected');
    current = Math.max(0, Math.min(index, all.length - 1));
    if (all[current]) {
      all[current].classList.add('selected');
      readout.textContent = all[current].dataset.value;
      onSelect?.(all[current]);
    }
  };
  svg.setAttribute('tabindex', '0');
  svg.addEventListener('keydown', (event) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (step) {
      event.preventDefault();
      select(current + step);
    } else if (event.key === 'Home' || event.key === 'End') {
      event.preventDefault();
      select(event.key === 'Home' ? 0 : marks().length - 1);
    }
  });
  svg.addEventListener('focus', () => select(Math.max(current, 0)));
  svg.addEventListener('pointerover', (event) => {
    const mark = event.target.closest('[data-value]');
    if (mark) {
      select(marks().indexOf(mark));
    }
  });
}

// Tag rows and map spans of the same data mark each other.
function link(key) {
  for (const element of document.querySelectorAll('.linked')) {
    element.classList.remove('linked');
  }
  for (const element of document.querySelectorAll(`#tag-rows [data-key="${key}"], #map-svg [data-key="${key}"]`)) {
    element.classList.add('linked');
  }
}

const spanKey = (offset, size) => `${offset}:${size}`;

export function clearViews() {
  for (const id of ['map', 'chroma', 'curves']) {
    $(id).replaceChildren();
    $(`${id}-figure`).hidden = true;
    $(`${id}-readout`).textContent = '';
  }
  $('summary-list').replaceChildren();
  $('summary').hidden = true;
  $('tag-rows').replaceChildren();
  $('tags').hidden = true;
}

// What the page draws is a queue of jobs, done a slice a frame, so that no frame takes long; a
// newer file stops the drawing. A job is a list drawn an item at a time, or a single step;
// a job that a job queues runs right after it (a view's long list before the next view). A
// job marked `alone` starts a frame of its own, for what the browser takes long to lay out.
const drawing = [];
const frameBudget = 8; // milliseconds of drawing a frame, leaving the browser time to lay it out
let nestedAt = null; // while a job runs, where the jobs it queues go

function drawSome() {
  const start = performance.now();
  let drawn = false;
  while (drawing.length > 0 && performance.now() - start < frameBudget) {
    const job = drawing[0];
    if (!job.current() || job.next >= job.items.length) {
      drawing.shift();
      continue;
    }
    if (job.alone && job.next === 0 && drawn) {
      break;
    }
    nestedAt = 1;
    job.draw(job.items[job.next], job.next);
    nestedAt = null;
    job.next += 1;
    drawn = true;
  }
  if (drawing.length > 0) {
    requestAnimationFrame(drawSome);
  }
}

export function inFrames(items, draw, current, alone = false) {
  const job = { items, draw, current, alone, next: 0 };
  if (nestedAt === null) {
    drawing.push(job);
  } else {
    drawing.splice(nestedAt, 0, job);
    nestedAt += 1;
  }
  if (drawing.length === 1) {
    requestAnimationFrame(drawSome);
  }
}

export const whenDrawn = (step, current, alone = false) => inFrames([null], step, current, alone);

// The summary: what a colour engineer asks of a profile first, and what is damaged.
export function drawSummary(record) {
  const list = $('summary-list');
  const item = (term, value) => {
    htmlElement('dt', term, list);
    return htmlElement('dd', value, list);
  };
  const { header } = record;
  const field = (value, name) => (header ? name(value) : '(outside the profile)');
  item('Description', record.description ?? '(none)');
  item('Class', field(header?.class, className));
  item('Colour space', field(header?.colour_space, spaceName));
  item('Connection space', field(header?.pcs, spaceName));
  item('Version', field(header?.version, String));
  item('Rendering intent', field(header?.intent, intentName));
  item('White point', whiteText(record.white));
  item('Tags', String(record.tag_entries));
  const damage = item('Damage', record.damage.length === 0 ? 'none found' : null);
  if (record.damage.length > 0) {
    const problems = htmlElement('ul', null, damage);
    for (const line of record.damage) {
      htmlElement('li', `${line}.`, problems);
    }
  }
  $('summary').hidden = false;
}

const rowsAGroup = 50;
const escapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escaped = (text) => String(text).replace(/[&<>"]/g, (c) => escapes[c]);

// A group of rows (entries from `first` on) as markup, parsed at once: far quicker than an
// element at a time.
function rowsMarkup(tags, first) {
  const cell = (text, className = '') => `<span role="cell" class="${className}">${escaped(text)}</span>`;
  return tags.map((tag, k) => `<div role="row" tabindex="0" class="row${tag.past_end ? ' past-end' : ''}" ` +
      `data-key="${spanKey(tag.offset, tag.size)}">` +
      cell(first + k) + cell(tag.signature, 'sig') +
      cell(tag.type ?? '(outside)', tag.unexpected_type ? 'sig unexpected' : 'sig') +
      cell(tag.offset, 'number') + cell(tag.size, 'number') + cell(sharesText(tag)) +
      cell((tag.past_end ? 'runs past the end. ' : '') + noteText(tag.note), 'note') + '</div>').join('');
}

// The record's rows (its first entries), a group at a time; the note says how many there are.
export function drawTagTable(record, current) {
  const body = $('tag-rows');
  const groups = [];
  for (let n = 0; n < record.tags.length; n += rowsAGroup) {
    groups.push(n);
  }
  const drawGroup = (first) => {
    const tags = record.tags.slice(first, first + rowsAGroup);
    const group = htmlElement('div', null, body, 'group');
    group.setAttribute('role', 'rowgroup');
    group.style.containIntrinsicBlockSize = `auto ${tags.length * 1.6}em`;
    group.innerHTML = rowsMarkup(tags, first);
  };
  const rows = record.tags.length;
  const entries = record.tag_entries;
  $('tags-note').textContent = entries > rows ? `The first ${rows} of ${entries} entries.` : `${entries} entries.`;
  inFrames(groups, drawGroup, current);
  $('tags').hidden = false;
}

// A row pointed at or focused marks its span in the map, and the rows that share it.
for (const event of ['pointerover', 'focusin']) {
  $('tag-rows').addEventListener(event, (e) => {
    const row = e.target.closest('[role=row]');
    if (row) {
      link(row.dataset.key);
    }
  });
}

const spansASlice = 100;

// One bar from offset 0 to the declared size: header, tag table, then each distinct data span
// in the lane the worker chose (`map`: spanLanes' spans and lanes). A span past the end is
// red, cut at the end, and marked there.
export function drawMap(record, map, current) {
  const declared = record.size;
  const count = record.tag_entries;
  const tableEnd = record.table_end;
  const width = 720;
  const left = 10;
  const scale = (width - 2 * left) / Math.max(declared, 1);
  const x = (offset) => left + Math.min(offset, declared) * scale;
  const height = 58 + 14 * map.lanes;
  const svg = svgElement('svg', { viewBox: `0 0 ${width} ${height}`, id: 'map-svg',
    role: 'group', 'aria-label': 'Layout of the file; arrow keys step through its spans' });
  svgElement('text', { x: left, y: 14 }, svg).textContent =
    `0 to ${declared} bytes: header, tag table (${count} entries), tag data`;
  titled(svgElement('rect', { class: 'header', x: x(0), y: 22, width: Math.max(x(128) - x(0), 1), height: 12 }, svg),
    'header: bytes 0 to 127');
  titled(svgElement('rect', { class: 'table', x: x(128), y: 22, width: Math.max(x(tableEnd) - x(128), 1), height: 12 }, svg),
    `tag count and table: bytes 128 to ${tableEnd - 1}` +
    (tableEnd > declared ? `, runs past the end of the profile (${declared} bytes)` : ''));
  const spans = svgElement('g', {}, svg);
  // A slice of spans as markup, parsed at once.
  const spanMarkup = (span) => {
    const end = span.offset + span.size;
    const pastEnd = end > declared;
    const y = 42 + 14 * span.lane;
    const value = escaped(spanText(span, declared));
    // At least a pixel wide, never past the end: a span that starts beyond it is drawn as
    // its last few pixels.
    const from = Math.min(x(span.offset), x(declared) - (span.offset >= declared ? 3 : 1));
    const width = Math.min(Math.max(x(end) - from, 1), x(declared) - from);
    return `<rect class="${pastEnd ? 'span past-end' : 'span'}" x="${from}" y="${y}" width="${width}" height="10" ` +
      `data-key="${spanKey(span.offset, span.size)}" data-value="${value}"><title>${value}</title></rect>` +
      (pastEnd ? `<line class="end-mark" x1="${x(declared) - 4}" y1="${y + 5}" x2="${x(declared)}" y2="${y + 5}"/>` : '');
  };
  const slices = [];
  for (let n = 0; n < map.spans.length; n += spansASlice) {
    slices.push(map.spans.slice(n, n + spansASlice));
  }
  const drawSlice = (slice) => spans.insertAdjacentHTML('beforeend', slice.map(spanMarkup).join(''));
  svgElement('line', { class: 'profile-end', x1: x(declared), y1: 20, x2: x(declared), y2: height - 14 }, svg);
  if (record.span_count > map.spans.length) {
    svgElement('text', { x: left, y: height - 3 }, svg).textContent =
      `the first ${map.spans.length} of ${record.span_count} distinct spans are drawn`;
  }
  $('map').replaceChildren(svg);
  readable(svg, $('map-readout'), (mark) => mark.dataset.key && link(mark.dataset.key));
  inFrames(slices, drawSlice, current);
  $('map-figure').hidden = false;
}

const curveColours = { rTRC: 'red', gTRC: 'green', bTRC: 'blue', kTRC: 'grey' };

// The tone curves on one square chart, input and output from 0 to 1.
export function drawCurves(curves) {
  const drawn = curves.filter((curve) => curve.points.length > 0);
  if (curves.length === 0) {
    return;
  }
  const size = 260;
  const margin = 28;
  const inner = size - 2 * margin;
  const px = ([x, y]) => [margin + x * inner, size - margin - Math.max(-0.05, Math.min(1.05, y)) * inner];
  const svg = svgElement('svg', { viewBox: `0 0 ${size} ${size}`, id: 'curves-svg', role: 'group',
    'aria-label': 'Tone curves; arrow keys move along the input axis' });
  svgElement('rect', { class: 'frame', x: margin, y: margin, width: inner, height: inner }, svg);
  for (const tick of [0, 0.5, 1]) {
    const [tx, ty] = px([tick, 0]);
    svgElement('text', { x: tx - 6, y: ty + 14 }, svg).textContent = String(tick);
    const [ux, uy] = px([0, tick]);
    svgElement('text', { x: ux - 20, y: uy + 4 }, svg).textContent = String(tick);
  }
  for (const curve of drawn) {
    svgElement('polyline', { class: `curve ${curve.tag}`, points: curve.points.map((p) => px(p).join(',')).join(' '),
      stroke: curveColours[curve.tag] }, svg);
  }
  const cursor = svgElement('line', { class: 'cursor', x1: margin, y1: margin, x2: margin, y2: size - margin }, svg);
  const legend = $('curves-legend');
  legend.replaceChildren();
  for (const curve of curves) {
    const item = htmlElement('li', curveLabel(curve), legend);
    item.style.setProperty('--swatch', curveColours[curve.tag]);
  }
  // The readout at one input value, moved by pointer or keys in steps of 1/64.
  let at = 0.5;
  const show = (x) => {
    at = Math.max(0, Math.min(1, x));
    cursor.setAttribute('x1', px([at, 0])[0]);
    cursor.setAttribute('x2', px([at, 0])[0]);
    $('curves-readout').textContent = `input ${at.toFixed(3)}: ` + drawn.map((curve) =>
      `${curve.tag} ${fixed(valueAt(curve.points, at))}`).join(', ');
  };
  svg.setAttribute('tabindex', '0');
  svg.addEventListener('focus', () => show(at));
  svg.addEventListener('keydown', (event) => {
    const step = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[event.key];
    if (step) {
      event.preventDefault();
      show(at + step / 64);
    }
  });
  svg.addEventListener('pointermove', (event) => {
    const box = svg.getBoundingClientRect();
    show(((event.clientX - box.left) * (size / box.width) - margin) / inner);
  });
  $('curves').replaceChildren(svg);
  $('curves-figure').hidden = false;
}

const referenceColours = ['#888', '#b8860b', '#a0522d', '#6a5acd'];

// The CIE 1931 xy diagram: the spectral locus and the purple line, the profile's primaries and
// white, and reference gamuts on request; equal axes that take in every point drawn.
export function drawDiagram(chromaticity, locus, references) {
  const stored = chromaticity;
  const adapted = chromaticity.adapted;
  const useAdapted = adapted && $('native').checked;
  const shown = useAdapted ? adapted : stored;
  const primaries = [shown.red, shown.green, shown.blue];
  const complete = (p) => p && p.x !== null && p.y !== null;
  if (!primaries.every(complete)) {
    return false;
  }
  const chosen = references.filter((_, i) => $(`reference-${i}`).checked);
  const points = [...locus, ...primaries, ...(complete(shown.white) ? [shown.white] : []),
    ...chosen.flatMap((r) => [r.red, r.green, r.blue])];
  const low = { x: Math.min(0, ...points.map((p) => p.x)), y: Math.min(0, ...points.map((p) => p.y)) };
  const high = { x: Math.max(0.8, ...points.map((p) => p.x)), y: Math.max(0.9, ...points.map((p) => p.y)) };
  const span = Math.max(high.x - low.x, high.y - low.y);
  const size = 300;
  const margin = 30;
  const unit = (size - 2 * margin) / span; // the same scale on both axes
  const px = (p) => [margin + (p.x - low.x) * unit, size - margin - (p.y - low.y) * unit];
  const join = (list) => list.map((p) => px(p).join(',')).join(' ');
  const svg = svgElement('svg', { viewBox: `0 0 ${size} ${size}`, id: 'chroma-svg', role: 'group',
    'aria-label': 'Chromaticity diagram; arrow keys step through the primaries and the white point' });
  const origin = px({ x: 0, y: 0 });
  svgElement('polyline', { class: 'axis', points: `${px({ x: 0, y: high.y })} ${origin} ${px({ x: high.x, y: 0 })}` }, svg);
  for (let tick = 0.2; tick < Math.max(high.x, high.y) + 1e-9; tick += 0.2) {
    if (tick <= high.x + 1e-9) {
      const [tx, ty] = px({ x: tick, y: 0 });
      svgElement('text', { x: tx - 8, y: ty + 14 }, svg).textContent = tick.toFixed(1);
    }
    if (tick <= high.y + 1e-9) {
      const [ux, uy] = px({ x: 0, y: tick });
      svgElement('text', { x: ux - 22, y: uy + 4 }, svg).textContent = tick.toFixed(1);
    }
  }
  svgElement('text', { x: size - margin + 6, y: origin[1] + 4 }, svg).textContent = 'x';
  svgElement('text', { x: origin[0] - 4, y: margin - 14 }, svg).textContent = 'y';
  svgElement('polygon', { class: 'locus', points: join(locus) }, svg); // closed by the purple line
  for (const p of locus.filter((point) => point.nm % 20 === 0 && point.nm >= 460 && point.nm <= 620)) {
    const [lx, ly] = px(p);
    svgElement('text', { class: 'nm', x: lx + (p.x < 0.3 ? -26 : 4), y: ly + 3 }, svg).textContent = String(p.nm);
  }
  chosen.forEach((reference) => {
    const colour = referenceColours[references.indexOf(reference)];
    svgElement('polygon', { class: 'reference', stroke: colour,
      points: join([reference.red, reference.green, reference.blue]) }, svg);
  });
  svgElement('polygon', { class: 'gamut', points: join(primaries) }, svg);
  ['R', 'G', 'B'].forEach((label, i) => {
    const [cx, cy] = px(primaries[i]);
    titled(svgElement('circle', { class: 'primary', cx, cy, r: 3.5 }, svg),
      `${label}: x ${fixed(primaries[i].x)}, y ${fixed(primaries[i].y)}`);
    svgElement('text', { x: cx + 5, y: cy - 5 }, svg).textContent = label;
  });
  if (complete(shown.white)) {
    const [cx, cy] = px(shown.white);
    titled(svgElement('circle', { class: 'white', cx, cy, r: 3.5 }, svg),
      `white: x ${fixed(shown.white.x)}, y ${fixed(shown.white.y)}`);
    svgElement('text', { x: cx + 5, y: cy + 12 }, svg).textContent = 'white';
  }
  $('chroma').replaceChildren(svg);
  readable(svg, $('chroma-readout'));
  $('chroma-which').textContent = useAdapted
    ? 'Shown: the primaries and white adapted back to the native white with the inverse of the profile\'s chad matrix.'
    : 'Shown: the primaries and white as stored (rXYZ, gXYZ, bXYZ, wtpt: adapted to the D50 connection space).';
  $('native-switch').hidden = !adapted;
  $('chroma-figure').hidden = false;
  return true;
}
