// The page's worker as make web bundles it, with the real WebAssembly module, run in node as a
// browser runs a worker: the sample's report is the command line's to the byte, an image's
// profile is found by the bundled image reader, and the record the views draw is valid by the
// record's JSON Schema (src/record/record.schema.json) and velunor-check's to the byte. No
// browser needed, so a break between the bundle's parts, or between the core's JSON and the
// scripts, fails here.
//   node --test tests/web/module_test.mjs      (build-web/ by default; VELUNOR_WEB_BUILD=DIR)
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { buildProfile, tag } from './unit/profile_builder.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = path.resolve(process.env.VELUNOR_WEB_BUILD || path.join(root, 'build-web'));
const bundle = path.join(build, 'worker.txt');
const sample = fs.readFileSync(path.join(root, 'samples', 'velunor-srgb.icc'));
const sampleReport = fs.readFileSync(path.join(root, 'samples', 'velunor-srgb.txt'));
const schema = JSON.parse(fs.readFileSync(path.join(root, 'src', 'record', 'record.schema.json'), 'utf8'));

// What of JSON Schema the record's schema uses, checked as the schema says; a keyword beyond
// these fails the test, so that the schema cannot grow a rule that goes unchecked here.
// Returns the faults found, each with where it is.
function faults(value, rule, where = 'record') {
  const found = [];
  const fault = (what) => found.push(`${where}: ${what}`);
  const types = { null: (v) => v === null, boolean: (v) => typeof v === 'boolean', string: (v) => typeof v === 'string',
    number: (v) => typeof v === 'number' && Number.isFinite(v), integer: Number.isInteger, array: Array.isArray,
    object: (v) => v !== null && typeof v === 'object' && !Array.isArray(v) };
  for (const [keyword, want] of Object.entries(rule)) {
    switch (keyword) {
      case '$comment': case '$schema': case '$id': case '$defs': case 'title': case 'description': break;
      case '$ref': found.push(...faults(value, schema.$defs[want.replace('#/$defs/', '')], where)); break;
      case 'type':
        if (![want].flat().some((name) => types[name](value))) fault(`${JSON.stringify(value)} is not ${want}`);
        break;
      case 'oneOf': {
        const passing = want.filter((branch) => faults(value, branch, where).length === 0).length;
        if (passing !== 1) fault(`${passing} of its ${want.length} forms fit ${JSON.stringify(value)?.slice(0, 200)}`);
        break;
      }
      case 'const': if (value !== want) fault(`${JSON.stringify(value)} is not ${JSON.stringify(want)}`); break;
      case 'enum': if (!want.includes(value)) fault(`${JSON.stringify(value)} is not one of ${want}`); break;
      case 'pattern': if (typeof value === 'string' && !new RegExp(want, 'u').test(value)) fault(`'${value}' does not match ${want}`); break;
      case 'minimum': if (typeof value === 'number' && value < want) fault(`${value} < ${want}`); break;
      case 'maximum': if (typeof value === 'number' && value > want) fault(`${value} > ${want}`); break;
      case 'minItems': if (Array.isArray(value) && value.length < want) fault(`${value.length} items, fewer than ${want}`); break;
      case 'maxItems': if (Array.isArray(value) && value.length > want) fault(`${value.length} items, more than ${want}`); break;
      case 'items':
        if (Array.isArray(value)) value.forEach((item, i) => found.push(...faults(item, want, `${where}[${i}]`)));
        break;
      case 'required':
        if (types.object(value)) want.filter((name) => !(name in value)).forEach((name) => fault(`no '${name}'`));
        break;
      case 'properties':
        if (types.object(value)) {
          for (const [name, part] of Object.entries(want)) {
            if (name in value) found.push(...faults(value[name], part, `${where}.${name}`));
          }
        }
        break;
      case 'additionalProperties':
        if (want !== false) throw new Error(`${where}: additionalProperties ${want} is not checked here`);
        if (types.object(value)) {
          Object.keys(value).filter((name) => !(name in (rule.properties ?? {}))).forEach((name) => fault(`'${name}' is not in the schema`));
        }
        break;
      default: throw new Error(`${where}: the schema's keyword '${keyword}' is not checked here`);
    }
  }
  return found;
}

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
    location: { href: 'blob:null/worker' }, Blob, DecompressionStream, Response, TextDecoder, TextEncoder, WebAssembly, console,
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
  const { record, map } = posted[3].views;
  assert.deepEqual(faults(record, schema), []);
  assert.deepEqual([record.file, record.size, record.tag_count, record.tag_entries, record.description],
    ['', 2536, 9, 9, 'Velunor sRGB display profile']);
  const { header } = record;
  assert.deepEqual([header.version, header.class, header.colour_space, header.pcs, header.intent],
    ['2.1.0', 'mntr', 'RGB ', 'XYZ ', 0]);
  assert.deepEqual(record.tags.map((t) => t.signature), ['desc', 'cprt', 'wtpt', 'rXYZ', 'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC']);
  // Nothing damaged: the findings, velunor-check's, say so.
  assert.deepEqual([record.verdict, record.verdict_line, record.findings], ['valid', 'valid', []]);
  assert.deepEqual([posted[3].views.loaded, posted[3].views.marks], [true, []]);
  // The map's lanes, laid out in the worker: one lane, every span in it.
  assert.deepEqual([map.lanes, map.spans.length, map.spans.every((span) => span.lane === 0)], [1, record.spans.length, true]);
});

