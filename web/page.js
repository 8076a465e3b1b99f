// The page: hands the chosen file to the worker, shows its report and draws two pictures of it.
'use strict';

const svgNS = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);
const workerUrl = URL.createObjectURL(new Blob([atob($('worker-source').textContent.trim())],
  { type: 'text/javascript' }));

// One request at a time: a newer choice stops the worker that is busy with an older one, so
// that only the last file chosen is ever shown or saved.
const request = { id: 0, worker: null, busy: false, name: '' };
let saved = null; // the exact report bytes and the name to save them under

function setState(state, text) {
  document.body.dataset.state = state;
  $('status').textContent = text;
  $('progress').hidden = state !== 'working';
}

// Everything of the file before: nothing of it may stay beside a newer one.
function clearResult() {
  saved = null;
  $('save').disabled = true;
  $('report').replaceChildren();
  $('report').hidden = true;
  for (const id of ['map', 'chroma']) {
    $(id).replaceChildren();
    $(`${id}-figure`).hidden = true;
    $(`${id}-readout`).textContent = '';
  }
}

function startWorker() {
  const worker = new Worker(workerUrl);
  worker.onmessage = (event) => {
    if (worker === request.worker && event.data.id === request.id) {
      received(event.data);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (worker === request.worker && request.busy) {
      request.busy = false;
      setState('failed', `${request.name}: not examined: the examination stopped (${event.message || 'no memory?'}).`);
    }
  };
  return worker;
}

const megabytes = (bytes) => bytes >= 1e6 ? ` (${(bytes / 1e6).toFixed(1)} MB)` : ` (${bytes} bytes)`;

function examine(file, note = '') {
  if (request.busy || !request.worker) {
    request.worker?.terminate();
    request.worker = startWorker();
  }
  request.id += 1;
  request.busy = true;
  request.name = file.name;
  request.size = file.size;
  request.note = note;
  clearResult();
  setState('working', `${file.name}${megabytes(file.size)}${note}: reading the file ...`);
  request.worker.postMessage({ id: request.id, file });
}

const stages = { reading: 'reading the file', examining: 'examining the profile' };

function received(message) {
  const name = request.name;
  if (message.kind === 'progress') {
    setState('working', `${name}${megabytes(request.size)}${request.note}: ${stages[message.stage]} ...`);
    return;
  }
  request.busy = false;
  if (message.kind === 'failed') {
    setState('failed', `${name}: not examined: ${message.message}.`);
    return;
  }
  show(name, message);
}

// The last line of a report: "Run successfully." when it is complete, else what went wrong.
function lastLine(bytes) {
  const end = bytes.length > 0 && bytes[bytes.length - 1] === 10 ? bytes.length - 1 : bytes.length;
  const start = bytes.lastIndexOf(10, end - 1) + 1;
  return new TextDecoder('utf-8').decode(bytes.subarray(start, end));
}

// The report in blocks of lines: the browser then lays out only the blocks in view.
const linesABlock = 500;

function showReport(text) {
  const report = $('report');
  const blocks = [];
  for (let start = 0; start < text.length;) {
    let end = start;
    for (let n = 0; n < linesABlock && end < text.length; n++) {
      const next = text.indexOf('\n', end);
      end = next < 0 ? text.length : next + 1;
    }
    const block = document.createElement('span');
    block.className = 'block';
    block.style.containIntrinsicBlockSize = `auto ${linesABlock * 1.25}em`;
    block.textContent = text.slice(start, end);
    blocks.push(block);
    start = end;
  }
  report.replaceChildren(...blocks);
  report.hidden = false;
}

function show(name, result) {
  saved = { bytes: result.exact, name: name.replace(/\.[^.]*$/, '') + '.txt' };
  $('save').disabled = false;
  showReport(new TextDecoder('utf-8').decode(result.shown));
  // The pictures in tasks of their own, after the report has been laid out; the result is
  // told once they are there.
  const id = request.id;
  const then = (step) => setTimeout(() => id === request.id && step());
  if (result.pictures) {
    then(() => drawChromaticities(result.pictures.xyz));
    then(() => drawMap(result.pictures));
  }
  const note = result.cut ? ` The report is ${result.exact.length} bytes; the first ${result.shown.length}` +
    ' are shown, and Save report gives all of it.' : '';
  const last = lastLine(result.exact);
  then(() => {
    if (last === 'Run successfully.') {
      setState('done', `${name}: ${result.exact.length} bytes of report.${note}`);
    } else {
      setState('failed', `${name}: not examined: ${last}${note}`);
    }
  });
}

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

function titled(element, text) {
  svgElement('title', {}, element).textContent = text;
  element.dataset.value = text;
  return element;
}

function signatureText(sig) {
  let text = '';
  for (let shift = 24; shift >= 0; shift -= 8) {
    const c = (sig >>> shift) & 0xff;
    text += c >= 0x20 && c <= 0x7e ? String.fromCharCode(c) : ' ';
  }
  return text;
}

// A figure's values, shown on hover as a tooltip and in its readout line; the readout is also
// reached by keyboard: the figure takes the focus, and the arrow keys step through its marks.
function readable(svg, readout) {
  const marks = () => [...svg.querySelectorAll('[data-value]')];
  let current = -1;
  const select = (index) => {
    const all = marks();
    svg.querySelector('.selected')?.classList.remove('selected');
    current = Math.max(0, Math.min(index, all.length - 1));
    if (all[current]) {
      all[current].classList.add('selected');
      readout.textContent = all[current].dataset.value;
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

const spansAFrame = 150;

// One bar from offset 0 to the declared size: header, tag table, then each distinct data span
// in the first lane where it overlaps nothing (the worker has laid them out). A span past the
// end is red, cut at the end, and marked there.
function drawMap({ declared, count, tableEnd, map }) {
  const holder = $('map');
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
  const drawSpan = (span) => {
    const end = span.offset + span.size;
    const pastEnd = end > declared;
    const y = 42 + 14 * span.lane;
    const names = span.signatures.map(signatureText);
    const named = span.entries > names.length
      ? `${names.join(', ')} and ${span.entries - names.length} more` : names.join(', ');
    // At least a pixel wide, never past the end: a span that starts beyond it is drawn as
    // its last few pixels.
    const from = Math.min(x(span.offset), x(declared) - (span.offset >= declared ? 3 : 1));
    const rect = svgElement('rect', {
      class: pastEnd ? 'span past-end' : 'span', x: from, y,
      width: Math.min(Math.max(x(end) - from, 1), x(declared) - from), height: 10,
    }, spans);
    titled(rect, `${named}: offset ${span.offset}, ${span.size} bytes` +
      (pastEnd ? `, runs past the end of the profile (${declared} bytes)` : ''));
    if (pastEnd) {
      svgElement('line', { class: 'end-mark', x1: x(declared) - 4, y1: y + 5, x2: x(declared), y2: y + 5 }, spans);
    }
  };
  svgElement('line', { class: 'profile-end', x1: x(declared), y1: 20, x2: x(declared), y2: height - 14 }, svg);
  if (map.distinct > map.spans.length) {
    svgElement('text', { x: left, y: height - 3 }, svg).textContent =
      `the first ${map.spans.length} of ${map.distinct} distinct spans are drawn`;
  }
  // A few hundred spans a frame, so that no frame takes long; a newer file stops the drawing.
  const id = request.id;
  const drawFrom = (first) => {
    if (id !== request.id) {
      return;
    }
    map.spans.slice(first, first + spansAFrame).forEach(drawSpan);
    if (first + spansAFrame < map.spans.length) {
      requestAnimationFrame(() => drawFrom(first + spansAFrame));
    }
  };
  drawFrom(0);
  holder.replaceChildren(svg);
  readable(svg, $('map-readout'));
  $('map-figure').hidden = false;
}

// The xy chromaticities of the first rXYZ, gXYZ and bXYZ as a triangle, wtpt as a point.
function drawChromaticities(xyz) {
  const xy = (v) => {
    const sum = v ? v[0] + v[1] + v[2] : 0;
    return sum > 0 ? [v[0] / sum, v[1] / sum] : null;
  };
  const primaries = ['rXYZ', 'gXYZ', 'bXYZ'].map((name) => xy(xyz[name]));
  if (primaries.some((p) => !p)) {
    return;
  }
  const size = 300;
  const margin = 30;
  const px = (p) => [margin + p[0] / 0.8 * (size - 2 * margin), size - margin - p[1] / 0.9 * (size - 2 * margin)];
  const svg = svgElement('svg', { viewBox: `0 0 ${size} ${size}`, id: 'chroma-svg', role: 'group',
    'aria-label': 'Chromaticities of the primaries and the white point; arrow keys step through them' });
  svgElement('polyline', { class: 'axis', points: `${px([0, 0.9])} ${px([0, 0])} ${px([0.8, 0])}` }, svg);
  for (const tick of [0.2, 0.4, 0.6, 0.8]) {
    const [tx, ty] = px([tick, 0]);
    svgElement('text', { x: tx - 8, y: ty + 14 }, svg).textContent = tick.toFixed(1);
    const [ux, uy] = px([0, tick]);
    svgElement('text', { x: ux - 24, y: uy + 4 }, svg).textContent = tick.toFixed(1);
  }
  svgElement('text', { x: size - margin, y: size - 4 }, svg).textContent = 'x';
  svgElement('text', { x: 4, y: margin - 12 }, svg).textContent = 'y';
  svgElement('polygon', { class: 'gamut', points: primaries.map((p) => px(p).join(',')).join(' ') }, svg);
  ['R', 'G', 'B'].forEach((label, i) => {
    const [cx, cy] = px(primaries[i]);
    titled(svgElement('circle', { class: 'primary', cx, cy, r: 3 }, svg),
      `${label}: x ${primaries[i][0].toFixed(4)}, y ${primaries[i][1].toFixed(4)}`);
    svgElement('text', { x: cx + 5, y: cy - 5 }, svg).textContent = label;
  });
  const white = xy(xyz.wtpt);
  if (white) {
    const [cx, cy] = px(white);
    titled(svgElement('circle', { class: 'white', cx, cy, r: 3 }, svg),
      `wtpt: x ${white[0].toFixed(4)}, y ${white[1].toFixed(4)}`);
    svgElement('text', { x: cx + 5, y: cy + 12 }, svg).textContent = 'wtpt';
  }
  $('chroma').replaceChildren(svg);
  readable(svg, $('chroma-readout'));
  $('chroma-figure').hidden = false;
}

// Of several files the first is examined, and the status says so.
function take(files, how) {
  if (files.length > 0) {
    examine(files[0], files.length > 1 ? `, the first of the ${files.length} files ${how}` : '');
  }
}

$('file').addEventListener('change', (event) => {
  take(event.target.files, 'chosen');
  event.target.value = ''; // so that choosing the same file again examines it again
});
// A profile may be dropped anywhere on the page; the drop zone shows that it will be taken.
const drop = $('drop');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) {
    drop.classList.remove('over');
  }
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  take(event.dataTransfer.files, 'dropped');
});
$('save').addEventListener('click', () => {
  if (!saved) {
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([saved.bytes], { type: 'text/plain' }));
  link.download = saved.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
});
request.worker = startWorker();
setState('ready', 'No profile chosen yet.');
