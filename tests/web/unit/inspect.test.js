// Unit tests of the inspector's decoding (web/inspect.js) on profiles built here, whole and damaged.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as inspect from '../../../web/inspect.js';
import { buildProfile, tag, be32, sig, bytes } from './profile_builder.js';

const csv = fs.readFileSync(new URL('../../../web/cie1931-2deg-5nm.csv', import.meta.url), 'utf8');

// Numbers to `digits` decimals throughout, so that whole results compare with written values.
function rounded(value, digits = 4) {
  if (typeof value === 'number') {
    return Number.isFinite(value) ? Number(value.toFixed(digits)) : value;
  }
  if (Array.isArray(value)) {
    return value.map((v) => rounded(v, digits));
  }
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, rounded(v, digits)]));
  }
  return value;
}

function run(profile, options) {
  return inspect.inspectProfile(profile.bytes, profile.declared, profile.entries, options);
}

// sRGB's primaries adapted to D50, and the D50 white, as a display profile stores them.
const d50 = [0.9642, 1, 0.8249];
const srgbD50 = { r: [0.436066, 0.222488, 0.013916], g: [0.385147, 0.716873, 0.097076],
  b: [0.143066, 0.060608, 0.714096] };

function v2Tags() {
  return [
    { sig: 'desc', data: tag.desc('sRGB test') },
    { sig: 'wtpt', data: tag.xyz(...d50) },
    { sig: 'rXYZ', data: tag.xyz(...srgbD50.r) },
    { sig: 'gXYZ', data: tag.xyz(...srgbD50.g) },
    { sig: 'bXYZ', data: tag.xyz(...srgbD50.b) },
    { sig: 'rTRC', data: tag.gamma(2.2) },
    { sig: 'gTRC', same: 5 },
    { sig: 'bTRC', data: tag.table([0, 16384, 65535]) },
    { sig: 'cprt', data: tag.text('No copyright') },
  ];
}

const v2 = (change = {}) => buildProfile({ tags: v2Tags(), ...change });

// The Bradford adaptation from D65 to D50, as sRGB's v4 profile stores it.
const bradford = [1.047882, 0.022918, -0.050217, 0.029586, 0.990478, -0.017075, -0.009247,
  0.015075, 0.751678];

function v4Tags(descRecords = [['en', 'US', 'Display'], ['de', 'DE', 'Bildschirm'], ['fr', 'FR', 'Écran']]) {
  return [
    { sig: 'desc', data: tag.mluc(descRecords) },
    { sig: 'cprt', data: tag.mluc([['en', 'US', 'Public domain']]) },
    { sig: 'wtpt', data: tag.xyz(...d50) },
    { sig: 'chad', data: tag.sf32(bradford) },
    { sig: 'rXYZ', data: tag.xyz(...srgbD50.r) },
    { sig: 'gXYZ', data: tag.xyz(...srgbD50.g) },
    { sig: 'bXYZ', data: tag.xyz(...srgbD50.b) },
    { sig: 'rTRC', data: tag.para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]) },
    { sig: 'gTRC', same: 7 },
    { sig: 'bTRC', same: 7 },
    { sig: 'A2B0', data: tag.multi('mAB ', 3, 3, [17, 17, 17]) },
    { sig: 'B2A0', data: tag.multi('mBA ', 3, 4, [9, 9, 9]) },
  ];
}

const v4 = (change = {}) => buildProfile({ version: [4, 3, 0], intent: 1, tags: v4Tags(), ...change });

