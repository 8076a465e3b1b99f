// The page's image reading, the core's container walks in the WebAssembly module with the
// worker's inflation through node's DecompressionStream (as the browser's): profiles found in
// images the tests build, damaged images, a deflate bomb and a seeded fuzz loop; and the
// worker's requests for images that hold no profile it can take.
//   node --test tests/web/images_test.mjs      (build-web/ by default; VELUNOR_WEB_BUILD=DIR)
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { answering, embeddedProfile } from '../../web/worker.js';
import {
  ascii, concat, be32, le32, fakeProfile, jpeg, app0, iccSegment, iccSegments, png, ihdr, idat, iccp, tiff, width, iccTag,
  webp, vp8x, vp8l, iccFlag, bigTiff,
} from './unit/image_builder.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = path.resolve(process.env.VELUNOR_WEB_BUILD || path.join(root, 'build-web'));
const createVelunor = createRequire(import.meta.url)(path.join(build, 'velunor_web.js'));
const module = await createVelunor({ wasmBinary: fs.readFileSync(path.join(build, 'velunor_web.wasm')) });

// The bytes of a Uint8Array, another view or an ArrayBuffer; anything else holds none.
function imageBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  return new Uint8Array(0);
}

// The page's reading of an image, as it was asked of images.js: { format, profile, detail,
// error }, the most a profile may have `options.limit` (the page's own by default).
async function extractProfile(data, options) {
  const given = options && options.limit;
  const limit = Number.isFinite(given) && given >= 0 ? given : 256 * 1024 * 1024;
  const { format, profile, detail, error } = await embeddedProfile(module, imageBytes(data), limit);
  return { format, profile, detail, error };
}

async function imageFormat(data) {
  return (await extractProfile(data)).format;
}

async function imageColourModel(data) {
  const { space } = await embeddedProfile(module, imageBytes(data));
  return [null, 'grey', 'rgb', 'cmyk', 'lab'][space];
}

const profile = fakeProfile(200);
const noProfile = 'The image holds no ICC profile.';
const tooLarge = 'The embedded profile is larger than this page can hold.';

const failure = (format, error) => ({ format, profile: null, detail: '', error });
const success = (format, bytes, detail) => ({ format, profile: bytes, detail, error: null });

// ---- recognition ----

test('imageFormat knows each format by its first bytes, and nothing else', async () => {
  const cases = [
    [jpeg([]), 'JPEG'],
    [png([]), 'PNG'],
    [tiff('II', []), 'TIFF'],
    [tiff('MM', []), 'TIFF'],
    [bigTiff('II', []), 'TIFF'],
    [bigTiff('MM', []), 'TIFF'],
    [webp([vp8l]), 'WebP'],
    [new Uint8Array(0), null],
    [profile, null],
    [Uint8Array.of(0xff, 0xd8), null],
    [Uint8Array.of(0xff, 0xd8, 0x00), null],
    [ascii('\x89PNG\r\n\x1a'), null],
    [ascii('II*'), null],
    [ascii('IM*\0'), null],
    [ascii('II\0+'), null],
    [ascii('MM+\0'), null],
    [ascii('II,\0'), null],
    [ascii('RIFF\0\0\0\0WAVE'), null],
    [ascii('RIFF\0\0\0\0WEB'), null],
    [ascii('hello, world'), null],
  ];
  for (const [bytes, format] of cases) {
    assert.strictEqual(await imageFormat(bytes), format, `bytes ${[...bytes.subarray(0, 12)]}`);
  }
  assert.strictEqual(await imageFormat(jpeg([]).buffer), 'JPEG', 'an ArrayBuffer is read too');
});

test('each signature, read as a profile, would declare more than 1 GiB', async () => {
  for (const bytes of [jpeg([]), png([]), tiff('II', []), tiff('MM', []), bigTiff('II', []), bigTiff('MM', []), webp([vp8l])]) {
    const declared = new DataView(bytes.buffer, bytes.byteOffset).getUint32(0, false);
    assert.ok(declared > 2 ** 30, `${await imageFormat(bytes)} declares ${declared}`);
  }
});

test('bytes that are no image say so', async () => {
  const error = 'The file is not a JPEG, PNG, TIFF or WebP image.';
  assert.deepStrictEqual(await extractProfile(profile), failure(null, error));
  for (const nothing of [undefined, null, 'a string', 42, {}]) {
    assert.deepStrictEqual(await extractProfile(nothing, null), failure(null, error), String(nothing));
    assert.strictEqual(await imageFormat(nothing), null, String(nothing));
  }
});

// ---- profiles found ----

// Each case: [what it shows, image, the profile it must give]; `detail` says where it was.
async function checkFound(format, detail, cases) {
  for (const [name, bytes, expected] of cases) {
    assert.deepStrictEqual(await extractProfile(bytes), success(format, expected, detail), name);
  }
}

