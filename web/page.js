// The page: hands the chosen file to the worker, shows its report and the views beside it.
import workerSource from 'velunor-worker';
import cieTable from './cie1931-2deg-5nm.csv';
import { diagramViews, gamutTexts, spectralLocus } from './figures.js';
import { clearGamut3d, drawGamut3d } from './view3d.js';
import { compareFirst, compareSecond, overlayDiagram, secondRecord, startComparing } from './compare_view.js';
import {
  $, clearViews, drawCurves, drawDiagram, drawLutCurves, drawMap, drawSummary, drawTagTable, drawVerdict, htmlElement, inFrames,
  markReport, whenDrawn,
} from './views.js';
import { withOutline } from './transform_figures.js';
import { drawReadings, drawSlices } from './transform_views.js';

// The worker's bundle, as text (build.sh makes it): a worker from a blob: URL runs from file://.
const workerUrl = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));

// One request at a time: a newer choice stops the worker that is busy with an older one, so
// that only the last file chosen is ever shown or saved.
const request = { id: 0, worker: null, busy: false, name: '', report: null };
let saved = null; // the exact report (a Blob) and the name to save it under
let savedProfile = null; // a profile found inside an image, and the name to save it under
let diagram = null; // what the chromaticity diagram is drawn from, redrawn when a switch turns
let solid = null; // the record the 3D view is drawn from, redrawn when a reference's switch turns
const locus = spectralLocus(cieTable);

function setState(state, text) {
  document.body.dataset.state = state;
  $('status').textContent = text;
  $('progress').hidden = state !== 'working';
}

// Everything of the file before: nothing of it may stay beside a newer one.
function clearResult() {
  saved = null;
  savedProfile = null;
  diagram = null;
  solid = null;
  clearGamut3d();
  $('save').disabled = true;
  $('save-profile').hidden = true;
  $('report').replaceChildren();
  $('report').classList.remove('has-marks');
  $('report').hidden = true;
  clearViews();
}

function startWorker() {
  const worker = new Worker(workerUrl);
  worker.onmessage = (event) => {
    if (worker === request.worker && event.data.id === request.id) {
      received(event.data);
    }
  };
  // A worker that fails (to start, or for want of memory) is not used again.
  worker.onerror = (event) => {
    event.preventDefault();
    if (worker !== request.worker) {
      return;
    }
    request.worker = null;
    if (request.busy) {
      request.busy = false;
      setState('failed', `${request.name}: not examined: the examination stopped (${event.message || 'no memory?'}).`);
    }
  };
  return worker;
}

const sizeText = (bytes) => bytes >= 1e6 ? ` (${(bytes / 1e6).toFixed(1)} MB)` : ` (${bytes} bytes)`;
const stages = { reading: 'reading the file', extracting: 'looking for a profile in the image',
  examining: 'examining the profile' };

// The status while the request is at `stage`.
function working(stage) {
  setState('working', `${request.name}${sizeText(request.size)}${request.note}: ${stages[stage]} ...`);
}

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
  request.report = null;
  clearResult();
  compareFirst(file);
  working('reading');
  request.worker.postMessage({ id: request.id, file, languages: [...navigator.languages] });
}

function received(message) {
  const name = request.name;
  if (message.kind === 'progress') {
    working(message.stage);
    return;
  }
  if (message.kind === 'report') {
    request.report = message;
    showReport(name, message);
    return;
  }
  request.busy = false;
  if (message.kind === 'failed') {
    setState('failed', `${name}: not examined: ${message.message.replace(/\.?$/, '.')}`);
    return;
  }
  showViews(name, request.report, message.views);
}

// The report in the worker's blocks of lines, each laid out only when in view: the first block,
// all that is in view, goes in a frame of its own, the rest a slice of blocks a frame (a
// megabyte's blocks in one frame took Chromium 30 to 40 ms to style on two cores).
const blocksASlice = 100;

function showBlocks(blocks, current) {
  const report = $('report');
  const add = (list) => report.append(...list.map(({ text, lines }) => {
    const block = htmlElement('span', text, null, 'block');
    block.style.containIntrinsicBlockSize = `auto ${lines * 1.25}em`;
    return block;
  }));
  report.replaceChildren();
  add(blocks.slice(0, 1));
  report.hidden = false;
  const slices = [];
  for (let n = 1; n < blocks.length; n += blocksASlice) {
    slices.push(blocks.slice(n, n + blocksASlice));
  }
  inFrames(slices, add, current, true);
}

// Saves a Blob under a name, as a download.
function download({ blob, name }) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The reference switches beside the diagram also choose the references of the slices.
function redrawDiagram() {
  if (diagram) {
    drawDiagram(diagram.record, diagram.views, locus, redrawDiagram);
    drawSlices(diagram.record, secondRecord());
    overlayDiagram(locus);
  }
}

