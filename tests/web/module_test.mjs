// The page's worker as make web bundles it, with the real WebAssembly module, run in node as a
// browser runs a worker: the sample's report is the command line's to the byte, an image's
// profile is found by the bundled image reader, and the views come with it. No browser needed,
// so a break between the bundle's parts, or between the module and the scripts, fails here.
//   node --test tests/web/module_test.mjs      (build-web/ by default; VELUNOR_WEB_BUILD=DIR)
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = path.resolve(process.env.VELUNOR_WEB_BUILD || path.join(root, 'build-web'));
const bundle = path.join(build, 'worker.txt');
const sample = fs.readFileSync(path.join(root, 'samples', 'velunor-srgb.icc'));
const sampleReport = fs.readFileSync(path.join(root, 'samples', 'velunor-srgb.txt'));

// Without the bundle this says why and skips; with CI=true (tests/support/lacking.sh) it fails.
const missing = fs.existsSync(bundle) ? null : `${bundle} is not built (make web)`;
if (missing && process.env.CI === 'true') {
  test('the bundled worker', () => assert.fail(`${missing}; with CI=true every check must run`));
}

// A worker's global scope in a context of its own: the bundle's script runs in it as it would
// from the page's blob: URL, and what it posts is collected.
function startWorker() {
  const posted = [];
  const scope = {
    // As a worker's messages reach the page: cloned, so into this realm.
    postMessage: (message) => posted.push(structuredClone(message)), importScripts: () => {},
    location: { href: 'blob:null/worker' }, Blob, DecompressionStream, TextDecoder, WebAssembly, console,
    setTimeout, clearTimeout,
  };
  scope.self = scope;
  vm.createContext(scope);
  vm.runInContext(fs.readFileSync(bundle, 'utf8'), scope, { filename: bundle });
  return { scope, posted };
}

// One request, answered in full: its messages, up to the result or the failure.
async function examine(bytes, languages = ['en-US']) {
  const { scope, posted } = startWorker();
  const file = { arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
  scope.onmessage({ data: { id: 3, file, languages } });
  for (let i = 0; i < 2000 && !posted.some((m) => m.kind === 'result' || m.kind === 'failed'); i++) {
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return posted;
}

const bytesOf = async (blob) => Buffer.from(await blob.arrayBuffer());

// A PNG holding `profile` in its iCCP chunk (CRCs are not read).
function pngWith(profile) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    return Buffer.concat([length, Buffer.from(type, 'latin1'), data, Buffer.alloc(4)]);
  };
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('iCCP', Buffer.concat([Buffer.from('sRGB\0\0', 'latin1'), zlib.deflateSync(profile)])),
    chunk('IEND', Buffer.alloc(0))]);
}

test('the sample: the report, then the views', { skip: missing ?? false }, async () => {
  const posted = await examine(sample);
  assert.deepEqual(posted.map((m) => [m.id, m.kind, m.stage]),
    [[3, 'progress', 'reading'], [3, 'progress', 'examining'], [3, 'report', undefined], [3, 'result', undefined]]);
  const report = posted[2];
  assert.ok((await bytesOf(report.report)).equals(sampleReport), 'the saved report is not the command line\'s');
  assert.equal(report.last, 'Run successfully.');
  assert.equal(report.shown.map((block) => block.text).join(''), sampleReport.toString('utf8'));
  assert.equal(report.embedded, null);
  const { views } = posted[3];
  assert.deepEqual([views.declared, views.count, views.inspection.summary.description],
    [2536, 9, 'Velunor sRGB display profile']);
  assert.deepEqual(views.inspection.rows.map((row) => row.signature),
    ['desc', 'cprt', 'wtpt', 'rXYZ', 'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC']);
  assert.ok(views.map.spans.length > 0 && views.map.spans.length <= 9);
  assert.deepEqual(views.inspection.summary.damage, []);
});

test('the sample inside a PNG: found by the bundled image reader, the report the same', { skip: missing ?? false }, async () => {
  const posted = await examine(pngWith(sample));
  assert.deepEqual(posted.map((m) => m.stage ?? m.kind), ['reading', 'extracting', 'examining', 'report', 'result']);
  const report = posted[3];
  assert.deepEqual([report.embedded.format, report.embedded.detail], ['PNG', 'iCCP chunk']);
  assert.ok((await bytesOf(report.embedded.profile)).equals(sample), 'Save profile would not give the profile');
  assert.ok((await bytesOf(report.report)).equals(sampleReport), 'the saved report is not the command line\'s');
});

test('a file that is no profile: the command line\'s failure, no views', { skip: missing ?? false }, async () => {
  const posted = await examine(Buffer.from([0x42]));
  const report = posted.find((m) => m.kind === 'report');
  assert.equal(report.last, 'Error when reading profile size.');
  assert.deepEqual(posted[posted.length - 1], { id: 3, kind: 'result', views: null });
});