test('the profile is found in a JPEG image, in one or several segments', async () => {
  const thousand = fakeProfile(1000);
  const restart = Uint8Array.of(0xff, 0xd8, 0xff, 0xff, 0xff, 0xd0); // fill bytes, then RST0
  await checkFound('JPEG', '1 segment', [
    ['one', jpeg([app0, ...iccSegments(profile, 1)]), profile],
    ['fill bytes and a marker without length', concat(restart, jpeg(iccSegments(profile, 1)).subarray(2)), profile],
  ]);
  await checkFound('JPEG', '3 segments', [
    ['three', jpeg([app0, ...iccSegments(profile, 3)]), profile],
    ['three, out of order', jpeg([...iccSegments(profile, 3, [3, 1, 2]), app0]), profile],
  ]);
  await checkFound('JPEG', '255 segments', [['255', jpeg(iccSegments(thousand, 255)), thousand]]);
  const emptyLast = jpeg([iccSegment(1, 2, profile), iccSegment(2, 2, new Uint8Array(0))]);
  await checkFound('JPEG', '2 segments', [['an empty last segment', emptyLast, profile]]);
});

test('JPEG segments that hold no profile at all are refused, as an empty profile in any format', async () => {
  const empty = new Uint8Array(0);
  const cases = [
    [jpeg([app0, iccSegment(1, 1, empty)]), "The image's ICC profile segment is empty."],
    [jpeg([1, 2, 3].map((seq) => iccSegment(seq, 3, empty))), "The image's 3 ICC profile segments are all empty."],
    [tiff('II', [[{ tag: 34675, type: 7, count: 0, data: empty }]]), "The image's ICC profile tag is empty."],
    [webp([vp8x(iccFlag), ['ICCP', empty]]), "The image's ICCP chunk is empty."],
    [png([iccp(empty)]), "The image's compressed profile is empty."],
  ];
  for (const [bytes, error] of cases) {
    assert.deepStrictEqual(await extractProfile(bytes), failure(await imageFormat(bytes), error), error);
  }
});

test('the profile is found in a PNG image', async () => {
  const short = fakeProfile(150, 200); // declares more than it holds
  await checkFound('PNG', 'iCCP chunk', [
    ['a usual name', png([ihdr, iccp(profile), idat]), profile],
    ['a one-letter name', png([ihdr, iccp(profile, { name: 'x' }), idat]), profile],
    ['a 79-letter name', png([ihdr, iccp(profile, { name: 'n'.repeat(79) }), idat]), profile],
    ['bytes past the declared size are left', png([iccp(concat(profile, fakeProfile(300)))]), profile],
    ['fewer bytes than declared are all given', png([iccp(short)]), short],
    ['no IEND', png([ihdr, iccp(profile)], { end: false }), profile],
  ]);
});

test('a PNG profile whose size field is damaged is given whole, for the core to examine', async () => {
  const declaring = (declared) => fakeProfile(200, declared);
  await checkFound('PNG', 'iCCP chunk', [
    ['declares 2 GiB', png([iccp(declaring(0x7fffffff))]), declaring(0x7fffffff)],
    ['declares 4 GiB', png([iccp(declaring(0xffffffff))]), declaring(0xffffffff)],
    ['declares one byte over the limit', png([iccp(declaring((256 << 20) + 1))]), declaring((256 << 20) + 1)],
  ]);
  // Within the limit, the whole stream is given; past it, the profile is too large after all.
  const image = png([iccp(declaring(0xffffffff))]);
  assert.deepStrictEqual(await extractProfile(image, { limit: 200 }), success('PNG', declaring(0xffffffff), 'iCCP chunk'));
  assert.deepStrictEqual(await extractProfile(image, { limit: 199 }), failure('PNG', tooLarge));
});

test('the profile is found in a TIFF image, in either byte order', async () => {
  const tiny = Uint8Array.of(0, 0, 0, 4);
  await checkFound('TIFF', 'tag 34675', [
    ['II, at an offset', tiff('II', [[width, iccTag(profile)]]), profile],
    ['MM, at an offset', tiff('MM', [[width, iccTag(profile)]]), profile],
    ['II, inline', tiff('II', [[width, iccTag(tiny)]]), tiny],
    ['MM, inline', tiff('MM', [[iccTag(tiny)]]), tiny],
    ['type BYTE', tiff('MM', [[iccTag(profile, 1)]]), profile],
    ['in the second IFD', tiff('II', [[width], [width, iccTag(profile)]]), profile],
    ['before a loop', tiff('MM', [[iccTag(profile)]], { last: 8 }), profile],
  ]);
});

test('the profile is found in a BigTIFF image, in either byte order', async () => {
  const eight = Uint8Array.of(0, 0, 0, 8, 1, 2, 3, 4);
  await checkFound('TIFF', 'tag 34675', [
    ['II, at an offset', bigTiff('II', [[width, iccTag(profile)]]), profile],
    ['MM, at an offset', bigTiff('MM', [[width, iccTag(profile)]]), profile],
    ['II, eight bytes inline', bigTiff('II', [[width, iccTag(eight)]]), eight],
    ['MM, eight bytes inline', bigTiff('MM', [[iccTag(eight)]]), eight],
    ['type BYTE', bigTiff('MM', [[iccTag(profile, 1)]]), profile],
    ['in the second IFD', bigTiff('II', [[width], [width, iccTag(profile)]]), profile],
    ['before a loop', bigTiff('MM', [[iccTag(profile)]], { last: 16 }), profile],
  ]);
});