test('a v2 RGB display profile: summary, rows, curves and chromaticities', () => {
  const result = run(v2(), { languages: ['de-DE', 'de', 'en-US'] });
  assert.deepEqual(rounded(result.summary), {
    description: 'sRGB test', descriptionLanguage: null,
    profileClass: { signature: 'mntr', name: 'display' },
    colourSpace: { signature: 'RGB ', name: 'RGB' },
    connectionSpace: { signature: 'XYZ ', name: 'XYZ' },
    version: '2.1.0',
    renderingIntent: { value: 0, name: 'perceptual' },
    whitePoint: { X: 0.9642, Y: 1, Z: 0.8249, x: 0.3457, y: 0.3585, cct: 5001.0097, duv: null,
      cctMethod: 'McCamy' },
    tagCount: 9, declaredTagCount: 9, declaredSize: 480, fileSize: 480, damage: [],
  });
  const row = (index, signature, type, offset, size, shares = []) => ({ index, signature, type,
    offset, size, shares, shareCount: shares.length, pastEnd: false, unexpectedType: false, note: null });
  assert.deepEqual(result.rows, [
    row(0, 'desc', 'desc', 240, 100), row(1, 'wtpt', 'XYZ ', 340, 20), row(2, 'rXYZ', 'XYZ ', 360, 20),
    row(3, 'gXYZ', 'XYZ ', 380, 20), row(4, 'bXYZ', 'XYZ ', 400, 20), row(5, 'rTRC', 'curv', 420, 14, [6]),
    row(6, 'gTRC', 'curv', 420, 14, [5]), row(7, 'bTRC', 'curv', 436, 18), row(8, 'cprt', 'text', 456, 21),
  ]);
  assert.equal(result.rowCount, 9);

  const [r, g, b] = result.curves;
  assert.deepEqual(result.curves.map((c) => [c.tag, c.index, c.kind, c.gamma, c.entries, c.error]), [
    ['rTRC', 5, 'gamma', 563 / 256, null, null], ['gTRC', 6, 'gamma', 563 / 256, null, null],
    ['bTRC', 7, 'table', null, 3, null]]);
  assert.equal(r.points.length, 256);
  assert.deepEqual(rounded([r.points[0], r.points[51], r.points[255]]), [[0, 0], [0.2, 0.0290], [1, 1]]);
  assert.deepEqual(g.points, r.points);
  assert.deepEqual(rounded(b.points), [[0, 0], [0.5, 0.25], [1, 1]]);

  assert.deepEqual(rounded(result.chromaticity), {
    red: { X: 0.4361, Y: 0.2225, Z: 0.0139, x: 0.6485, y: 0.3309 },
    green: { X: 0.3851, Y: 0.7169, Z: 0.0971, x: 0.3212, y: 0.5978 },
    blue: { X: 0.1431, Y: 0.0606, Z: 0.7141, x: 0.1559, y: 0.0660 },
    white: { X: 0.9642, Y: 1, Z: 0.8249, x: 0.3457, y: 0.3585 },
    chad: null, adapted: null, adaptedError: null,
  });
});

