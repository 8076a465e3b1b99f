// Unit tests of web/transform_figures.js: what the page draws and writes of what the core reads
// through the transforms (outline, slices, readings, effective gamma, reference and vcgt
// curves), from records of the record's form, without a document.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as figures from '../../../web/figures.js';
import * as t from '../../../web/transform_figures.js';

const colour = (x, y, Y = 1) => ({ X: (x / y) * Y, Y, Z: ((1 - x - y) / y) * Y, x, y });
const d50 = colour(0.3457, 0.3585);

test('point lists: pairs of finite numbers only, and no more than asked for', () => {
  const cases = [
    [null, 10, []],
    ['[[0, 1]]', 10, []],
    [[], 10, []],
    [[[0, 1], [2, 3]], 10, [[0, 1], [2, 3]]],
    [[[0, 1], [null, 3], ['2', 3], [4], 7, [1e300, -1e300]], 10, [[0, 1], [1e300, -1e300]]],
    [Array.from({ length: 100000 }, (_, k) => [k, k]), 3, [[0, 0], [1, 1], [2, 2]]],
  ];
  for (const [list, most, expected] of cases) {
    assert.deepEqual(t.pointList(list, most), expected, JSON.stringify(list)?.slice(0, 60));
  }
});

test('the outline: from gamut.boundary.outline, three points at least, in each view of the diagram', () => {
  const outline = [[0.64, 0.33], [0.3, 0.6], [0.15, 0.06]];
  const record = (boundary, primaries = null, shape = 'solid') => ({ white: { stored: d50 }, gamut: { shape, boundary },
    primaries: primaries ?? { stored: { red: null, green: null, blue: null }, native: { red: null, green: null, blue: null } } });
  const cases = [
    [record(undefined), null],
    [record(null), null],
    [record({ outline: null }), null],
    [record({ outline: [[0.3, 0.3], [0.4, 0.4]] }), null],
    [record({ outline: [[0.3, 0.3], [0.4, 'x'], [0.2, 0.5]] }), null],
    [record({ outline }), [{ x: 0.64, y: 0.33 }, { x: 0.3, y: 0.6 }, { x: 0.15, y: 0.06 }]],
    // A grey profile's gamut is a line: no outline, whatever the record holds.
    [record({ outline }, null, 'line'), null],
  ];
  for (const [r, expected] of cases) {
    assert.deepEqual(t.gamutOutline(r), expected, JSON.stringify(r.gamut));
    // A LUT profile (no primaries): a view as stored of its own, with the wtpt as stored.
    const views = t.withOutline(null, r);
    assert.deepEqual(views, expected && { stored: { red: null, green: null, blue: null, white: d50, outline: expected },
      native: null, how: null });
  }
  // A matrix profile keeps its views; the outline is added to both, taken to the native
  // white by the matrix that takes the stored primaries to the native ones.
  const stored = { red: colour(0.6484, 0.3309, 0.2225), green: colour(0.3212, 0.5979, 0.7169), blue: colour(0.1559, 0.066, 0.0606) };
  const scale = [1.1, 1, 0.8]; // a diagonal adaptation: X, Y and Z scaled
  const moved = (p) => ({ X: p.X * scale[0], Y: p.Y * scale[1], Z: p.Z * scale[2] });
  const native = { red: moved(stored.red), green: moved(stored.green), blue: moved(stored.blue) };
  const matrix = { ...record({ outline }, { stored, native }) };
  const views = t.withOutline({ stored: { ...stored, white: d50 }, native: { ...native, white: null }, how: 'chad' }, matrix);
  assert.equal(views.how, 'chad');
  assert.deepEqual(views.stored.outline, t.gamutOutline(matrix));
  const expected = outline.map(([x, y]) => {
    const [X, Y, Z] = [x / y * scale[0], scale[1], (1 - x - y) / y * scale[2]];
    return [X / (X + Y + Z), Y / (X + Y + Z)];
  });
  views.native.outline.forEach((p, k) => {
    assert.ok(Math.abs(p.x - expected[k][0]) < 1e-12 && Math.abs(p.y - expected[k][1]) < 1e-12, JSON.stringify(p));
  });
  // Primaries that give no matrix (all on one line): no outline in the native view.
  const flat = { red: colour(0.3, 0.3), green: colour(0.3, 0.3), blue: colour(0.3, 0.3) };
  assert.equal(t.nativeOutline(t.gamutOutline(matrix), flat, native), null);
  assert.equal(t.nativeOutline(t.gamutOutline(matrix), { ...stored, red: null }, native), null);
});