test('the profile is found in a WebP image', async () => {
  const odd = fakeProfile(201);
  const alpha = ['ALPH', Uint8Array.of(1, 2, 3)];
  await checkFound('WebP', 'ICCP chunk', [
    ['usual', webp([vp8x(iccFlag), ['ICCP', profile], vp8l]), profile],
    ['odd sizes padded', webp([vp8x(iccFlag | 0x10), alpha, ['ICCP', odd], vp8l]), odd],
    ['a RIFF size past the end', webp([vp8x(iccFlag), ['ICCP', profile]], { riffSize: 1 << 30 }), profile],
  ]);
});

test('the profile returned is a copy, not a view of the image', async () => {
  const images = [jpeg(iccSegments(profile, 1)), tiff('II', [[iccTag(profile)]]), webp([vp8x(iccFlag), ['ICCP', profile]])];
  for (const bytes of images) {
    const result = await extractProfile(bytes);
    assert.strictEqual(result.profile.buffer.byteLength, profile.length, result.format);
  }
});

test('an image without a profile says so, in each format', async () => {
  const cases = [
    ['JPEG', jpeg([app0])],
    ['JPEG', jpeg([app0, { marker: 0xe2, payload: ascii('MPF\0 not a profile') }])],
    ['JPEG', concat(jpeg([app0]).subarray(0, -8), Uint8Array.of(0xff, 0xd9))],
    ['PNG', png([ihdr, idat])],
    ['TIFF', tiff('II', [[width]])],
    ['TIFF', tiff('MM', [[width], [width]])],
    ['TIFF', tiff('II', [])],
    ['WebP', webp([vp8l])],
    ['WebP', webp([vp8x(0), vp8l])],
  ];
  for (const [format, bytes] of cases) {
    assert.deepStrictEqual(await extractProfile(bytes), failure(format, noProfile), format);
  }
});

test('segments after the start of the scan are not read', async () => {
  const scan = jpeg([app0]);
  const after = jpeg(iccSegments(profile, 1)).subarray(2);
  const bytes = concat(scan.subarray(0, -2), after); // the profile's segment follows the scan
  assert.deepStrictEqual(await extractProfile(bytes), failure('JPEG', noProfile));
});

test('a profile larger than the limit is refused, in each format', async () => {
  const images = [
    jpeg(iccSegments(profile, 2)),
    png([iccp(profile)]),
    tiff('MM', [[iccTag(profile)]]),
    webp([vp8x(iccFlag), ['ICCP', profile]]),
  ];
  for (const bytes of images) {
    const format = await imageFormat(bytes);
    assert.deepStrictEqual(await extractProfile(bytes, { limit: 199 }), failure(format, tooLarge), format);
    assert.deepStrictEqual((await extractProfile(bytes, { limit: 200 })).profile, profile, format);
  }
});

// ---- damaged images ----

// The sentence for damage met before any profile was found.
const damaged = (what) => `The image is damaged: ${what}, and no ICC profile was found before that.`;
const ours = "The image's";

// Each case: [image, the whole sentence it must give]; no profile, no exception.
async function checkDamaged(format, cases) {
  for (const [bytes, error] of cases) {
    assert.strictEqual(await imageFormat(bytes), format, error);
    assert.deepStrictEqual(await extractProfile(bytes), failure(format, error), error);
  }
}