test('a v4 profile: mluc texts, para curves, mAB/mBA notes and the chad adaptation', () => {
  const result = run(v4(), { languages: ['en-GB'], colourMatching: inspect.colourMatching(csv) });
  const { summary } = result;
  assert.equal(summary.description, 'Display');
  assert.equal(summary.descriptionLanguage, 'en-US');
  assert.equal(summary.version, '4.3.0');
  assert.deepEqual(summary.renderingIntent, { value: 1, name: 'media-relative colorimetric' });
  assert.deepEqual(rounded(summary.whitePoint), { X: 0.9642, Y: 1, Z: 0.8249, x: 0.3457, y: 0.3585,
    cct: 5000.7229, duv: 0.0032, cctMethod: 'Planck' });
  assert.deepEqual(summary.damage, []);

  const sRGBCurve = { g: 2.4, a: 0.9479, b: 0.0521, c: 0.0774, d: 0.0405 };
  assert.deepEqual(rounded(result.rows.map((row) => [row.signature, row.type, row.shares, row.note])), [
    ['desc', 'mluc', [], { kind: 'mluc', text: 'Display', language: 'en-US', records: 3, error: null }],
    ['cprt', 'mluc', [], { kind: 'mluc', text: 'Public domain', language: 'en-US', records: 1, error: null }],
    ['wtpt', 'XYZ ', [], null], ['chad', 'sf32', [], null],
    ['rXYZ', 'XYZ ', [], null], ['gXYZ', 'XYZ ', [], null], ['bXYZ', 'XYZ ', [], null],
    ['rTRC', 'para', [8, 9], { kind: 'para', functionType: 3, params: sRGBCurve, error: null }],
    ['gTRC', 'para', [7, 9], { kind: 'para', functionType: 3, params: sRGBCurve, error: null }],
    ['bTRC', 'para', [7, 8], { kind: 'para', functionType: 3, params: sRGBCurve, error: null }],
    ['A2B0', 'mAB ', [], { kind: 'mAB', inputChannels: 3, outputChannels: 3, gridPoints: [17, 17, 17], error: null }],
    ['B2A0', 'mBA ', [], { kind: 'mBA', inputChannels: 3, outputChannels: 4, gridPoints: [9, 9, 9], error: null }],
  ]);

  const curve = result.curves[0];
  assert.deepEqual(rounded({ ...curve, points: [curve.points[0], curve.points[51], curve.points[255]] }), {
    tag: 'rTRC', index: 7, kind: 'parametric', gamma: null, entries: null, functionType: 3,
    params: sRGBCurve, points: [[0, 0], [0.2, 0.0331], [1, 1]], error: null,
  });

  // Stored, the primaries are D50-adapted; adapted back by chad they are sRGB's own, white D65.
  const { chromaticity } = result;
  assert.deepEqual(rounded(chromaticity.chad), rounded(bradford));
  assert.equal(chromaticity.adaptedError, null);
  const xy = (p) => [p.x, p.y];
  assert.deepEqual(rounded(['red', 'green', 'blue', 'white'].map((k) => xy(chromaticity.adapted[k])), 3),
    [[0.64, 0.33], [0.3, 0.6], [0.15, 0.06], [0.313, 0.329]]);
  assert.deepEqual(rounded(xy(chromaticity.red), 3), [0.648, 0.331]);
});

test('the mluc text follows the languages asked for, then en-US, then the first record', () => {
  const three = [['en', 'US', 'Display'], ['de', 'DE', 'Bildschirm'], ['fr', 'FR', 'Écran']];
  const noEnglish = [['it', 'IT', 'Schermo'], ['fr', 'FR', 'Écran']];
  const cases = [
    [three, ['de-DE', 'de', 'en-US'], 'Bildschirm', 'de-DE'],
    [three, ['de-AT'], 'Bildschirm', 'de-DE'],
    [three, ['fr'], 'Écran', 'fr-FR'],
    [three, ['DE_de'], 'Bildschirm', 'de-DE'],
    [three, ['ja-JP', 'ja'], 'Display', 'en-US'],
    [three, [], 'Display', 'en-US'],
    [three, undefined, 'Display', 'en-US'],
    [three, [42, null, 'x', 'fr-FR'], 'Écran', 'fr-FR'],
    [noEnglish, ['ja'], 'Schermo', 'it-IT'],
    [noEnglish, ['fr-CA', 'it'], 'Écran', 'fr-FR'],
    [[['de', '\0\0', 'Ohne Land'], ['en', 'US', 'Display']], ['de'], 'Ohne Land', 'de'],
  ];
  for (const [records, languages, text, language] of cases) {
    const result = run(v4({ tags: v4Tags(records) }), { languages });
    assert.deepEqual([result.summary.description, result.summary.descriptionLanguage], [text, language],
      JSON.stringify(languages));
  }
});

