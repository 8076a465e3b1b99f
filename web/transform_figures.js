// What the page draws and writes of what the core reads through a profile's transforms, from
// the record without a document: the gamut's outline on the chromaticity diagram, its a* b*
// slices, the summary's readings (media white, black point, round trip, calibration), each
// tone curve's effective gamma, the reference curves beside the curves, and the vcgt's curves.
import { clipToFrame, fixed, valueAt } from './figures.js';

const finite = (value) => typeof value === 'number' && Number.isFinite(value);

// A record's list of points ([[u, v], ...]): those of two finite numbers, of the first `most`.
export function pointList(list, most = 4096) {
  if (!Array.isArray(list)) {
    return [];
  }
  return list.slice(0, most).filter((p) => Array.isArray(p) && finite(p[0]) && finite(p[1]));
}

// ---- The outline on the chromaticity diagram

// The gamut's outline ({ x, y } a point, as the connection space holds it), or null where the
// record has none of at least three points, or the gamut is a grey profile's line.
export function gamutOutline(record) {
  if (record?.gamut?.shape === 'line') {
    return null;
  }
  const outline = pointList(record?.gamut?.boundary?.outline).map(([x, y]) => ({ x, y }));
  return outline.length >= 3 ? outline : null;
}

const xyzOf = (p) => (p && finite(p.X) && finite(p.Y) && finite(p.Z) ? [p.X, p.Y, p.Z] : null);

function inverse3([a, b, c, d, e, f, g, h, i]) {
  const det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!finite(det) || Math.abs(det) < 1e-12) {
    return null;
  }
  return [e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g, c * d - a * f,
    d * h - e * g, b * g - a * h, a * e - b * d].map((v) => v / det);
}

const times3 = (m, [x, y, z]) => [0, 3, 6].map((r) => m[r] * x + m[r + 1] * y + m[r + 2] * z);

// The outline taken to the native white as the core took the primaries there: by the matrix
// that maps the stored primaries' XYZ onto the native ones' (chad's inverse, or the Bradford
// estimate). Null where the primaries do not give one.
export function nativeOutline(outline, stored, native) {
  const keys = ['red', 'green', 'blue'];
  const from = keys.map((key) => xyzOf(stored?.[key]));
  const to = keys.map((key) => xyzOf(native?.[key]));
  if (!outline || from.includes(null) || to.includes(null)) {
    return null;
  }
  const columns = (list) => [0, 1, 2].flatMap((r) => list.map((c) => c[r]));
  const back = inverse3(columns(from));
  if (!back) {
    return null;
  }
  const n = columns(to);
  const m = [0, 3, 6].flatMap((r) => [0, 1, 2].map((c) => n[r] * back[c] + n[r + 1] * back[c + 3] + n[r + 2] * back[c + 6]));
  const moved = outline.filter((p) => p.y !== 0).map(({ x, y }) => {
    const [X, Y, Z] = times3(m, [x / y, 1, (1 - x - y) / y]);
    const sum = X + Y + Z;
    return { x: X / sum, y: Y / sum };
  }).filter((p) => finite(p.x) && finite(p.y));
  return moved.length >= 3 ? moved : null;
}

// The diagram's views (diagramViews') with the outline in each: as stored, and at the native
// white; a profile with an outline and no primaries gets a view as stored of its own.
export function withOutline(views, record) {
  const outline = gamutOutline(record);
  if (!views) {
    return outline ? { stored: { red: null, green: null, blue: null, white: record.white?.stored ?? null, outline },
      native: null, how: null } : null;
  }
  const native = views.native && { ...views.native,
    outline: nativeOutline(outline, record.primaries?.stored, record.primaries?.native) };
  return { ...views, stored: { ...views.stored, outline }, native };
}

// ---- The a* b* slices

export const sliceChart = { left: 38, right: 12, top: 22, bottom: 30, inner: 200 };
const mostScale = 200; // a* and b* beyond this are drawn at the frame's edge

// The axes' reach: the largest |a*| or |b*| drawn, up to the next 20 (so that the half-way
// ticks are whole), from 20 to 200.
export function sliceScale(lists) {
  let most = 0;
  for (const list of lists) {
    for (const [a, b] of list) {
      most = Math.max(most, Math.abs(a), Math.abs(b));
    }
  }
  return Math.min(mostScale, Math.max(20, Math.ceil(Math.min(most, mostScale) / 20) * 20));
}

const extent = (list, k) => `${fixed(Math.min(...list.map((p) => p[k])), 1)} to ${fixed(Math.max(...list.map((p) => p[k])), 1)}`;
const sliceWords = (points) => `a* ${extent(points, 0)}, b* ${extent(points, 1)}`;