test('damaged JPEG images', async () => {
  const two = jpeg([app0, ...iccSegments(profile, 2)]);
  const secondAt = jpeg([app0, iccSegments(profile, 2)[0]]).length - 8; // segment 2 of 2
  const oneOfTwo = jpeg(iccSegments(profile, 2, [1])).subarray(0, -8); // ends after segment 1
  const bytes = (...values) => Uint8Array.of(0xff, 0xd8, ...values);
  const incomplete = `${ours} ICC profile segments are incomplete:`;
  await checkDamaged('JPEG', [
    [bytes(0xff, 0xe0, 0xff, 0xff, 0x4a, 0x46), damaged('the segment at byte 2 runs past the end of the file')],
    [two.subarray(0, secondAt + 40), `${ours} ICC profile segment 2 of 2 runs past the end of the file.`],
    [jpeg(iccSegments(profile, 3, [1, 3])), `${incomplete} segment 2 of 3 is missing.`],
    [jpeg(iccSegments(profile, 3, [3, 2])), `${incomplete} segment 1 of 3 is missing.`],
    [
      concat(oneOfTwo, Uint8Array.of(0xff, 0xe1, 0x40, 0x00, 1, 2)),
      `${incomplete} segment 2 of 2 is missing. ` +
        'The image is damaged: the segment at byte 120 runs past the end of the file.',
    ],
    [jpeg(iccSegments(profile, 2, [1, 1])), `${ours} ICC profile segment 1 of 2 appears twice.`],
    [
      jpeg([iccSegment(1, 2, profile), iccSegment(2, 3, profile)]),
      `${ours} ICC profile segments disagree on their count: 2 and 3.`,
    ],
    [jpeg([iccSegment(0, 2, profile)]), `${ours} ICC profile segment at byte 2 is numbered 0 of 2.`],
    [jpeg([iccSegment(3, 2, profile)]), `${ours} ICC profile segment at byte 2 is numbered 3 of 2.`],
    [jpeg([iccSegment(1, 0, profile)]), `${ours} ICC profile segment at byte 2 is numbered 1 of 0.`],
    [
      jpeg([{ marker: 0xe2, payload: ascii('ICC_PROFILE\0\x01') }]),
      `${ours} ICC profile segment at byte 2 is too short to be one.`,
    ],
    [bytes(0xff, 0xe0, 0x00, 0x01, 0xff, 0xd9), damaged('the segment at byte 2 has length 1')],
    [bytes(0xff, 0xe0, 0x00), damaged('the file ends inside a segment header')],
    [bytes(0xff, 0xe0, 0x00, 0x02, 0x12), damaged('byte 6 should start a marker')],
    [bytes(0xff, 0x00), damaged('byte 3 holds no valid marker')],
  ]);
});

test('damaged PNG images', async () => {
  const good = png([ihdr, iccp(profile), idat]);
  const ihdrLength = (length) => concat(good.subarray(0, 8), be32(length), good.subarray(12));
  const compressed = (z) => png([iccp(profile, { compressed: z })]);
  const cannot = `${ours} compressed profile is damaged and cannot be inflated.`;
  const noName = `${ours} iCCP chunk has no valid profile name.`;
  await checkDamaged('PNG', [
    [ihdrLength(0x7ffffff0), damaged('the chunk at byte 8 runs past the end of the file')],
    [ihdrLength(0xfffffff0), damaged('the chunk at byte 8 runs past the end of the file')],
    [good.subarray(0, 33 + 30), `${ours} iCCP chunk runs past the end of the file.`], // iCCP at 33
    [png([iccp(profile, { name: '' })]), noName],
    [png([iccp(profile, { name: 'n'.repeat(80) })]), noName],
    [png([['iCCP', ascii('name without end')]]), noName],
    [png([['iCCP', ascii('name\0')]]), `${ours} iCCP chunk ends before its profile.`],
    [png([iccp(profile, { method: 1 })]), `${ours} iCCP chunk uses an unknown compression method (1).`],
    [compressed(ascii('not zlib data at all')), cannot],
    [compressed(new Uint8Array(zlib.deflateSync(profile)).subarray(0, 20)), cannot],
    [compressed(new Uint8Array(0)), cannot],
    [compressed(new Uint8Array(zlib.deflateSync(new Uint8Array(0)))), `${ours} compressed profile is empty.`],
  ]);
});

test('damaged TIFF images', async () => {
  const pastEnd = (at) => damaged(`the IFD at byte ${at} runs past the end of the file`);
  const tag = (count, data) => [[{ tag: 34675, type: 7, count, data }]];
  const thousandEntries = concat(ascii('II*\0'), le32(8), Uint8Array.of(0xe8, 0x03), new Uint8Array(40));
  await checkDamaged('TIFF', [
    [tiff('II', [[width]], { first: 9999 }), pastEnd(9999)],
    [tiff('MM', [[width]], { first: 0xffffffff }), pastEnd(4294967295)],
    [thousandEntries, pastEnd(8)],
    [tiff('MM', [[width]], { last: 0x7fffffff }), pastEnd(2147483647)],
    [tiff('II', [[width]]).subarray(0, 8 + 2 + 12 + 2), damaged('the file ends inside the IFD at byte 8')],
    [ascii('MM\0*\0\0'), damaged('the file ends inside its header')],
    [tiff('MM', [[width]], { last: 8 }), damaged('its IFD chain loops back to byte 8')],
    [tiff('II', [[width], [width], [width]], { last: 26 }), damaged('its IFD chain loops back to byte 26')],
    [tiff('II', Array(2000).fill([])), damaged('its IFD chain is longer than 1024 IFDs')],
    [tiff('II', tag(0xffffffff, profile)), `${ours} ICC profile tag points past the end of the file.`],
    [tiff('MM', tag(201, profile)), `${ours} ICC profile tag points past the end of the file.`],
    [tiff('MM', tag(0, new Uint8Array(0))), `${ours} ICC profile tag is empty.`],
    [tiff('II', [[iccTag(profile, 3)]]), `${ours} ICC profile tag has type 3, not bytes.`],
  ]);
});