test('parametric curves: the five function types, clamped to 0..1', () => {
  const sRGB = { g: 2.4, a: 1 / 1.055, b: 0.055 / 1.055, c: 1 / 12.92, d: 0.04045 };
  const cases = [
    [0, { g: 2.2 }, [[0, 0], [0.5, 0.2176], [1, 1]]],
    [0, { g: -1 }, [[0, 1], [0.5, 1]]],
    [1, { g: 2.2, a: 1.5, b: -0.5 }, [[0.2, 0], [0.5, 0.0474], [1, 1]]],
    [1, { g: 1, a: 0, b: 0 }, [[0.5, 0]]],
    [2, { g: 2.2, a: 1.5, b: -0.5, c: 0.1 }, [[0.2, 0.1], [0.5, 0.1474], [1, 1]]],
    [3, sRGB, [[0.02, 0.0015], [0.2, 0.0331], [0.5, 0.2140], [1, 1]]],
    [4, { ...sRGB, e: 0.05, f: 0.01 }, [[0.02, 0.0115], [0.5, 0.2640], [1, 1]]],
    [4, { g: 1, a: -1, b: 0, c: -1, d: 0.5, e: 0, f: 0 }, [[0.2, 0], [0.7, 0]]],
  ];
  for (const [type, params, points] of cases) {
    const got = points.map(([x]) => [x, inspect.evaluateParametric(type, params, x)]);
    assert.deepEqual(rounded(got), points, `type ${type} ${JSON.stringify(params)}`);
  }
  assert.equal(inspect.evaluateParametric(5, { g: 1 }, 0.5), null);
  assert.equal(inspect.evaluateParametric(0, { g: NaN }, 0.5), 0);

  // Through a profile, each type's parameters come out of the tag in order.
  const lists = [[2.2], [2.2, 1.5, -0.5], [2.2, 1.5, -0.5, 0.1], [2.4, 0.9479, 0.0521, 0.0774, 0.0405],
    [2.4, 0.9479, 0.0521, 0.0774, 0.0405, 0.05, 0.01]];
  lists.forEach((params, type) => {
    const result = run(buildProfile({ tags: [{ sig: 'kTRC', data: tag.para(type, params) }] }));
    const names = ['g', 'a', 'b', 'c', 'd', 'e', 'f'].slice(0, params.length);
    const expected = Object.fromEntries(names.map((name, k) => [name, params[k]]));
    assert.deepEqual(rounded(result.rows[0].note), { kind: 'para', functionType: type, params: expected, error: null });
    const curve = result.curves[0];
    assert.deepEqual([curve.tag, curve.kind, curve.functionType, curve.points.length], ['kTRC', 'parametric', type, 256]);
    assert.deepEqual(rounded(curve.points[127]),
      rounded([127 / 255, inspect.evaluateParametric(type, curve.params, 127 / 255)]));
  });
});

test('curve kinds: identity, a single gamma and a sampled table of at most 256 points', () => {
  const ramp = Array.from({ length: 1024 }, (_, i) => Math.round((i / 1023) * 65535));
  const result = run(buildProfile({ tags: [
    { sig: 'kTRC', data: tag.identity() },
    { sig: 'rTRC', data: tag.gamma(1.8) },
    { sig: 'gTRC', data: tag.table(ramp) },
    { sig: 'bTRC', data: tag.table([65535, 0]) },
  ] }));
  const byTag = Object.fromEntries(result.curves.map((c) => [c.tag, c]));
  assert.deepEqual(result.curves.map((c) => c.tag), ['rTRC', 'gTRC', 'bTRC', 'kTRC']);
  assert.deepEqual(byTag.kTRC.points, [[0, 0], [1, 1]]);
  assert.equal(byTag.kTRC.kind, 'identity');
  assert.equal(byTag.rTRC.gamma, 461 / 256);
  assert.equal(byTag.gTRC.points.length, 256);
  assert.ok(byTag.gTRC.points.every(([x, y]) => Math.abs(x - y) < 1e-4));
  assert.deepEqual(byTag.bTRC.points, [[0, 1], [1, 0]]);
});

test('shared data: the other entries with the same offset and size, capped, with their count', () => {
  const tags = [{ sig: 'rTRC', data: tag.gamma(2.2) }];
  for (let i = 0; i < 11; i++) {
    tags.push({ sig: 'zz' + String(i).padStart(2, '0'), same: 0 });
  }
  tags.push({ sig: 'gTRC', offset: 0, size: 0 }); // same offset as nothing else
  const profile = buildProfile({ tags });
  const sameOffsetOtherSize = { ...profile.entries, size: profile.entries.size.slice() };
  const result = run(profile, { maxShares: 3, maxRows: 3 });
  assert.equal(result.rows.length, 3);
  assert.equal(result.rowCount, 13);
  assert.deepEqual(result.rows.map((r) => [r.shares, r.shareCount]), [[[1, 2, 3], 11], [[0, 2, 3], 11], [[0, 1, 3], 11]]);
  sameOffsetOtherSize.size[1] = 99;
  const other = inspect.inspectProfile(profile.bytes, profile.declared, sameOffsetOtherSize, { maxRows: 2 });
  assert.deepEqual(other.rows.map((r) => [r.shares, r.shareCount]), [[[2, 3, 4, 5, 6, 7, 8, 9], 10], [[], 0]]);
  assert.deepEqual(run(profile, { maxRows: 0 }).rows, []);
});

