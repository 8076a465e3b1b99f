// The page: hands the chosen file to the worker, shows its report and the views beside it.
'use strict';
/* global clearViews drawSummary drawTagTable drawMap drawCurves drawDiagram htmlElement whenDrawn */

const workerUrl = URL.createObjectURL(new Blob([atob($('worker-source').textContent.trim())],
  { type: 'text/javascript' }));

// One request at a time: a newer choice stops the worker that is busy with an older one, so
// that only the last file chosen is ever shown or saved.
const request = { id: 0, worker: null, busy: false, name: '' };
let saved = null; // the exact report bytes and the name to save them under
let savedProfile = null; // a profile found inside an image, and the name to save it under
let diagram = null; // what the chromaticity diagram is drawn from, redrawn when a switch turns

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
  $('save').disabled = true;
  $('save-profile').hidden = true;
  $('report').replaceChildren();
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
  request.worker.postMessage({ id: request.id, file, languages: [...navigator.languages] });
}

const stages = { reading: 'reading the file', extracting: 'looking for a profile in the image',
  examining: 'examining the profile' };

function received(message) {
  const name = request.name;
  if (message.kind === 'progress') {
    setState('working', `${name}${megabytes(request.size)}${request.note}: ${stages[message.stage]} ...`);
    return;
  }
  request.busy = false;
  if (message.kind === 'failed') {
    setState('failed', `${name}: not examined: ${message.message.replace(/\.?$/, '.')}`);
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
    let lines = 0;
    for (; lines < linesABlock && end < text.length; lines++) {
      const next = text.indexOf('\n', end);
      end = next < 0 ? text.length : next + 1;
    }
    const block = document.createElement('span');
    block.className = 'block';
    block.style.containIntrinsicBlockSize = `auto ${lines * 1.25}em`;
    block.textContent = text.slice(start, end);
    blocks.push(block);
    start = end;
  }
  report.replaceChildren(...blocks);
  report.hidden = false;
}

// Saves bytes under a name, as a download.
function download(bytes, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The reference gamuts' switches, made once from the worker's list.
function offerReferences(references) {
  const holder = $('references');
  if (holder.childElementCount > 0) {
    return;
  }
  references.forEach((reference, i) => {
    const label = htmlElement('label', null, holder, 'reference-switch');
    const box = htmlElement('input', null, label);
    box.type = 'checkbox';
    box.id = `reference-${i}`;
    box.addEventListener('change', redrawDiagram);
    htmlElement('span', reference.name, label, `swatch reference-${i}`);
  });
}

function redrawDiagram() {
  if (diagram) {
    drawDiagram(diagram.chromaticity, diagram.locus, diagram.references);
  }
}

function show(name, result) {
  const base = name.replace(/\.[^.]*$/, '');
  saved = { bytes: result.exact, name: `${base}.txt` };
  $('save').disabled = false;
  if (result.embedded) {
    savedProfile = { bytes: result.embedded.profile, name: `${base}.icc` };
    $('save-profile').hidden = false;
  }
  showReport(new TextDecoder('utf-8').decode(result.shown));
  // The views in tasks of their own, after the report has been laid out; the result is told
  // once they are there.
  const id = request.id;
  const current = () => id === request.id;
  const then = (step) => setTimeout(() => current() && step());
  const views = result.views;
  if (views) {
    then(() => drawSummary(views.inspection.summary));
    then(() => drawCurves(views.inspection.curves));
    then(() => {
      offerReferences(views.references);
      diagram = { chromaticity: views.inspection.chromaticity, locus: views.locus, references: views.references };
      redrawDiagram();
    });
    then(() => drawMap(views, current));
    then(() => drawTagTable(views.inspection, current));
  }
  const note = result.cut ? ` The report is ${result.exact.length} bytes; the first ${result.shown.length}` +
    ' are shown, and Save report gives all of it.' : '';
  const last = lastLine(result.exact);
  const description = views?.inspection.summary.description;
  const from = result.embedded
    ? `${description ? `${description} profile` : 'The profile'} embedded in ${name}, ${result.embedded.detail}`
    : name;
  then(() => whenDrawn(() => {
    if (last === 'Run successfully.') {
      setState('done', `${from}: ${result.exact.length} bytes of report.${note}`);
    } else {
      setState('failed', `${from}: not examined: ${last}${note}`);
    }
  }, current));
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
$('save').addEventListener('click', () => saved && download(saved.bytes, saved.name, 'text/plain'));
$('save-profile').addEventListener('click',
  () => savedProfile && download(savedProfile.bytes, savedProfile.name, 'application/vnd.iccprofile'));
$('native').addEventListener('change', redrawDiagram);
request.worker = startWorker();
setState('ready', 'No profile chosen yet.');
