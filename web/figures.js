// What the page's views draw and write, worked out from the core's record without a document:
// the map's lanes, the tag table's notes, the curves' labels and values, the names of header
// fields, the spectral locus and the reference gamuts.

// The map draws this many lanes at most; spans beyond them share the last.
const mostLanes = 10;

// Each span in the first lane where it overlaps nothing drawn before it (spans come by
// offset, then size). Returns the spans, each with its `lane`, and the lanes used (at least 1).
export function spanLanes(spans) {
  const laneEnds = [];
  const laid = spans.map((span) => {
    let lane = laneEnds.findIndex((end) => end <= span.offset);
    if (lane < 0) {
      lane = laneEnds.length < mostLanes ? laneEnds.length : mostLanes - 1;
    }
    laneEnds[lane] = Math.max(laneEnds[lane] || 0, span.offset + span.size);
    return { ...span, lane };
  });
  return { spans: laid, lanes: Math.max(laneEnds.length, 1) };
}

const classNames = {
  scnr: 'input', mntr: 'display', prtr: 'output', link: 'device link', spac: 'colour space',
  abst: 'abstract', nmcl: 'named colour',
};
const spaceNames = {
  'XYZ ': 'XYZ', 'Lab ': 'Lab', 'Luv ': 'Luv', YCbr: 'YCbCr', 'Yxy ': 'Yxy', 'RGB ': 'RGB',
  GRAY: 'grey', 'HSV ': 'HSV', 'HLS ': 'HLS', CMYK: 'CMYK', 'CMY ': 'CMY',
};
for (let n = 2; n <= 15; n++) {
  spaceNames[`${n.toString(16).toUpperCase()}CLR`] = `${n}-colour`;
}
const intentNames = ['perceptual', 'media-relative colorimetric', 'saturation', 'ICC-absolute colorimetric'];

const own = (names, key) => (Object.prototype.hasOwnProperty.call(names, key) ? names[key] : null);
// A signature with its name where it has one: "mntr (display)".
const named = (signature, name) => (name ? `${signature} (${name})` : signature);
export const className = (signature) => named(signature, own(classNames, signature));
export const spaceName = (signature) => named(signature, own(spaceNames, signature));
export const intentName = (intent) => named(String(intent), intent < intentNames.length ? intentNames[intent] : null);

// A number as the views write it, '?' where there is none.
export const fixed = (value, digits = 4) => (typeof value === 'number' ? value.toFixed(digits) : '?');
const short = (value) => (typeof value === 'number' ? String(+value.toFixed(6)) : '?');

// The white point's line: its xy, and its correlated colour temperature where it has one.
export function whiteText(white) {
  const stored = white && white.stored;
  if (!stored || typeof stored.x !== 'number') {
    return '(none)';
  }
  const cct = typeof white.cct === 'number' ? `, ${Math.round(white.cct)} K` : '';
  return `x ${fixed(stored.x)}, y ${fixed(stored.y)}${cct}`;
}

const paraNames = ['g', 'a', 'b', 'c', 'd', 'e', 'f'];

// What a row's note says of its tag's data beyond the report's fixed lines ('' for none).
export function noteText(note) {
  if (!note) {
    return '';
  }
  const { kind, error } = note;
  if (kind === 'mluc') {
    return error ? `mluc: ${error}` : `text (${note.language ?? '?'}): ${note.text}`;
  }
  if (kind === 'para') {
    if (error) {
      return `parametric curve: ${error}`;
    }
    const params = note.params.map((value, k) => `${paraNames[k]} = ${short(value)}`).join(', ');
    return `parametric curve, function type ${note.function_type}: ${params}`;
  }
  if (kind === 'mAB' || kind === 'mBA' || kind === 'mft1' || kind === 'mft2') {
    if (error && note.inputs === 0 && note.outputs === 0) {
      return `${kind}: ${error}`;
    }
    const grid = note.grid.length > 0 ? `, grid ${note.grid.join(' × ')}` : '';
    const tables = kind === 'mft1' || kind === 'mft2'
      ? `, tables of ${note.input_entries} and ${note.output_entries} entries` : '';
    return `${kind}: ${note.inputs} input, ${note.outputs} output channels${grid}${tables}` +
      (error ? ` (${error})` : '');
  }
  return '';
}