// The record's slices (gamut.boundary.slices, at most five), each as a chart in user units
// (sliceChart's): the profile's slice and those of the references chosen (`chosen`: indices
// into record.references), all on one scale, cut at the frame; a slice the solid does not
// reach says so. Returns null where the record has no slices; else { scale, width, height,
// ticks: [{ value, at }], charts: [{ l, title, gamut, value, missing, references }] }.
export function sliceLayout(record, chosen = []) {
  const slices = record?.gamut?.boundary?.slices;
  if (!Array.isArray(slices) || record.gamut.shape === 'line') {
    return null;
  }
  const own = slices.slice(0, 5).filter((s) => s && finite(s.l)).map((s) => ({ l: s.l, points: pointList(s.points) }));
  if (own.length === 0) {
    return null;
  }
  const referenceSlice = (index, l) => {
    const found = (record.references?.[index]?.boundary?.slices ?? []).find((s) => s && s.l === l);
    return found ? pointList(found.points) : [];
  };
  const scale = sliceScale([...own.map((s) => s.points),
    ...own.flatMap((s) => chosen.map((index) => referenceSlice(index, s.l)))]);
  const { left, right, top, bottom, inner } = sliceChart;
  const px = (p) => [left + ((p.x + scale) / (2 * scale)) * inner, top + ((scale - p.y) / (2 * scale)) * inner];
  const frame = { left: -scale, right: scale, bottom: -scale, top: scale };
  const drawn = (points) => (points.length < 3 ? null : clipToFrame(points.map(([x, y]) => ({ x, y })), frame).map(px));
  const ticks = [-1, -0.5, 0, 0.5, 1].map((t) => ({ value: t * scale, at: left + ((t + 1) / 2) * inner }));
  const charts = own.map(({ l, points }) => {
    const title = `L* ${fixed(l, 0)}`;
    return {
      l, title,
      gamut: drawn(points),
      value: points.length > 0 ? `${title}: this gamut, ${sliceWords(points)}` : null,
      missing: points.length === 0 ? `The solid does not reach L* ${fixed(l, 0)}.` : null,
      references: chosen.map((index) => {
        const list = referenceSlice(index, l);
        const name = record.references?.[index]?.name ?? 'a reference';
        return { index, points: drawn(list), value: list.length > 0 ? `${title}: ${name}, ${sliceWords(list)}` : null };
      }).filter((r) => r.points && r.points.length >= 3),
    };
  });
  return { scale, width: left + inner + right, height: top + inner + bottom, ticks, charts };
}

// ---- The summary's readings from the transforms

const xyzText = (p) => `X ${fixed(p.X)}, Y ${fixed(p.Y)}, Z ${fixed(p.Z)}`;
const signedText = (value, digits) => (finite(value) ? `${value < 0 ? '−' : '+'}${Math.abs(value).toFixed(digits)}` : '?');

// A white as the readings write it: its xy, its temperature and Duv where it has them, its XYZ.
export function whiteReading(white) {
  if (!white || typeof white !== 'object') {
    return '(none)';
  }
  const xy = finite(white.x) && finite(white.y) ? `x ${fixed(white.x)}, y ${fixed(white.y)}` : 'no chromaticity';
  const cct = finite(white.cct) ? `, ${Math.round(white.cct)} K, Duv ${signedText(white.duv, 4)}` : '';
  return `${xy}${cct} (${xyzText(white)})`;
}

const mediaOf = { prtr: 'the paper', scnr: 'the medium the input device reads' };