test('the sample inside a PNG: found by the bundled image reader, the report the same', { skip: missing ?? false }, async () => {
  const posted = await examine(pngWith(sample));
  assert.deepEqual(posted.map((m) => m.stage ?? m.kind), ['reading', 'extracting', 'examining', 'report', 'result']);
  const report = posted[3];
  assert.deepEqual([report.embedded.format, report.embedded.detail], ['PNG', 'iCCP chunk']);
  assert.ok((await bytesOf(report.embedded.profile)).equals(sample), 'Save profile would not give the profile');
  assert.ok((await bytesOf(report.report)).equals(sampleReport), 'the saved report is not the command line\'s');
});

test('files that are no profile: the command line\'s failure, and its verdict and findings alone', { skip: missing ?? false }, async () => {
  // 200 bytes declaring 2 GiB: the report fails at once, with no image of the declared size.
  const declares = Buffer.alloc(200);
  declares.writeUInt32BE(0x80000000);
  const banner = 'Velunor 1.00\nVelunor examines ICC colour management profiles.\n';
  const cases = [
    [Buffer.from([0x42]), `${banner}Error when reading.\nError when reading profile size.\n`,
      'the file holds 1 byte, fewer than a profile\'s 128-byte header'],
    [declares, `${banner}Profile size: -2147483648\nError when reading profile.\n`,
      'bytes 36-39 hold 0x00000000, not \'acsp\': not a profile'],
  ];
  for (const [bytes, expected, message] of cases) {
    const posted = await examine(bytes);
    const report = posted.find((m) => m.kind === 'report');
    assert.equal((await bytesOf(report.report)).toString('latin1'), expected);
    const last = posted[posted.length - 1];
    assert.deepEqual([last.id, last.kind, last.views.loaded, last.views.map, last.views.marks], [3, 'result', false, null, []]);
    const { record } = last.views;
    assert.deepEqual(faults(record, schema), []);
    assert.deepEqual([record.verdict_line, record.findings.map((f) => [f.grade, f.code, f.where, f.message])],
      ['critical, 1 finding', [['critical', 'bad-magic', 'bytes 36-39', message]]]);
  }
});

// Profiles made field by field: the record of each is valid by the schema, and holds what the
// views draw.
const d50 = [0.9642, 1, 0.8249];
const srgbD50 = [[0.436066, 0.222488, 0.013916], [0.385147, 0.716873, 0.097076], [0.143066, 0.060608, 0.714096]];
const bradford = [1.047882, 0.022918, -0.050217, 0.029586, 0.990478, -0.017075, -0.009247, 0.015075, 0.751678];
const v4Tags = () => [
  { sig: 'desc', data: tag.mluc([['en', 'US', 'Display'], ['de', 'DE', 'Bildschirm'], ['fr', 'FR', 'Écran']]) },
  { sig: 'cprt', data: tag.mluc([['en', 'US', 'Public domain']]) },
  { sig: 'wtpt', data: tag.xyz(...d50) },
  { sig: 'chad', data: tag.sf32(bradford) },
  ...['rXYZ', 'gXYZ', 'bXYZ'].map((sig, i) => ({ sig, data: tag.xyz(...srgbD50[i]) })),
  { sig: 'rTRC', data: tag.para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]) },
  { sig: 'gTRC', same: 7 },
  { sig: 'bTRC', same: 7 },
  { sig: 'A2B0', data: tag.multi('mAB ', 3, 3, [17, 17, 17]) },
];
const v4 = buildProfile({ version: [4, 3, 0], intent: 1, tags: v4Tags() });

