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

// ---- The chromaticity diagram's layout

const at = (x, y) => ({ x, y });
const srgbD50 = { red: at(0.6484, 0.3309), green: at(0.3212, 0.5979), blue: at(0.1559, 0.066), white: at(0.3457, 0.3585) };
const locus = figures.spectralLocus(csv);
const overlapArea = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
  Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
// The labels' boxes as diagramLayout placed them (centred, the figures' text height).
const boxes = (layout) => layout.labels.map((l) => {
  const w = figures.estimateWidth(l.text) + 2;
  const cy = l.y - figures.labelSize * 0.35;
  return { text: l.text, left: l.x - w / 2, right: l.x + w / 2, top: cy - 6.5, bottom: cy + 6.5 };
});

test('the diagram\'s frame and ticks are the same whatever the points, and bounded', () => {
  const plain = figures.diagramLayout(srgbD50, [], locus);
  const cases = [
    { ...srgbD50, red: at(2.147e9, 0) },
    { ...srgbD50, green: at(5.76, 37.41) },
    { ...srgbD50, red: at(-3e12, 4e12), green: at(1e300, -1e300), blue: at(0.15, -0.9), white: at(40, 40) },
  ];
  for (const shown of cases) {
    const started = Date.now();
    const layout = figures.diagramLayout(shown, [], locus);
    assert.ok(Date.now() - started < 100, 'laid out at once');
    assert.deepEqual([layout.width, layout.height, layout.frame], [plain.width, plain.height, plain.frame]);
    assert.deepEqual(layout.ticks.map((t) => [t.axis, t.text]), plain.ticks.map((t) => [t.axis, t.text]));
    assert.equal(layout.ticks.length, 10);
    const inside = ([x, y]) => x >= 0 && x <= layout.width && y >= 0 && y <= layout.height;
    assert.ok(layout.marks.every((m) => inside([m.x, m.y])), JSON.stringify(layout.marks));
    assert.ok((layout.gamut ?? []).every(inside), JSON.stringify(layout.gamut));
    assert.ok(layout.labels.every((l) => inside([l.x, l.y])), JSON.stringify(layout.labels));
  }
  // Outside the frame a point is an arrow with its values; inside, a point.
  const far = figures.diagramLayout(cases[0], [], locus);
  assert.deepEqual(far.marks.map((m) => [m.name, m.kind]), [['R', 'arrow'], ['G', 'point'], ['B', 'point'], ['white', 'point']]);
  assert.equal(far.marks[0].value, 'R: x 2.147e+9, y 0.0000, outside the frame');
  assert.ok(far.labels.some((l) => l.text === 'R (2.147e+9, 0.0000)'));
  assert.deepEqual(plain.marks.map((m) => m.value), ['R: x 0.6484, y 0.3309', 'G: x 0.3212, y 0.5979',
    'B: x 0.1559, y 0.0660', 'white: x 0.3457, y 0.3585']);
});

test('the diagram\'s labels: none on another nor on a point, for each reference\'s primaries', () => {
  const references = [
    { red: at(0.64, 0.33), green: at(0.3, 0.6), blue: at(0.15, 0.06) },
    { red: at(0.64, 0.33), green: at(0.21, 0.71), blue: at(0.15, 0.06) },
    { red: at(0.68, 0.32), green: at(0.265, 0.69), blue: at(0.15, 0.06) },
    { red: at(0.708, 0.292), green: at(0.17, 0.797), blue: at(0.131, 0.046) },
    { red: at(0.7347, 0.2653), green: at(0.1596, 0.8404), blue: at(0.0366, 0.0001) },
  ];
  for (const primaries of references) {
    const layout = figures.diagramLayout({ ...primaries, white: at(0.3127, 0.329) },
      references.map((r, index) => ({ index, ...r })), locus);
    const placed = boxes(layout);
    assert.deepEqual(['R', 'G', 'B', 'white'].filter((name) => !placed.some((b) => b.text === name)), [],
      'every point is named');
    placed.forEach((a, i) => placed.slice(i + 1).forEach((b) => assert.equal(overlapArea(a, b), 0, `${a.text} on ${b.text}`)));
    for (const mark of layout.marks) {
      const point = { left: mark.x - 3.5, right: mark.x + 3.5, top: mark.y - 3.5, bottom: mark.y + 3.5 };
      placed.forEach((b) => assert.equal(overlapArea(point, b), 0, `${b.text} on ${mark.name}`));
    }
    assert.equal(layout.references.length, 5);
  }
});

