// Unit tests of web/compare.js: what the page says of two profiles compared, from comparisons
// written out as the core gives them ({ a, b, compare }), hostile ones among them.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as c from '../../../web/compare.js';

const entry = (signature, type, size) => ({ signature, type, size, offset: 0 });
const a = { tags: [entry('desc', 'desc', 100), entry('wtpt', 'XYZ ', 20), entry('rTRC', 'curv', 14), entry('rTRC', 'para', 32),
  entry('cprt', 'text', 40)] };
const b = { tags: [entry('cprt', 'text', 44), entry('desc', 'mluc', 120), entry('wtpt', 'XYZ ', 20), entry('A2B0', 'mAB ', 900)] };

test('the tag table side by side: A\'s order, then B\'s own; each row as the core compares it', () => {
  const tags = { only_a: ['rTRC'], only_b: ['A2B0'], different: ['desc', 'cprt'] };
  assert.deepEqual(c.tagRows(a, b, tags), [
    { signature: 'desc', a: { type: 'desc', size: 100 }, b: { type: 'mluc', size: 120 }, state: 'different' },
    { signature: 'wtpt', a: { type: 'XYZ ', size: 20 }, b: { type: 'XYZ ', size: 20 }, state: 'same' },
    // A second entry of a signature is not a row of its own: the first is compared.
    { signature: 'rTRC', a: { type: 'curv', size: 14 }, b: null, state: 'only_a' },
    { signature: 'cprt', a: { type: 'text', size: 40 }, b: { type: 'text', size: 44 }, state: 'different' },
    { signature: 'A2B0', a: null, b: { type: 'mAB ', size: 900 }, state: 'only_b' },
  ]);
  // Without the core's lists, a tag on one side only is still marked so; nothing else is.
  assert.deepEqual(c.tagRows(a, b, null).map((row) => row.state), ['same', 'same', 'only_a', 'same', 'only_b']);
  // Hostile records: no tags, tags that are not entries, sizes that are not numbers.
  const cases = [
    [null, null, []],
    [{ tags: 'x' }, { tags: [null, 7, { signature: 5 }] }, []],
    [{ tags: [{ signature: 'desc', type: 9, size: 'big' }] }, {}, [{ signature: 'desc', a: { type: null, size: null }, b: null,
      state: 'only_a' }]],
  ];
  for (const [ra, rb, expected] of cases) {
    assert.deepEqual(c.tagRows(ra, rb, { only_a: 'x', only_b: null, different: 3 }), expected, JSON.stringify([ra, rb]));
  }
});

test('header fields that differ, named, each value as text', () => {
  const header = [
    { field: 'version', a: '2.1.0', b: '4.3.0' },
    { field: 'size', a: 3144, b: 560 },
    { field: 'illuminant', a: { X: 0.9642, Y: 1, Z: 0.8249 }, b: { X: 0.9505, Y: 1, Z: 1.089 } },
    { field: 'class', a: 'mntr', b: 'prtr' },
    { field: 'zzz', a: null, b: { X: 'x' } },
  ];
  assert.deepEqual(c.headerRows(header), [
    ['Version', '2.1.0', '4.3.0'],
    ['Size', '3144', '560'],
    ['Illuminant', '0.9642, 1.0000, 0.8249', '0.9505, 1.0000, 1.0890'],
    ['Class', 'mntr', 'prtr'],
    ['zzz', '?', '?'],
  ]);
  assert.deepEqual(c.headerRows(null), []);
  assert.deepEqual(c.headerRows('header'), []);
});