test('a v4 profile: the record in the languages asked for, valid by the schema', { skip: missing ?? false }, async () => {
  for (const [languages, text, language] of [[['de-DE', 'de'], 'Bildschirm', 'de-DE'], [['fr'], 'Écran', 'fr-FR'],
    [[], 'Display', 'en-US'], [['ja-JP'], 'Display', 'en-US']]) {
    const { record } = (await examine(Buffer.from(v4.bytes), languages)).at(-1).views;
    assert.deepEqual(faults(record, schema), [], JSON.stringify(languages));
    assert.deepEqual([record.description, record.description_language, record.tags[0].note.text], [text, language, text]);
    assert.deepEqual(record.texts.map((t) => [t.tag, t.language, t.country, t.text]), [['desc', 'en', 'US', 'Display'],
      ['desc', 'de', 'DE', 'Bildschirm'], ['desc', 'fr', 'FR', 'Écran'], ['cprt', 'en', 'US', 'Public domain']]);
    assert.deepEqual([record.header.version, record.header.intent, record.copyright], ['4.3.0', 1, 'Public domain']);
    assert.deepEqual(record.tags.slice(7, 10).map((t) => [t.signature, t.shares, t.share_count]),
      [['rTRC', [8, 9], 2], ['gTRC', [7, 9], 2], ['bTRC', [7, 8], 2]]);
    assert.deepEqual(record.curves.map((c) => [c.tag, c.kind, c.function_type, c.points.length]),
      [['rTRC', 'parametric', 3, 256], ['gTRC', 'parametric', 3, 256], ['bTRC', 'parametric', 3, 256]]);
    assert.deepEqual(record.tags[10].note, { kind: 'mAB', inputs: 3, outputs: 3, grid: [17, 17, 17], error: null });
  }
});

test('the report\'s misleading lines: each marked at the line the record numbers, in the blocks shown', { skip: missing ?? false }, async () => {
  const posted = await examine(Buffer.from(v4.bytes));
  const { shown } = posted.find((m) => m.kind === 'report');
  const { record, marks } = posted.at(-1).views;
  assert.ok(record.report_notes.length >= 6, JSON.stringify(record.report_notes));
  assert.deepEqual(marks.map((m) => m.k), record.report_notes.map((_, k) => k));
  const lines = shown.map((b) => b.text).join('').split('\n');
  for (const { k, block, offset } of marks) {
    const note = record.report_notes[k];
    const at = record.tags[note.index].report_line + note.position;
    const { text } = shown[block];
    assert.equal(text.slice(offset, text.indexOf('\n', offset)), note.line, note.note);
    assert.equal(lines[at - 1], note.line, note.note);
    assert.equal(lines[record.tags[note.index].report_line - 1], `Tag: ${note.tag}`);
  }
});

test('sRGB\'s reference triangle is what an sRGB profile gives, adapted back by its chad', { skip: missing ?? false }, async () => {
  const { chromaticity } = await import('../../web/figures.js');
  const { record } = (await examine(Buffer.from(v4.bytes))).at(-1).views;
  const { adapted } = chromaticity(record);
  const srgb = record.references[0].native;
  for (const key of ['red', 'green', 'blue', 'white']) {
    assert.ok(Math.abs(adapted[key].x - srgb[key].x) < 5e-4 && Math.abs(adapted[key].y - srgb[key].y) < 5e-4,
      `${key}: ${JSON.stringify(adapted[key])} against ${JSON.stringify(srgb[key])}`);
  }
});