test('each reference\'s white is drawn where the diagram puts that white, and no label covers it', () => {
  const d65 = at(0.3127, 0.329);
  const sRGB = { index: 0, red: at(0.64, 0.33), green: at(0.3, 0.6), blue: at(0.15, 0.06), white: d65 };
  const layout = figures.diagramLayout({ ...sRGB, white: d65 }, [sRGB, { ...sRGB, index: 2 }], locus);
  const dot = layout.marks.find((mark) => mark.key === 'white');
  assert.deepEqual(layout.references.map((r) => [r.index, r.white]), [[0, [dot.x, dot.y]], [2, [dot.x, dot.y]]]);
  const cross = { left: dot.x - 4, right: dot.x + 4, top: dot.y - 4, bottom: dot.y + 4 };
  boxes(layout).forEach((b) => assert.equal(overlapArea(cross, b), 0, `${b.text} on the reference's white`));
  // A reference without a white (an older record) has none drawn.
  assert.equal(figures.diagramLayout(srgbD50, [{ ...sRGB, white: undefined }], locus).references[0].white, null);
});

test('arrows point from inside to where the point is, and the triangle is cut at the frame', () => {
  const frame = figures.diagramFrame;
  const right = figures.edgePoint(at(2.147e9, 0));
  assert.equal(right.x, frame.right);
  assert.ok(Math.abs(right.y - 0.33) < 1e-6);
  const up = figures.edgePoint(at(5.76, 37.41));
  assert.equal(up.y, frame.top);
  assert.ok(up.x > 0.33 && up.x < 0.5);
  const left = figures.edgePoint(at(-1e300, 0.33));
  assert.ok(Math.abs(left.x - frame.left) < 1e-12 && left.y === 0.33, JSON.stringify(left));
  const triangle = [at(0.64, 0.33), at(0.3, 0.6), at(0.15, 0.06)];
  assert.deepEqual(figures.clipToFrame(triangle), triangle);
  const cut = figures.clipToFrame([at(2.147e9, 0), ...triangle.slice(1)]);
  assert.ok(cut.length >= 4 && cut.every((p) => figures.insideFrame(p)), JSON.stringify(cut));
  assert.deepEqual(figures.clipToFrame([at(5, 5), at(6, 5), at(5, 6)]), []);
});

test('labels in turn: each where nothing placed is, an optional one left out where there is no room', () => {
  const bounds = { left: 0, top: 0, right: 100, bottom: 100 };
  const [a, b] = figures.placeLabels([{ text: 'R', x: 50, y: 50 }, { text: 'G', x: 50, y: 50 }], [], bounds);
  assert.ok(a && b);
  assert.equal(overlapArea(a.box, b.box), 0);
  // Every place is covered: the optional label goes, the other takes a place all the same.
  const wall = [{ left: 0, top: 0, right: 100, bottom: 100 }];
  assert.deepEqual(figures.placeLabels([{ text: '540', x: 50, y: 50, optional: true }], wall, bounds), [null]);
  assert.equal(figures.placeLabels([{ text: 'G', x: 50, y: 50 }], wall, bounds)[0].text, 'G');
  // The direction asked for comes first.
  const [left] = figures.placeLabels([{ text: 'B', x: 50, y: 50, toward: [-1, 0] }], [], bounds);
  assert.ok(left.x < 50 && left.y === 50, JSON.stringify(left));
});

