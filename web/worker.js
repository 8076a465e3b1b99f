// The worker's work: reads the chosen file, has the core take the profile out of an image
// (inflating what it asks with the browser's inflater), runs Velunor's own core (the
// WebAssembly module) on it off the page's thread: the report, then the record the views
// draw. worker_main.js starts it.
import { answerCompare } from './compare_worker.js';
import { reportMarks, spanLanes } from './figures.js';
import { inflating, mayBeImage } from './images.js';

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

// The module's addresses are unsigned: above 2 GiB, JavaScript receives them negative.
const address = (pointer) => pointer >>> 0;

const tooLarge = 'The embedded profile is larger than this page can hold.';

// `bytes` copied into the module's memory, at an address to free; 0 when there is no room.
function placed(module, bytes) {
  const at = address(module._malloc(Math.max(bytes.length, 1)));
  if (at) {
    module.HEAPU8.set(bytes, at);
  }
  return at;
}

// The profile embedded in an image, as the core finds it: { format, profile, detail, error,
// space }, `profile` its exact bytes or null, and then `error` says why in a sentence for the
// user (format null for a file that is no image); `space` the image's colour model as the
// module numbers it (ImageSpace). What the core asks to inflate is inflated here, at most as
// many bytes as it says.
export async function embeddedProfile(module, bytes, limit = mostEmbedded) {
  const data = placed(module, bytes);
  const lengthAt = address(module._malloc(4));
  const image = data && lengthAt ? address(module._velunor_image_open(data, bytes.length, limit)) : 0;
  let stream = null; // one inflation, from request to request
  let last = null; // what it gave last
  const release = () => {
    if (stream) stream.stop();
    if (image) module._velunor_image_close(image);
    module._free(data);
    module._free(lengthAt);
  };
  const failed = (format, error, space = 0) => ({ format, profile: null, detail: '', error, space });
  if (!image) {
    release();
    return failed(null, tooLarge);
  }
  const text = (at) => new TextDecoder('utf-8').decode(module.HEAPU8.subarray(at, at + module.HEAPU32[lengthAt >>> 2]));
  for (;;) {
    const state = JSON.parse(text(address(module._velunor_image_state(image, lengthAt))));
    if (state.error) {
      release();
      return failed(state.format, state.error, state.model);
    }
    if (!state.inflate) {
      // A PNG's profile is what was last inflated: that buffer, not a copy.
      const at = address(module._velunor_image_profile(image, lengthAt));
      const whole = last && last.length === last.buffer.byteLength;
      const profile = !last ? module.HEAPU8.slice(at, at + module.HEAPU32[lengthAt >>> 2]) : whole ? last : last.slice();
      release();
      return { format: state.format, profile, detail: state.detail, error: null, space: state.model };
    }
    const { offset, size, most } = state.inflate;
    stream ??= inflating(bytes.subarray(offset, offset + size));
    const inflated = await stream.take(most, limit);
    const given = inflated.end < 0 ? 0 : placed(module, inflated.bytes);
    if (!given) {
      release();
      return failed(state.format, tooLarge, state.model);
    }
    module._velunor_image_inflated(image, given, inflated.bytes.length, inflated.end);
    last = inflated.bytes;
    module._free(given);
  }
}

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
// `space` is the colour model of the image the profile came in (ImageSpace's number), or 0.
// Returns { failure } when memory runs out.
function examine(module, profile, languages, post, space = 0) {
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
  const at = address(module._velunor_record(handle, wanted, lengthAt, space));
  const record = at ? JSON.parse(new TextDecoder('utf-8').decode(module.HEAPU8.subarray(at, at + length()))) : null;
  // The report's lines that the record says mislead, each to get a marker beside it.
  const views = record && { record, loaded, map: loaded ? spanLanes(record.spans) : null,
    marks: loaded ? inBlocks(reportMarks(record.report_notes, record.tags), blocks) : [] };
  release();
  return { views };
}

// The profile to compare in a file's bytes: an image's embedded one (as the core finds it),
// else the bytes; or { failure }.
async function comparedProfile(module, bytes) {
  if (!mayBeImage(bytes)) {
    return { profile: bytes };
  }
  const found = await embeddedProfile(module, bytes);
  if (found.error && found.format) {
    return { failure: found.error };
  }
  return { profile: found.error ? bytes : found.profile };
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
  const image = mayBeImage(profile);
  if (image) {
    progress('extracting');
  }
  let module;
  const started = async () => {
    try {
      module = await ready;
      return true;
    } catch (error) {
      post({ id, kind: 'failed', message: `Velunor's core could not start here (${error})` });
      return false;
    }
  };
  let embedded = null;
  let space = 0; // the image's colour model, which its profile must fit
  if (image) {
    if (!(await started())) return;
    const found = await embeddedProfile(module, profile);
    if (found.error && found.format) {
      post({ id, kind: 'failed', message: found.error });
      return;
    }
    if (!found.error) {
      embedded = { format: found.format, detail: found.detail,
        profile: new Blob([found.profile], { type: 'application/vnd.iccprofile' }) };
      space = found.space;
      profile = found.profile;
    }
  }
  progress('examining');
  if (!module && !(await started())) return;
  const tags = Array.isArray(languages) ? languages.filter((tag) => typeof tag === 'string' && !tag.includes(',')) : [];
  const result = examine(module, profile, tags,
    (report) => post({ id, kind: 'report', ...report, embedded }), space);
  if (result.failure) {
    post({ id, kind: 'failed', message: result.failure });
    return;
  }
  post({ id, kind: 'result', views: result.views });
}