// The luminance of each primary (the Y row of the RGB to XYZ matrix its primaries and white
// make), to four decimals.
function luminances({ red, green, blue, white }) {
  const column = (p) => [p.x / p.y, 1, (1 - p.x - p.y) / p.y];
  const [r, g, b] = [red, green, blue].map(column);
  const w = column(white);
  // Cramer's rule for S in [r g b] S = w; the Y row is S itself.
  const det = (a, b2, c) => a[0] * (b2[1] * c[2] - b2[2] * c[1]) - b2[0] * (a[1] * c[2] - a[2] * c[1]) +
    c[0] * (a[1] * b2[2] - a[2] * b2[1]);
  const d = det(r, g, b);
  return [det(w, g, b) / d, det(r, w, b) / d, det(r, g, w) / d].map((v) => Number(v.toFixed(4)));
}

test('reference gamuts: their primaries and D65 white give the published luminance coefficients', { skip: missing ?? false }, async () => {
  // Rec. 709 (sRGB), Adobe RGB (1998), Display P3 and Rec. 2020 each publish these.
  const { record } = (await examine(sample)).at(-1).views;
  const white = ({ x, y }) => ({ x: +x.toFixed(4), y: +y.toFixed(4) });
  assert.deepEqual(record.references.map((r) => [r.name, white(r.native.white), luminances(r.native)]), [
    ['sRGB', { x: 0.3127, y: 0.329 }, [0.2126, 0.7152, 0.0722]],
    ['Adobe RGB (1998)', { x: 0.3127, y: 0.329 }, [0.2973, 0.6274, 0.0753]],
    ['Display P3', { x: 0.3127, y: 0.329 }, [0.229, 0.6917, 0.0793]],
    ['Rec. 2020', { x: 0.3127, y: 0.329 }, [0.2627, 0.678, 0.0593]],
  ]);
  // The published primaries themselves, at D65; adapted to D50, the white is D50's.
  assert.deepEqual(record.references.map((r) => ['red', 'green', 'blue'].map((key) => white(r.native[key]))), [
    [{ x: 0.64, y: 0.33 }, { x: 0.3, y: 0.6 }, { x: 0.15, y: 0.06 }],
    [{ x: 0.64, y: 0.33 }, { x: 0.21, y: 0.71 }, { x: 0.15, y: 0.06 }],
    [{ x: 0.68, y: 0.32 }, { x: 0.265, y: 0.69 }, { x: 0.15, y: 0.06 }],
    [{ x: 0.708, y: 0.292 }, { x: 0.17, y: 0.797 }, { x: 0.131, y: 0.046 }],
  ]);
  assert.ok(record.references.every((r) => JSON.stringify(white(r.d50.white)) === JSON.stringify({ x: 0.3457, y: 0.3585 })));
});

test('damaged and crowded profiles: every record valid by the schema, its damage said', { skip: missing ?? false }, async () => {
  const withTag = (index, replacement) => v4Tags().map((t, i) => (i === index ? replacement : t));
  const crowded = Array.from({ length: 1200 }, (_, i) => (i === 0 ? { sig: 'desc', data: tag.desc('Crowded') }
    : { sig: `z${i.toString(16).padStart(3, '0')}`, same: 0 }));
  const cases = [
    ['a tag past the end', buildProfile({ version: [4, 3, 0], tags: withTag(2, { sig: 'wtpt', offset: 0xffffff00, size: 20 }) }),
      (r) => r.tags[2].past_end && r.findings.some((f) => f.code === 'tag-past-end' && f.entry === 2 &&
        f.where === '\'wtpt\' (entry 2)')],
    ['an mluc text past the end', buildProfile({ version: [4, 3, 0], tags: withTag(0,
      { sig: 'desc', data: tag.mluc([['en', 'US', 'Display']], { at: [0xfffffff0] }) }) }),
    (r) => r.description === null],
    ['a curve of 4 billion entries', buildProfile({ tags: [{ sig: 'kTRC', data: tag.table([0, 32768, 65535], 0xffffffff) }] }),
      (r) => r.curves[0].entries === 0xffffffff && r.curves[0].points.length === 3],
    ['a cut parametric curve', buildProfile({ tags: [{ sig: 'rTRC', data: tag.para(4, [2.4, 0.9, 0.1]) }] }),
      (r) => r.curves[0].kind === 'broken' || r.curves[0].error !== null],
    ['invalid UTF-16 and a NUL in a text', buildProfile({ version: [4, 3, 0], tags: [{ sig: 'desc', data: tag.raw([
      ...'mluc'].map((c) => c.charCodeAt(0)).concat([0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12, 0x65, 0x6e, 0x55, 0x53, 0, 0, 0, 6, 0, 0, 0, 28,
      0xd8, 0x00, 0x00, 0x41, 0x00, 0x00])) }] }), (r) => typeof r.description === 'string'],
    ['a curve stored as XYZ', buildProfile({ tags: [{ sig: 'rTRC', data: tag.xyz(1, 1, 1) }] }),
      (r) => r.tags[0].unexpected_type && r.curves[0].kind === 'broken'],
    ['1200 entries sharing one block', buildProfile({ tags: crowded }),
      (r) => r.tags.length === 1000 && r.tag_entries === 1200 && r.tags[0].share_count === 1199 && r.span_count === 1],
  ];
  for (const [what, profile, holds] of cases) {
    const last = (await examine(Buffer.from(profile.bytes))).at(-1);
    assert.equal(last.kind, 'result', what);
    assert.deepEqual(faults(last.views.record, schema), [], what);
    assert.ok(holds(last.views.record), `${what}: ${JSON.stringify(last.views.record).slice(0, 600)}`);
  }
});