test('the diagram\'s views: as stored, and at the native white by chad or by a Bradford estimate', () => {
  const colour = (x, y) => ({ X: x, Y: y, Z: 1 - x - y, x, y });
  const stored = { red: colour(0.648, 0.331), green: colour(0.321, 0.598), blue: colour(0.156, 0.066) };
  const native = { red: colour(0.64, 0.33), green: colour(0.3, 0.6), blue: colour(0.15, 0.06) };
  const d50 = colour(0.3457, 0.3585);
  const d65 = colour(0.3127, 0.329);
  const record = (chad, estimated, nativeWhite, nativePrimaries = native) => ({ chad_inverse: chad,
    primaries: { stored, native: nativePrimaries, native_estimated: estimated },
    white: { stored: chad ? d50 : nativeWhite, native: nativeWhite, cct: null, duv: null } });
  const inverse = [1, 0, 0, 0, 1, 0, 0, 0, 1];
  const byChad = figures.diagramViews(record(inverse, false, d65));
  assert.deepEqual([byChad.how, byChad.native.white, byChad.native.red, byChad.stored.white],
    ['chad', d65, native.red, d50]);
  const estimate = figures.diagramViews(record(null, true, d65));
  assert.deepEqual([estimate.how, estimate.native.white, estimate.native.green], ['estimate', d65, native.green]);
  // A native white at D50: the estimate is the primaries as stored, and no view of its own.
  assert.deepEqual(figures.diagramViews(record(null, true, d50, stored)), { stored: { ...stored, white: d50 }, native: null, how: null });
  assert.equal(figures.diagramViews({ ...record(null, false, d50), primaries: { stored: { red: null, green: null, blue: null },
    native: { red: null, green: null, blue: null }, native_estimated: false } }), null);
});