// The tag table's "shares its data with" cell: the first few entries, and how many more.
export function sharesText(tag) {
  const more = tag.share_count - tag.shares.length;
  return tag.share_count === 0 ? '' : tag.shares.join(', ') + (more > 0 ? ` and ${more} more` : '');
}

// A map span's words: its first entries' signatures and how many more, where it lies, and
// whether it runs past the end of the profile (`declared` bytes).
export function spanText(span, declared) {
  const names = span.signatures;
  const who = span.entries > names.length ? `${names.join(', ')} and ${span.entries - names.length} more`
    : names.join(', ');
  const pastEnd = span.offset + span.size > declared;
  return `${who}: offset ${span.offset}, ${span.size} bytes` +
    (pastEnd ? `, runs past the end of the profile (${declared} bytes)` : '');
}

// A curve's entry in the legend.
export function curveLabel(curve) {
  switch (curve.kind) {
    case 'identity': return `${curve.tag}: identity`;
    case 'gamma': return `${curve.tag}: gamma ${typeof curve.gamma === 'number' ? +curve.gamma.toFixed(4) : '?'}`;
    case 'table': return `${curve.tag}: table of ${curve.entries} entries`;
    case 'parametric': return `${curve.tag}: parametric, function type ${curve.function_type ?? '?'}`;
    default: return `${curve.tag}: ${curve.error}`;
  }
}

// The curve's value at x, from its sampled points (x rising): between two points on the line
// between them, past the last one (a table cut short) the last value; null with no points.
export function valueAt(points, x) {
  if (points.length === 0) {
    return null;
  }
  for (let k = 1; k < points.length; k++) {
    const [x0, y0] = points[k - 1];
    const [x1, y1] = points[k];
    if (x <= x1) {
      return x1 === x0 ? y1 : y0 + ((y1 - y0) * (Math.max(x, x0) - x0)) / (x1 - x0);
    }
  }
  return points[points.length - 1][1];
}

// What the chromaticity diagram draws of the record: the primaries and white as stored, and
// adapted back to the native white where the profile's chad gives the way back.
export function chromaticity(record) {
  const stored = { ...record.primaries.stored, white: record.white.stored };
  const byChad = record.chad_inverse !== null && !record.primaries.native_estimated;
  return { ...stored, adapted: byChad ? { ...record.primaries.native, white: record.white.native } : null };
}

// The CIE 1931 2° spectral locus, 360 to 700 nm, from the colour-matching functions' table
// (comment lines start with '#', then a header line, then nm, xbar, ybar, zbar a line).
export function spectralLocus(csvText) {
  const points = [];
  for (const line of String(csvText).split(/\r?\n/)) {
    const fields = line.startsWith('#') ? [] : line.split(',').map(Number);
    if (fields.length !== 4 || !fields.every(Number.isFinite)) {
      continue;
    }
    const [nm, xbar, ybar, zbar] = fields;
    const sum = xbar + ybar + zbar;
    if (nm >= 360 && nm <= 700 && sum > 0) {
      points.push({ nm, x: xbar / sum, y: ybar / sum });
    }
  }
  return points;
}

// Published primaries and white points (xy) of the common RGB spaces, all D65.
const d65White = { x: 0.3127, y: 0.329 };
export const referenceGamuts = [
  { name: 'sRGB', red: { x: 0.64, y: 0.33 }, green: { x: 0.3, y: 0.6 }, blue: { x: 0.15, y: 0.06 }, white: d65White },
  { name: 'Adobe RGB (1998)', red: { x: 0.64, y: 0.33 }, green: { x: 0.21, y: 0.71 }, blue: { x: 0.15, y: 0.06 }, white: d65White },
  { name: 'Display P3', red: { x: 0.68, y: 0.32 }, green: { x: 0.265, y: 0.69 }, blue: { x: 0.15, y: 0.06 }, white: d65White },
  { name: 'Rec. 2020', red: { x: 0.708, y: 0.292 }, green: { x: 0.17, y: 0.797 }, blue: { x: 0.131, y: 0.046 }, white: d65White },
];