test('the outline on the diagram: cut at the frame, and the caption says what it is', () => {
  const locus = [];
  const shown = (outline) => ({ red: null, green: null, blue: null, white: { x: 0.3457, y: 0.3585 }, outline });
  const inside = [{ x: 0.6, y: 0.3 }, { x: 0.3, y: 0.6 }, { x: 0.15, y: 0.06 }];
  const hostile = [{ x: 1e300, y: 0 }, { x: 0.3, y: 1e300 }, { x: -1e300, y: -1e300 }];
  const plain = figures.diagramLayout(shown(inside), [], locus);
  assert.equal(plain.gamut, null);
  assert.equal(plain.outline.length, 3);
  const far = figures.diagramLayout(shown(hostile), [], locus);
  const { frame } = far;
  assert.ok(far.outline.length >= 3 && far.outline.every(([x, y]) => x >= frame.x - 1e-9 && x <= frame.x + frame.width + 1e-9 &&
    y >= frame.y - 1e-9 && y <= frame.y + frame.height + 1e-9), JSON.stringify(far.outline));
  assert.equal(figures.diagramLayout(shown(undefined), [], locus).outline, null);
  assert.deepEqual(far.ticks, plain.ticks);
  const record = (version, source, imaginary) => ({ header: { version }, chad: null, references: [],
    gamut: { source, imaginary } });
  assert.equal(figures.diagramCaption(record('2.1.0', 'A2B1', false), shown(inside), 'stored', null),
    'Shown as stored: the gamut\'s outline adapted to the D50 connection space, and the white point (wtpt), which in a ' +
    'version 2 profile is the media white; this one\'s is D50, the connection space\'s white, where it is drawn. The ' +
    'reference gamuts are adapted to D50 with Bradford, as the outline is. The thin line is the gamut\'s outline: the ' +
    'chromaticities of every colour the device reaches through A2B1.');
  assert.ok(figures.diagramCaption(record('4.3.0', 'A2B0', true), shown(inside), 'stored', null).endsWith(
    'through A2B0; part of it lies outside the spectral locus, where there are no colours.'));
  assert.ok(figures.diagramCaption(record('4.3.0', 'A2B0', false), shown(inside), 'stored', null)
    .includes('a version 4 profile keeps its native white only through chad'));
});

test('the slices: one scale from the data, from 20 to 200, the same whatever the values beyond', () => {
  const cases = [
    [[], 20],
    [[[[0, 0]]], 20],
    [[[[10, -20]]], 20],
    [[[[10, -20.5]]], 40],
    [[[[130, 0]], [[0, -80]]], 140],
    [[[[200, 0]]], 200],
    [[[[1e300, 0]]], 200],
    [[[[0, -1e300]], [[5, 5]]], 200],
  ];
  for (const [lists, scale] of cases) {
    assert.equal(t.sliceScale(lists), scale, JSON.stringify(lists));
  }
});

