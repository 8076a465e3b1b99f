// The worker's work: reads the chosen file, takes the profile out of an image, runs Velunor's
// own core (the WebAssembly module) on it off the page's thread: the report, then the record
// the views draw. worker_main.js starts it.
import { answerCompare } from './compare_worker.js';
import { reportMarks, spanLanes } from './figures.js';
import { extractProfile, imageColourModel, imageFormat } from './images.js';

// The page shows this much of a report (laying out more takes the browser seconds); Save
// gives all of it.
const shownLimit = 1 << 20;
// The screen's text goes in blocks of lines, which the page lays out only when in view.
const linesABlock = 100;

// A profile inside an image is taken up to this size: the page holds it several times over.
const mostEmbedded = 256 << 20;

// The text as the page shows it (UTF-8, control bytes already '?'), in blocks of lines.
export function textBlocks(text) {
  const blocks = [];
  for (let start = 0; start < text.length;) {
    let end = start;
    let lines = 0;
    for (; lines < linesABlock && end < text.length; lines++) {
      const next = text.indexOf('\n', end);
      end = next < 0 ? text.length : next + 1;
    }
    blocks.push({ text: text.slice(start, end), lines });
    start = end;
  }
  return blocks;
}

// Each mark ({ k, line }, a line from 1) as the block it falls in and the offset of the line's
// start there; a line past the text shown gets no mark.
export function inBlocks(marks, blocks) {
  const placed = [];
  for (const { k, line } of marks) {
    const block = Math.floor((line - 1) / linesABlock);
    let offset = 0;
    const text = blocks[block]?.text ?? '';
    for (let n = (line - 1) % linesABlock; n > 0 && offset < text.length; n--) {
      offset = text.indexOf('\n', offset) + 1 || text.length;
    }
    if (block < blocks.length && offset < text.length) {
      placed.push({ k, block, offset });
    }
  }
  return placed;
}

// The last line of a report: "Run successfully." when it is complete, else what went wrong.
function lastLine(bytes) {
  const end = bytes.length > 0 && bytes[bytes.length - 1] === 10 ? bytes.length - 1 : bytes.length;
  const start = bytes.lastIndexOf(10, end - 1) + 1;
  return new TextDecoder('utf-8').decode(bytes.subarray(start, end));
}

// An image's colour model as the module numbers it (ImageSpace): a profile file has none, 0.
const imageSpaces = { grey: 1, rgb: 2, cmyk: 3, lab: 4 };

// The module's addresses are unsigned: above 2 GiB, JavaScript receives them negative.
const address = (pointer) => pointer >>> 0;

// Copies `length` bytes at `at` out of the module's memory, then releases them there.
function take(module, at, length) {
  const bytes = module.HEAPU8.slice(at, at + length);
  module._free(at);
  return bytes;
}