test('damaged BigTIFF images', async () => {
  const pastEnd = (at) => damaged(`the IFD at byte ${at} runs past the end of the file`);
  const tag = (count, data, at) => [[{ tag: 34675, type: 7, count, data, at }]];
  const header = bigTiff('MM', [[]]).subarray(0, 16); // IFD0 at 16
  await checkDamaged('TIFF', [
    [bigTiff('II', [[width]], { first: 9999 }), pastEnd(9999)],
    [bigTiff('MM', [[width]], { first: 2 ** 53 + 2 }), pastEnd('9007199254740994')],
    [bigTiff('II', [[width]]).subarray(0, 16 + 8 + 20 + 4), damaged('the file ends inside the IFD at byte 16')],
    [concat(header.subarray(0, 8), be32(0xffffffff), be32(0xffffffff)), pastEnd('18446744073709551615')],
    [concat(header, be32(0xffffffff), be32(0xffffffff)), pastEnd(16)],
    [concat(header, be32(0), be32(0xffff)), pastEnd(16)],
    [header.subarray(0, 12), damaged('the file ends inside its header')],
    [bigTiff('II', [[width]], { offsetSize: 4 }), damaged('its BigTIFF header does not give 8-byte offsets')],
    [bigTiff('MM', [[width], [width]], { last: 16 }), damaged('its IFD chain loops back to byte 16')],
    [bigTiff('II', Array(2000).fill([])), damaged('its IFD chain is longer than 1024 IFDs')],
    [bigTiff('II', tag(0xffffffff, profile)), `${ours} ICC profile tag points past the end of the file.`],
    [bigTiff('MM', tag(2 ** 40, profile)), `${ours} ICC profile tag points past the end of the file.`],
    [bigTiff('MM', tag(200, profile, 2 ** 60)), `${ours} ICC profile tag points past the end of the file.`],
    [bigTiff('MM', tag(0, new Uint8Array(0))), `${ours} ICC profile tag is empty.`],
    [bigTiff('II', [[iccTag(profile, 3)]]), `${ours} ICC profile tag has type 3, not bytes.`],
  ]);
});

test('IFDs that overlap, each of 65 535 entries, are read only up to a bound on all entries', async () => {
  // 1024 IFDs four bytes apart over the same 0xFF bytes, so that each counts 65 535 entries,
  // each IFD's next pointing at the one after it.
  const ifds = 1024;
  const entriesEnd = 8 + 2 + 65535 * 12;
  const bytes = new Uint8Array(entriesEnd + 4 * ifds + 4).fill(0xff);
  bytes.set(concat(ascii('II*\0'), le32(8)));
  for (let k = 0; k < ifds; k++) bytes.set(le32(k + 1 < ifds ? 8 + 4 * (k + 1) : 0), entriesEnd + 4 * k);
  const started = performance.now();
  const result = await extractProfile(bytes);
  const took = performance.now() - started;
  assert.deepStrictEqual(result, failure('TIFF', damaged('its IFDs hold more than 131072 entries in all')));
  // Two IFDs read, not 1024: about 130 000 entries, where all would be 67 million.
  assert.ok(took < 500, `${took} ms`);
});