test('damaged profiles: each finding, and nothing throws', () => {
  const withTag = (index, replacement) => v2Tags().map((t, i) => (i === index ? replacement : t));
  const without = (...names) => v2Tags().filter((t) => !names.includes(t.sig)).map((t) =>
    (t.same !== undefined ? { ...t, same: t.same - names.length } : t));
  const cut = (profile, length) => ({ ...profile, bytes: profile.bytes.slice(0, length) });
  const cases = [
    ['desc at 0xFFFFFFFF, size 0xFFFFFFFF', v2({ tags: withTag(0, { sig: 'desc', offset: 0xffffffff, size: 0xffffffff }) }),
      ['1 tag points past the end', '1 tag starts at an offset that is not a multiple of 4',
        'desc: its data lies past the end'],
      (r) => assert.deepEqual([r.rows[0].type, r.rows[0].pastEnd, r.rows[0].note, r.summary.description], [null, true, null, null])],
    ['the file shorter than its declared size', cut(v2(), 300),
      ['The profile declares 480 bytes; the file holds 300', '9 tags point past the end',
        'wtpt: no XYZ value inside its data', 'rTRC: its data lies past the end', 'gTRC: its data lies past the end',
        'bTRC: its data lies past the end'],
      (r) => assert.equal(r.summary.description, 'sRGB test')],
    ['bytes after the declared end', { ...v2(), bytes: Uint8Array.from([...v2().bytes, 1, 2, 3]) },
      ["The file holds 3 bytes after the profile's declared end"]],
    ['a declared size that cuts the data', { ...v2(), declared: 400 },
      ['The file holds 80 bytes after the profile\'s declared end', '5 tags point past the end',
        'rTRC: its data lies past the end', 'gTRC: its data lies past the end', 'bTRC: its data lies past the end']],
    ['a tag count of 4 billion', v2({ tagCount: 0xffffffff }),
      ['The tag table declares 4294967295 entries; 9 lie inside the profile']],
    ['a curve declaring 4 billion entries', v2({ tags: withTag(7, { sig: 'bTRC', data: tag.table([0, 32768, 65535], 0xffffffff) }) }),
      ['bTRC: the curve declares 4294967295 entries; 3 lie inside the data'],
      (r) => assert.deepEqual(r.curves[2].points, [[0, 0], [1 / 0xfffffffe, 32768 / 65535], [2 / 0xfffffffe, 1]])],
    ['a curve whose entry count is cut', v2({ tags: withTag(7, { sig: 'bTRC', data: tag.raw(bytes(sig('curv'), be32(0), 0, 0)) }) }),
      ['bTRC: the entry count is cut short']],
    ['a gamma cut short', v2({ tags: withTag(7, { sig: 'bTRC', data: tag.raw(bytes(sig('curv'), be32(0), be32(1))) }) }),
      ['bTRC: the gamma is cut short']],
    ['a curve stored as XYZ', v2({ tags: withTag(5, { sig: 'rTRC', data: tag.xyz(1, 1, 1) }) }),
      ["2 tags have unexpected types: rTRC holds 'XYZ ', gTRC holds 'XYZ '",
        "rTRC: its type 'XYZ ' is not a curve", "gTRC: its type 'XYZ ' is not a curve"],
      (r) => assert.deepEqual([r.rows[5].unexpectedType, r.rows[7].unexpectedType], [true, false])],
    ['a truncated para', v2({ tags: withTag(7, { sig: 'bTRC', data: tag.para(4, [2.4, 0.9, 0.1]) }) }),
      ['bTRC: function type 4 needs 7 parameters; 3 lie inside the data'],
      (r) => assert.deepEqual(r.curves[2].points, [])],
    ['a para of type 7', v2({ tags: withTag(7, { sig: 'bTRC', data: tag.para(7, [1, 1, 1, 1, 1, 1, 1]) }) }),
      ['bTRC: function type 7 is not one of 0 to 4']],
    ['a para without its function type', v2({ tags: withTag(7, { sig: 'bTRC', data: tag.raw(sig('para')) }) }),
      ['bTRC: the function type is cut short']],
    ['a tag inside the header', v2({ tags: withTag(8, { sig: 'cprt', offset: 0, size: 21 }) }),
      ["1 tag has an unexpected type: cprt holds '    '", '1 tag starts inside the header or the tag table']],
    ['a tag at an odd offset', v2({ tags: withTag(8, { sig: 'cprt', offset: 242, size: 8 }) }),
      ["1 tag has an unexpected type: cprt holds 'sc  '", '1 tag starts at an offset that is not a multiple of 4']],
    ['a repeated tag', v2({ tags: [...v2Tags(), { sig: 'rXYZ', same: 2 }, { sig: 'rXYZ', same: 2 }] }),
      ['Tags that appear more than once: rXYZ (3 times)']],
    ['no desc, no wtpt', v2({ tags: without('desc', 'wtpt') }),
      ['There is no description tag (desc)', 'There is no media white point tag (wtpt)']],
    ['no wtpt in a device link', v2({ cls: 'link', tags: without('wtpt') }), []],
    ['not acsp', v2({ fileSignature: 'xxxx' }), ["The file signature is 'xxxx', not 'acsp'"]],
    ['shorter than a header', { bytes: v2().bytes.slice(0, 100), declared: 480, entries: { signature: new Uint32Array(0), offset: new Uint32Array(0), size: new Uint32Array(0) } },
      ['The profile declares 480 bytes; the file holds 100', 'The profile is shorter than its 128-byte header (100 bytes)'],
      (r) => assert.deepEqual([r.summary.profileClass.name, r.summary.renderingIntent, r.summary.declaredTagCount, r.rows],
        ['display', { value: 0, name: 'perceptual' }, null, []])],
    ['no bytes at all', { bytes: new Uint8Array(0), declared: 0, entries: {} },
      ['The profile is shorter than its 128-byte header (0 bytes)'],
      (r) => assert.deepEqual([r.summary.version, r.summary.profileClass, r.rowCount, r.curves], [null, null, 0, []])],
    ['no arguments that make sense', { bytes: null, declared: undefined, entries: null },
      ['The profile is shorter than its 128-byte header (0 bytes)']],
    ['mluc records counted 4 billion', v4({ tags: v4Tags().map((t, i) => (i === 0 ? { sig: 'desc', data: tag.mluc([['en', 'US', 'Display']], { count: 0xffffffff }) } : t)) }),
      [], (r) => assert.deepEqual([r.summary.description, r.rows[0].note.records], ['Display', 0xffffffff])],
    ['an mluc text past the end', v4({ tags: v4Tags().map((t, i) => (i === 0 ? { sig: 'desc', data: tag.mluc([['en', 'US', 'Display']], { at: [0xfffffff0] }) } : t)) }),
      ['desc: none of its 1 text records lies inside the data'], (r) => assert.equal(r.summary.description, null)],
    ['an mluc record past the end skipped for the next', v4({ tags: v4Tags([['de', 'DE', 'Bildschirm'], ['en', 'US', 'Display']]).map((t, i) =>
      (i === 0 ? { sig: 'desc', data: tag.mluc([['de', 'DE', 'Bildschirm'], ['en', 'US', 'Display']], { at: [4000] }) } : t)) }),
      [], (r) => assert.equal(r.summary.description, 'Display')],
    ['an mluc record size of 0', v4({ tags: v4Tags().map((t, i) => (i === 0 ? { sig: 'desc', data: tag.raw(bytes(sig('mluc'), be32(0), be32(1), be32(0))) } : t)) }),
      ['desc: the text record size is 0, less than 12']],
    ['an mluc with no records', v4({ tags: v4Tags().map((t, i) => (i === 0 ? { sig: 'desc', data: tag.mluc([]) } : t)) }),
      ['desc: there are no text records']],
    ['an mluc cut short', v4({ tags: v4Tags().map((t, i) => (i === 0 ? { sig: 'desc', data: tag.raw(bytes(sig('mluc'), be32(0), 0, 0)) } : t)) }),
      ['desc: the text records are cut short']],
    ['a desc of another type', v2({ tags: withTag(0, { sig: 'desc', data: tag.xyz(1, 1, 1) }) }),
      ["1 tag has an unexpected type: desc holds 'XYZ '", "desc: its type 'XYZ ' holds no text"]],
    ['a desc whose ASCII count is shorter than its text', v2({ tags: withTag(0, { sig: 'desc', data: tag.desc('Hello World', { count: 5 }) }) }),
      [], (r) => assert.equal(r.summary.description, 'Hello')],
    ['a desc with only its Unicode part', v2({ tags: withTag(0, { sig: 'desc', data: tag.desc('', { unicode: 'Ünïcode' }) }) }),
      [], (r) => assert.equal(r.summary.description, 'Ünïcode')],
    ['a desc whose ASCII count points past the end', v2({ tags: withTag(0, { sig: 'desc', data: tag.desc('', { count: 0xffffff00 }) }) }),
      [], (r) => assert.equal(r.summary.description, '')],
    ['a desc cut short', v2({ tags: withTag(0, { sig: 'desc', data: tag.raw(bytes(sig('desc'), be32(0))) }) }),
      ['desc: the description is cut short']],
    ['a singular chad', v4({ tags: v4Tags().map((t, i) => (i === 3 ? { sig: 'chad', data: tag.sf32([1, 2, 3, 2, 4, 6, 0, 0, 1]) } : t)) }),
      ['chad: the matrix is singular'], (r) => assert.equal(r.chromaticity.adapted, null)],
    ['a chad cut short', v4({ tags: v4Tags().map((t, i) => (i === 3 ? { sig: 'chad', data: tag.sf32([1, 0, 0, 0]) } : t)) }),
      ['chad: the matrix needs 9 numbers; 4 lie inside the data']],
    ['a chad of another type', v4({ tags: v4Tags().map((t, i) => (i === 3 ? { sig: 'chad', data: tag.xyz(1, 1, 1) } : t)) }),
      ["1 tag has an unexpected type: chad holds 'XYZ '", 'chad: its type is not sf32']],
  ];
  for (const [name, profile, damage, check] of cases) {
    const result = inspect.inspectProfile(profile.bytes, profile.declared, profile.entries, { languages: ['en-US'] });
    assert.deepEqual(result.summary.damage, damage, name);
    if (check) {
      check(result);
    }
    assert.deepEqual(structuredClone(result), result, name);
  }
});

