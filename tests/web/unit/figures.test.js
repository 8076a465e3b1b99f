// Unit tests of web/figures.js: what the views draw and write from the core's record, worked
// out without a document.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as figures from '../../../web/figures.js';

const csv = fs.readFileSync(new URL('../../../web/cie1931-2deg-5nm.csv', import.meta.url), 'utf8');

test('map lanes: each span in the first lane free at its offset, at most ten lanes', () => {
  const span = (offset, size) => ({ offset, size, entries: 1, first: 0, signatures: ['desc'] });
  const cases = [
    [[], [], 1],
    [[span(0, 10), span(10, 5), span(15, 1)], [0, 0, 0], 1],
    [[span(0, 10), span(5, 10), span(8, 1), span(10, 1), span(20, 4)], [0, 1, 2, 0, 0], 3],
    // A span past the end still takes its room; a span that starts where one ends shares it.
    [[span(0, 0xffffffff), span(100, 20), span(120, 4)], [0, 1, 1], 2],
    // Twelve spans over one another: the ten lanes, then the last lane again.
    [Array.from({ length: 12 }, (_, i) => span(i, 100)), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9], 10],
  ];
  for (const [spans, lanes, count] of cases) {
    const laid = figures.spanLanes(spans);
    assert.deepEqual([laid.spans.map((s) => s.lane), laid.lanes], [lanes, count], JSON.stringify(spans));
    assert.deepEqual(laid.spans.map(({ lane, ...rest }) => rest), spans, 'the spans themselves are kept');
  }
});

test('a span\'s words: its entries, where it lies, and whether it runs past the end', () => {
  const span = { offset: 240, size: 500, entries: 8, first: 2, signatures: ['desc', 'dmnd', 'dmdd', 'cprt', 'zz00', 'zz01'] };
  assert.equal(figures.spanText(span, 260),
    'desc, dmnd, dmdd, cprt, zz00, zz01 and 2 more: offset 240, 500 bytes, runs past the end of the profile (260 bytes)');
  assert.equal(figures.spanText({ ...span, entries: 1, signatures: ['desc'] }, 740), 'desc: offset 240, 500 bytes');
  assert.equal(figures.spanText({ ...span, offset: 0xffffffff, size: 0xffffffff, entries: 1, signatures: ['    '] }, 740),
    '    : offset 4294967295, 4294967295 bytes, runs past the end of the profile (740 bytes)');
});

test('the tag table\'s notes, for every kind of note and its damage', () => {
  const lut = { inputs: 3, outputs: 3, grid: [9, 9, 9], error: null };
  const cases = [
    [null, ''],
    [{ kind: 'mluc', text: 'Écran', language: 'fr-FR', records: 3, error: null }, 'text (fr-FR): Écran'],
    [{ kind: 'mluc', text: 'Ohne Land', language: 'de', records: 1, error: null }, 'text (de): Ohne Land'],
    [{ kind: 'mluc', text: '', language: null, records: 0, error: 'there are no text records' }, 'mluc: there are no text records'],
    [{ kind: 'para', function_type: 3, params: [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045], error: null },
      'parametric curve, function type 3: g = 2.4, a = 0.947867, b = 0.052133, c = 0.077399, d = 0.04045'],
    [{ kind: 'para', function_type: 0, params: [null], error: null }, 'parametric curve, function type 0: g = ?'],
    [{ kind: 'para', function_type: 4, params: [2.4, 0.9, 0.1], error: 'function type 4 needs 7 parameters; 3 lie inside the data' },
      'parametric curve: function type 4 needs 7 parameters; 3 lie inside the data'],
    [{ kind: 'mAB', ...lut }, 'mAB: 3 input, 3 output channels, grid 9 × 9 × 9'],
    [{ kind: 'mBA', ...lut, outputs: 4, grid: [] }, 'mBA: 3 input, 4 output channels'],
    [{ kind: 'mAB', ...lut, grid: [], error: 'the colour look-up table lies past the end' },
      'mAB: 3 input, 3 output channels (the colour look-up table lies past the end)'],
    [{ kind: 'mBA', inputs: 0, outputs: 0, grid: [], error: 'the channel counts are cut short' },
      'mBA: the channel counts are cut short'],
    [{ kind: 'mft2', ...lut, grid_points: 9, input_entries: 256, output_entries: 16 },
      'mft2: 3 input, 3 output channels, grid 9 × 9 × 9, tables of 256 and 16 entries'],
    [{ kind: 'mft1', ...lut, grid: [], grid_points: 0, input_entries: 256, output_entries: 256, error: 'the tables lie past the end' },
      'mft1: 3 input, 3 output channels, tables of 256 and 256 entries (the tables lie past the end)'],
    [{ kind: 'something new' }, ''],
  ];
  for (const [note, text] of cases) {
    assert.equal(figures.noteText(note), text, JSON.stringify(note));
  }
});

test('the entries a row shares its data with, and how many more', () => {
  const cases = [[[], 0, ''], [[6], 1, '6'], [[1, 2, 3], 3, '1, 2, 3'], [[1, 2, 3, 4, 5, 6, 7, 8], 1466666, '1, 2, 3, 4, 5, 6, 7, 8 and 1466658 more']];
  for (const [shares, count, text] of cases) {
    assert.equal(figures.sharesText({ shares, share_count: count }), text);
  }
});

