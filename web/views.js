// The page's views beside the report: the summary, the tag table, the file's map, the tone
// curves and the chromaticity diagram, drawn from the core's record of the profile.
import { calibrationGroups, effectiveGamma, gammaText, referenceCurves } from './transform_figures.js';
import {
  className, curveFall, curveGroups, curveText, dateText, deviceText, diagramCaption, diagramLayout, duvText, estimateWidth, fixed,
  flagsText, gamutTexts, idText, intentName, labelSize, lutCharts, noteText, outputAxis, sharesText, signatureText, spaceName, spanText,
  pointsTo, valueAt, whiteSource, whiteText,
} from './figures.js';

const svgNS = 'http://www.w3.org/2000/svg';
export const $ = (id) => document.getElementById(id);

export function svgElement(tag, attributes, parent) {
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
export function titled(element, text) {
  svgElement('title', {}, element).textContent = text;
  element.dataset.value = text;
  return element;
}

// A figure's values are also reached by keyboard: the figure takes the focus, and the arrow
// keys step through its marks, each shown in the readout line.
export function readable(svg, readout, onSelect) {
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
  for (const id of ['map', 'chroma', 'slices', 'curves', 'lut']) {
    $(id).replaceChildren();
    $(`${id}-figure`).hidden = true;
    $(`${id}-readout`).textContent = '';
  }
  $('map-head').textContent = '';
  $('map-foot').textContent = '';
  $('summary-list').replaceChildren();
  $('readings').replaceChildren();
  $('readings-heading').hidden = true;
  for (const id of ['vcgt', 'curves-legend', 'curves-gamma', 'curves-reference-legend']) {
    $(id).replaceChildren();
  }
  $('verdict').textContent = '';
  $('findings').replaceChildren();
  $('summary').hidden = true;
  $('tag-rows').replaceChildren();
  $('tags').hidden = true;
}

// What the page draws is a queue of jobs, done a slice a frame, so that no frame takes long; a
// newer file stops the drawing. A job is a list drawn an item at a time, or a single step;
// a job that a job queues runs right after it (a view's long list before the next view). A
// job marked `alone` takes each of its items in a frame of its own, for what the browser takes
// long to lay out (a slice's script is quick, but its layout is not).
const drawing = [];
const frameBudget = 4; // milliseconds of drawing a frame, leaving the browser time to lay it out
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
    if (job.alone && drawn) {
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

// The map span and the tag row a finding concerns: its entry's (or its tag's first entry's),
// or the header's for header bytes. Null when the page draws none (an entry past the rows shown).
function findingKey(record, finding) {
  if (finding.bytes) {
    return spanKey(0, 128);
  }
  const tag = finding.entry !== undefined ? record.tags[finding.entry]
    : record.tags.find((t) => t.signature === finding.tag);
  return tag ? spanKey(tag.offset, tag.size) : null;
}

// A finding chosen: it is marked, its row focused and marked with its span in the map.
function showFinding(button, key) {
  for (const element of document.querySelectorAll('#findings .marked')) {
    element.classList.remove('marked');
  }
  button.classList.add('marked');
  if (key === null) {
    return;
  }
  link(key);
  const row = document.querySelector(`#tag-rows [data-key="${key}"]`);
  if (row) {
    row.scrollIntoView({ block: 'nearest' });
    row.focus({ preventScroll: true });
  }
}

// The verdict line first, then each finding as velunor-check's line says it (the core's
// words for both), leading to its row and span: a button each, so reached by Tab and chosen by
// Enter. Every file has them, also one whose report fails; the summary is shown with them.
export function drawVerdict(record) {
  if (typeof record.verdict_line !== 'string' || !Array.isArray(record.findings)) {
    return;
  }
  $('verdict').textContent = `Verdict: ${record.verdict_line}`;
  const list = $('findings');
  for (const finding of record.findings) {
    const { where } = finding;
    const item = htmlElement('li', null, list, finding.grade);
    const button = htmlElement('button', `${finding.grade} ${finding.code}${where ? ` ${where}` : ''}: ` +
      `${finding.message} [${finding.clause}]`, item, 'finding');
    button.type = 'button';
    button.dataset.code = finding.code;
    const key = findingKey(record, finding);
    if (key !== null) {
      button.dataset.key = key;
    }
    button.addEventListener('click', () => showFinding(button, key));
  }
  $('summary').hidden = false;
}

// The summary: the verdict and its findings (what is damaged among them), then what a colour
// engineer asks of a profile first (`locus`: the diagram's, to tell a solid that reaches
// outside it where the record does not say).
export function drawSummary(record, locus = []) {
  drawVerdict(record);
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
  const duv = duvText(record.white);
  if (duv) {
    item('Duv', duv);
  }
  const source = whiteSource(record);
  if (source) {
    item('White from', source);
  }
  const names = Object.fromEntries((record.references ?? []).map((r) => [r.key, r.name]));
  const gamut = gamutTexts(record, names, locus);
  if (gamut) {
    item('Gamut volume', gamut[0]);
    if (gamut[1]) {
      item('Gamut coverage', gamut[1]);
    }
  }
  item('Created', field(header, (h) => dateText(h, record.findings)));
  item('Creator', field(header?.creator, signatureText));
  item('Device', field(header, deviceText));
  item('Flags', field(header?.flags, flagsText));
  item('Profile ID', header ? idText(header.id, record.computed_id) : '(outside the profile)');
  item('Tags', String(record.tag_entries));
  $('summary').hidden = false;
}

const rowsAGroup = 50;
const escapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escaped = (text) => String(text).replace(/[&<>"]/g, (c) => escapes[c]);

// A group of rows (entries from `first` on) as markup, parsed at once: far quicker than an
// element at a time. Each cell is named for a phone, where a row's cells stack; a row whose
// report lines mislead has a cell more for each, which the report's markers lead to. A tag's
// signature carries the format's name for it, from the record, on hover.
function rowsMarkup(tags, first, notes) {
  const cell = (text, label, className = '', title = null) =>
    `<span role="cell" data-label="${label}" class="${className}"` +
    `${title ? ` title="${escaped(title)}"` : ''}>${escaped(text)}</span>`;
  const noteCells = (index) => (notes.get(index) ?? []).map(({ k, note }) =>
    `<span role="cell" class="report-note wide" id="report-note-${k}" tabindex="-1">` +
    `<span class="quoted">Report line “${escaped(note.line)}”:</span> ${escaped(note.note)}</span>`).join('');
  return tags.map((tag, k) => `<div role="row" tabindex="0" class="row${tag.past_end ? ' past-end' : ''}" ` +
      `data-key="${spanKey(tag.offset, tag.size)}">` +
      cell(first + k, '#') + cell(tag.signature, 'Tag', 'sig', tag.name) +
      cell(tag.type ?? '(outside)', 'Type', tag.unexpected_type ? 'sig unexpected' : 'sig') +
      cell(tag.offset, 'Offset', 'number') + cell(tag.size, 'Size', 'number') + cell(sharesText(tag), 'Shares', 'wide') +
      cell((tag.past_end ? 'runs past the end. ' : '') + noteText(tag.note), 'Note', 'note wide') +
      noteCells(first + k) + '</div>').join('');
}

// The record's rows (its first entries), a group at a time; the note says how many there are.
export function drawTagTable(record, current) {
  const body = $('tag-rows');
  const groups = [];
  for (let n = 0; n < record.tags.length; n += rowsAGroup) {
    groups.push(n);
  }
  const notes = new Map();
  (record.report_notes ?? []).forEach((note, k) => {
    notes.set(note.index, [...(notes.get(note.index) ?? []), { k, note }]);
  });
  const drawGroup = (first) => {
    const tags = record.tags.slice(first, first + rowsAGroup);
    const group = htmlElement('div', null, body, 'group');
    group.setAttribute('role', 'rowgroup');
    group.style.containIntrinsicBlockSize = `auto ${tags.length * 1.6}em`;
    group.innerHTML = rowsMarkup(tags, first, notes);
  };
  const rows = record.tags.length;
  const entries = record.tag_entries;
  $('tags-note').textContent = entries > rows ? `The first ${rows} of ${entries} entries.` : `${entries} entries.`;
  inFrames(groups, drawGroup, current);
  $('tags').hidden = false;
}

// A report note's cell in the tag table, marked and focused, with its row's span in the map.
function showNote(k) {
  const cell = $(`report-note-${k}`);
  if (!cell) {
    return;
  }
  for (const element of document.querySelectorAll('.report-note.marked')) {
    element.classList.remove('marked');
  }
  cell.classList.add('marked');
  cell.scrollIntoView({ block: 'nearest' });
  cell.focus({ preventScroll: true });
  link(cell.closest('[role=row]').dataset.key);
}

// A marker beside each report line that the record says misleads (`marks`: the worker's
// { k, block, offset }, placed by the record's line numbers), leading to its note in the tag table. The markers hold no text: the
// report's text stays the command line's.
export function markReport(marks, notes) {
  const blocks = $('report').children;
  $('report').classList.add('has-marks');
  const byBlock = new Map();
  for (const mark of marks) {
    byBlock.set(mark.block, [...(byBlock.get(mark.block) ?? []), mark]);
  }
  for (const [index, list] of byBlock) {
    const block = blocks[index];
    // From the last: each split leaves the text before it, where the earlier marks fall, first.
    for (const mark of list.sort((a, b) => b.offset - a.offset)) {
      const text = block?.firstChild;
      if (!text || text.nodeType !== Node.TEXT_NODE || mark.offset > text.length) {
        continue;
      }
      const marker = document.createElement('a');
      marker.className = 'report-mark';
      marker.href = `#report-note-${mark.k}`;
      marker.title = notes[mark.k].note;
      marker.setAttribute('aria-label', `This line misleads: ${notes[mark.k].note}`);
      marker.addEventListener('click', (event) => {
        event.preventDefault();
        showNote(mark.k);
      });
      block.insertBefore(marker, text.splitText(mark.offset));
    }
  }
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
  const height = 44 + 14 * map.lanes;
  const svg = svgElement('svg', { viewBox: `0 0 ${width} ${height}`, id: 'map-svg',
    role: 'group', 'aria-label': 'Layout of the file; arrow keys step through its spans' });
  // The words go beside the drawing, not in it: scaled down to a phone's width they would
  // be too small to read.
  $('map-head').textContent = `0 to ${declared} bytes: header, tag table (${count} entries), tag data`;
  // Keyed as a span, so that a finding in the header marks it.
  titled(svgElement('rect', { class: 'header', x: x(0), y: 8, width: Math.max(x(128) - x(0), 1), height: 12,
    'data-key': spanKey(0, 128) }, svg), 'header: bytes 0 to 127');
  titled(svgElement('rect', { class: 'table', x: x(128), y: 8, width: Math.max(x(tableEnd) - x(128), 1), height: 12 }, svg),
    `tag count and table: bytes 128 to ${tableEnd - 1}` +
    (tableEnd > declared ? `, runs past the end of the profile (${declared} bytes)` : ''));
  const spans = svgElement('g', {}, svg);
  // A slice of spans as markup, parsed at once.
  const spanMarkup = (span) => {
    const end = span.offset + span.size;
    const pastEnd = end > declared;
    const y = 28 + 14 * span.lane;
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
  svgElement('line', { class: 'profile-end', x1: x(declared), y1: 6, x2: x(declared), y2: height - 4 }, svg);
  $('map-foot').textContent = record.span_count > map.spans.length
    ? `The first ${map.spans.length} of ${record.span_count} distinct spans are drawn.` : '';
  $('map').replaceChildren(svg);
  readable(svg, $('map-readout'), (mark) => mark.dataset.key && link(mark.dataset.key));
  inFrames(slices, drawSlice, current);
  $('map-figure').hidden = false;
}

// A chart of curves (`groups`: curveGroups'), input and output from 0 to `range` (1, or 0.1 for
// the dark end), the output axis named (`axis`: outputAxis'), with a cursor whose values `show`
// writes to `readout`: moved by pointer, or by the arrow keys in steps of range/64 once the
// chart has the focus. Where a curve's points fall, a mark says so.
// `extra` are more lines ({ names, curve: { points }, className }), drawn and read with the
// curves but given no fall marks.
function curveChart({ id, label, groups, axis, readout, classOf, prefix = '', inputName = 'input', range = 1, extra = [] }) {
  const [left, right, top, bottom, inner] = [36, 12, 22, 30, 220];
  const width = left + inner + right;
  const height = top + inner + bottom;
  const px = ([x, y]) => [left + (x / range) * inner, top + inner - Math.max(-0.05, Math.min(1.05, y / range)) * inner];
  const svg = svgElement('svg', { viewBox: `0 0 ${width} ${height}`, role: 'group', 'aria-label': label,
    ...(id ? { id } : {}) });
  svgElement('rect', { class: 'frame', x: left, y: top, width: inner, height: inner }, svg);
  const tickText = (value) => String(+value.toFixed(6));
  for (const tick of [0, 0.5, 1].map((t) => t * range)) {
    const [tx, ty] = px([tick, 0]);
    svgElement('text', { x: tx, y: ty + 16, 'text-anchor': 'middle' }, svg).textContent = tickText(tick);
    const [ux, uy] = px([0, tick]);
    svgElement('text', { x: ux - 5, y: uy + 4, 'text-anchor': 'end' }, svg).textContent = tickText(tick * axis.scale);
  }
  // The axes' names: the input between its last two ticks, the output above its own.
  svgElement('text', { class: 'axis-name', x: px([0.75 * range, 0])[0], y: top + inner + 16, 'text-anchor': 'middle' }, svg)
    .textContent = inputName;
  svgElement('text', { class: 'axis-name', x: left, y: top - 8, 'text-anchor': 'start' }, svg).textContent = axis.title;
  const drawn = groups.filter((group) => group.curve.points.length > 0);
  const lines = [...drawn, ...extra];
  for (const group of lines) {
    svgElement('polyline', { class: `curve ${group.className ?? classOf(group)}`,
      points: pointsTo(group.curve.points, range).map((p) => px(p).join(',')).join(' ') }, svg);
  }
  // Where a curve falls: a downward mark at the point it falls from.
  for (const group of drawn) {
    const fall = curveFall(group.curve.points);
    if (fall && fall[0] <= range) {
      const [x, y] = px(fall);
      const mark = svgElement('path', { class: `fall ${classOf(group)}`, d: `M${x - 5},${y - 9} L${x + 5},${y - 9} L${x},${y - 1} Z` }, svg);
      svgElement('title', {}, mark).textContent = `${group.names.join(', ')} falls after input ${fall[0].toFixed(3)}`;
    }
  }
  const cursor = svgElement('line', { class: 'cursor', x1: left, y1: top, x2: left, y2: top + inner }, svg);
  const digits = (axis.scale === 100 ? 2 : 4) + (range < 1 ? 1 : 0);
  const named = axis.name === 'Y' || axis.name === 'L*' ? `${axis.name} ` : '';
  let at = 0.5 * range;
  const show = (x) => {
    at = Math.max(0, Math.min(range, x));
    cursor.setAttribute('x1', px([at, 0])[0]);
    cursor.setAttribute('x2', px([at, 0])[0]);
    readout.textContent = `${prefix}input ${at.toFixed(range < 1 ? 4 : 3)}: ` + lines.map((group) => {
      const value = valueAt(group.curve.points, at);
      return `${group.names.join(', ')} ${named}${value === null ? '?' : fixed(value * axis.scale, digits)}`;
    }).join('; ');
  };
  svg.setAttribute('tabindex', '0');
  svg.addEventListener('focus', () => show(at));
  svg.addEventListener('keydown', (event) => {
    const step = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[event.key];
    if (step) {
      event.preventDefault();
      show(at + (step * range) / 64);
    }
  });
  svg.addEventListener('pointermove', (event) => {
    const box = svg.getBoundingClientRect();
    show((((event.clientX - box.left) * (width / box.width) - left) / inner) * range);
  });
  return svg;
}

// A legend: each group's names and what its curve is.
function legendItems(list, groups, classOf) {
  list.replaceChildren();
  for (const group of groups) {
    htmlElement('li', `${group.names.join(', ')}: ${curveText(group.curve)}`, list, classOf(group));
  }
}

// Where a curve shared by several tags has a colour of its own; page.css gives each class its
// colour.
const toneClass = (group) => (group.names.length > 1 ? 'shared' : group.curve.tag);

// The tone curves on one chart, identical ones drawn once and named together, the output axis
// named by what the curves give, each one's effective gamma below; the whole range, or its dark
// end (input and output 0 to 0.1) while the zoom button is pressed; sRGB, gamma 2.2 and L*
// beside them while their button is. A curve the record's findings say falls
// (non-monotonic-curve) says so in the legend. The calibration's (vcgt) curves, where the
// record has them, on a chart of their own below.
export function drawCurves(curves, findings = [], calibration = null) {
  const vcgt = calibrationGroups(calibration).filter((group) => group.curve.points.length > 0);
  if (curves.length === 0 && vcgt.length === 0) {
    return;
  }
  const zoom = $('curves-zoom');
  const dark = zoom.getAttribute('aria-pressed') === 'true';
  const compare = $('curves-references');
  const compared = compare.getAttribute('aria-pressed') === 'true';
  const range = dark ? 0.1 : 1;
  const redraw = (button, pressed) => () => {
    button.setAttribute('aria-pressed', String(!pressed));
    drawCurves(curves, findings, calibration);
  };
  zoom.onclick = redraw(zoom, dark);
  compare.onclick = redraw(compare, compared);
  compare.hidden = curves.length === 0;
  if (curves.length > 0) {
    const groups = curveGroups(curves);
    const axis = outputAxis(curves.find((curve) => curve.output !== undefined)?.output);
    const extra = compared ? referenceCurves(axis.name).map(({ name, key, points }) => ({ names: [name], curve: { points },
      className: `reference-curve reference-curve-${key}` })) : [];
    const svg = curveChart({ id: 'curves-svg', label: `Tone curves${dark ? ', the dark end (0 to 0.1)' : ''}; arrow keys ` +
      'move along the input axis', groups, axis, readout: $('curves-readout'), classOf: toneClass, range, extra });
    legendItems($('curves-legend'), groups, toneClass);
    const falls = findings.filter((finding) => finding.code === 'non-monotonic-curve');
    [...$('curves-legend').children].forEach((item, k) => {
      const fall = falls.find((finding) => groups[k].names.includes(finding.tag));
      if (fall) {
        item.append(` (non-monotonic-curve: ${fall.message})`);
        item.classList.add('falls');
      }
    });
    $('curves-gamma').replaceChildren(...groups.map((group) =>
      htmlElement('li', gammaText(group.names, effectiveGamma(group.curve, axis.name)))));
    $('curves-reference-legend').replaceChildren(...extra.map((line) =>
      htmlElement('li', `${line.names[0]} (reference)`, null, line.className)));
    $('curves').replaceChildren(svg);
  }
  const holder = $('vcgt');
  holder.replaceChildren();
  if (vcgt.length > 0) {
    htmlElement('p', 'Calibration (vcgt): the video card\'s curves, drive in, drive out', holder, 'chart-title');
    holder.append(curveChart({ id: 'vcgt-svg', label: `Calibration curves (vcgt)${dark ? ', the dark end (0 to 0.1)' : ''}; ` +
      'arrow keys move along the input axis', groups: vcgt, axis: { name: 'output', title: 'video card output', scale: 1 },
      inputName: 'drive', readout: $('curves-readout'), classOf: channelClass, prefix: 'vcgt, ', range }));
    legendItems(htmlElement('ul', null, holder, 'legend'), vcgt, channelClass);
  }
  $('curves-figure').hidden = false;
}

const channelClass = (group) => `channel-${group.curve.channel % 4}${group.curve.channel >= 4 ? ' more' : ''}`;

// The LUT tags' curve sets, a chart each.
// The LUT tags' curve sets, a chart each, its channels and axes named by the header's spaces;
// a set with nothing to draw (or a LUT tag without curves) says in the chart's place what is
// missing.
export function drawLutCurves(record) {
  const lutCurves = record.lut_curves ?? [];
  const luts = record.tags.map((tag, index) => ({ signature: tag.signature, index, note: tag.note }))
    .filter(({ note }) => note && ['mft1', 'mft2', 'mAB', 'mBA'].includes(note.kind));
  const charts = lutCharts(lutCurves, record.header, luts);
  if (charts.length === 0) {
    return;
  }
  const holder = $('lut');
  holder.replaceChildren();
  for (const chart of charts) {
    const box = htmlElement('div', null, holder, 'lut-chart');
    htmlElement('p', chart.title, box, 'chart-title');
    if (chart.missing) {
      htmlElement('p', chart.missing, box, 'lut-missing');
      continue;
    }
    const axis = chart.side ? { name: 'output', title: chart.side.title, scale: 1 } : outputAxis(null);
    box.append(curveChart({ label: `${chart.title}; arrow keys move along the input axis`, groups: chart.groups,
      axis, inputName: chart.side?.input, readout: $('lut-readout'), classOf: channelClass, prefix: `${chart.title}, ` }));
    legendItems(htmlElement('ul', null, box, 'legend'), chart.groups, channelClass);
  }
  $('lut-figure').hidden = false;
}

// Text widths as the browser lays them out, for placing the diagram's labels.
let measuring = null;
function measureText(text) {
  measuring ??= document.createElement('canvas').getContext('2d');
  if (!measuring) {
    return estimateWidth(text);
  }
  measuring.font = `${labelSize}px system-ui, sans-serif`;
  return measuring.measureText(text).width;
}

// The switches of the reference gamuts, made once from the record's references; they keep
// their state from one profile to the next.
function offerReferences(references, redraw) {
  const holder = $('references');
  if (holder.childElementCount > 0) {
    return;
  }
  references.forEach((reference, i) => {
    const label = htmlElement('label', null, holder, 'reference-switch');
    const box = htmlElement('input', null, label);
    box.type = 'checkbox';
    box.id = `reference-${i}`;
    box.addEventListener('change', redraw);
    htmlElement('span', reference.name, label, `swatch reference-${i}`);
  });
}

const points = (list) => list.map((p) => p.join(',')).join(' ');

// The CIE 1931 xy diagram: the spectral locus and the purple line, the profile's primaries and
// white, and the reference gamuts chosen, in the white of what is shown: as stored beside
// the references adapted to D50, at the native white beside the references at their own D65.
// `views` is diagramViews' (null: nothing to draw). Returns whether it was drawn.
export function drawDiagram(record, views, locus, redraw) {
  if (!views) {
    return false;
  }
  const references = record.references ?? [];
  offerReferences(references, redraw);
  const useNative = views.native !== null && $('native').checked;
  const shown = useNative ? views.native : views.stored;
  const chosen = references.map((reference, index) => ({ index, ...reference[useNative ? 'native' : 'd50'] }))
    .filter(({ index }) => $(`reference-${index}`)?.checked);
  const layout = diagramLayout(shown, chosen, locus, measureText);
  const whiteOfReference = useNative ? 'D65, its own' : 'D65, adapted to D50 with Bradford';
  $('reference-legend').textContent = chosen.length === 0 ? ''
    : `× a reference's white: ${whiteOfReference}. Each reference has a dash of its own.`;
  const svg = svgElement('svg', { viewBox: `0 0 ${layout.width} ${layout.height}`, id: 'chroma-svg', role: 'group',
    'aria-label': 'Chromaticity diagram; arrow keys step through the primaries and the white point' });
  svgElement('polygon', { class: 'locus', points: points(layout.locus) }, svg); // closed by the purple line
  const { frame } = layout;
  svgElement('rect', { class: 'frame', x: frame.x, y: frame.y, width: frame.width, height: frame.height }, svg);
  for (const [from, to] of layout.axes) {
    svgElement('line', { class: 'axis', x1: from[0], y1: from[1], x2: to[0], y2: to[1] }, svg);
  }
  const text = ({ text: content, x, y }, className) => {
    svgElement('text', { x, y: y + labelSize * 0.35, 'text-anchor': 'middle', ...(className ? { class: className } : {}) },
      svg).textContent = content;
  };
  layout.ticks.forEach((tick) => text(tick, 'tick'));
  layout.names.forEach((name) => text(name, 'axis-name'));
  for (const reference of layout.references) {
    const polygon = svgElement('polygon', { class: `reference reference-${reference.index}`, points: points(reference.points) }, svg);
    svgElement('title', {}, polygon).textContent = references[reference.index].name;
  }
  // Each reference's white as a cross in its colour (no readout mark: the arrow keys step
  // through the profile's own points).
  for (const reference of layout.references.filter((r) => r.white)) {
    const [x, y] = reference.white;
    const cross = svgElement('path', { class: `reference-white reference-${reference.index}`,
      d: `M${x - 4},${y - 4} L${x + 4},${y + 4} M${x - 4},${y + 4} L${x + 4},${y - 4}` }, svg);
    svgElement('title', {}, cross).textContent = `${references[reference.index].name}'s white: ${whiteOfReference}`;
  }
  if (layout.gamut) {
    svgElement('polygon', { class: 'gamut', points: points(layout.gamut) }, svg);
  }
  if (layout.outline) {
    const outline = svgElement('polygon', { class: `outline${layout.gamut ? '' : ' alone'}`, points: points(layout.outline) }, svg);
    svgElement('title', {}, outline).textContent = 'The gamut\'s outline';
  }
  for (const mark of layout.marks) {
    const className = mark.key === 'white' ? 'white' : 'primary';
    titled(mark.kind === 'point' ? svgElement('circle', { class: className, cx: mark.x, cy: mark.y, r: 3.5 }, svg)
      : svgElement('path', { class: `${className} outside`, d: mark.path }, svg), mark.value);
  }
  for (const label of layout.labels) {
    svgElement('text', { class: 'label', x: label.x, y: label.y, 'text-anchor': 'middle' }, svg).textContent = label.text;
  }
  $('chroma').replaceChildren(svg);
  readable(svg, $('chroma-readout'));
  $('chroma-which').textContent = diagramCaption(record, shown, useNative ? 'native' : 'stored', views.how);
  $('native-how').textContent = views.how === 'estimate'
    ? 'adapted to the native white (wtpt) with Bradford: an estimate' : 'adapted back to the native white (chad)';
  $('native-switch').hidden = views.native === null;
  $('chroma-figure').hidden = false;
  return true;
}