test('mAB/mBA notes: channels from bytes 8 and 9, the grid only where the CLUT lies inside', () => {
  const cases = [
    [tag.multi('mAB ', 3, 3, [17, 17, 17]), { kind: 'mAB', inputChannels: 3, outputChannels: 3, gridPoints: [17, 17, 17], error: null }],
    [tag.multi('mBA ', 3, 4, [33, 33, 33]), { kind: 'mBA', inputChannels: 3, outputChannels: 4, gridPoints: [33, 33, 33], error: null }],
    [tag.multi('mAB ', 4, 3), { kind: 'mAB', inputChannels: 4, outputChannels: 3, gridPoints: null, error: null }],
    [tag.multi('mAB ', 3, 3, [17, 17, 17], 0xffffff00), { kind: 'mAB', inputChannels: 3, outputChannels: 3, gridPoints: null, error: 'the colour look-up table lies past the end' }],
    [tag.raw(bytes(sig('mBA '), be32(0), 3)), { kind: 'mBA', inputChannels: 3, outputChannels: null, gridPoints: null, error: 'the channel counts are cut short' }],
    [tag.multi('mAB ', 200, 3, [1]), { kind: 'mAB', inputChannels: 200, outputChannels: 3, gridPoints: null, error: null }],
  ];
  for (const [data, note] of cases) {
    assert.deepEqual(run(buildProfile({ tags: [{ sig: 'A2B0', data }] })).rows[0].note, note);
  }
});