// The report first, posted as soon as it is made (`post(report)`), then what the views draw,
// returned: the record (every file has one, with its verdict and findings), whether the
// profile loads as the command line loads it (`loaded`: then the other views are drawn), the
// map's lanes and the report's marks. The module opens the profile once; every part comes from that handle.
// `space` is the colour model of the image the profile came in, or null. Returns { failure }
// when memory runs out.
function examine(module, profile, languages, post, space = null) {
  const languageText = new TextEncoder().encode(`${languages.join(',')}\0`);
  const data = address(module._malloc(Math.max(profile.length, 1)));
  const lengthAt = address(module._malloc(4)); // where the module stores the length of what it returns
  const wanted = address(module._malloc(languageText.length));
  let handle = 0;
  if (data && lengthAt && wanted) {
    module.HEAPU8.set(profile, data);
    handle = module._velunor_open(data, profile.length);
  }
  const release = () => {
    if (handle) {
      module._velunor_close(handle);
    }
    module._free(data);
    module._free(lengthAt);
    module._free(wanted);
  };
  if (!handle) {
    release();
    return { failure: 'there is not enough memory here for this file' };
  }
  const length = () => module.HEAPU32[lengthAt >>> 2];
  const report = (terminal, most) => {
    const at = address(module._velunor_report(handle, terminal, most, lengthAt));
    return at ? take(module, at, length()) : null;
  };
  const exact = report(0, 0xffffffff);
  const loaded = module._velunor_status(handle) === 0;
  let shown = exact && report(1, shownLimit + 1);
  if (!exact || !shown) {
    release();
    return { failure: 'there is not enough memory here for its report' };
  }
  let cut = false;
  if (shown.length > shownLimit) {
    const end = shown.lastIndexOf(10, shownLimit) + 1;
    shown = shown.slice(0, end > 0 ? end : shownLimit);
    cut = true;
  }
  // The page saves the report as a Blob made here: made there, it would copy every byte on
  // the page's thread.
  const shownText = new TextDecoder('utf-8').decode(shown);
  const blocks = textBlocks(shownText);
  post({ report: new Blob([exact], { type: 'text/plain' }), size: exact.length, last: lastLine(exact),
    shown: blocks, shownSize: shown.length, cut });
  module.HEAPU8.set(languageText, wanted);
  const at = address(module._velunor_record(handle, wanted, lengthAt, imageSpaces[space] ?? 0));
  const record = at ? JSON.parse(new TextDecoder('utf-8').decode(module.HEAPU8.subarray(at, at + length()))) : null;
  // The report's lines that the record says mislead, each to get a marker beside it.
  const views = record && { record, loaded, map: loaded ? spanLanes(record.spans) : null,
    marks: loaded ? inBlocks(reportMarks(record.report_notes, record.tags), blocks) : [] };
  release();
  return { views };
}

// The profile to compare in a file's bytes: an image's embedded one, else the bytes; or
// { failure }.
async function comparedProfile(module, bytes) {
  if (!imageFormat(bytes)) {
    return { profile: bytes };
  }
  const found = await extractProfile(bytes, { limit: mostEmbedded });
  return found.error ? { failure: found.error } : { profile: found.profile };
}

// The handler of the page's requests, each { id, file, languages }: it answers through
// `post(message)` with progress, the report, then the views or a failure; a request
// { id, compare: [fileA, fileB] } is answered by compare_worker.js. `ready` is the module's
// promise (createVelunor()).
export function answering(ready, post) {
  const answer = (event) => (event.data.compare ? answerCompare(event, ready, post, comparedProfile)
    : handle(event, ready, post));
  // Whatever goes wrong in here ends the request with a failure the page can show.
  return (event) => answer(event).catch((error) => post({ id: event.data.id, kind: 'failed',
    message: `the examination stopped here (${error && error.message ? error.message : error})` }));
}

async function handle(event, ready, post) {
  const { id, file, languages } = event.data;
  const progress = (stage) => post({ id, kind: 'progress', stage });
  progress('reading');
  let profile;
  try {
    profile = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    post({ id, kind: 'failed',
      message: `the file could not be read (${error.name}; it may have moved or changed since it was chosen)` });
    return;
  }
  // An image is not a profile (as one, it would declare over 1 GiB): its embedded profile is.
  let embedded = null;
  let space = null; // the image's colour model, which its profile must fit
  if (imageFormat(profile)) {
    progress('extracting');
    const found = await extractProfile(profile, { limit: mostEmbedded });
    if (found.error) {
      post({ id, kind: 'failed', message: found.error });
      return;
    }
    embedded = { format: found.format, detail: found.detail, profile: found.profile };
    space = imageColourModel(profile);
    profile = found.profile;
  }
  progress('examining');
  let module;
  try {
    module = await ready;
  } catch (error) {
    post({ id, kind: 'failed', message: `Velunor's core could not start here (${error})` });
    return;
  }
  if (embedded) {
    embedded.profile = new Blob([embedded.profile], { type: 'application/vnd.iccprofile' });
  }
  const tags = Array.isArray(languages) ? languages.filter((tag) => typeof tag === 'string' && !tag.includes(',')) : [];
  const result = examine(module, profile, tags,
    (report) => post({ id, kind: 'report', ...report, embedded }), space);
  if (result.failure) {
    post({ id, kind: 'failed', message: result.failure });
    return;
  }
  post({ id, kind: 'result', views: result.views });
}