// velunor-check as the native build makes it (VELUNOR_CHECK, or build/'s): the module's
// verdict and findings are its own. Without it this says why and skips; with CI=true it fails.
const checkTool = path.resolve(process.env.VELUNOR_CHECK || path.join(root, 'build', 'velunor-check'));
const noCheck = missing ?? (fs.existsSync(checkTool) ? null : `${checkTool} is not built (make build)`);
if (noCheck && !missing && process.env.CI === 'true') {
  test('verdict and findings against velunor-check', () => assert.fail(`${noCheck}; with CI=true every check must run`));
}

test('verdict and findings: the module\'s are velunor-check --json\'s for the same bytes', { skip: noCheck ?? false }, async () => {
  const { spawnSync } = await import('node:child_process');
  const os = await import('node:os');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-module-'));
  // The faults planted: no cprt, intent 7, a D65 illuminant; and the same without them.
  const planted = buildProfile({ version: [4, 3, 0], intent: 7, illuminant: [0.9505, 1, 1.089],
    tags: v4Tags().map((t) => (t.sig === 'cprt' ? { ...t, sig: 'dmnd' } : t)) });
  // Cut short of its declared size, a profile whose report fails is graded all the same.
  const cases = [['sample', sample], ['v4', Buffer.from(v4.bytes)], ['planted', Buffer.from(planted.bytes)],
    ['truncated', Buffer.from(v4.bytes).subarray(0, 300)]];
  const codes = {};
  for (const [what, bytes] of cases) {
    const file = path.join(work, `${what}.icc`);
    fs.writeFileSync(file, bytes);
    const native = JSON.parse(spawnSync(checkTool, ['--json', '--boundary', file], { encoding: 'utf8' }).stdout);
    const { record } = (await examine(bytes)).at(-1).views;
    assert.deepEqual(faults(record, schema), [], what);
    assert.deepEqual([record.verdict, record.verdict_line, record.findings],
      [native.verdict, native.verdict_line, native.findings], what);
    assert.deepEqual([record.header?.date_valid, record.header?.date_text], [native.header?.date_valid, native.header?.date_text], what);
    codes[what] = record.findings.map((f) => f.code);
  }
  fs.rmSync(work, { recursive: true, force: true });
  assert.deepEqual(codes.sample, []);
  assert.ok(codes.truncated.length >= 5 && codes.truncated[0] === 'size-mismatch', `truncated: ${codes.truncated}`);
  for (const code of ['missing-tag', 'bad-intent', 'illuminant-not-d50']) {
    assert.ok(codes.planted.includes(code), `planted: ${code} not among ${codes.planted}`);
  }
  // In an image, a profile that does not fit it has one finding more; in a file it has none.
  const { record: inPng } = (await examine(pngWith(sample))).at(-1).views;
  assert.deepEqual([inPng.verdict, inPng.findings.map((f) => f.code)], ['valid', []], 'sRGB in a PNG that does not say');
  const images = await import('./unit/image_builder.js');
  // A frame header of `components` components: precision, height, width, then each component's id, sampling and table.
  const sof = (components) => ({ marker: 0xc0, payload: Uint8Array.from([8, 0, 1, 0, 1, components,
    ...Array.from({ length: components }, (_, i) => [i + 1, 0x11, 0]).flat()]) });
  const inImages = [
    ['sRGB in an RGB JPEG', images.jpeg([images.app0, ...images.iccSegments(sample, 1), sof(3)]), 'valid', []],
    ['sRGB in a CMYK JPEG', images.jpeg([images.app0, ...images.iccSegments(sample, 1), sof(4)]), 'noncompliant',
      ['image-colour-space']],
    ['sRGB in a grey PNG', images.png([['IHDR', Uint8Array.of(0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0)],
      images.iccp(sample), images.idat]), 'noncompliant', ['image-colour-space']],
  ];
  for (const [what, bytes, verdict, found] of inImages) {
    const { record } = (await examine(Buffer.from(bytes))).at(-1).views;
    assert.deepEqual(faults(record, schema), [], what);
    assert.deepEqual([record.verdict, record.findings.map((f) => f.code)], [verdict, found], what);
  }
});