test('the spectral locus from the CIE table: 360 to 700 nm, 520 nm at x 0.0743, y 0.8338', () => {
  const locus = inspect.spectralLocus(csv);
  assert.equal(locus.length, 69);
  assert.deepEqual([locus[0].nm, locus[68].nm], [360, 700]);
  const at520 = locus.find((p) => p.nm === 520);
  assert.deepEqual(rounded([at520.x, at520.y]), [0.0743, 0.8338]);
  assert.deepEqual(rounded(inspect.spectralLocus('# note\nwavelength_nm,xbar,ybar,zbar\n355,1,1,1\n400,1,2,1\n500,bad,1,1\n600,0,0,0\n')),
    [{ nm: 400, x: 0.25, y: 0.5 }]);
});

test('correlated colour temperature: the nearest black body, and McCamy without the table', () => {
  const matching = inspect.colourMatching(csv);
  // D65 and D50 as published (6504 K and 5003 K, both a little above the locus).
  // Published: D65 6504 K, D50 5003 K, illuminant A 2856 K; D65 and D50 lie 0.0032 above the locus.
  const cases = [[0.31271, 0.32902, 6504, 0.0032], [0.34567, 0.3585, 5003, 0.0032], [0.44757, 0.40745, 2856, 0]];
  for (const [x, y, cct, duv] of cases) {
    const found = inspect.planckianTemperature(matching, x, y);
    assert.ok(Math.abs(found.cct - cct) < 1.5, `${found.cct} for ${cct}`);
    assert.equal(rounded(found.duv), duv);
  }
  assert.equal(inspect.planckianTemperature(matching, 0.64, 0.33), null);
  assert.equal(inspect.planckianTemperature(matching, 0.3, 0.6), null);
  assert.equal(inspect.planckianTemperature([], 0.3127, 0.329), null);
  assert.deepEqual(rounded(inspect.correlatedColourTemperature(0.3127, 0.329), 0), 6505);
  assert.equal(inspect.correlatedColourTemperature(0.15, 0.06), null);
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

test('reference gamuts: their primaries and D65 white give the published luminance coefficients', () => {
  // Rec. 709 (sRGB), Adobe RGB (1998), Display P3 and Rec. 2020 each publish these.
  assert.deepEqual(inspect.referenceGamuts.map((r) => [r.name, r.white, luminances(r)]), [
    ['sRGB', { x: 0.3127, y: 0.329 }, [0.2126, 0.7152, 0.0722]],
    ['Adobe RGB (1998)', { x: 0.3127, y: 0.329 }, [0.2973, 0.6274, 0.0753]],
    ['Display P3', { x: 0.3127, y: 0.329 }, [0.229, 0.6917, 0.0793]],
    ['Rec. 2020', { x: 0.3127, y: 0.329 }, [0.2627, 0.678, 0.0593]],
  ]);
  // sRGB's triangle is what an sRGB profile's primaries give, adapted back to its own white.
  const { adapted } = run(v4()).chromaticity;
  const srgb = inspect.referenceGamuts[0];
  for (const key of ['red', 'green', 'blue', 'white']) {
    assert.ok(Math.abs(adapted[key].x - srgb[key].x) < 5e-4 && Math.abs(adapted[key].y - srgb[key].y) < 5e-4,
      `${key}: ${JSON.stringify(adapted[key])}`);
  }
});

test('reads stop at the smaller of the file and its declared size, and never wrap', () => {
  const view = inspect.makeView(Uint8Array.from([1, 2, 3, 4, 5, 6]), 5);
  assert.deepEqual([0, 1, 2, 0xffffffff, -1, NaN, 2 ** 53].map((o) => inspect.u32(view, o)),
    [0x01020304, 0x02030405, null, null, null, null, null]);
  assert.equal(inspect.inside(view, 0, 6), false);
  assert.equal(inspect.inside(view, 5, 0), true);
});
