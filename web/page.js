// The page: hands a profile to the worker, shows its report and draws two pictures of it.
'use strict';

// Laying out a very long report takes the browser many seconds; this much is shown, all of it
// is saved.
const shownLimit = 1 << 20;
const svgNS = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);

const workerSource = atob($('worker-source').textContent.trim());
const worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' })));
let saved = null; // the exact report bytes and the name to save them under

function setState(state, text) {
  document.body.dataset.state = state;
  $('status').textContent = text;
}

function examine(file) {
  setState('working', `Examining ${file.name} ...`);
  $('save').disabled = true;
  file.arrayBuffer().then((bytes) => {
    worker.onmessage = (event) => show(file.name, event.data);
    worker.postMessage({ bytes }, [bytes]);
  });
}

function show(name, result) {
  if (result.error) {
    setState('failed', result.error);
    return;
  }
  saved = { bytes: result.exact, name: name.replace(/\.[^.]*$/, '') + '.txt' };
  $('save').disabled = false;
  // As on a terminal: control bytes already '?', the rest read as UTF-8.
  let shown = result.shown;
  let note = '';
  if (shown.length > shownLimit) {
    const cut = shown.lastIndexOf(10, shownLimit) + 1;
    shown = shown.subarray(0, cut > 0 ? cut : shownLimit);
    note = ` The report is ${result.exact.length} bytes; the first ${shown.length} are shown,` +
      ' and Save report gives all of it.';
  }
  $('report').textContent = new TextDecoder('utf-8').decode(shown);
  drawMap(result.declared, result.tags);
  drawChromaticities(result.tags);
  setState('done', `${name}: ${result.exact.length} bytes of report.${note}`);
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

// The tag words of the module: seven a tag (signature, offset, size, has XYZ, X, Y, Z).
function entries(tags) {
  const list = [];
  for (let i = 0; tags && i + 7 <= tags.length; i += 7) {
    list.push({
      signature: tags[i], offset: tags[i + 1], size: tags[i + 2], hasXyz: tags[i + 3] === 1,
      xyz: [tags[i + 4] | 0, tags[i + 5] | 0, tags[i + 6] | 0].map((v) => v / 65536),
    });
  }
  return list;
}

const mostSpans = 4000;
const mostLanes = 10;

// One bar from offset 0 to the declared size: header, tag table, then each distinct data span
// in the first lane where it overlaps nothing. A span past the end is red, cut at the end,
// and marked there.
function drawMap(declared, tags) {
  const figure = $('map-figure');
  const holder = $('map');
  holder.replaceChildren();
  if (!tags) {
    figure.hidden = true;
    return;
  }
  const list = entries(tags);
  const spans = new Map();
  for (const entry of list) {
    const key = `${entry.offset}:${entry.size}`;
    if (!spans.has(key)) {
      spans.set(key, { offset: entry.offset, size: entry.size, names: [] });
    }
    spans.get(key).names.push(signatureText(entry.signature));
  }
  const drawn = [...spans.values()].sort((a, b) => a.offset - b.offset).slice(0, mostSpans);
  const width = 720;
  const left = 10;
  const scale = (width - 2 * left) / Math.max(declared, 1);
  const x = (offset) => left + Math.min(offset, declared) * scale;
  const laneEnds = [];
  for (const span of drawn) {
    const end = span.offset + span.size;
    let lane = laneEnds.findIndex((laneEnd) => laneEnd <= span.offset);
    if (lane < 0) {
      lane = laneEnds.length < mostLanes ? laneEnds.length : mostLanes - 1;
    }
    laneEnds[lane] = Math.max(laneEnds[lane] || 0, end);
    span.lane = lane;
  }
  const lanes = Math.max(laneEnds.length, 1);
  const height = 58 + 14 * lanes;
  const svg = svgElement('svg', { width, height, viewBox: `0 0 ${width} ${height}`, id: 'map-svg' });
  svgElement('text', { x: left, y: 14 }, svg).textContent =
    `0 to ${declared} bytes: header, tag table (${list.length} entries), tag data`;
  const tableEnd = 132 + 12 * list.length;
  titled(svgElement('rect', { class: 'header', x: x(0), y: 22, width: Math.max(x(128) - x(0), 1), height: 12 }, svg),
    'header: bytes 0 to 127');
  titled(svgElement('rect', { class: 'table', x: x(128), y: 22, width: Math.max(x(tableEnd) - x(128), 1), height: 12 }, svg),
    `tag count and table: bytes 128 to ${tableEnd - 1}`);
  for (const span of drawn) {
    const end = span.offset + span.size;
    const pastEnd = end > declared;
    const y = 42 + 14 * span.lane;
    const names = span.names.length > 6
      ? `${span.names.slice(0, 6).join(', ')} and ${span.names.length - 6} more`
      : span.names.join(', ');
    // At least a pixel wide, never past the end: a span that starts beyond it is drawn as
    // its last few pixels.
    const from = Math.min(x(span.offset), x(declared) - (span.offset >= declared ? 3 : 1));
    const rect = svgElement('rect', {
      class: pastEnd ? 'span past-end' : 'span', x: from, y,
      width: Math.min(Math.max(x(end) - from, 1), x(declared) - from), height: 10,
    }, svg);
    titled(rect, `${names}: offset ${span.offset}, ${span.size} bytes` +
      (pastEnd ? `, runs past the end of the profile (${declared} bytes)` : ''));
    if (pastEnd) {
      svgElement('line', { class: 'end-mark', x1: x(declared) - 4, y1: y + 5, x2: x(declared), y2: y + 5 }, svg);
    }
  }
  svgElement('line', { class: 'profile-end', x1: x(declared), y1: 20, x2: x(declared), y2: height - 14 }, svg);
  if (spans.size > drawn.length) {
    svgElement('text', { x: left, y: height - 3 }, svg).textContent =
      `the first ${drawn.length} of ${spans.size} distinct spans are drawn`;
  }
  holder.appendChild(svg);
  figure.hidden = false;
}

// The xy chromaticities of the first rXYZ, gXYZ and bXYZ as a triangle, wtpt as a point.
function drawChromaticities(tags) {
  const figure = $('chroma-figure');
  const holder = $('chroma');
  holder.replaceChildren();
  const first = {};
  for (const entry of entries(tags)) {
    const name = signatureText(entry.signature);
    if (entry.hasXyz && !(name in first)) {
      first[name] = entry.xyz;
    }
  }
  const xy = (xyz) => {
    const sum = xyz[0] + xyz[1] + xyz[2];
    return sum > 0 ? [xyz[0] / sum, xyz[1] / sum] : null;
  };
  const primaries = ['rXYZ', 'gXYZ', 'bXYZ'].map((name) => first[name] && xy(first[name]));
  if (primaries.some((p) => !p)) {
    figure.hidden = true;
    return;
  }
  const size = 300;
  const margin = 30;
  const px = (p) => [margin + p[0] / 0.8 * (size - 2 * margin), size - margin - p[1] / 0.9 * (size - 2 * margin)];
  const svg = svgElement('svg', { width: size, height: size, viewBox: `0 0 ${size} ${size}`, id: 'chroma-svg' });
  svgElement('polyline', { class: 'axis', points: `${px([0, 0.9])} ${px([0, 0])} ${px([0.8, 0])}` }, svg);
  for (const tick of [0.2, 0.4, 0.6, 0.8]) {
    const [tx, ty] = px([tick, 0]);
    svgElement('text', { x: tx - 8, y: ty + 14 }, svg).textContent = tick.toFixed(1);
    if (tick < 0.9) {
      const [ux, uy] = px([0, tick]);
      svgElement('text', { x: ux - 24, y: uy + 4 }, svg).textContent = tick.toFixed(1);
    }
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
  const white = first.wtpt && xy(first.wtpt);
  if (white) {
    const [cx, cy] = px(white);
    titled(svgElement('circle', { class: 'white', cx, cy, r: 3 }, svg),
      `wtpt: x ${white[0].toFixed(4)}, y ${white[1].toFixed(4)}`);
    svgElement('text', { x: cx + 5, y: cy + 12 }, svg).textContent = 'wtpt';
  }
  holder.appendChild(svg);
  figure.hidden = false;
}

$('file').addEventListener('change', (event) => {
  if (event.target.files.length > 0) {
    examine(event.target.files[0]);
  }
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
  if (event.dataTransfer.files.length > 0) {
    examine(event.dataTransfer.files[0]);
  }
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
setState('ready', 'No profile chosen yet.');