test('the slices\' layout: each L* a chart, empty ones said, references by their switches', () => {
  const square = (r) => [[r, 0], [0, r], [-r, 0], [0, -r]];
  const record = (slices, references = []) => ({ gamut: { shape: 'solid', boundary: { outline: null, slices } },
    references: references.map((slicesOf, k) => ({ name: `Ref ${k}`, boundary: { slices: slicesOf } })) });
  const none = [
    {}, { gamut: null }, { gamut: { shape: 'solid' } }, { gamut: { shape: 'solid', boundary: { slices: null } } },
    { gamut: { shape: 'line', boundary: { slices: [{ l: 50, points: square(10) }] } } },
    record([]), record([{ l: 'x', points: [] }, null]),
  ];
  for (const r of none) {
    assert.equal(t.sliceLayout(r), null, JSON.stringify(r));
  }
  const slices = [{ l: 25, points: square(40) }, { l: 50, points: [] }, { l: 75, points: square(60) }];
  const refs = [[{ l: 25, points: square(20) }, { l: 75, points: square(90) }], [{ l: 25, points: square(300) }]];
  const layout = t.sliceLayout(record(slices, refs));
  assert.equal(layout.scale, 60);
  assert.deepEqual(layout.charts.map((c) => [c.title, c.missing, c.gamut && c.gamut.length, c.references.length]),
    [['L* 25', null, 4, 0], ['L* 50', 'The solid does not reach L* 50.', null, 0], ['L* 75', null, 4, 0]]);
  assert.deepEqual(layout.ticks.map((tick) => tick.value), [-60, -30, 0, 30, 60]);
  assert.equal(layout.charts[0].value, 'L* 25: this gamut, a* -40.0 to 40.0, b* -40.0 to 40.0');
  // The chart's centre is a* 0, b* 0; a* 40 lies right of it, b* 40 above it.
  const { left, top, inner } = t.sliceChart;
  const near = (p, q) => Math.abs(p[0] - q[0]) < 1e-9 && Math.abs(p[1] - q[1]) < 1e-9;
  assert.ok(near(layout.charts[0].gamut[0], [left + inner / 2 + (40 / 120) * inner, top + inner / 2]));
  assert.ok(near(layout.charts[0].gamut[1], [left + inner / 2, top + inner / 2 - (40 / 120) * inner]));
  // Both references on: the scale takes theirs in too, up to 200; each drawn where it has that slice.
  const both = t.sliceLayout(record(slices, refs), [0, 1]);
  assert.equal(both.scale, 200);
  assert.deepEqual(both.charts.map((c) => c.references.map((r) => [r.index, r.value.split(',')[0]])),
    [[[0, 'L* 25: Ref 0'], [1, 'L* 25: Ref 1']], [], [[0, 'L* 75: Ref 0']]]);
  // Cut at the frame: a hostile point never leaves it, nor makes more ticks.
  const far = t.sliceLayout(record([{ l: 50, points: [[1e300, 0], [0, 1e300], [-1e300, -1e300]] }]));
  assert.equal(far.ticks.length, 5);
  const [x0, x1, y0, y1] = [left, left + inner, top, top + inner];
  assert.ok(far.charts[0].gamut.every(([x, y]) => x >= x0 && x <= x1 && y >= y0 && y <= y1), JSON.stringify(far.charts[0].gamut));
  // Two points are no outline to draw, but the slice is not said to be empty.
  const thin = t.sliceLayout(record([{ l: 50, points: [[1, 1], [2, 2]] }]));
  assert.deepEqual([thin.charts[0].gamut, thin.charts[0].missing], [null, null]);
  // At most five slices, and as many points a slice as drawing takes.
  const many = t.sliceLayout(record(Array.from({ length: 9 }, (_, k) => ({ l: 10 * k, points: square(5) }))));
  assert.equal(many.charts.length, 5);
  const started = Date.now();
  const dense = t.sliceLayout(record([{ l: 50, points: Array.from({ length: 1e6 }, (_, k) => [Math.cos(k), Math.sin(k)]) }]));
  assert.ok(dense.charts[0].gamut.length <= 4096 * 2 && Date.now() - started < 1000);
});