// The module's record is velunor-check's to the byte (its file name empty, the reference gamuts
// beside it), natively and in WebAssembly, for every profile the tests have: those the
// end-to-end tests make (their binary beside VELUNOR_CHECK, or VELUNOR_E2E), the sample, the
// fuzzer's findings, those under /usr/share/color and the ones made here. Curve points come
// from the core's own pow and numbers from its own shortest digits, so no library's last bit
// shows.
test('the record: the same bytes from the module as from velunor-check', { skip: noCheck ?? false }, async () => {
  const { spawnSync } = await import('node:child_process');
  const os = await import('node:os');
  const { createRequire } = await import('node:module');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-bytes-'));
  const e2e = path.resolve(process.env.VELUNOR_E2E || path.join(path.dirname(checkTool), 'tests', 'e2e_tests'));
  const corpus = path.join(work, 'corpus');
  fs.mkdirSync(corpus);
  if (fs.existsSync(e2e)) {
    spawnSync(e2e, ['--gtest_brief=1'], { env: { ...process.env, VELUNOR_CORPUS_DIR: corpus }, stdio: 'ignore' });
  } else if (process.env.CI === 'true') {
    assert.fail(`${e2e} is not built; with CI=true every check must run`);
  }
  const found = (folder, pattern) => (fs.existsSync(folder)
    ? fs.readdirSync(folder, { recursive: true }).map((name) => path.join(folder, name))
      .filter((file) => pattern.test(file) && fs.statSync(file).isFile()).sort()
    : []);
  const made = [['v4', v4.bytes], ['sample', sample]].map(([what, bytes]) => {
    const file = path.join(work, `${what}.icc`);
    fs.writeFileSync(file, bytes);
    return file;
  });
  const files = [...found(corpus, /\.icc$/), ...made, ...found(path.join(root, 'tests', 'fuzz', 'findings'), /\.icc$/),
    ...found('/usr/share/color', /\.ic[cm]$/i)];
  assert.ok(!fs.existsSync(e2e) || files.length > 50, `only ${files.length} profiles`);
  const run = spawnSync(checkTool, ['--json', '--boundary', '--', ...files], { maxBuffer: 1 << 30 });
  const natives = run.stdout.toString('latin1').split('\n');
  assert.equal(natives.length, files.length + 1, run.stderr.toString());
  // The module's code as build.sh leaves it beside the module, handed over as the worker does.
  const wasmBinary = fs.readFileSync(path.join(build, 'velunor_web.wasm'));
  const module = await createRequire(import.meta.url)(path.join(build, 'velunor_web.js'))({ wasmBinary });
  const languages = module._malloc(6);
  module.HEAPU8.set(Buffer.from('en-US\0', 'latin1'), languages);
  const lengthAt = module._malloc(4);
  try {
    files.forEach((file, i) => {
      const bytes = fs.readFileSync(file);
      const data = module._malloc(Math.max(bytes.length, 1));
      module.HEAPU8.set(bytes, data);
      const handle = module._velunor_open(data, bytes.length);
      const at = module._velunor_record(handle, languages, lengthAt, 0);
      const text = Buffer.from(module.HEAPU8.subarray(at, at + module.HEAPU32[lengthAt >> 2])).toString('latin1');
      module._velunor_close(handle);
      module._free(data);
      // Both from the member after the file's name; the module's less its references.
      const references = text.indexOf(',"references":[');
      const wasm = text.slice(text.indexOf(',"file_size":'), references) + text.slice(text.indexOf(',"verdict":', references));
      const native = natives[i].slice(natives[i].indexOf(',"file_size":'));
      if (wasm !== native) {
        let k = 0;
        while (wasm[k] === native[k]) k++;
        assert.fail(`${file}: they part at byte ${k}:\n  module:        ${wasm.slice(k - 60, k + 60)}\n  velunor-check: ${native.slice(k - 60, k + 60)}`);
      }
    });
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// Two profiles compared in the module (velunor_compare) as velunor-check --compare --json
// compares their files, to the byte but for the file names, which the module leaves empty; one
// without a transform to compare by is said so, and which.
test('two compared: the module\'s comparison is velunor-check --compare --json\'s', { skip: noCheck ?? false }, async () => {
  const { spawnSync } = await import('node:child_process');
  const os = await import('node:os');
  const { createRequire } = await import('node:module');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-compare-'));
  const wasmBinary = fs.readFileSync(path.join(build, 'velunor_web.wasm'));
  const module = await createRequire(import.meta.url)(path.join(build, 'velunor_web.js'))({ wasmBinary });
  const lengthAt = module._malloc(4);
  const open = (bytes) => {
    const data = module._malloc(Math.max(bytes.length, 1));
    module.HEAPU8.set(bytes, data);
    return { data, handle: module._velunor_open(data, bytes.length) };
  };
  const ghostscript = '/usr/share/color/icc/ghostscript';
  const relative = Buffer.from(sample);
  relative[67] = 1; // the rendering intent
  const pairs = [['sample', sample, 'relative', relative], ['sample', sample, 'sample again', sample]];
  if (fs.existsSync(path.join(ghostscript, 'ps_cmyk.icc'))) {
    pairs.push(['default_cmyk', fs.readFileSync(path.join(ghostscript, 'default_cmyk.icc')),
      'ps_cmyk', fs.readFileSync(path.join(ghostscript, 'ps_cmyk.icc'))]);
  }
  try {
    for (const [nameA, bytesA, nameB, bytesB] of pairs) {
      const files = [[nameA, bytesA], [nameB, bytesB]].map(([name, bytes]) => {
        const file = path.join(work, `${name}.icc`);
        fs.writeFileSync(file, bytes);
        return file;
      });
      const run = spawnSync(checkTool, ['--compare', '--json', '--boundary', ...files], { encoding: 'latin1' });
      assert.equal(run.status, 0, run.stderr);
      const native = files.reduce((text, file) => text.replace(`"file":${JSON.stringify(file)}`, '"file":""'), run.stdout);
      const a = open(bytesA);
      const b = open(bytesB);
      const at = module._velunor_compare(a.handle, b.handle, lengthAt);
      const text = Buffer.from(module.HEAPU8.subarray(at, at + module.HEAPU32[lengthAt >> 2])).toString('latin1');
      module._free(at);
      for (const side of [a, b]) {
        module._velunor_close(side.handle);
        module._free(side.data);
      }
      assert.equal(`${text}\n`, native, `${nameA} against ${nameB}`);
    }
    const refused = [[sample, Buffer.alloc(40), 'b', 'not a profile (shorter than a header and tag count)'],
      [Buffer.from(v4.bytes), sample, 'a', 'no forward transform to compare: its A2B0: it has no B curves']];
    for (const [bytesA, bytesB, profile, reason] of refused) {
      const a = open(bytesA);
      const b = open(bytesB);
      const at = module._velunor_compare(a.handle, b.handle, lengthAt);
      assert.deepEqual(JSON.parse(Buffer.from(module.HEAPU8.subarray(at, at + module.HEAPU32[lengthAt >> 2])).toString('utf8')),
        { error: { profile, reason } });
      module._free(at);
      for (const side of [a, b]) {
        module._velunor_close(side.handle);
        module._free(side.data);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