test('the figures in words: whites, primaries, volumes, coverage and ΔE2000', () => {
  const compare = {
    white: { a: { x: 0.3127, y: 0.329, cct: 6504.2, duv: 0.0032 }, b: { x: 0.3457, y: 0.3585, cct: 5002.6, duv: null },
      delta_xy: 0.04451, delta_cct: -1501.6 },
    primaries: { red: { delta_xy: 0.01 }, green: { delta_xy: 0.1234 }, blue: { delta_xy: null } },
    volume: { a: 833236.3, b: 1206000, common: 820000 },
    coverage: { a_in_b: 0.98412, b_in_a: 0.68 },
    delta_e2000: { mean: 1.234, p95: 3.5, max: 9.876, steps: 9, points: 729, through: 'forward',
      worst: { device: [0, 0, 1], a: [29.6, 68.3, -112], b: [25, 60, -100] } },
  };
  assert.deepEqual(c.figureLines(compare), [
    ['White', 'A x 0.3127, y 0.3290, 6\u2009504 K, Duv 0.0032; B x 0.3457, y 0.3585, 5\u2009003 K; Δxy 0.0445, ΔCCT -1502 K'],
    ['Primaries apart (Δxy)', 'red 0.0100, green 0.1234, blue ?'],
    ['Gamut volume', 'A 833\u2009236 ΔE³; B 1\u2009206\u2009000 ΔE³; both 820\u2009000 ΔE³'],
    ['Gamut coverage', 'A inside B 98.4 %; B inside A 68.0 %'],
    ['ΔE2000', 'mean 1.23, 95th percentile 3.50, max 9.88 over 729 device values, 9 a channel (both forward)'],
  ]);
  const other = { white: { a: null, b: null, delta_xy: null, delta_cct: 12 }, primaries: null,
    volume: { a: null, b: 5, common: null }, coverage: { a_in_b: null, b_in_a: Infinity },
    delta_e2000: { mean: null, p95: NaN, max: 1e999, through: 'a forward, b inverse' } };
  assert.deepEqual(c.figureLines(other), [
    ['White', 'A none; B none; ΔCCT +12 K'],
    ['Gamut volume', 'A none; B 5 ΔE³; both none'],
    ['Gamut coverage', 'A inside B ?; B inside A ?'],
    ['ΔE2000', 'mean ?, 95th percentile ?, max ? over a device grid (A forward, back through B\'s inverse)'],
  ]);
  assert.deepEqual(c.figureLines({ delta_e2000: null }),
    [['ΔE2000', 'not computed: the two profiles do not both give a transform over a grid']]);
  for (const hostile of [null, undefined, 'compare', 7]) {
    assert.deepEqual(c.figureLines(hostile), [], String(hostile));
  }
});

test('the worst colours: the device value and a swatch of each side, clipped into the display', () => {
  const delta = { max: 9.876, worst: { device: [0, 0.5, 1], a: [54.29, 80.8, 69.89], b: [100, 0, 0] } };
  assert.deepEqual(c.worstColours(delta), {
    device: '0.000, 0.500, 1.000', max: 9.876,
    swatches: [
      { which: 'A', lab: [54.29, 80.8, 69.89], colour: 'rgb(255, 0, 0)', text: 'A: L* 54.29, a* 80.80, b* 69.89' },
      { which: 'B', lab: [100, 0, 0], colour: 'rgb(255, 255, 255)', text: 'B: L* 100.00, a* 0.00, b* 0.00' },
    ],
  });
  const hostile = c.worstColours({ max: null, worst: { device: 'x', a: [1e300, -1e300, 0], b: [null, 0, 0] } });
  assert.deepEqual(hostile, {
    device: '', max: null,
    swatches: [
      { which: 'A', lab: [120, -200, 0], colour: hostile.swatches[0].colour, text: 'A: L* 1e+300, a* -1e+300, b* 0.00' },
      { which: 'B', lab: null, colour: null, text: 'B: no colour' },
    ],
  });
  assert.match(hostile.swatches[0].colour, /^rgb\(\d+, \d+, \d+\)$/);
  for (const none of [null, {}, { worst: null }, { worst: 3 }]) {
    assert.equal(c.worstColours(none), null, JSON.stringify(none));
  }
});
