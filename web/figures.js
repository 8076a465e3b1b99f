// What the page's views draw and write, worked out from the core's record without a document:
// the map's lanes, the tag table's notes, the curves' labels and values, the summary's lines,
// the spectral locus, the chromaticity diagram's layout and caption, and which report lines the
// record says mislead.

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

// The white point's line: the native white's xy (the stored one where the record has no
// native white), and its correlated colour temperature where it has one.
export function whiteText(white) {
  const shown = white && (white.native ?? white.stored);
  if (!shown || typeof shown.x !== 'number') {
    return '(none)';
  }
  const xy = `x ${fixed(shown.x)}, y ${fixed(shown.y)}`;
  if (typeof white.cct === 'number') {
    return `${xy}, ${Math.round(white.cct)} K`;
  }
  return white.native ? `${xy}, no correlated colour temperature: more than 0.05 from the Planckian locus ` +
    '(Duv), or beyond 1000 to 100 000 K' : xy;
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

// ---- The summary's lines

const signed = (value, digits = 4) => (value < 0 ? '−' : '+') + Math.abs(value).toFixed(digits);

// The white's distance from the Planckian locus (CIE 1960 uv), where the record gives one.
export function duvText(white) {
  if (!white || typeof white.duv !== 'number') {
    return null;
  }
  const side = white.duv === 0 ? 'on' : white.duv > 0 ? 'above' : 'below';
  return `${signed(white.duv)} (CIE 1960 uv, ${side} the Planckian locus)`;
}

// The major version, from the header's "4.3.0"; null without one.
export function majorVersion(record) {
  const major = record.header ? Number.parseInt(record.header.version, 10) : NaN;
  return Number.isFinite(major) ? major : null;
}

// Where the native white comes from, as the core says (white.native_from), in words.
export function whiteSource(record) {
  const { white } = record;
  if (!white || !white.native) {
    return null;
  }
  if (white.native_from === 'chad') {
    return 'chad: its inverse applied to the connection space\'s white';
  }
  if (majorVersion(record) !== null && majorVersion(record) >= 4) {
    return 'wtpt as stored, which a version 4 profile holds as D50: without chad the native white ' +
      'is not recorded';
  }
  return 'wtpt as stored: a version 2 profile\'s media white';
}

const percent = (share) => (typeof share === 'number' ? `${(100 * share).toFixed(1)} %` : '?');
const grouped = (value) => String(Math.round(value)).replace(/\B(?=(\d{3})+(?!\d))/g, '\u2009');
const lutTypes = new Set(['mft1', 'mft2', 'mAB ', 'mBA ']);
const lutTags = /^(A2B|B2A|D2B|B2D)[0-9]$|^gamt$|^pre[0-2]$/;

// Whether a chromaticity lies inside the spectral locus closed by the purple line (`locus`:
// spectralLocus' points), as the diagram draws it: by the crossings of a ray from it.
export function insideLocus(p, locus) {
  let inside = false;
  locus.forEach((b, i) => {
    const a = locus[(i + locus.length - 1) % locus.length];
    if ((a.y > p.y) !== (b.y > p.y) && p.x < a.x + ((p.y - a.y) * (b.x - a.x)) / (b.y - a.y)) {
      inside = !inside;
    }
  });
  return inside;
}

// Whether the gamut's solid reaches outside the spectral locus: the core's flag where the record
// has one (gamut.imaginary), else a stored primary outside the locus the diagram draws.
export function imaginaryGamut(record, locus) {
  if (typeof record.gamut?.imaginary === 'boolean') {
    return record.gamut.imaginary;
  }
  const stored = record.primaries?.stored ?? {};
  return locus.length > 2 && [stored.red, stored.green, stored.blue].some((p) => usable(p) && !insideLocus(p, locus));
}

// The gamut's lines, [volume, coverage], or null where the summary has none: computed for
// every device profile through its transform; a grey profile's is a line. `names` names the
// references' keys; a solid that reaches outside the spectral locus (imaginaryGamut, given
// `locus`) is said to be.
export function gamutTexts(record, names, locus = []) {
  const { gamut } = record;
  if (gamut && gamut.shape === 'line') {
    return [`none: a grey profile reaches a line of colours${gamut.source ? ` (${gamut.source})` : ''}`, null];
  }
  if (gamut) {
    const from = gamut.source ? `, from ${gamut.source}` : '';
    let volume = typeof gamut.volume === 'number' ? `${grouped(gamut.volume)} ΔE³ (CIELAB, D50)${from}` : '?';
    const coverage = Object.entries(gamut.coverage).map(([key, share]) => `${names[key] ?? key} ${percent(share)}`);
    if (imaginaryGamut(record, locus)) {
      volume += ': the solid reaches outside the spectral locus: most of its volume is not colour';
      return [volume, `${coverage.join(', ')} (of a solid with imaginary primaries, not of real colours)`];
    }
    return [volume, coverage.join(', ')];
  }
  const lut = record.tags.some((t) => lutTags.test(t.signature) || lutTypes.has(t.type));
  if (lut) {
    return ['not computed: no transform of the profile gives one (a LUT that cannot be run, 2 or more than 8 device channels, or a CIELAB or XYZ device space)', null];
  }
  if (record.header && record.header.colour_space === 'RGB ') {
    return ['not computed: the profile has no complete matrix and curves (rXYZ, gXYZ, bXYZ, rTRC, gTRC, ' +
      'bTRC) that give a gamut', null];
  }
  return null;
}

// The header's date as the core writes it, and the core's judgement of it: a date
// (date_valid), none given (the finding zero-date), or not a real one.
export function dateText(header, findings = []) {
  const text = header.date_text;
  if (header.date_valid) {
    return `${text} UTC`;
  }
  return findings.some((finding) => finding.code === 'zero-date') ? `${text} (none given)` : `${text} (not a real date)`;
}

// A signature as the record writes it, a byte outside printable ASCII as \xHH: blank where
// every byte is a space or zero.
const blank = (signature) => /^(?: |\\x00)*$/.test(signature);
const quoted = (signature) => `'${signature}'`;

// A signature field of the header: '(none)' where it is all spaces or zeros.
export const signatureText = (signature) => (blank(signature) ? '(none)' : quoted(signature));

export function deviceText(header) {
  if (blank(header.manufacturer) && blank(header.model)) {
    return '(none)';
  }
  return `manufacturer ${signatureText(header.manufacturer)}, model ${signatureText(header.model)}`;
}

export function flagsText(flags) {
  return `${flags.value}: ${flags.embedded ? 'embedded in a file' : 'not embedded'}, ` +
    (flags.dependent ? 'not to be used apart from the file it is embedded in' : 'may be used on its own');
}

// The profile ID against the MD5 the core computed (null where the file does not hold all the
// declared bytes).
export function idText(id, computed) {
  if (/^0+$/.test(id)) {
    return computed ? `none (all zero); the computed MD5 is ${computed}` : 'none (all zero)';
  }
  if (!computed) {
    return `${id} (not checked: the file does not hold all its declared bytes)`;
  }
  return id === computed ? `${id}, the computed MD5` : `${id}, which is not the computed MD5 (${computed})`;
}

// ---- The chromaticity diagram

// A coordinate as the diagram writes it: four decimals, or in exponent form where that would
// be long.
export function coordinate(value) {
  if (typeof value !== 'number') {
    return '?';
  }
  return Math.abs(value) >= 1e4 ? value.toExponential(3) : value.toFixed(4);
}

// What the diagram can show of the record: the primaries and white as stored (adapted to the
// connection space's D50), and at the native white where the record has that apart from
// D50: back through the profile's chad, or, without one, adapted with Bradford from D50 to
// the stored wtpt (an estimate). `native` is null where there is no such view.
export function diagramViews(record) {
  const { adapted } = chromaticity(record);
  const primaries = record.primaries;
  const has = (p) => p !== null && p !== undefined;
  const any = [primaries.stored.red, primaries.stored.green, primaries.stored.blue].some(has);
  if (!any) {
    return null;
  }
  const stored = { ...primaries.stored, white: record.white.stored };
  let native = null;
  let how = null;
  if (adapted) {
    native = adapted;
    how = 'chad';
  } else if (primaries.native_estimated && record.white.native && (majorVersion(record) ?? 2) < 4) {
    // (A version 4 profile's wtpt is D50 whatever its native white: no estimate comes of it.)
    native = { ...primaries.native, white: record.white.native };
    how = 'estimate';
    // A native white at D50 leaves the primaries as stored, to well within a pixel: there is
    // nothing else to show.
    const near = (u, v) => (typeof u === 'number' && typeof v === 'number'
      ? Math.abs(u - v) <= 1e-4 * Math.max(1, Math.abs(u)) : u === v);
    const same = (a, b) => (a === null || b === null ? a === b : near(a.x, b.x) && near(a.y, b.y));
    if (['red', 'green', 'blue'].every((key) => same(native[key], stored[key]))) {
      native = null;
      how = null;
    }
  }
  return { stored, native, how };
}

const primaryNames = { red: 'R', green: 'G', blue: 'B' };
// D50 as the core gives it with the references (the white they are adapted to), else its xy.
const d50Of = (record) => record.references?.[0]?.d50?.white ?? { x: 0.3457, y: 0.3585 };
// Two chromaticities the same to the diagram (well within a pixel).
const nearXy = (a, b) => Math.abs(a.x - b.x) <= 5e-4 && Math.abs(a.y - b.y) <= 5e-4;
const usable = (p) => p !== null && p !== undefined && typeof p.x === 'number' && typeof p.y === 'number';

// What the caption says of the diagram drawn: what the points are, in which white, and what
// of them is not drawn where it is. `view` is 'stored' or 'native'; `how` diagramViews'.
export function diagramCaption(record, shown, view, how) {
  const major = majorVersion(record);
  const parts = [];
  // A LUT profile's view has the gamut's outline where a matrix profile's has its primaries.
  const outlineOnly = ['red', 'green', 'blue'].every((key) => shown[key] === null) && Array.isArray(shown.outline);
  const drawn = outlineOnly ? 'the gamut\'s outline' : 'the primaries (rXYZ, gXYZ, bXYZ)';
  const alike = outlineOnly ? 'as the outline is' : 'as the primaries are';
  if (view === 'native' && how === 'chad') {
    parts.push('Shown: the primaries and white adapted back to the native white with the inverse of the ' +
      'profile\'s chad matrix; the reference gamuts at their own white, D65.');
  } else if (view === 'native') {
    parts.push('Shown: the primaries adapted from D50 to the native white (the stored wtpt, a version 2 ' +
      'profile\'s media white) with Bradford. This is an estimate: without chad the profile does not record ' +
      'how it adapted them. The reference gamuts at their own white, D65.');
  } else {
    // What the dot drawn is: the stored wtpt, at D50 or elsewhere; the words follow it.
    const white = shown.white;
    const at = usable(white) ? `x ${fixed(white.x)}, y ${fixed(white.y)}` : null;
    const atD50 = usable(white) && nearXy(white, d50Of(record));
    if (major !== null && major >= 4) {
      parts.push(atD50 || !at
        ? `Shown as stored: ${drawn} and the white point (wtpt), all adapted to the D50 ` +
          'connection space; a version 4 profile keeps its native white only through chad'
        : `Shown as stored: ${drawn} adapted to the D50 connection space, and the white ` +
          `point (wtpt) as this profile stores it, at ${at}, not D50 as a version 4 profile's wtpt is to be; a ` +
          'version 4 profile keeps its native white only through chad');
      parts[parts.length - 1] += (record.chad === null ? ', which this one does not have.' : '.') +
        ` The reference gamuts are adapted to D50 with Bradford, ${alike}.`;
    } else {
      parts.push(`Shown as stored: ${drawn} adapted to the D50 connection space, and ` +
        'the white point (wtpt), which in a version 2 profile is the media white' +
        (atD50 ? '; this one\'s is D50, the connection space\'s white, where it is drawn.'
          : at ? `, not adapted: it is drawn at ${at}.` : ', not adapted.') +
        ` The reference gamuts are adapted to D50 with Bradford, ${alike}.`);
    }
  }
  const missing = [];
  const outside = [];
  for (const [key, name] of Object.entries(outlineOnly ? { white: 'white' } : { ...primaryNames, white: 'white' })) {
    const p = shown[key];
    const what = key === 'white' ? 'The white point' : `The ${key} primary (${name})`;
    if (p === null || p === undefined) {
      missing.push(key === 'white' ? 'There is no white point (wtpt).' : `There is no ${key} primary (${name[0].toLowerCase()}XYZ).`);
    } else if (!usable(p)) {
      missing.push(`${what} has no chromaticity (its X + Y + Z is not above zero): it is not drawn.`);
    } else if (!insideFrame(p)) {
      outside.push(`${what} lies outside the frame, at x ${coordinate(p.x)}, y ${coordinate(p.y)}: an arrow at ` +
        'the edge points to it.');
    }
  }
  if (missing.some((text) => !text.startsWith('The white') && !text.startsWith('There is no white'))) {
    missing.push('With a primary not drawn, neither is the triangle.');
  }
  if (Array.isArray(shown.outline)) {
    const source = record.gamut?.source ? ` through ${record.gamut.source}` : '';
    outside.push(`The thin line is the gamut's outline: the chromaticities of every colour the device reaches${source}` +
      (view === 'native' ? ', adapted as the primaries are' : '') +
      (record.gamut?.imaginary ? '; part of it lies outside the spectral locus, where there are no colours.' : '.'));
  }
  return [...parts, ...missing, ...outside].join(' ');
}

// The frame: the spectral locus with a little room, whatever the values; one scale on both
// axes, ticks at fixed places.
export const diagramFrame = { left: -0.05, right: 0.8, bottom: -0.05, top: 0.9 };
const diagramTicks = [0, 0.2, 0.4, 0.6, 0.8];
const diagramUnit = 300; // user units a unit of x or of y
const diagramMargin = { left: 36, right: 12, top: 12, bottom: 30 };
// Arrows for points outside point from here, a white inside the locus.
const diagramCentre = { x: 0.33, y: 0.33 };
export const labelSize = 11; // the figures' text, user units (as page.css has it)
const labelHeight = 13;
const labelRoom = 5; // user units added to a label's measured width

export function insideFrame(p, frame = diagramFrame) {
  return p.x >= frame.left && p.x <= frame.right && p.y >= frame.bottom && p.y <= frame.top;
}

// Where the line from the centre to `p` (outside the frame) meets the frame's edge.
export function edgePoint(p, frame = diagramFrame, centre = diagramCentre) {
  const dx = p.x - centre.x;
  const dy = p.y - centre.y;
  let t = Infinity;
  if (dx > 0) t = Math.min(t, (frame.right - centre.x) / dx);
  if (dx < 0) t = Math.min(t, (frame.left - centre.x) / dx);
  if (dy > 0) t = Math.min(t, (frame.top - centre.y) / dy);
  if (dy < 0) t = Math.min(t, (frame.bottom - centre.y) / dy);
  if (!Number.isFinite(t)) {
    return { ...centre };
  }
  // Clamped: at the far end of a long line the sum can land a rounding error outside.
  const clamp = (v, low, high) => Math.max(low, Math.min(high, v));
  return { x: clamp(centre.x + t * dx, frame.left, frame.right), y: clamp(centre.y + t * dy, frame.bottom, frame.top) };
}

// The part of a polygon inside the frame (Sutherland and Hodgman: clipped by each edge in
// turn); vertices may lie as far out as a number goes.
export function clipToFrame(polygon, frame = diagramFrame) {
  // Where the edge from a to b crosses x = at (or y = at): from the share of the way along,
  // which stays finite for any finite ends.
  const atX = (at) => (a, b) => {
    const t = (at - a.x) / (b.x - a.x);
    return { x: at, y: a.y + t * (b.y - a.y) };
  };
  const atY = (at) => (a, b) => {
    const t = (at - a.y) / (b.y - a.y);
    return { x: a.x + t * (b.x - a.x), y: at };
  };
  const edges = [
    [(p) => p.x >= frame.left, atX(frame.left)],
    [(p) => p.x <= frame.right, atX(frame.right)],
    [(p) => p.y >= frame.bottom, atY(frame.bottom)],
    [(p) => p.y <= frame.top, atY(frame.top)],
  ];
  let points = polygon;
  for (const [inside, cross] of edges) {
    const kept = [];
    points.forEach((b, i) => {
      const a = points[(i + points.length - 1) % points.length];
      if (inside(b)) {
        if (!inside(a)) kept.push(cross(a, b));
        kept.push(b);
      } else if (inside(a)) {
        kept.push(cross(a, b));
      }
    });
    points = kept;
  }
  return points;
}

// A text's width in user units at the figures' size, estimated from its characters where no
// document measures it (wide enough for the common sans-serif faces).
export function estimateWidth(text) {
  let width = 0;
  for (const c of String(text)) {
    width += /[.,:;' ]/.test(c) ? 0.36 : /[A-Zmw]/.test(c) ? 0.8 : /[()]/.test(c) ? 0.42 : 0.66;
  }
  return width * labelSize;
}

const overlap = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
  Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
const boxAt = (cx, cy, w, h) => ({ left: cx - w / 2, right: cx + w / 2, top: cy - h / 2, bottom: cy + h / 2 });

// Labels placed in turn, each where it covers no box placed before it (the obstacles, then
// the labels before it) and stays in `bounds`: tried around its anchor, nearest and in the
// direction it prefers first. A label marked `optional` that finds no such place is left
// out; another takes the place it overlaps least. Each label is { text, x, y, toward: [dx,
// dy] }; returns each as { text, x, y, box } (its centre) or null where left out.
export function placeLabels(labels, obstacles, bounds, measure = estimateWidth) {
  const placed = [...obstacles];
  const steps = [5, 11, 18, 27];
  const directions = [];
  for (const dx of [-1, 0, 1]) {
    for (const dy of [-1, 0, 1]) {
      if (dx !== 0 || dy !== 0) directions.push([dx, dy]);
    }
  }
  return labels.map((label) => {
    // A little room around each: the browser lays text out at the size it is shown at,
    // which moves its ends by a fraction of a unit.
    const w = measure(label.text) + labelRoom;
    const h = labelHeight + 1;
    const [tx, ty] = label.toward ?? [1, -1];
    const order = [...directions].sort((a, b) => (b[0] * tx + b[1] * ty) / Math.hypot(...b) -
      (a[0] * tx + a[1] * ty) / Math.hypot(...a));
    let best = null;
    for (const step of steps) {
      for (const [dx, dy] of order) {
        const cx = label.x + dx * (w / 2 + step);
        const cy = label.y + dy * (h / 2 + step);
        const box = boxAt(cx, cy, w, h);
        const within = box.left >= bounds.left && box.right <= bounds.right && box.top >= bounds.top &&
          box.bottom <= bounds.bottom;
        if (!within) continue;
        const covered = placed.reduce((sum, other) => sum + overlap(box, other), 0);
        if (!best || covered < best.covered) {
          best = { covered, cx, cy, box };
        }
        if (covered === 0) break;
      }
      if (best && best.covered === 0) break;
    }
    if (!best || (best.covered > 0 && label.optional)) {
      return null;
    }
    placed.push(best.box);
    return { text: label.text, x: best.cx, y: best.cy, box: best.box };
  });
}

// Everything the diagram draws, in user units: the frame, its ticks, the locus and its
// wavelengths, the reference triangles, the profile's triangle (clipped to the frame), its
// primaries and white (points, or arrows at the edge for those outside), and their labels,
// none on another. `shown` has red, green, blue and white ({ x, y }, null, or with x and y
// null); `references` [{ index, red, green, blue }]; `locus` spectralLocus's points.
export function diagramLayout(shown, references, locus, measure = estimateWidth) {
  const frame = diagramFrame;
  const width = diagramMargin.left + (frame.right - frame.left) * diagramUnit + diagramMargin.right;
  const height = diagramMargin.top + (frame.top - frame.bottom) * diagramUnit + diagramMargin.bottom;
  const px = (p) => [diagramMargin.left + (p.x - frame.left) * diagramUnit, diagramMargin.top + (frame.top - p.y) * diagramUnit];
  const [left, top] = px({ x: frame.left, y: frame.top });
  const [right, bottom] = px({ x: frame.right, y: frame.bottom });
  const obstacles = [];
  const fixedText = (text, x, y, anchor) => {
    const w = measure(text);
    const cx = anchor === 'end' ? x - w / 2 : anchor === 'start' ? x + w / 2 : x;
    obstacles.push(boxAt(cx, y - labelSize * 0.35, w, labelHeight));
    return { text, x: cx, y: y - labelSize * 0.35 };
  };
  const ticks = [];
  for (const value of diagramTicks) {
    const [tx] = px({ x: value, y: 0 });
    ticks.push({ axis: 'x', value, ...fixedText(String(value), tx, bottom + 15, 'middle') });
    const [, ty] = px({ x: 0, y: value });
    ticks.push({ axis: 'y', value, ...fixedText(String(value), left - 5, ty + 4, 'end') });
  }
  // The axes' names between their middle ticks.
  const names = [fixedText('x', px({ x: 0.5, y: 0 })[0], bottom + 15, 'middle'),
    fixedText('y', left - 5, px({ x: 0, y: 0.5 })[1] + 4, 'end')];
  const axes = [[px({ x: 0, y: frame.bottom }), px({ x: 0, y: frame.top })],
    [px({ x: frame.left, y: 0 }), px({ x: frame.right, y: 0 })]];

  const marks = [];
  const labels = [];
  const [cx0, cy0] = px(diagramCentre);
  const away = (x, y) => {
    const length = Math.hypot(x - cx0, y - cy0);
    return length > 0 ? [(x - cx0) / length, (y - cy0) / length] : [1, -1];
  };
  for (const [key, name] of Object.entries({ ...primaryNames, white: 'white' })) {
    const p = shown[key];
    if (!usable(p)) {
      continue;
    }
    if (insideFrame(p)) {
      const [x, y] = px(p);
      marks.push({ key, name, kind: 'point', x, y, value: `${name}: x ${fixed(p.x)}, y ${fixed(p.y)}` });
      obstacles.push(boxAt(x, y, 9, 9));
      labels.push({ text: name, x, y, toward: key === 'white' ? [1, 1] : away(x, y) });
    } else {
      // An arrow whose tip is just inside the edge, pointing out toward the point.
      const edge = edgePoint(p);
      const [ex, ey] = px(edge);
      const [ux, uy] = away(ex, ey); // the edge point lies on the line from the centre to the point
      const tip = [ex - ux * 2, ey - uy * 2];
      const base = [tip[0] - ux * 11, tip[1] - uy * 11];
      const wing = [-uy * 5, ux * 5];
      const path = `M${tip.join(',')} L${base[0] + wing[0]},${base[1] + wing[1]} L${base[0] - wing[0]},${base[1] - wing[1]} Z`;
      marks.push({ key, name, kind: 'arrow', x: tip[0], y: tip[1], path,
        value: `${name}: x ${coordinate(p.x)}, y ${coordinate(p.y)}, outside the frame` });
      obstacles.push(boxAt((tip[0] + base[0]) / 2, (tip[1] + base[1]) / 2, 14, 14));
      labels.push({ text: `${name} (${coordinate(p.x)}, ${coordinate(p.y)})`, x: base[0], y: base[1], toward: [-ux, -uy] });
    }
  }
  for (const r of references) {
    if (usable(r.white) && insideFrame(r.white)) {
      obstacles.push(boxAt(...px(r.white), 9, 9));
    }
  }
  const [lx0, ly0] = px({ x: 0.32, y: 0.34 });
  for (const point of locus.filter((p) => p.nm % 20 === 0 && p.nm >= 460 && p.nm <= 620)) {
    const [x, y] = px(point);
    const length = Math.hypot(x - lx0, y - ly0) || 1;
    labels.push({ text: String(point.nm), x, y, toward: [(x - lx0) / length, (y - ly0) / length], optional: true });
  }
  const bounds = { left: 0, top: 0, right: width, bottom: height };
  const placed = placeLabels(labels, obstacles, bounds, measure);

  const triangle = ['red', 'green', 'blue'].map((key) => shown[key]);
  const gamut = triangle.every(usable) ? clipToFrame(triangle).map(px) : null;
  // The gamut's outline ({ x, y } a point, withOutline's), cut at the frame as the triangle is.
  const outline = Array.isArray(shown.outline) ? clipToFrame(shown.outline).map(px) : [];
  return {
    width, height, frame: { x: left, y: top, width: right - left, height: bottom - top },
    axes, ticks, names,
    locus: locus.map(px),
    // Each reference with its own white (D65, or D65 adapted to D50 as stored), drawn as a cross.
    references: references.map((r) => ({ index: r.index, points: [r.red, r.green, r.blue].map(px),
      white: usable(r.white) && insideFrame(r.white) ? px(r.white) : null })),
    gamut: gamut && gamut.length >= 3 ? gamut : null,
    outline: outline.length >= 3 ? outline : null,
    marks,
    labels: placed.filter((label) => label !== null).map(({ text, x, y }) => ({ text, x, y: y + labelSize * 0.35 })),
  };
}

// ---- The report's misleading lines

// The line (from 1) of the report that each of the record's report_notes is on: [{ k, line }],
// k the note's place in report_notes, by the line the record gives its entry's lines
// (report_line) and the note's place among them. A note whose entry has no line gets no mark.
export function reportMarks(notes, tags) {
  const marks = [];
  (notes ?? []).forEach((note, k) => {
    const start = tags[note.index]?.report_line;
    if (Number.isInteger(start)) {
      marks.push({ k, line: start + note.position });
    }
  });
  return marks;
}

// ---- The curves

// A curve's words: the record's label, or where a record has none, the page's own.
export const curveText = (curve) => (typeof curve.label === 'string' ? curve.label
  : curveLabel(curve).slice(String(curve.tag).length + 2));

// The curves drawn once each: each curve that no earlier one has the same function as, with
// the names of all that share it (`same_as`: the place of the first in `curves`, or null).
export function curveGroups(curves, nameOf = (curve) => curve.tag, offset = 0) {
  const groups = [];
  const byPlace = new Map();
  curves.forEach((curve, i) => {
    const place = offset + i;
    const same = Number.isInteger(curve.same_as) && curve.same_as < place ? curve.same_as : null;
    const first = same === null ? undefined : byPlace.get(same);
    if (first) {
      first.names.push(nameOf(curve));
      byPlace.set(place, first);
    } else {
      const group = { curve, names: [nameOf(curve)] };
      groups.push(group);
      byPlace.set(place, group);
      // The same as a curve drawn elsewhere: the others the same as that one join this.
      if (same !== null) {
        byPlace.set(same, group);
      }
    }
  });
  return groups;
}

// What the output axis is: the record's `output` named, and its ticks' values (L* as 0 to
// 100, where the record's points hold L* / 100).
export function outputAxis(output) {
  switch (output) {
    case 'Y': return { name: 'Y', title: 'luminance Y', scale: 1 };
    case 'L*': return { name: 'L*', title: 'lightness L*', scale: 100 };
    case 'linear': return { name: 'linear', title: 'linear channel value', scale: 1 };
    default: return { name: 'output', title: 'output', scale: 1 };
  }
}

// Where a curve's points first fall (each output below the one before it): the point it
// falls from, [x, y], or null where they never fall.
export function curveFall(points) {
  for (let k = 1; k < points.length; k++) {
    if (points[k][1] < points[k - 1][1]) {
      return points[k - 1];
    }
  }
  return null;
}

// A curve's points from input 0 to `range`, ending on its value at `range` (the dark end's view).
export function pointsTo(points, range) {
  if (range >= 1 || points.length === 0) {
    return points;
  }
  const kept = points.filter(([x]) => x < range);
  return [...kept, [range, valueAt(points, range)]];
}

const stageNames = { input: 'input tables', output: 'output tables', A: 'A curves', M: 'M curves', B: 'B curves' };

// Each space's channels, in order, as a colour engineer names them.
const spaceChannels = {
  'RGB ': ['R', 'G', 'B'], CMYK: ['C', 'M', 'Y', 'K'], 'CMY ': ['C', 'M', 'Y'], GRAY: ['grey'],
  'Lab ': ['L*', 'a*', 'b*'], 'XYZ ': ['X', 'Y', 'Z'], 'Luv ': ['L*', 'u*', 'v*'], 'Yxy ': ['Y', 'x', 'y'],
  YCbr: ['Y', 'Cb', 'Cr'], 'HSV ': ['H', 'S', 'V'], 'HLS ': ['H', 'L', 'S'],
};
const pcsSpaces = new Set(['Lab ', 'XYZ ']);

// Which side of a LUT a curve set is on, and what it encodes there: a tag from device to PCS
// (A2B, D2B) takes device values in and gives PCS values; one from PCS to device (B2A, B2D,
// gamt) the reverse; a preview (pre0 to pre2) PCS to PCS. A and B curves sit at the device and
// PCS ends whichever way the tag goes; M curves beside the B ones. `header` null: no names.
export function lutSide(tag, stage, header) {
  if (!header) {
    return null;
  }
  const toPcs = /^(A2B|D2B)/.test(tag);
  const preview = /^pre/.test(tag);
  const onInput = stage === 'input' || (stage === 'A' && toPcs) || ((stage === 'B' || stage === 'M') && !toPcs);
  const device = !preview && (stage === 'A' || (stage === 'input' && toPcs) || (stage === 'output' && !toPcs));
  if (tag === 'gamt' && !onInput) {
    return { encodes: 'gamut', names: ['gamut'], title: 'out of gamut (0: in gamut)', input: 'value' };
  }
  // A device link goes from its colour space to the space in its "PCS" field, both devices'.
  const link = header.class === 'link';
  const space = link ? (onInput ? header.colour_space : header.pcs) : device ? header.colour_space : header.pcs;
  const encodes = link || device || !pcsSpaces.has(space) ? 'device' : 'PCS';
  const names = own(spaceChannels, space);
  const title = encodes === 'PCS' ? `PCS ${names ? names.join(', ') : 'value'}`
    : `device value${names ? ` (${names.join(', ')})` : ''}`;
  return { encodes, names, title, input: encodes === 'PCS' ? 'PCS value' : 'device value' };
}

// A channel's name: the space's, with its number ("C (channel 0)"), or the number alone.
const channelName = (side, channel) => (side?.names && channel < side.names.length
  ? `${side.names[channel]} (channel ${channel})` : `channel ${channel}`);

const missingWhat = { input: 'no input curves', output: 'no output curves', A: 'no A curves', M: 'no M curves', B: 'no B curves' };

// What a chart of curves none of which has points says in its place: which curves are
// missing and why ("no input curves: the table has 0 entries").
function missingText(stage, curves) {
  const what = missingWhat[stage] ?? 'no curves';
  const empty = curves.find((curve) => /^table of 0 entries/.test(curve.label ?? ''));
  if (empty) {
    return `${what}: the table has 0 entries`;
  }
  const error = curves.find((curve) => curve.error)?.error;
  return error ? `${what}: ${error}` : `${what}: the tag holds none`;
}

// The LUT tags' curves as charts: one a curve set (a tag's input or output tables, or its A,
// M or B curves), in the record's order; in each, the channels with the same curve drawn
// once, named by the header's spaces where `header` is given, with the chart's axes (`side`:
// lutSide's). A chart with no curve to draw has `missing`, what it says instead. `luts` (the
// record's LUT tags: { signature, index, note }) adds a chart for each that has no curves at all.
// Returns [{ tag, index, stage, title, groups, side, missing }].
export function lutCharts(lutCurves, header = null, luts = []) {
  const charts = [];
  lutCurves.forEach((curve, place) => {
    let chart = charts[charts.length - 1];
    if (!chart || chart.index !== curve.index || chart.stage !== curve.stage) {
      chart = { tag: curve.tag, index: curve.index, stage: curve.stage,
        title: `${curve.tag} ${stageNames[curve.stage] ?? curve.stage}`, curves: [], first: place };
      charts.push(chart);
    }
    chart.curves.push(curve);
  });
  // A curve the same as one of another set has no points of its own: it is drawn with that
  // one's, and says so.
  const chartOf = (place) => charts.find((c) => place >= c.first && place < c.first + c.curves.length);
  const sideOf = (chart) => lutSide(chart.tag, chart.stage, header);
  const drawn = charts.map(({ curves, first, ...chart }) => {
    const side = sideOf(chart);
    const resolved = curves.map((curve) => {
      const same = curve.same_as;
      const elsewhere = Number.isInteger(same) && same < lutCurves.length && (same < first || same >= first + curves.length);
      if (!elsewhere) {
        return curve;
      }
      const other = lutCurves[same];
      const otherChart = chartOf(same);
      return { ...curve, points: other.points,
        label: `${curveText(curve)}, the same as ${otherChart?.title ?? other.tag} ` +
          `${header && otherChart ? channelName(sideOf(otherChart), other.channel) : `channel ${other.channel}`}` };
    });
    const groups = curveGroups(resolved, (curve) => channelName(side, curve.channel), first);
    const missing = groups.every((group) => group.curve.points.length === 0) ? missingText(chart.stage, resolved) : null;
    return { ...chart, groups, side, missing };
  });
  // LUT tags with no curves of any set: a chart's place that says so.
  for (const lut of luts) {
    if (!drawn.some((chart) => chart.index === lut.index)) {
      drawn.push({ tag: lut.signature, index: lut.index, stage: null, title: lut.signature, groups: [], side: null,
        missing: lut.note?.error ? `no curves: ${lut.note.error}` : 'no curves: the tag holds none' });
    }
  }
  return drawn;
}