test('the diagram\'s caption: what is shown, in which white, per version, and what is not drawn where it is', () => {
  const record = (version, chad) => ({ header: { version }, chad });
  const shown = { ...srgbD50 };
  // The caption says where the dot is: a v2 wtpt at D65 is the media white, not adapted; one
  // at D50 is said to be D50; a v4 wtpt away from D50 is named where it is drawn.
  const atD65 = { ...shown, white: at(0.3127, 0.329) };
  const v2 = figures.diagramCaption(record('2.1.0', null), atD65, 'stored', null);
  assert.match(v2, /^Shown as stored: the primaries \(rXYZ, gXYZ, bXYZ\) adapted to the D50 connection space, and the white point \(wtpt\), which in a version 2 profile is the media white, not adapted: it is drawn at x 0\.3127, y 0\.3290\./);
  assert.match(figures.diagramCaption(record('2.1.0', null), shown, 'stored', null),
    /^Shown as stored: the primaries \(rXYZ, gXYZ, bXYZ\) adapted to the D50 connection space, and the white point \(wtpt\), which in a version 2 profile is the media white; this one's is D50, the connection space's white, where it is drawn\./);
  const v4AtD65 = figures.diagramCaption(record('4.3.0', null), atD65, 'stored', null);
  assert.match(v4AtD65, /the white point \(wtpt\) as this profile stores it, at x 0\.3127, y 0\.3290, not D50 as a version 4 profile's wtpt is to be; a version 4 profile keeps its native white only through chad, which this one does not have\./);
  assert.ok(!v4AtD65.includes('all adapted'), v4AtD65);
  assert.match(figures.diagramCaption(record('4.3.0', [1]), shown, 'stored', 'chad'),
    /a version 4 profile keeps its native white only through chad\. The reference gamuts are adapted to D50/);
  assert.match(figures.diagramCaption(record('4.3.0', null), shown, 'stored', null), /only through chad, which this one does not have\./);
  assert.match(figures.diagramCaption(record('4.3.0', [1]), shown, 'native', 'chad'),
    /^Shown: the primaries and white adapted back to the native white with the inverse of the profile's chad matrix; the reference gamuts at their own white, D65\.$/);
  assert.match(figures.diagramCaption(record('2.1.0', null), shown, 'native', 'estimate'), /This is an estimate: without chad/);
  const damaged = figures.diagramCaption(record('2.1.0', null),
    { red: at(2.147e9, 0), green: at(null, null), blue: null, white: null }, 'stored', null);
  assert.ok(damaged.endsWith('The green primary (G) has no chromaticity (its X + Y + Z is not above zero): it is not ' +
    'drawn. There is no blue primary (bXYZ). There is no white point (wtpt). With a primary not drawn, neither is the triangle. ' +
    'The red primary (R) lies outside the frame, at x 2.147e+9, y 0.0000: an arrow at the edge points to it.'), damaged);
});

test('the summary\'s lines: the white\'s temperature and Duv, its source, gamut, date, device, flags and ID', () => {
  const white = (x, y, cct, duv) => ({ stored: { x: 0.3457, y: 0.3585 }, native: { x, y }, cct, duv });
  assert.equal(figures.whiteText(white(0.3127, 0.329, 6503.6, 0.0032)), 'x 0.3127, y 0.3290, 6504 K');
  assert.equal(figures.whiteText(white(0.25, 0.45, null, null)), 'x 0.2500, y 0.4500, no correlated colour temperature: ' +
    'more than 0.05 from the Planckian locus (Duv), or beyond 1000 to 100 000 K');
  assert.equal(figures.duvText(white(0.314, 0.351, 6303, 0.0134)), '+0.0134 (CIE 1960 uv, above the Planckian locus)');
  assert.equal(figures.duvText(white(0.3, 0.3, 7000, -0.0201)), '−0.0201 (CIE 1960 uv, below the Planckian locus)');
  assert.equal(figures.duvText(white(0.25, 0.45, null, null)), null);
  const record = (version, chad) => ({ header: { version }, chad_inverse: chad,
    white: { ...white(0.3127, 0.329, 6504, 0.003), native_from: chad ? 'chad' : 'wtpt' } });
  assert.match(figures.whiteSource(record('4.3.0', [1])), /^chad/);
  assert.match(figures.whiteSource(record('2.1.0', null)), /version 2 profile's media white$/);
  assert.match(figures.whiteSource(record('4.3.0', null)), /without chad the native white is not recorded$/);
  assert.equal(figures.whiteSource({ ...record('2.1.0', null), white: { native: null } }), null);

  const names = { srgb: 'sRGB', adobe_rgb: 'Adobe RGB (1998)', display_p3: 'Display P3', rec2020: 'Rec. 2020' };
  const gamut = { volume: 1209986.4, coverage: { srgb: 1, adobe_rgb: 0.9996, display_p3: 0.8, rec2020: 0.6 } };
  const tags = (...list) => list.map(([signature, type]) => ({ signature, type }));
  const profile = (space, tagList, g = null) => ({ header: { colour_space: space }, tags: tagList, gamut: g });
  assert.deepEqual(figures.gamutTexts(profile('RGB ', [], gamut), names),
    ['1\u2009209\u2009986 ΔE³ (CIELAB, D50)', 'sRGB 100.0 %, Adobe RGB (1998) 100.0 %, Display P3 80.0 %, Rec. 2020 60.0 %']);
  assert.deepEqual(figures.gamutTexts(profile('CMYK', tags(['A2B0', 'mft2'])), names),
    ['not computed: no transform of the profile gives one (a LUT that cannot be run, 2 or more than 8 device channels, or a CIELAB or XYZ device space)', null]);
  assert.deepEqual(figures.gamutTexts(profile('CMYK', tags(['A2B1', 'mft2']), { ...gamut, source: 'A2B1', imaginary: true }), names),
    ['1\u2009209\u2009986 ΔE³ (CIELAB, D50), from A2B1: the solid reaches outside the spectral locus: most of its volume is not colour',
      'sRGB 100.0 %, Adobe RGB (1998) 100.0 %, Display P3 80.0 %, Rec. 2020 60.0 % (of a solid with imaginary primaries, not of real colours)']);
  assert.deepEqual(figures.gamutTexts(profile('GRAY', tags(['kTRC', 'curv']), { shape: 'line', source: 'kTRC', volume: null, coverage: null }), names),
    ['none: a grey profile reaches a line of colours (kTRC)', null]);
  assert.deepEqual(figures.gamutTexts(profile('RGB ', tags(['rXYZ', 'XYZ '])), names)[0].slice(0, 13), 'not computed:');
  assert.equal(figures.gamutTexts(profile('GRAY', tags(['kTRC', 'curv'])), names), null);
  // A solid that reaches outside the spectral locus: the core's flag, or a primary outside the
  // locus the diagram draws where the record has no flag.
  const camera = { ...profile('RGB ', [], { volume: 3969971, coverage: { srgb: 0 } }),
    primaries: { stored: { red: at(0.7, 0.29), green: at(5.76, 37.41), blue: at(0.15, 0.06) } } };
  const imaginary = ['3\u2009969\u2009971 ΔE³ (CIELAB, D50): the solid reaches outside the spectral locus: most of its ' +
    'volume is not colour', 'sRGB 0.0 % (of a solid with imaginary primaries, not of real colours)'];
  assert.deepEqual(figures.gamutTexts(camera, names, locus), imaginary);
  assert.deepEqual(figures.gamutTexts({ ...camera, gamut: { ...camera.gamut, imaginary: false } }, names, locus)[0],
    '3\u2009969\u2009971 ΔE³ (CIELAB, D50)');
  const flagged = { ...camera, primaries: { stored: srgbD50 }, gamut: { ...camera.gamut, imaginary: true } };
  assert.deepEqual(figures.gamutTexts(flagged, names, locus), imaginary);
  assert.deepEqual(figures.gamutTexts({ ...camera, primaries: { stored: srgbD50 } }, names, locus)[1], 'sRGB 0.0 %');
  assert.deepEqual([at(0.3127, 0.329), at(0.64, 0.33), at(0.8, 0.2), at(0.05, 0.05), at(0.2, 0.9)]
    .map((p) => figures.insideLocus(p, locus)), [true, true, false, false, false]);

  // The date's text and its judgement are the core's: the page adds no judgement of its own.
  const dated = (text, valid) => ({ date_text: text, date_valid: valid });
  const zeroDate = [{ grade: 'warning', code: 'zero-date' }];
  assert.equal(figures.dateText(dated('2023-05-17 10:20:30', true)), '2023-05-17 10:20:30 UTC');
  assert.equal(figures.dateText(dated('2023-05-17 10:20:30', true), zeroDate), '2023-05-17 10:20:30 UTC');
  assert.equal(figures.dateText(dated('0000-00-00 00:00:00', false), zeroDate), '0000-00-00 00:00:00 (none given)');
  assert.equal(figures.dateText(dated('2023-02-29 00:00:00', false), [{ code: 'invalid-date' }]),
    '2023-02-29 00:00:00 (not a real date)');
  assert.equal(figures.dateText(dated('65535-13-99 99:99:99', false)), '65535-13-99 99:99:99 (not a real date)');
  // A date the core calls valid is shown so, whatever the page would make of its digits.
  assert.equal(figures.dateText(dated('2024-02-29 23:59:59', true)), '2024-02-29 23:59:59 UTC');
  assert.equal(figures.deviceText({ manufacturer: 'APPL', model: '    ' }), 'manufacturer \'APPL\', model (none)');
  assert.equal(figures.deviceText({ manufacturer: '    ', model: '    ' }), '(none)');
  assert.equal(figures.deviceText({ manufacturer: '\\x00\\x00\\x00\\x00', model: ' \\x00\\x00 ' }), '(none)');
  assert.equal(figures.deviceText({ manufacturer: '\\x00\\x01AB', model: '\\x00\\x00\\x00\\x00' }),
    'manufacturer \'\\x00\\x01AB\', model (none)');
  assert.equal(figures.flagsText({ value: '00000002', embedded: false, dependent: true }),
    '00000002: not embedded, not to be used apart from the file it is embedded in');
  const id = '0123456789abcdef0123456789abcdef';
  const zero = '0'.repeat(32);
  assert.equal(figures.idText(id, id), `${id}, the computed MD5`);
  assert.equal(figures.idText(id, zero.replace(/0$/, '1')), `${id}, which is not the computed MD5 (${zero.replace(/0$/, '1')})`);
  assert.equal(figures.idText(zero, id), `none (all zero); the computed MD5 is ${id}`);
  assert.equal(figures.idText(id, null), `${id} (not checked: the file does not hold all its declared bytes)`);
  assert.deepEqual([1e4, -12345.678, 0.31271, null].map(figures.coordinate), ['1.000e+4', '-1.235e+4', '0.3127', '?']);
});

// ---- The report's misleading lines

test('the report\'s misleading lines: at the line the record gives each entry, plus the note\'s place', () => {
  const tags = [{ signature: 'desc', report_line: 25 }, { signature: 'rTRC', report_line: 29 },
    { signature: 'A2B0', report_line: 33 }, { signature: 'cprt', report_line: null }];
  const note = (index, position) => ({ index, tag: tags[index]?.signature ?? 'zzzz', position, line: 'x', note: 'what it is' });
  // The fourth's entry has no line in the report, the fifth's no row: no marks for them.
  assert.deepEqual(figures.reportMarks([note(1, 2), note(2, 5), note(0, 2), note(3, 2), note(7, 2)], tags),
    [{ k: 0, line: 31 }, { k: 1, line: 38 }, { k: 2, line: 27 }]);
  assert.deepEqual(figures.reportMarks([], tags), []);
  assert.deepEqual(figures.reportMarks(undefined, tags), []);
});

// ---- The curves

test('identical curves drawn once and named together; labels and the output axis from the record', () => {
  const curve = (tag, sameAs, label = `${tag}'s`) => ({ tag, kind: 'table', entries: 2, label, same_as: sameAs, points: [[0, 0], [1, 1]] });
  const groups = figures.curveGroups([curve('rTRC', null), curve('gTRC', 0), curve('bTRC', null), curve('kTRC', 1)]);
  assert.deepEqual(groups.map((g) => [g.curve.tag, g.names]), [['rTRC', ['rTRC', 'gTRC', 'kTRC']], ['bTRC', ['bTRC']]]);
  // A same_as that is not an earlier curve's place is no sameness.
  assert.deepEqual(figures.curveGroups([curve('rTRC', 0), curve('gTRC', 5)]).map((g) => g.names), [['rTRC'], ['gTRC']]);
  assert.equal(figures.curveText({ tag: 'kTRC', kind: 'parametric', function_type: 0, label: 'gamma 2.2' }), 'gamma 2.2');
  // A record without labels: the page's own words.
  assert.equal(figures.curveText({ tag: 'kTRC', kind: 'gamma', gamma: 2.2 }), 'gamma 2.2');
  assert.deepEqual(['Y', 'L*', 'linear', null, undefined].map((o) => [figures.outputAxis(o).title, figures.outputAxis(o).scale]),
    [['luminance Y', 1], ['lightness L*', 100], ['linear channel value', 1], ['output', 1], ['output', 1]]);
});

test('the LUT curves: a chart a curve set, its channels with the same curve drawn once', () => {
  const lut = (tag, index, stage, channel, sameAs, points = sameAs === null ? [[0, 0], [1, 1]] : []) =>
    ({ tag, index, stage, channel, kind: 'table', label: 'table of 2 entries', same_as: sameAs, points, error: null });
  const curves = [lut('A2B0', 3, 'input', 0, null), lut('A2B0', 3, 'input', 1, 0), lut('A2B0', 3, 'input', 2, null),
    lut('A2B0', 3, 'output', 0, 0), lut('A2B0', 3, 'output', 1, 0), lut('A2B0', 3, 'output', 2, 2),
    lut('B2A0', 4, 'B', 0, null), lut('B2A0', 4, 'M', 0, 6)];
  const charts = figures.lutCharts(curves);
  assert.deepEqual(charts.map((c) => [c.title, c.groups.map((g) => [g.names, figures.curveText(g.curve), g.curve.points.length])]), [
    ['A2B0 input tables', [[['channel 0', 'channel 1'], 'table of 2 entries', 2], [['channel 2'], 'table of 2 entries', 2]]],
    // The same as curves of another set: drawn with their points, and saying so.
    ['A2B0 output tables', [[['channel 0', 'channel 1'], 'table of 2 entries, the same as A2B0 input tables channel 0', 2],
      [['channel 2'], 'table of 2 entries, the same as A2B0 input tables channel 2', 2]]],
    ['B2A0 B curves', [[['channel 0'], 'table of 2 entries', 2]]],
    ['B2A0 M curves', [[['channel 0'], 'table of 2 entries, the same as B2A0 B curves channel 0', 2]]],
  ]);
  assert.deepEqual(figures.lutCharts([]), []);
});

test('the LUT charts named by the header\'s spaces and the tag\'s direction; empty sets say what is missing', () => {
  const lut = (tag, index, stage, channel, sameAs, points = sameAs === null ? [[0, 0], [1, 1]] : []) =>
    ({ tag, index, stage, channel, kind: 'table', label: 'table of 2 entries', same_as: sameAs, points, error: null });
  const empty = (tag, index, stage, channel, sameAs) => ({ ...lut(tag, index, stage, channel, sameAs, []),
    label: 'table of 0 entries', error: 'a table of 0 entries is no curve: it needs 2 or more' });
  const header = { class: 'prtr', colour_space: 'CMYK', pcs: 'Lab ' };
  const curves = [empty('A2B0', 1, 'input', 0, null), empty('A2B0', 1, 'input', 1, 0),
    lut('A2B0', 1, 'output', 0, null), lut('A2B0', 1, 'output', 1, null), lut('A2B0', 1, 'output', 2, 3),
    lut('B2A0', 2, 'input', 0, null), lut('B2A0', 2, 'output', 0, null), lut('B2A0', 2, 'output', 3, 6)];
  const charts = figures.lutCharts(curves, header, [{ signature: 'A2B1', index: 3, note: { kind: 'mAB', error: null } },
    { signature: 'A2B0', index: 1, note: { kind: 'mft2', error: null } }]);
  assert.deepEqual(charts.map((c) => [c.title, c.groups.map((g) => g.names), c.side?.title ?? null, c.side?.input ?? null, c.missing]), [
    ['A2B0 input tables', [['C (channel 0)', 'M (channel 1)']], 'device value (C, M, Y, K)', 'device value',
      'no input curves: the table has 0 entries'],
    ['A2B0 output tables', [['L* (channel 0)'], ['a* (channel 1)', 'b* (channel 2)']], 'PCS L*, a*, b*', 'PCS value', null],
    ['B2A0 input tables', [['L* (channel 0)']], 'PCS L*, a*, b*', 'PCS value', null],
    ['B2A0 output tables', [['C (channel 0)', 'K (channel 3)']], 'device value (C, M, Y, K)', 'device value', null],
    ['A2B1', [], null, null, 'no curves: the tag holds none'],
  ]);
  // RGB, grey and XYZ; A curves at the device end, B and M at the PCS end, either way.
  const rgb = { class: 'mntr', colour_space: 'RGB ', pcs: 'XYZ ' };
  assert.deepEqual([['A2B0', 'A'], ['A2B0', 'B'], ['B2A0', 'A'], ['B2A0', 'M']].map(([tag, stage]) => figures.lutSide(tag, stage, rgb).title),
    ['device value (R, G, B)', 'PCS X, Y, Z', 'device value (R, G, B)', 'PCS X, Y, Z']);
  assert.deepEqual(figures.lutSide('A2B0', 'input', { class: 'mntr', colour_space: 'GRAY', pcs: 'Lab ' }).names, ['grey']);
  // A device link: from its colour space to the one in its PCS field.
  assert.deepEqual(figures.lutSide('A2B0', 'output', { class: 'link', colour_space: 'RGB ', pcs: 'CMYK' }).title,
    'device value (C, M, Y, K)');
});

test('where a curve falls, and its points up to the dark end', () => {
  assert.equal(figures.curveFall([[0, 0], [0.5, 0.5], [1, 1]]), null);
  assert.deepEqual(figures.curveFall([[0, 0], [0.25, 0.3], [0.5, 0.2], [1, 1]]), [0.25, 0.3]);
  assert.deepEqual(figures.pointsTo([[0, 0], [0.05, 0.01], [0.2, 0.1], [1, 1]], 0.1), [[0, 0], [0.05, 0.01], [0.1, 0.04]]);
  const all = [[0, 0], [1, 1]];
  assert.equal(figures.pointsTo(all, 1), all);
});