test('the readings: media white, adopted white, black point, round trip and calibration', () => {
  const media = { ...colour(0.3425, 0.3553, 0.9), cct: 5109.4, duv: -0.0012, adapted: null };
  const full = {
    header: { class: 'prtr' }, chad: [1, 0, 0, 0, 1, 0, 0, 0, 1],
    white: { stored: media, native: colour(0.3457, 0.3585), native_from: 'chad', cct: 5000.7, duv: 0.0032, media },
    black: { X: 0.0031, Y: 0.0032, Z: 0.0026 },
    gamut: { shape: 'solid', source: 'A2B1', darkest: { L: 10.6265, a: 7.703, b: -9.0977 } },
    round_trip: { forward: 'A2B1', inverse: 'B2A1', points: 1296, mean: 1.7328, p95: 6.1791, max: 9.877, worst: [0, 1, 0, 0.2] },
    calibration: { kind: 'table', channels: [{ points: [] }, { points: [] }, { points: [] }],
      white: { ...colour(0.3845, 0.3811, 0.6952), cct: 3924, duv: 0.0009 } },
  };
  assert.deepEqual(t.readingLines(full), [
    ['Media white', 'x 0.3425, y 0.3553, 5109 K, Duv −0.0012 (X 0.8676, Y 0.9000, Z 0.7655): the paper, wtpt as stored'],
    ['Adopted white (chad)', 'x 0.3457, y 0.3585, 5001 K, Duv +0.0032 (X 0.9643, Y 1.0000, Z 0.8251): the white that chad ' +
      'adapts to the connection space\'s D50'],
    ['Black point', 'bkpt as stored: X 0.0031, Y 0.0032, Z 0.0026; the darkest colour the device reaches: L* 10.63, ' +
      'a* 7.70, b* -9.10 (A2B1)'],
    ['Round trip', 'ΔE2000 mean 1.73, 95th percentile 6.18, max 9.88 at device value (0, 1, 0, 0.2) (A2B1 → B2A1 → A2B1, ' +
      '1296 device values)'],
    ['Calibration', 'vcgt, a table of 3 channels (drawn with the tone curves); the white it gives: x 0.3845, y 0.3811, ' +
      '3924 K, Duv +0.0009 (X 0.7014, Y 0.6952, Z 0.4276)'],
  ]);
  const cases = [
    // A display profile of nothing but a matrix: nothing more to say.
    [{ header: { class: 'mntr' }, chad: null, white: { media: null }, black: null, gamut: null, round_trip: null,
      calibration: null }, []],
    // Nothing at all, or not even a white.
    [{}, []],
    [null, []],
    // A v4 input profile: the media white adapted back through chad; no bkpt, a darkest colour.
    [{ header: { class: 'scnr' }, chad: null, white: { media: { ...media, adapted: { ...colour(0.3127, 0.329), cct: null, duv: null } } },
      black: null, gamut: { darkest: { L: 0, a: 0, b: 0 }, source: null } },
    [['Media white', 'x 0.3425, y 0.3553, 5109 K, Duv −0.0012 (X 0.8676, Y 0.9000, Z 0.7655): the medium the input ' +
      'device reads, wtpt as stored; adapted back through chad, x 0.3127, y 0.3290 (X 0.9505, Y 1.0000, Z 1.0891)'],
    ['Black point', 'no bkpt; the darkest colour the device reaches: L* 0.00, a* 0.00, b* 0.00']]],
    // Hostile values: strings and nulls where numbers go, huge lists; each is '?', never a throw.
    [{ white: { media: { X: 'a', Y: null, Z: 1e300, x: null, y: 0.3, cct: 'hot', duv: null, adapted: null } },
      black: { X: 1e300, Y: -1e300, Z: null },
      round_trip: { forward: 'A2B1', inverse: 'B2A1', points: 'many', mean: null, p95: 'x', max: 1e300,
        worst: Array.from({ length: 100 }, () => null) },
      calibration: { kind: 'other', channels: 'none', white: null } },
    [['Media white', 'no chromaticity (X ?, Y ?, Z 1e+300): the media, wtpt as stored'],
      ['Black point', 'bkpt as stored: X 1e+300, Y -1e+300, Z ?'],
      ['Round trip', `ΔE2000 mean ?, 95th percentile ?, max 1e+300 at device value (${new Array(16).fill('?').join(', ')}) ` +
        '(A2B1 → B2A1 → A2B1, ? device values)'],
      ['Calibration', 'vcgt, a table of 0 channels (drawn with the tone curves); the white it gives: not known (no matrix ' +
        'and curves to take it through)']]],
  ];
  for (const [record, lines] of cases) {
    assert.deepEqual(t.readingLines(record), lines, JSON.stringify(record)?.slice(0, 80));
  }
});