test('damaged WebP images', async () => {
  const good = webp([vp8x(iccFlag), ['ICCP', profile]]);
  const headerOnly = good.subarray(0, 16); // RIFF, WEBP, 'VP8X'
  const flags = Uint8Array.of(iccFlag, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  await checkDamaged('WebP', [
    [good.subarray(0, 100), `${ours} ICCP chunk runs past the end of the file.`],
    [concat(good.subarray(0, 34), le32(0xfffffff0), profile), `${ours} ICCP chunk runs past the end of the file.`],
    [
      concat(headerOnly, le32(0xfffffff0), flags, ascii('ICCP'), le32(200), profile),
      damaged('the chunk at byte 12 runs past the end of the file'),
    ],
    [webp([vp8x(iccFlag), vp8l]), 'The image says it holds an ICC profile, but it has no ICCP chunk.'],
    [webp([vp8x(iccFlag), ['ICCP', new Uint8Array(0)]]), `${ours} ICCP chunk is empty.`],
    [webp([]), noProfile],
    [ascii('RIFF\xff\xff\xff\xffWEBPVP8'), noProfile],
  ]);
});

// ---- deflate bomb ----

// zlib data for `head` followed by `zeroMiB` MiB of zeros, built without inflating or deflating
// it all: one MiB of zeros is deflated to non-final, byte-aligned blocks that refer only to
// themselves, so their repetition is valid anywhere after the head.
function zeroBomb(head, zeroMiB) {
  const flush = { finishFlush: zlib.constants.Z_SYNC_FLUSH };
  const headBlocks = new Uint8Array(zlib.deflateRawSync(head, flush));
  const zeroBlocks = new Uint8Array(zlib.deflateRawSync(new Uint8Array(1 << 20), flush));
  const finalBlock = Uint8Array.of(0x03, 0x00); // an empty final block
  // Adler-32: zeros leave the sum of bytes as it is and add it to the running sum once per byte.
  let a = 1;
  let b = 0;
  for (const byte of head) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  b = (b + Number((BigInt(zeroMiB) << 20n) % 65521n) * a) % 65521;
  const zeros = Array(zeroMiB).fill(zeroBlocks);
  return concat(Uint8Array.of(0x78, 0x9c), headBlocks, ...zeros, finalBlock, be32(((b << 16) | a) >>> 0));
}

test('the bomb builder makes what it says', () => {
  const head = fakeProfile(200);
  const inflated = new Uint8Array(zlib.inflateSync(zeroBomb(head, 3)));
  assert.deepStrictEqual(inflated, concat(head, new Uint8Array(3 << 20)));
});

test('a deflate bomb is inflated only as far as the declared size, or the limit past it', async () => {
  // A profile's header declaring `declared` bytes, then 1 GiB of zeros.
  const bombed = (declared) => {
    const compressed = zeroBomb(fakeProfile(200, declared), 1024);
    return png([ihdr, iccp(null, { compressed }), idat]);
  };
  const small = bombed(200);
  const eight = bombed(8 << 20);
  const huge = bombed(0xffffff00);
  const limit = 16 << 20;

  const expectedEight = concat(fakeProfile(200, 8 << 20), new Uint8Array((8 << 20) - 200));
  assert.deepStrictEqual(await extractProfile(eight, { limit }), success('PNG', expectedEight, 'iCCP chunk'));

  // Side by side: the bomb stopped early (the damaged size after a MiB, the limit), against
  // inflating a sixteenth of it in full.
  const peerData = zlib.deflateSync(new Uint8Array(64 << 20));
  await extractProfile(small, { limit }); // warms up
  let started = process.hrtime.bigint();
  const smallResult = await extractProfile(small, { limit });
  const hugeResult = await extractProfile(huge, { limit: 1 << 20 });
  const bombTime = process.hrtime.bigint() - started;
  started = process.hrtime.bigint();
  const peer = zlib.inflateSync(peerData);
  const peerTime = process.hrtime.bigint() - started;

  assert.deepStrictEqual(smallResult, success('PNG', fakeProfile(200), 'iCCP chunk'));
  assert.deepStrictEqual(hugeResult, failure('PNG', tooLarge));
  assert.strictEqual(peer.length, 64 << 20);
  assert.ok(bombTime < peerTime, `two stopped bombs took ${bombTime} ns, inflating 64 MiB ${peerTime} ns`);
});

// A stand-in for the browser's inflater that gives `total` bytes, a MiB a chunk, all views of
// one buffer (the first four bytes `declared`), as instances of `Bytes`; it counts the chunks
// taken.
function standIn(declared, total, Bytes) {
  const shared = new ArrayBuffer(1 << 20);
  new DataView(shared).setUint32(0, declared);
  const taken = { chunks: 0 };
  class Inflater {
    constructor() {
      let given = 0;
      this.writable = new WritableStream();
      this.readable = new ReadableStream({
        pull(controller) {
          if (given >= total) {
            controller.close();
            return;
          }
          const size = Math.min(1 << 20, total - given);
          controller.enqueue(new Bytes(shared, 0, size));
          given += size;
          taken.chunks += 1;
        },
      }, { highWaterMark: 0 });
    }
  }
  return { Inflater, taken };
}

// Runs `work` with Uint8Array replaced by a subclass that adds up the bytes of each new buffer
// it is asked to make (views of an existing one cost nothing), and that throws as a browser
// does past `most` bytes. Returns the work's result and the bytes made.
async function counting(work, most = Infinity) {
  const Real = globalThis.Uint8Array;
  const made = { bytes: 0 };
  class Counted extends Real {
    constructor(...args) {
      if (typeof args[0] === 'number') {
        if (args[0] > most) throw new RangeError('Array buffer allocation failed');
        made.bytes += args[0];
      }
      super(...args);
    }
  }
  globalThis.Uint8Array = Counted;
  try {
    return { result: await work(Counted), made: made.bytes };
  } finally {
    globalThis.Uint8Array = Real;
  }
}

test('an inflated profile is made in one buffer of its declared size, checked before inflating', async (t) => {
  const Real = globalThis.DecompressionStream;
  t.after(() => {
    globalThis.DecompressionStream = Real;
  });
  const image = png([iccp(fakeProfile(200))]); // its stream is replaced by the stand-in's
  const run = (declared, total, options, most) => counting(async (Bytes) => {
    const inflater = standIn(declared, total, Bytes);
    globalThis.DecompressionStream = inflater.Inflater;
    const found = await extractProfile(image, options);
    return { found, chunks: inflater.taken.chunks };
  }, most);

  // Besides the four bytes that hold the declared size until it is known:
  const head = 4;
  // 64 MiB declared and held: one buffer of 64 MiB, the profile itself.
  const whole = await run(64 << 20, 64 << 20);
  assert.strictEqual(whole.result.found.profile.length, 64 << 20);
  assert.strictEqual(whole.result.found.profile.buffer.byteLength, 64 << 20);
  assert.deepStrictEqual([whole.result.chunks, whole.made], [64, head + (64 << 20)]);
  // A stream that goes on past the declared size is not read past it.
  const longer = await run(8 << 20, 1 << 30);
  assert.deepStrictEqual([longer.result.found.profile.length, longer.result.chunks, longer.made],
    [8 << 20, 8, head + (8 << 20)]);
  // More than the page can make at once is refused before a second chunk is inflated.
  const refused = await run(200 << 20, 1 << 30, {}, 100 << 20);
  assert.deepStrictEqual([refused.result.found, refused.result.chunks, refused.made], [failure('PNG', tooLarge), 1, head]);
  // A size past the limit: counted (nothing kept) to the limit and refused there.
  const past = await run(0xfffffff0, 1 << 30, { limit: 16 << 20 });
  assert.deepStrictEqual([past.result.found, past.result.chunks, past.made], [failure('PNG', tooLarge), 17, head]);
  // A size past the limit on a stream within it: counted, then inflated again into one buffer.
  const damaged = await run(0xfffffff0, 3 << 20, { limit: 16 << 20 });
  assert.deepStrictEqual([damaged.result.found.profile.length, damaged.result.chunks, damaged.made],
    [3 << 20, 6, head + (3 << 20)]);
});

// ---- fuzz ----

// A small seeded generator (mulberry32), so a failure can be repeated.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test('mutated images never throw, and what they give is bounded', async () => {
  const fixtures = [
    jpeg([app0, ...iccSegments(profile, 1)]),
    jpeg([app0, ...iccSegments(profile, 3, [2, 3, 1])]),
    png([ihdr, iccp(profile), idat]),
    tiff('II', [[width, iccTag(profile)], [width]]),
    tiff('MM', [[width], [iccTag(Uint8Array.of(0, 0, 0, 4))]]),
    webp([vp8x(iccFlag), ['ICCP', fakeProfile(201)], vp8l]),
  ];
  const next = random(18);
  const pick = (n) => Math.floor(next() * n);
  const limit = 4096;
  const counts = { profile: 0, error: 0 };
  for (let i = 0; i < 4000; i++) {
    let bytes = fixtures[i % fixtures.length].slice();
    for (let m = 1 + pick(4); m > 0; m--) {
      const at = pick(bytes.length);
      const kind = pick(6);
      if (kind === 0) bytes[at] ^= 1 << pick(8);
      else if (kind === 1) bytes[at] = [0x00, 0xff, 0x01, 0x7f, 0x80][pick(5)];
      else if (kind === 2) {
        const word = be32([0, 0xffffffff, 0x7fffffff, 8, pick(2 ** 32)][pick(5)]);
        bytes.set(word.subarray(0, bytes.length - at), at);
      }
      else if (kind === 3) bytes = bytes.subarray(0, at);
      else if (kind === 4) bytes = concat(bytes.subarray(0, at), bytes.subarray(at + 1 + pick(16)));
      else bytes = concat(bytes.subarray(0, at), Uint8Array.of(pick(256), pick(256)), bytes.subarray(at));
    }
    const result = await extractProfile(bytes, { limit });
    const where = `iteration ${i}`;
    assert.deepStrictEqual(Object.keys(result), ['format', 'profile', 'detail', 'error'], where);
    assert.strictEqual(result.format, await imageFormat(bytes), where);
    if (result.profile) {
      assert.strictEqual(result.error, null, where);
      assert.ok(result.profile instanceof Uint8Array, where);
      assert.ok(result.profile.length > 0 && result.profile.length <= limit, where);
      if (result.format !== 'PNG') assert.ok(result.profile.length <= bytes.length, where);
      assert.match(result.detail, /^(\d+ segments?|iCCP chunk|tag 34675|ICCP chunk)$/, where);
      counts.profile++;
    } else {
      assert.strictEqual(result.detail, '', where);
      assert.match(result.error, /^The .{8,300}\.$/s, where);
      counts.error++;
    }
  }
  // Both outcomes must be common, or the mutations are not reaching the parsers.
  assert.ok(counts.profile > 400 && counts.error > 400, JSON.stringify(counts));
});