// The 3D view: the record's solid, with each reference whose switch is on as a wireframe.
function redrawGamut3d() {
  if (!solid) {
    return;
  }
  const references = solid.references ?? [];
  const wires = references.map((reference, i) => ({ surface: reference.boundary?.surface, colour: `--reference-${i}`,
    name: reference.name, on: $(`reference-${i}`)?.checked === true })).filter((wire) => wire.on && wire.surface);
  const second = secondRecord();
  const secondSurface = second?.record?.gamut?.shape === 'solid' ? second.record.gamut.boundary?.surface : null;
  if (secondSurface) {
    wires.push({ surface: secondSurface, colour: '--second', name: `B (${second.name})` });
  }
  const names = Object.fromEntries(references.map((r) => [r.key, r.name]));
  // A grey profile's gamut is a line: no solid to draw.
  const surface = solid.gamut?.shape === 'solid' ? solid.gamut.boundary?.surface : null;
  drawGamut3d(surface, wires, gamutTexts(solid, names, locus)?.[0]);
}

// The request's id, to tell its drawing that a newer file has come.
function currentRequest() {
  const id = request.id;
  return () => id === request.id;
}

// Each in a frame of its own: the report as soon as it has come, then the views.
const drawAlone = (step, current) => whenDrawn(step, current, true);

function showReport(name, report) {
  const base = name.replace(/\.[^.]*$/, '');
  saved = { blob: report.report, name: `${base}.txt` };
  $('save').disabled = false;
  if (report.embedded) {
    savedProfile = { blob: report.embedded.profile, name: `${base}.icc` };
    $('save-profile').hidden = false;
  }
  const current = currentRequest();
  drawAlone(() => showBlocks(report.shown, current), current);
}

// The views, then the result told, then the tag table, below the first screen, filled in. A
// profile whose report fails gets its verdict and findings alone.
function showViews(name, report, views) {
  const current = currentRequest();
  const loaded = views?.loaded ?? false;
  if (views && !loaded) {
    drawAlone(() => drawVerdict(views.record), current);
  }
  if (loaded) {
    drawAlone(() => {
      drawSummary(views.record, locus);
      drawReadings(views.record);
    }, current);
    drawAlone(() => {
      drawCurves(views.record.curves, views.record.findings, views.record.calibration);
      drawLutCurves(views.record);
    }, current);
    // The diagram and the slices, the longest to make and lay out, in a frame of their own.
    drawAlone(() => {
      diagram = { record: views.record, views: withOutline(diagramViews(views.record), views.record) };
      redrawDiagram();
    }, current);
    // The 3D view's meshes in a frame of their own.
    drawAlone(() => {
      solid = views.record;
      redrawGamut3d();
    }, current);
    drawAlone(() => drawMap(views.record, views.map, current), current);
  }
  const note = report.cut ? ` The report is ${report.size} bytes; the first ${report.shownSize}` +
    ' are shown, and Save report gives all of it.' : '';
  const description = loaded ? views.record.description : null;
  const from = report.embedded
    ? `${description ? `${description} profile` : 'The profile'} embedded in ${name}, ${report.embedded.detail}`
    : name;
  whenDrawn(() => {
    if (report.last === 'Run successfully.') {
      setState('done', `${from}: ${report.size} bytes of report.${note}`);
    } else {
      setState('failed', `${from}: not examined: ${report.last}${note}`);
    }
  }, current);
  if (loaded) {
    drawAlone(() => drawTagTable(views.record, current), current);
    if (views.marks.length > 0) {
      whenDrawn(() => markReport(views.marks, views.record.report_notes), current);
    }
  }
}

// Of several files the first is examined, and the status says so.
function take(files, how) {
  if (files.length > 0) {
    examine(files[0], files.length > 1 ? `, the first of the ${files.length} files ${how}` : '');
  }
}

// A second file to compare with the first; two at once are both.
function takeSecond(files) {
  if (files.length > 1) {
    const [first, second] = files;
    examine(first);
    compareSecond(second);
  } else if (files.length === 1) {
    compareSecond(files[0]);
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
  if (event.target.closest?.('#drop-b')) {
    takeSecond([...event.dataTransfer.files]);
  } else {
    take(event.dataTransfer.files, 'dropped');
  }
});
$('file-b').addEventListener('change', (event) => {
  takeSecond([...event.target.files]);
  event.target.value = '';
});
$('save').addEventListener('click', () => saved && download(saved));
$('save-profile').addEventListener('click', () => savedProfile && download(savedProfile));
$('native').addEventListener('change', redrawDiagram);
$('references').addEventListener('change', redrawGamut3d);
request.worker = startWorker();
startComparing(workerUrl, () => {
  redrawDiagram();
  redrawGamut3d();
});
setState('ready', 'No profile chosen yet.');