// The lines the summary adds from the transforms, [[term, text], ...]: the media white of an
// input or output profile beside the white chad adopts, the black point stored and reached,
// the round trip and the calibration (vcgt) with the white it gives.
export function readingLines(record) {
  const lines = [];
  const white = record?.white;
  const media = white?.media;
  if (media && typeof media === 'object') {
    const whose = mediaOf[record.header?.class] ?? 'the media';
    lines.push(['Media white', `${whiteReading(media)}: ${whose}, wtpt as stored` +
      (media.adapted ? `; adapted back through chad, ${whiteReading(media.adapted)}` : '')]);
  }
  if (media && Array.isArray(record.chad) && white.native_from === 'chad' && white.native) {
    lines.push(['Adopted white (chad)', `${whiteReading({ ...white.native, cct: white.cct, duv: white.duv })}: the ` +
      'white that chad adapts to the connection space\'s D50']);
  }
  const black = record?.black;
  const darkest = record?.gamut?.darkest;
  if (black || darkest) {
    lines.push(['Black point', [
      black ? `bkpt as stored: ${xyzText(black)}` : 'no bkpt',
      darkest ? `the darkest colour the device reaches: L* ${fixed(darkest.L, 2)}, a* ${fixed(darkest.a, 2)}, ` +
        `b* ${fixed(darkest.b, 2)}${record.gamut.source ? ` (${record.gamut.source})` : ''}` : null,
    ].filter(Boolean).join('; ')]);
  }
  const trip = record?.round_trip;
  if (trip && typeof trip === 'object') {
    const value = (v) => (finite(v) ? String(+v.toFixed(3)) : '?');
    const worst = Array.isArray(trip.worst) ? trip.worst.slice(0, 16).map(value).join(', ') : '?';
    lines.push(['Round trip', `ΔE2000 mean ${fixed(trip.mean, 2)}, 95th percentile ${fixed(trip.p95, 2)}, ` +
      `max ${fixed(trip.max, 2)} at device value (${worst}) (${trip.forward} → ${trip.inverse} → ${trip.forward}, ` +
      `${finite(trip.points) ? trip.points : '?'} device values)`]);
  }
  const calibration = record?.calibration;
  if (calibration && typeof calibration === 'object') {
    const channels = Array.isArray(calibration.channels) ? calibration.channels.length : 0;
    lines.push(['Calibration', `vcgt, a ${calibration.kind === 'formula' ? 'formula' : 'table'} of ${channels} ` +
      `channels (drawn with the tone curves); the white it gives: ` +
      `${calibration.white ? whiteReading(calibration.white) : 'not known (no matrix and curves to take it through)'}`]);
  }
  return lines;
}

// ---- The tone curves: effective gamma, reference curves, calibration

// CIE lightness and back, Y and L* / 100 both from 0 to 1.
const lightness = (Y) => (Y > 216 / 24389 ? 1.16 * Math.cbrt(Y) - 0.16 : (24389 / 27 / 100) * Y);
const fromLightness = (L) => (L > 0.08 ? ((L + 0.16) / 1.16) ** 3 : L / (24389 / 27 / 100));

// A curve's effective gamma: the exponent of a gamma curve (a curv of one entry, a para of
// type 0), else log(output) / log(input) at mid-grey (input 0.5), the output taken as Y
// where the curve gives L*. { value, how } ('own' or 'mid-grey'), or null where there is none.
export function effectiveGamma(curve, output = null) {
  if (!curve) {
    return null;
  }
  if (finite(curve.gamma) && curve.gamma > 0) {
    return { value: curve.gamma, how: 'own' };
  }
  if (curve.kind === 'identity') {
    return { value: 1, how: 'own' };
  }
  const at = valueAt(pointList(curve.points, 100000), 0.5);
  const y = output === 'L*' && finite(at) ? fromLightness(at) : at;
  if (!finite(y) || y <= 0 || y >= 1) {
    return null;
  }
  return { value: Math.log(y) / Math.log(0.5), how: 'mid-grey' };
}

export function gammaText(names, gamma) {
  if (!gamma) {
    return `${names.join(', ')}: no effective gamma (its value at mid-grey is not between 0 and 1)`;
  }
  return `${names.join(', ')}: effective gamma ${gamma.value.toFixed(2)} ` +
    (gamma.how === 'own' ? '(the curve\'s own)' : '(log output / log input at input 0.5)');
}

// The reference curves drawn beside the tone curves on request, in what the chart's output
// axis holds ('L*': L* / 100; else a linear value): sRGB's, gamma 2.2's and L*'s.
export function referenceCurves(output = null, steps = 128) {
  const forms = [
    ['sRGB', (x) => (x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4)],
    ['gamma 2.2', (x) => x ** 2.2],
    ['L*', fromLightness],
  ];
  return forms.map(([name, linear], k) => ({ name, key: k, points: Array.from({ length: steps + 1 }, (_, i) => {
    const x = i / steps;
    return [x, output === 'L*' ? lightness(linear(x)) : linear(x)];
  }) }));
}

// The calibration's channels as curve groups (curveGroups' form), named red, green and blue,
// and each one's legend text: its output at full drive.
export function calibrationGroups(calibration) {
  const channels = Array.isArray(calibration?.channels) ? calibration.channels.slice(0, 3) : [];
  return channels.map((channel, k) => {
    const points = pointList(channel?.points, 4096);
    const full = points.length > 0 ? points[points.length - 1][1] : null;
    return { curve: { channel: k, points, label: `${fixed(full, 3)} at full drive` }, names: [['red', 'green', 'blue'][k]] };
  });
}