test('the image\'s colour model, as its own fields give it', async () => {
  // A JPEG frame header of `n` components; a PNG IHDR of colour type `type`; a TIFF SHORT.
  const sof = (n, marker = 0xc0) => ({ marker, payload: Uint8Array.from([8, 0, 1, 0, 1, n, ...Array(3 * n).fill(1)]) });
  const header = (type) => ['IHDR', concat(be32(1), be32(1), Uint8Array.of(8, type, 0, 0, 0))];
  const short = (tag, v, little) => ({ tag, type: 3, data: little ? Uint8Array.of(v & 255, v >> 8) : Uint8Array.of(v >> 8, v & 255) });
  const tif = (order, fields, big = false) => (big ? bigTiff : tiff)(order,
    [[width, ...fields.map(([tag, v]) => short(tag, v, order === 'II')), iccTag(profile)]]);
  const cases = [
    ['JPEG grey', jpeg([app0, ...iccSegments(profile, 1), sof(1)]), 'grey'],
    ['JPEG RGB', jpeg([app0, sof(3), ...iccSegments(profile, 1)]), 'rgb'],
    ['JPEG CMYK, progressive', jpeg([app0, ...iccSegments(profile, 1), sof(4, 0xc2)]), 'cmyk'],
    ['JPEG of 2 components', jpeg([app0, sof(2)]), null],
    ['JPEG without a frame header', jpeg([app0, ...iccSegments(profile, 1)]), null],
    ['JPEG: a DHT is no frame header', jpeg([app0, sof(4, 0xc4), sof(3)]), 'rgb'],
    ...[[0, 'grey'], [4, 'grey'], [2, 'rgb'], [3, 'rgb'], [6, 'rgb'], [5, null]].map(([type, model]) =>
      [`PNG colour type ${type}`, png([header(type), iccp(profile), idat]), model]),
    ['PNG without IHDR first', png([iccp(profile), ihdr, idat]), null],
    ['TIFF grey, white is zero', tif('II', [[262, 0]]), 'grey'],
    ['TIFF grey', tif('MM', [[262, 1]]), 'grey'],
    ['TIFF RGB', tif('II', [[262, 2], [277, 3]]), 'rgb'],
    ['TIFF YCbCr', tif('MM', [[262, 6]]), 'rgb'],
    ['TIFF CIELAB', tif('II', [[262, 8]]), 'lab'],
    ['TIFF CMYK', tif('II', [[262, 5], [277, 4]]), 'cmyk'],
    ['BigTIFF CMYK', tif('MM', [[262, 5], [277, 4]], true), 'cmyk'],
    ['TIFF separated in 4 inks not CMYK', tif('II', [[262, 5], [277, 4], [332, 2]]), null],
    ['TIFF separated with an extra sample', tif('II', [[262, 5], [277, 5], [338, 0]]), null],
    ['TIFF palette', tif('II', [[262, 3]]), null],
    ['TIFF without PhotometricInterpretation', tif('II', []), null],
    ['TIFF whose IFD runs past the end', tiff('II', [[width]], { first: 1 << 20 }), null],
    ['WebP', webp([vp8x(iccFlag), ['ICCP', profile], vp8l]), 'rgb'],
    ['no image', profile, null],
  ];
  for (const [what, bytes, model] of cases) {
    assert.strictEqual(await imageColourModel(bytes), model, what);
  }
  // The IFD that holds the profile decides, not the first.
  const twoIfds = tiff('II', [[width, short(262, 1, true)], [width, short(262, 2, true), iccTag(profile)]]);
  assert.strictEqual(await imageColourModel(twoIfds), 'rgb', 'TIFF: the profile\'s IFD');
});