test('header fields and the white point as the summary writes them', () => {
  assert.deepEqual(['mntr', 'abst', 'xxxx', 'toString'].map(figures.className),
    ['mntr (display)', 'abst (abstract)', 'xxxx', 'toString']);
  assert.deepEqual(['RGB ', 'GRAY', 'Lab ', '2CLR', 'FCLR', 'GCLR'].map(figures.spaceName),
    ['RGB  (RGB)', 'GRAY (grey)', 'Lab  (Lab)', '2CLR (2-colour)', 'FCLR (15-colour)', 'GCLR']);
  assert.deepEqual([0, 1, 2, 3, 4, 4294967295].map(figures.intentName), ['0 (perceptual)',
    '1 (media-relative colorimetric)', '2 (saturation)', '3 (ICC-absolute colorimetric)', '4', '4294967295']);
  const d50 = { X: 0.9642, Y: 1, Z: 0.8249, x: 0.345702, y: 0.358538 };
  const cases = [
    [{ stored: d50, native: d50, cct: 5000.72, duv: 0.0032 }, 'x 0.3457, y 0.3585, 5001 K'],
    [{ stored: d50, native: null, cct: null, duv: null }, 'x 0.3457, y 0.3585'],
    [{ stored: { X: 0, Y: 0, Z: 0, x: null, y: null }, native: null, cct: null, duv: null }, '(none)'],
    [{ stored: null, native: null, cct: null, duv: null }, '(none)'],
  ];
  for (const [white, text] of cases) {
    assert.equal(figures.whiteText(white), text);
  }
});

test('curve labels and the value read off a sampled curve', () => {
  const labels = [
    [{ tag: 'kTRC', kind: 'identity' }, 'kTRC: identity'],
    [{ tag: 'rTRC', kind: 'gamma', gamma: 563 / 256 }, 'rTRC: gamma 2.1992'],
    [{ tag: 'rTRC', kind: 'gamma', gamma: null }, 'rTRC: gamma ?'],
    [{ tag: 'bTRC', kind: 'table', entries: 4294967295 }, 'bTRC: table of 4294967295 entries'],
    [{ tag: 'gTRC', kind: 'parametric', function_type: 3 }, 'gTRC: parametric, function type 3'],
    [{ tag: 'gTRC', kind: 'broken', error: "its type 'XYZ ' is not a curve" }, "gTRC: its type 'XYZ ' is not a curve"],
  ];
  for (const [curve, label] of labels) {
    assert.equal(figures.curveLabel(curve), label);
  }
  const ramp = [[0, 0], [0.5, 0.25], [1, 1]];
  assert.deepEqual([0, 0.25, 0.5, 0.75, 1].map((x) => figures.valueAt(ramp, x)), [0, 0.125, 0.25, 0.625, 1]);
  // Past the last point of a table cut short, its last value; before the first, the first;
  // a single point is flat; none is no value.
  assert.equal(figures.valueAt([[0, 0], [1 / 0xfffffffe, 0.5]], 1), 0.5);
  assert.equal(figures.valueAt([[0.2, 0.1], [1, 1]], 0), 0.1);
  assert.equal(figures.valueAt([[0, 1], [0, 0.2]], 0.5), 0.2);
  assert.equal(figures.valueAt([[0.3, 0.7]], 0.9), 0.7);
  assert.equal(figures.valueAt([], 0.5), null);
});

test('the diagram\'s points: as stored, and adapted back only by the profile\'s own chad', () => {
  const colour = (x, y) => ({ X: x, Y: y, Z: 1 - x - y, x, y });
  const stored = { red: colour(0.648, 0.331), green: colour(0.321, 0.598), blue: colour(0.156, 0.066) };
  const native = { red: colour(0.64, 0.33), green: colour(0.3, 0.6), blue: colour(0.15, 0.06) };
  const record = (chad, estimated) => ({ chad_inverse: chad, primaries: { stored, native, native_estimated: estimated },
    white: { stored: colour(0.3457, 0.3585), native: colour(0.3127, 0.329), cct: null, duv: null } });
  const inverse = [1, 0, 0, 0, 1, 0, 0, 0, 1];
  assert.deepEqual(figures.chromaticity(record(inverse, false)),
    { ...stored, white: colour(0.3457, 0.3585), adapted: { ...native, white: colour(0.3127, 0.329) } });
  assert.equal(figures.chromaticity(record(null, true)).adapted, null);
  assert.equal(figures.chromaticity(record(inverse, true)).adapted, null);
  assert.deepEqual(figures.chromaticity(record(null, true)).red, stored.red);
});

test('the spectral locus from the CIE table: 360 to 700 nm, 520 nm at x 0.0743, y 0.8338', () => {
  const locus = figures.spectralLocus(csv);
  assert.equal(locus.length, 69);
  assert.deepEqual([locus[0].nm, locus[68].nm], [360, 700]);
  const at520 = locus.find((p) => p.nm === 520);
  assert.deepEqual([at520.x, at520.y].map((v) => +v.toFixed(4)), [0.0743, 0.8338]);
  assert.deepEqual(figures.spectralLocus('# note\nwavelength_nm,xbar,ybar,zbar\n355,1,1,1\n400,1,2,1\n500,bad,1,1\n600,0,0,0\n'),
    [{ nm: 400, x: 0.25, y: 0.5 }]);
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
  assert.deepEqual(figures.referenceGamuts.map((r) => [r.name, r.white, luminances(r)]), [
    ['sRGB', { x: 0.3127, y: 0.329 }, [0.2126, 0.7152, 0.0722]],
    ['Adobe RGB (1998)', { x: 0.3127, y: 0.329 }, [0.2973, 0.6274, 0.0753]],
    ['Display P3', { x: 0.3127, y: 0.329 }, [0.229, 0.6917, 0.0793]],
    ['Rec. 2020', { x: 0.3127, y: 0.329 }, [0.2627, 0.678, 0.0593]],
  ]);
});
