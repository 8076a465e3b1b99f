// The worker's work: reads the chosen file, takes the profile out of an image, runs Velunor's
// own examination (the WebAssembly module) and the inspector's decoding off the page's thread,
// then hands the page the report and only what its views draw. worker_main.js starts it.
import { extractProfile, imageFormat } from './images.js';
import { colourMatching, inspectProfile, referenceGamuts, signatureText, spectralLocus } from './inspect.js';

// The page shows this much of a report (laying out more takes the browser seconds); Save
// gives all of it.
const shownLimit = 1 << 20;
// The screen's text goes in blocks of lines, which the page lays out only when in view.
const linesABlock = 100;

const mostSpans = 1500;
// A span as velunor_spans writes it: offset, size, entry count, then six signatures.
const spanWords = 9;
const spanNames = 6;
const mostLanes = 10;
// The tag table lists this many entries; the summary and the map take in all of them.
const tableRows = 1000;

// A profile inside an image is taken up to this size: the page holds it several times over.
const mostEmbedded = 256 << 20;

// The text as the page shows it (UTF-8, control bytes already '?'), in blocks of lines.
function textBlocks(bytes) {
  const text = new TextDecoder('utf-8').decode(bytes);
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

// The last line of a report: "Run successfully." when it is complete, else what went wrong.
function lastLine(bytes) {
  const end = bytes.length > 0 && bytes[bytes.length - 1] === 10 ? bytes.length - 1 : bytes.length;
  const start = bytes.lastIndexOf(10, end - 1) + 1;
  return new TextDecoder('utf-8').decode(bytes.subarray(start, end));
}

// Copies `length` bytes at `at` out of the module's memory, then releases them there.
function take(module, at, length) {
  const bytes = module.HEAPU8.slice(at, at + length);
  module._free(at);
  return bytes;
}

// The module's TagTable: declared size, the table's count, entries read, where the counted
// table and the entries read end, then the three columns' addresses (see velunor_web.cpp).
function readTable(module, at) {
  const word = (i) => module.HEAPU32[(at >> 2) + i];
  const count = word(2);
  const column = (i) => module.HEAPU32.slice(word(i) >> 2, (word(i) >> 2) + count);
  return {
    declared: word(0), declaredCount: word(1), count, tableEnd: word(3), entriesEnd: word(4),
    signature: column(5), offset: column(6), size: column(7),
  };
}

// The distinct spans the map draws, each in the first lane where it overlaps nothing; null
// when memory runs out.
function mapSpans(module, at) {
  const out = module._malloc(8);
  const spans = out ? module._velunor_spans(at, mostSpans, out, out + 4) : 0;
  if (!spans) {
    module._free(out);
    return null;
  }
  const distinct = module.HEAPU32[out >> 2];
  const words = module.HEAPU32.slice(spans >> 2, (spans >> 2) + module.HEAPU32[(out + 4) >> 2]);
  module._free(out);
  module._free(spans);
  const list = [];
  const laneEnds = [];
  for (let i = 0; i + spanWords <= words.length; i += spanWords) {
    const span = { offset: words[i], size: words[i + 1], entries: words[i + 2],
      names: Array.from(words.subarray(i + 3, i + 3 + Math.min(words[i + 2], spanNames)), signatureText) };
    let lane = laneEnds.findIndex((end) => end <= span.offset);
    if (lane < 0) {
      lane = laneEnds.length < mostLanes ? laneEnds.length : mostLanes - 1;
    }
    laneEnds[lane] = Math.max(laneEnds[lane] || 0, span.offset + span.size);
    span.lane = lane;
    list.push(span);
  }
  return { spans: list, distinct, lanes: Math.max(laneEnds.length, 1) };
}

// The report first, posted as soon as it is made (`post(report)`), then what the views draw
// (with the CIE tables, `cie`), returned. Returns { failure } when memory runs out.
function examine(module, profile, languages, post, cie) {
  const data = module._malloc(Math.max(profile.length, 1));
  const length = module._malloc(4);
  const release = () => {
    module._free(data);
    module._free(length);
  };
  if (!data || !length) {
    release();
    return { failure: 'there is not enough memory here for this file' };
  }
  module.HEAPU8.set(profile, data);
  const report = (terminal, most) => {
    const at = module._velunor_report(data, profile.length, terminal, most, length);
    return at ? take(module, at, module.HEAPU32[length >> 2]) : null;
  };
  const exact = report(0, 0xffffffff);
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
  post({ report: new Blob([exact], { type: 'text/plain' }), size: exact.length, last: lastLine(exact),
    shown: textBlocks(shown), shownSize: shown.length, cut });
  let views = null;
  const at = module._velunor_tags(data, profile.length);
  if (at) {
    const table = readTable(module, at);
    const map = mapSpans(module, at);
    module._velunor_free_tags(at);
    const inspection = inspectProfile(profile, table.declared, table,
      { languages, maxRows: tableRows, colourMatching: cie.matching });
    views = { declared: table.declared, count: table.count, tableEnd: table.tableEnd, map, inspection,
      locus: cie.locus, references: referenceGamuts };
  }
  release();
  return { views };
}

// The handler of the page's requests, each { id, file, languages }: it answers through
// `post(message)` with progress, the report, then the views or a failure. `ready` is the
// module's promise (createVelunor()), `cieTable` the text of the CIE colour-matching functions.
export function answering(ready, cieTable, post) {
  const cie = { matching: colourMatching(cieTable), locus: spectralLocus(cieTable) };
  // Whatever goes wrong in here ends the request with a failure the page can show.
  return (event) => handle(event, ready, cie, post).catch((error) => post({ id: event.data.id, kind: 'failed',
    message: `the examination stopped here (${error && error.message ? error.message : error})` }));
}

async function handle(event, ready, cie, post) {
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
  if (imageFormat(profile)) {
    progress('extracting');
    const found = await extractProfile(profile, { limit: mostEmbedded });
    if (found.error) {
      post({ id, kind: 'failed', message: found.error });
      return;
    }
    embedded = { format: found.format, detail: found.detail, profile: found.profile };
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
  const result = examine(module, profile, languages,
    (report) => post({ id, kind: 'report', ...report, embedded }), cie);
  if (result.failure) {
    post({ id, kind: 'failed', message: result.failure });
    return;
  }
  post({ id, kind: 'result', views: result.views });
}