// ---- the worker's requests for images ----

// The worker's handler with the real module, one request answered up to its end.
async function request(file) {
  const posted = [];
  const onmessage = answering(Promise.resolve(module), (message) => posted.push(message));
  onmessage({ data: { id: 7, file, languages: ['en-US'] } });
  for (let i = 0; i < 4000 && !posted.some((m) => m.kind !== 'progress'); i++) {
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return posted;
}

// An image's bytes as a file: a PNG with no iCCP chunk, and one whose profile is a deflate
// bomb declaring more than the page takes.
const chunk = (type, data) => {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  return Buffer.concat([length, Buffer.from(type, 'latin1'), data, Buffer.alloc(4)]);
};
const pngFile = (...chunks) => Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  ...chunks, chunk('IEND', Buffer.alloc(0))]);
// A profile declaring almost 4 GiB, its 256 MiB and one byte more of zeros: past the page's cap.
const huge = Buffer.alloc((256 << 20) + 1);
huge.writeUInt32BE(0xfffffff0);
const asFile = (bytes) => ({ arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) });

test('requests for images that end before the examination', async (t) => {
  const cases = [
    { what: 'an image without a profile', file: asFile(pngFile(chunk('IHDR', Buffer.alloc(13)))),
      stages: ['reading', 'extracting'], message: /^The image holds no ICC profile\.$/ },
    { what: 'an image whose profile is too large', file: asFile(pngFile(chunk('iCCP',
      Buffer.concat([Buffer.from('big\0\0', 'latin1'), zlib.deflateSync(huge)])))),
      stages: ['reading', 'extracting'], message: /^The embedded profile is larger than this page can hold\.$/ },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const posted = await request(c.file);
      assert.deepStrictEqual(posted.map((m) => m.id), posted.map(() => 7));
      assert.deepStrictEqual(posted.filter((m) => m.kind === 'progress').map((m) => m.stage), c.stages);
      const last = posted[posted.length - 1];
      assert.strictEqual(last.kind, 'failed');
      assert.match(last.message, c.message);
    });
  }
});