test('effective gamma: a gamma curve\'s own, else log(out) / log(in) at mid-grey, of Y under L*', () => {
  const power = (g) => Array.from({ length: 257 }, (_, k) => [k / 256, (k / 256) ** g]);
  const srgb = (x) => (x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4);
  const cases = [
    [{ kind: 'gamma', gamma: 2.2, points: [] }, null, { value: 2.2, how: 'own' }],
    [{ kind: 'parametric', function_type: 0, gamma: 1.8, points: power(5) }, null, { value: 1.8, how: 'own' }],
    [{ kind: 'identity', gamma: null, points: [[0, 0], [1, 1]] }, null, { value: 1, how: 'own' }],
    [{ kind: 'table', gamma: null, points: power(2.2) }, 'linear', 2.2],
    [{ kind: 'parametric', function_type: 3, gamma: null, points: Array.from({ length: 257 }, (_, k) => [k / 256, srgb(k / 256)]) },
      'linear', Math.log(srgb(0.5)) / Math.log(0.5)],
    // A grey profile's curve under a Lab connection space gives L* / 100: L* 50 is Y 0.1842.
    [{ kind: 'table', gamma: null, points: [[0, 0], [1, 1]] }, 'L*', Math.log(((0.5 + 0.16) / 1.16) ** 3) / Math.log(0.5)],
    // No value between 0 and 1 at mid-grey, or nothing to read: none.
    [{ kind: 'table', gamma: null, points: [[0, 0], [0.5, 0], [1, 1]] }, null, null],
    [{ kind: 'table', gamma: null, points: [[0, 1], [1, 1]] }, null, null],
    [{ kind: 'broken', gamma: null, points: [] }, null, null],
    [{ kind: 'table', gamma: null, points: [[0, 'x'], [1, 1e300]] }, null, null],
    [{ kind: 'gamma', gamma: -3, points: [] }, null, null],
    [null, null, null],
  ];
  for (const [curve, output, expected] of cases) {
    const got = t.effectiveGamma(curve, output);
    if (typeof expected === 'number') {
      assert.equal(got.how, 'mid-grey');
      assert.ok(Math.abs(got.value - expected) < 2e-3, `${JSON.stringify(got)} against ${expected}`);
    } else {
      assert.deepEqual(got, expected, JSON.stringify(curve)?.slice(0, 80));
    }
  }
  assert.equal(t.gammaText(['rTRC', 'gTRC'], { value: 2.2, how: 'own' }), 'rTRC, gTRC: effective gamma 2.20 (the curve\'s own)');
  assert.equal(t.gammaText(['bTRC'], { value: 2.2245, how: 'mid-grey' }),
    'bTRC: effective gamma 2.22 (log output / log input at input 0.5)');
  assert.equal(t.gammaText(['kTRC'], null), 'kTRC: no effective gamma (its value at mid-grey is not between 0 and 1)');
});

test('the reference curves: sRGB, gamma 2.2 and L*, in what the output axis holds', () => {
  const at = (curves, name, x) => figures.valueAt(curves.find((c) => c.name === name).points, x);
  const linear = t.referenceCurves('linear');
  assert.deepEqual(linear.map((c) => [c.name, c.key, c.points.length]), [['sRGB', 0, 129], ['gamma 2.2', 1, 129], ['L*', 2, 129]]);
  const close = (a, b) => Math.abs(a - b) < 1e-9;
  assert.ok(close(at(linear, 'sRGB', 0.5), ((0.5 + 0.055) / 1.055) ** 2.4));
  assert.ok(close(at(linear, 'gamma 2.2', 0.5), 0.5 ** 2.2));
  assert.ok(close(at(linear, 'L*', 0.5), ((0.5 + 0.16) / 1.16) ** 3));
  assert.ok(linear.every((c) => close(c.points[0][1], 0) && close(c.points[128][1], 1)));
  // Under L*, the L* curve is the diagonal and the others their lightness.
  const lstar = t.referenceCurves('L*', 4);
  assert.ok(lstar.find((c) => c.name === 'L*').points.every(([x, y]) => close(x, y)));
  assert.ok(close(at(lstar, 'gamma 2.2', 0.5), 1.16 * Math.cbrt(0.5 ** 2.2) - 0.16));
  assert.ok(close(at(t.referenceCurves('Y', 256), 'L*', 0.04), 0.04 / (24389 / 2700)));
});

test('the calibration\'s curves: red, green and blue with their output at full drive', () => {
  const cases = [
    [null, []],
    [{ channels: 'no' }, []],
    [{ channels: [{ points: [[0, 0], [1, 1]] }, { points: [[0, 0], [1, 0.82]] }, { points: [[0, 0], [0.5, 0.3], [1, 0.63]] }] },
      [['red', 2, '1.000 at full drive'], ['green', 2, '0.820 at full drive'], ['blue', 3, '0.630 at full drive']]],
    [{ channels: [{ points: [] }, null, { points: [[0, 'x']] }, { points: [[0, 0]] }] },
      [['red', 0, '? at full drive'], ['green', 0, '? at full drive'], ['blue', 0, '? at full drive']]],
  ];
  for (const [calibration, expected] of cases) {
    assert.deepEqual(t.calibrationGroups(calibration).map((g) => [g.names[0], g.curve.points.length, g.curve.label]), expected);
  }
  assert.deepEqual(t.calibrationGroups({ channels: [{ points: [[0, 0]] }] })[0].curve.channel, 0);
});
