// Decodes what the inspector views show beside the report: summary, tag rows, tone curves, chromaticities.

// Every read of profile bytes below goes through `inside`: a view is the bytes and the limit
// no read may cross (the smaller of the file's length and its declared size, or the end of one
// tag's data). Offsets are plain numbers, so offset + size of two 32-bit fields stays exact.
export function makeView(bytes, declared) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(0);
  const size = typeof declared === 'number' && declared >= 0 ? Math.floor(declared) : data.length;
  return { bytes: data, limit: Math.min(data.length, size) };
}

export function inside(view, offset, width) {
  return offset >= 0 && width <= view.limit && offset <= view.limit - width;
}

// The part of `view` that one tag's data may use: from its offset to offset + size, cut at the
// view's end. Reads stay at absolute offsets.
function tagView(view, offset, size) {
  return { bytes: view.bytes, limit: Math.min(view.limit, offset + size) };
}

function u8(view, offset) {
  return inside(view, offset, 1) ? view.bytes[offset] : null;
}

function u16(view, offset) {
  if (!inside(view, offset, 2)) {
    return null;
  }
  const b = view.bytes;
  return (b[offset] << 8) | b[offset + 1];
}

export function u32(view, offset) {
  if (!inside(view, offset, 4)) {
    return null;
  }
  const b = view.bytes;
  return ((b[offset] << 24) | (b[offset + 1] << 16) | (b[offset + 2] << 8) | b[offset + 3]) >>> 0;
}

function s15Fixed16(view, offset) {
  const v = u32(view, offset);
  return v === null ? null : (v | 0) / 65536;
}

// Four characters, a byte outside 0x20..0x7E shown as a space, as the report shows signatures.
export function signatureText(sig) {
  let text = '';
  for (let shift = 24; shift >= 0; shift -= 8) {
    const c = (sig >>> shift) & 0xff;
    text += c >= 0x20 && c <= 0x7e ? String.fromCharCode(c) : ' ';
  }
  return text;
}

function sigValue(text) {
  return ((text.charCodeAt(0) << 24) | (text.charCodeAt(1) << 16) | (text.charCodeAt(2) << 8) |
    text.charCodeAt(3)) >>> 0;
}

// The type signatures the decoding tells apart.
const typeDesc = sigValue('desc');
const typeMluc = sigValue('mluc');
const typeText = sigValue('text');
const typeCurv = sigValue('curv');
const typePara = sigValue('para');
const typeAtoB = sigValue('mAB ');
const typeBtoA = sigValue('mBA ');
const typeXyz = sigValue('XYZ ');
const typeSf32 = sigValue('sf32');
const fileSignatureAcsp = sigValue('acsp');

// Bounds on what any result may hold, whatever the file declares.
const mostTextUnits = 2048;
const mostRecordsSearched = 1024;
const mostLanguages = 16;
const mostPoints = 256;
const defaultRows = 1000;
const mostRows = 100000;
const defaultShares = 8;
const mostExamples = 5;

// The tags whose type the format fixes, with the types it allows for each.
const knownTags = [
  ['A2B0', ['mft1', 'mft2', 'mAB ']], ['A2B1', ['mft1', 'mft2', 'mAB ']],
  ['A2B2', ['mft1', 'mft2', 'mAB ']], ['B2A0', ['mft1', 'mft2', 'mBA ']],
  ['B2A1', ['mft1', 'mft2', 'mBA ']], ['B2A2', ['mft1', 'mft2', 'mBA ']],
  ['gamt', ['mft1', 'mft2', 'mBA ']], ['pre0', ['mft1', 'mft2', 'mAB ', 'mBA ']],
  ['pre1', ['mft1', 'mft2', 'mAB ', 'mBA ']], ['pre2', ['mft1', 'mft2', 'mAB ', 'mBA ']],
  ['D2B0', ['mpet']], ['D2B1', ['mpet']], ['D2B2', ['mpet']], ['D2B3', ['mpet']],
  ['B2D0', ['mpet']], ['B2D1', ['mpet']], ['B2D2', ['mpet']], ['B2D3', ['mpet']],
  ['rXYZ', ['XYZ ']], ['gXYZ', ['XYZ ']], ['bXYZ', ['XYZ ']], ['wtpt', ['XYZ ']],
  ['bkpt', ['XYZ ']], ['lumi', ['XYZ ']],
  ['rTRC', ['curv', 'para']], ['gTRC', ['curv', 'para']], ['bTRC', ['curv', 'para']],
  ['kTRC', ['curv', 'para']],
  ['desc', ['desc', 'mluc']], ['dmnd', ['desc', 'mluc']], ['dmdd', ['desc', 'mluc']],
  ['scrd', ['desc', 'mluc']], ['vued', ['desc', 'mluc']],
  ['cprt', ['text', 'mluc']], ['targ', ['text']],
  ['chad', ['sf32']], ['chrm', ['chrm']], ['clro', ['clro']], ['clrt', ['clrt']],
  ['clot', ['clrt']], ['meas', ['meas']], ['view', ['view']], ['tech', ['sig ']],
  ['rig0', ['sig ']], ['rig2', ['sig ']], ['ciis', ['sig ']], ['ncl2', ['ncl2']],
  ['calt', ['dtim']], ['pseq', ['pseq']], ['psid', ['psid']], ['resp', ['rcs2']],
  ['cicp', ['cicp']],
];
const mostTypes = 4;

// A constant open-addressed table from tag signature to its place in `knownTags`: one
// multiply and, nearly always, one compare an entry.
const knownSlots = 256;
const knownKeys = new Uint32Array(knownSlots);
const knownPlace = new Int16Array(knownSlots).fill(-1);
const knownTypes = new Uint32Array(knownTags.length * mostTypes);
knownTags.forEach(([name, types], place) => {
  const sig = sigValue(name);
  let slot = Math.imul(sig, 0x9e3779b1) >>> 24;
  while (knownPlace[slot] >= 0) {
    slot = (slot + 1) & (knownSlots - 1);
  }
  knownKeys[slot] = sig;
  knownPlace[slot] = place;
  types.forEach((type, j) => {
    knownTypes[place * mostTypes + j] = sigValue(type);
  });
});

function knownIndex(sig) {
  let slot = Math.imul(sig, 0x9e3779b1) >>> 24;
  for (;;) {
    const place = knownPlace[slot];
    if (place < 0 || knownKeys[slot] === sig) {
      return place;
    }
    slot = (slot + 1) & (knownSlots - 1);
  }
}

function knownFor(name) {
  return knownIndex(sigValue(name));
}

function typeAllowed(place, type) {
  for (let j = 0; j < mostTypes; j++) {
    const allowed = knownTypes[place * mostTypes + j];
    if (allowed === type) {
      return true;
    }
    if (allowed === 0) {
      return false;
    }
  }
  return false;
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
const intentNames = ['perceptual', 'media-relative colorimetric', 'saturation',
  'ICC-absolute colorimetric'];

function headerSignature(view, offset, names) {
  const sig = u32(view, offset);
  if (sig === null) {
    return null;
  }
  const signature = signatureText(sig);
  return { signature, name: Object.prototype.hasOwnProperty.call(names, signature) ? names[signature] : null };
}

function plural(count, one, many) {
  return count === 1 ? one : many;
}

// At most `most` bytes as Latin-1 characters from `offset`, up to the first NUL or the view's end.
function latinText(view, offset, most) {
  let text = '';
  const end = Math.min(most, mostTextUnits);
  for (let at = offset; text.length < end; at++) {
    const c = u8(view, at);
    if (c === null || c === 0) {
      break;
    }
    text += String.fromCharCode(c);
  }
  return text;
}

// At most `units` UTF-16BE code units from `offset`, up to the view's end, trailing NULs dropped.
function utf16Text(view, offset, units) {
  let text = '';
  const end = Math.min(units, mostTextUnits);
  for (let k = 0; k < end; k++) {
    const unit = u16(view, offset + 2 * k);
    if (unit === null) {
      break;
    }
    text += String.fromCharCode(unit);
  }
  return text.replace(/\0+$/, '');
}

// textDescriptionType: the ASCII part, as many bytes as its count says up to a NUL; when that
// is empty, the Unicode part behind it.
function asciiDescription(view, offset) {
  const count = u32(view, offset + 8);
  if (count === null) {
    return { text: null, error: 'the description is cut short' };
  }
  let text = latinText(view, offset + 12, count);
  if (text === '') {
    const unicode = offset + 12 + count;
    const units = u32(view, unicode + 4);
    text = units === null ? '' : utf16Text(view, unicode + 8, units);
  }
  return { text, error: null };
}

// The languages asked for, as two-letter codes folded to lower case (0 for no country).
function languageWishes(languages) {
  const wishes = [];
  const list = Array.isArray(languages) ? languages : [];
  for (let i = 0; i < list.length && wishes.length < mostLanguages; i++) {
    if (typeof list[i] !== 'string') {
      continue;
    }
    const parts = list[i].toLowerCase().split(/[-_]/);
    if (parts[0].length !== 2) {
      continue;
    }
    const region = parts.slice(1).find((part) => part.length === 2);
    wishes.push({
      language: (parts[0].charCodeAt(0) << 8) | parts[0].charCodeAt(1),
      country: region ? (region.charCodeAt(0) << 8) | region.charCodeAt(1) : 0,
    });
  }
  return wishes;
}

// The fallback record's codes, folded to lower case: en, US.
const englishCode = 0x656e;
const usCode = 0x7573;

function codeText(code) {
  const a = code >> 8;
  const b = code & 0xff;
  const letter = (c) => (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || (c >= 0x30 && c <= 0x39);
  return letter(a) && letter(b) ? String.fromCharCode(a, b) : null;
}

// multiLocalizedUnicodeType: the record the browser's languages choose (each wish exactly, then
// its language in any country), else en-US, else the first; only records whose text lies
// inside the tag count.
function decodeMluc(view, offset, languages) {
  const count = u32(view, offset + 8);
  const recordSize = u32(view, offset + 12);
  if (count === null || recordSize === null) {
    return { text: null, language: null, records: 0, error: 'the text records are cut short' };
  }
  if (recordSize < 12) {
    return { text: null, language: null, records: count,
      error: `the text record size is ${recordSize}, less than 12` };
  }
  const first = offset + 16;
  const fit = view.limit > first ? Math.floor((view.limit - first) / recordSize) : 0;
  const searched = Math.min(count, fit, mostRecordsSearched);
  const wishes = languageWishes(languages);
  const fold = 0x2020;
  let best = -1;
  let bestRank = Infinity;
  for (let r = 0; r < searched && bestRank > 0; r++) {
    const at = first + r * recordSize;
    const length = u32(view, at + 4);
    const start = u32(view, at + 8);
    if (length === null || start === null || !inside(view, offset + start, length)) {
      continue;
    }
    const language = u16(view, at) | fold;
    const country = u16(view, at + 2) | fold;
    let rank = 2 * wishes.length + 2;
    for (let w = 0; w < wishes.length && rank > 2 * w; w++) {
      if (wishes[w].language === language) {
        if (wishes[w].country !== 0 && wishes[w].country === country) {
          rank = 2 * w;
        } else if (rank > 2 * w + 1) {
          rank = 2 * w + 1;
        }
      }
    }
    if (rank === 2 * wishes.length + 2 && language === englishCode && country === usCode) {
      rank = 2 * wishes.length;
    }
    if (rank < bestRank) {
      best = r;
      bestRank = rank;
    }
  }
  if (best < 0) {
    const error = count === 0 ? 'there are no text records'
      : `none of its ${count} text records lies inside the data`;
    return { text: null, language: null, records: count, error };
  }
  const at = first + best * recordSize;
  const language = codeText(u16(view, at));
  const country = codeText(u16(view, at + 2));
  const text = utf16Text(view, offset + u32(view, at + 8), Math.floor(u32(view, at + 4) / 2));
  return {
    text,
    language: language && country ? `${language}-${country}` : language,
    records: count, error: null,
  };
}

// The text of a description or copyright tag, by its stored type.
function decodeText(view, offset, type, languages) {
  if (type === typeDesc) {
    return { ...asciiDescription(view, offset), language: null };
  }
  if (type === typeMluc) {
    const mluc = decodeMluc(view, offset, languages);
    return { text: mluc.text, language: mluc.language, error: mluc.error };
  }
  if (type === typeText) {
    return { text: latinText(view, offset + 8, mostTextUnits), language: null, error: null };
  }
  return { text: null, language: null,
    error: type === null ? 'its data lies past the end' : `its type '${signatureText(type)}' holds no text` };
}

const paraNames = ['g', 'a', 'b', 'c', 'd', 'e', 'f'];
const paraCounts = [1, 3, 4, 5, 7];

// parametricCurveType's five functions, the result clamped to 0..1.
export function evaluateParametric(functionType, p, x) {
  const g = p.g;
  let y;
  switch (functionType) {
    case 0:
      y = Math.pow(x, g);
      break;
    case 1:
      y = x >= -p.b / p.a ? Math.pow(Math.max(p.a * x + p.b, 0), g) : 0;
      break;
    case 2:
      y = x >= -p.b / p.a ? Math.pow(Math.max(p.a * x + p.b, 0), g) + p.c : p.c;
      break;
    case 3:
      y = x >= p.d ? Math.pow(Math.max(p.a * x + p.b, 0), g) : p.c * x;
      break;
    case 4:
      y = x >= p.d ? Math.pow(Math.max(p.a * x + p.b, 0), g) + p.e : p.c * x + p.f;
      break;
    default:
      return null;
  }
  if (Number.isNaN(y)) {
    return 0;
  }
  return Math.min(Math.max(y, 0), 1);
}

function decodePara(view, offset) {
  const functionType = u16(view, offset + 8);
  if (functionType === null) {
    return { functionType: null, params: null, error: 'the function type is cut short' };
  }
  if (functionType >= paraCounts.length) {
    return { functionType, params: null, error: `function type ${functionType} is not one of 0 to 4` };
  }
  const params = {};
  for (let k = 0; k < paraCounts[functionType]; k++) {
    const value = s15Fixed16(view, offset + 12 + 4 * k);
    if (value === null) {
      return { functionType, params: null,
        error: `function type ${functionType} needs ${paraCounts[functionType]} parameters; ${k} lie inside the data` };
    }
    params[paraNames[k]] = value;
  }
  return { functionType, params, error: null };
}

function sampledCurve(f) {
  const points = [];
  for (let k = 0; k < mostPoints; k++) {
    const x = k / (mostPoints - 1);
    points.push([x, f(x)]);
  }
  return points;
}

// A tone curve as the chart draws it: at most 256 points, x and y in 0..1.
function decodeCurve(view, offset, tag, index) {
  const curve = { tag, index, kind: null, gamma: null, entries: null, functionType: null,
    params: null, points: [], error: null };
  const type = u32(view, offset);
  if (type === typeCurv) {
    const count = u32(view, offset + 8);
    if (count === null) {
      curve.error = 'the entry count is cut short';
    } else if (count === 0) {
      curve.kind = 'identity';
      curve.points = [[0, 0], [1, 1]];
    } else if (count === 1) {
      const gamma = u16(view, offset + 12);
      if (gamma === null) {
        curve.kind = 'gamma';
        curve.error = 'the gamma is cut short';
      } else {
        curve.kind = 'gamma';
        curve.gamma = gamma / 256;
        curve.points = sampledCurve((x) => Math.pow(x, curve.gamma));
      }
    } else {
      curve.kind = 'table';
      curve.entries = count;
      const room = view.limit > offset + 12 ? Math.floor((view.limit - offset - 12) / 2) : 0;
      const held = Math.min(count, room);
      if (held < count) {
        curve.error = `the curve declares ${count} entries; ${held} lie inside the data`;
      }
      const shown = Math.min(held, mostPoints);
      for (let k = 0; k < shown; k++) {
        const i = shown === 1 ? 0 : Math.round((k * (held - 1)) / (shown - 1));
        curve.points.push([i / (count - 1), u16(view, offset + 12 + 2 * i) / 65535]);
      }
    }
  } else if (type === typePara) {
    curve.kind = 'parametric';
    const para = decodePara(view, offset);
    curve.functionType = para.functionType;
    curve.params = para.params;
    curve.error = para.error;
    if (para.params) {
      curve.points = sampledCurve((x) => evaluateParametric(para.functionType, para.params, x));
    }
  } else {
    curve.error = type === null ? 'its data lies past the end' : `its type '${signatureText(type)}' is not a curve`;
  }
  return curve;
}

// lutAtoBType / lutBtoAType: the channels at bytes 8 and 9, and the grid of its CLUT if any.
function decodeMultiTable(view, offset, type) {
  const inputs = u8(view, offset + 8);
  const outputs = u8(view, offset + 9);
  const note = { kind: type === typeAtoB ? 'mAB' : 'mBA', inputChannels: inputs,
    outputChannels: outputs, gridPoints: null, error: null };
  if (inputs === null || outputs === null) {
    note.error = 'the channel counts are cut short';
    return note;
  }
  const clut = u32(view, offset + 24);
  // The CLUT's grid has one dimension per input channel in both directions.
  if (clut !== null && clut !== 0 && inputs <= 16) {
    const grid = [];
    for (let k = 0; k < inputs; k++) {
      const points = u8(view, offset + clut + k);
      if (points === null) {
        note.error = 'the colour look-up table lies past the end';
        return note;
      }
      grid.push(points);
    }
    note.gridPoints = grid;
  }
  return note;
}

// What the report's fixed lines do not show for this tag's data, or null.
function rowNote(view, offset, type, languages) {
  if (type === typeMluc) {
    const mluc = decodeMluc(view, offset, languages);
    return { kind: 'mluc', text: mluc.text, language: mluc.language, records: mluc.records,
      error: mluc.error };
  }
  if (type === typePara) {
    return { kind: 'para', ...decodePara(view, offset) };
  }
  if (type === typeAtoB || type === typeBtoA) {
    return decodeMultiTable(view, offset, type);
  }
  return null;
}

function xyzOf(view, offset) {
  if (u32(view, offset) !== typeXyz) {
    return null;
  }
  const X = s15Fixed16(view, offset + 8);
  const Y = s15Fixed16(view, offset + 12);
  const Z = s15Fixed16(view, offset + 16);
  return X === null || Y === null || Z === null ? null : [X, Y, Z];
}

function chromaticityOf(xyz) {
  if (!xyz) {
    return null;
  }
  const [X, Y, Z] = xyz;
  const sum = X + Y + Z;
  return sum > 0 && Number.isFinite(sum) ? { X, Y, Z, x: X / sum, y: Y / sum } : { X, Y, Z, x: null, y: null };
}

// McCamy's cubic in the chromaticity's distance from his epicentre: within a few kelvin from
// 2500 K to 6500 K near the Planckian locus, so nothing is claimed outside 2000 K to 12 500 K.
export function correlatedColourTemperature(x, y) {
  if (x === null || y === null || y === 0.1858) {
    return null;
  }
  const n = (x - 0.332) / (0.1858 - y);
  const cct = 449 * n * n * n + 3525 * n * n + 6823.3 * n + 5520.33;
  return Number.isFinite(cct) && cct >= 2000 && cct <= 12500 ? cct : null;
}

// The CIE 1960 uv of a black body at `kelvin`, from Planck's law weighted by the
// colour-matching functions (rows of wavelength in nm, xbar, ybar, zbar).
function planckianUv(matching, kelvin) {
  const c2 = 1.4388e7; // second radiation constant in nm K
  let X = 0;
  let Y = 0;
  let Z = 0;
  for (const [nm, xbar, ybar, zbar] of matching) {
    const m = 1 / (Math.pow(nm, 5) * (Math.exp(c2 / (nm * kelvin)) - 1));
    X += m * xbar;
    Y += m * ybar;
    Z += m * zbar;
  }
  const d = X + 15 * Y + 3 * Z;
  return [4 * X / d, 6 * Y / d];
}

// The temperature of the nearest black body in CIE 1960 uv, by its definition: a coarse walk in
// mireds from 1000 K to 100 000 K, then a golden-section search around the best step. Duv is
// the distance, positive above the locus; no temperature is claimed beyond |Duv| 0.05.
export function planckianTemperature(matching, x, y) {
  const d = -2 * x + 12 * y + 3;
  if (!Array.isArray(matching) || matching.length < 2 || x === null || y === null || !(d > 0)) {
    return null;
  }
  const u = 4 * x / d;
  const v = 6 * y / d;
  const distance = (mired) => {
    const [pu, pv] = planckianUv(matching, 1e6 / mired);
    return Math.hypot(u - pu, v - pv);
  };
  const step = 10;
  let best = step;
  let bestDistance = Infinity;
  for (let mired = step; mired <= 1000; mired += step) {
    const here = distance(mired);
    if (here < bestDistance) {
      best = mired;
      bestDistance = here;
    }
  }
  let low = Math.max(best - step, 10);
  let high = Math.min(best + step, 1000);
  const golden = (Math.sqrt(5) - 1) / 2;
  for (let k = 0; k < 60; k++) {
    const a = high - golden * (high - low);
    const b = low + golden * (high - low);
    if (distance(a) < distance(b)) {
      high = b;
    } else {
      low = a;
    }
  }
  const mired = (low + high) / 2;
  if (mired < 10.01 || mired > 999.99) {
    return null; // nearest at the walk's end: no black body is near
  }
  const [pu, pv] = planckianUv(matching, 1e6 / mired);
  const duv = Math.sign(v - pv) * Math.hypot(u - pu, v - pv);
  return Number.isFinite(duv) && Math.abs(duv) <= 0.05 ? { cct: 1e6 / mired, duv } : null;
}

// The white point's temperature: from Planck's law when the colour-matching functions are at
// hand, else McCamy's approximation.
function whiteTemperature(white, matching) {
  if (matching) {
    const found = planckianTemperature(matching, white.x, white.y);
    return { cct: found ? found.cct : null, duv: found ? found.duv : null, cctMethod: 'Planck' };
  }
  return { cct: correlatedColourTemperature(white.x, white.y), duv: null, cctMethod: 'McCamy' };
}

function invert3(m) {
  const [a, b, c, d, e, f, g, h, i] = m;
  const A = e * i - f * h;
  const B = f * g - d * i;
  const C = d * h - e * g;
  const det = a * A + b * B + c * C;
  const scale = Math.max(...m.map(Math.abs));
  if (!Number.isFinite(det) || scale === 0 || Math.abs(det) <= 1e-9 * scale * scale * scale) {
    return null;
  }
  return [A / det, (c * h - b * i) / det, (b * f - c * e) / det,
    B / det, (a * i - c * g) / det, (c * d - a * f) / det,
    C / det, (b * g - a * h) / det, (a * e - b * d) / det];
}

function apply3(m, v) {
  return [m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
    m[6] * v[0] + m[7] * v[1] + m[8] * v[2]];
}

function decodeChad(view, offset) {
  if (u32(view, offset) !== typeSf32) {
    return { matrix: null, error: 'its type is not sf32' };
  }
  const matrix = [];
  for (let k = 0; k < 9; k++) {
    const v = s15Fixed16(view, offset + 8 + 4 * k);
    if (v === null) {
      return { matrix: null, error: `the matrix needs 9 numbers; ${k} lie inside the data` };
    }
    matrix.push(v);
  }
  return { matrix, error: null };
}

const d50White = [0.9642, 1, 0.8249];

// One pass over every entry: what is damaged, the first entry of each known tag, and which
// entries share the data of the rows shown.
function scanEntries(view, sigs, offsets, sizes, n, tableEnd, shown, mostShares) {
  const limit = view.limit;
  const first = new Int32Array(knownTags.length).fill(-1);
  const seen = new Uint32Array(knownTags.length);
  const unexpected = [];
  let unexpectedCount = 0;
  let past = 0;
  let early = 0;
  let unaligned = 0;

  // The shown rows' (offset, size) pairs in an open-addressed table, a quarter full at most.
  let bits = 4;
  while ((1 << bits) < 4 * shown) {
    bits++;
  }
  const slots = 1 << bits;
  const shift = 32 - bits;
  const keyOffset = new Uint32Array(slots);
  const keySize = new Uint32Array(slots);
  const group = new Int32Array(slots).fill(-1);
  const groupOf = new Int32Array(shown);
  let groups = 0;
  for (let i = 0; i < shown; i++) {
    const o = offsets[i];
    const s = sizes[i];
    let slot = (Math.imul(o, 0x9e3779b1) ^ Math.imul(s, 0x85ebca6b)) >>> shift;
    while (group[slot] >= 0 && (keyOffset[slot] !== o || keySize[slot] !== s)) {
      slot = (slot + 1) & (slots - 1);
    }
    if (group[slot] < 0) {
      keyOffset[slot] = o;
      keySize[slot] = s;
      group[slot] = groups++;
    }
    groupOf[i] = group[slot];
  }
  const members = new Int32Array(groups * (mostShares + 1));
  const total = new Uint32Array(groups);

  for (let j = 0; j < n; j++) {
    const o = offsets[j];
    const s = sizes[j];
    if (o + s > limit) {
      past++;
    }
    if (o < tableEnd) {
      early++;
    }
    if ((o & 3) !== 0) {
      unaligned++;
    }
    const place = knownIndex(sigs[j]);
    if (place >= 0) {
      seen[place]++;
      if (first[place] < 0) {
        first[place] = j;
      }
      const type = u32(view, o);
      if (type !== null && !typeAllowed(place, type)) {
        unexpectedCount++;
        // Examples come from the first few such entries, so that a million alike cost nothing.
        if (unexpectedCount <= 64 && unexpected.length < mostExamples) {
          const example = `${knownTags[place][0]} holds '${signatureText(type)}'`;
          if (!unexpected.includes(example)) {
            unexpected.push(example);
          }
        }
      }
    }
    let slot = (Math.imul(o, 0x9e3779b1) ^ Math.imul(s, 0x85ebca6b)) >>> shift;
    for (;;) {
      const g = group[slot];
      if (g < 0) {
        break;
      }
      if (keyOffset[slot] === o && keySize[slot] === s) {
        if (total[g] <= mostShares) {
          members[g * (mostShares + 1) + total[g]] = j;
        }
        total[g]++;
        break;
      }
      slot = (slot + 1) & (slots - 1);
    }
  }
  return { first, seen, unexpected, unexpectedCount, past, early, unaligned, groupOf, members, total };
}

function entryCount(entries) {
  if (!entries || !entries.signature || !entries.offset || !entries.size) {
    return 0;
  }
  return Math.min(entries.signature.length, entries.offset.length, entries.size.length);
}

// What is damaged in the file and its tag table, as sentences.
function fileDamage(view, declaredSize, fileSize, n, declaredTags, scan) {
  const damage = [];

  if (declaredSize !== null && declaredSize > fileSize) {
    damage.push(`The profile declares ${declaredSize} bytes; the file holds ${fileSize}`);
  } else if (declaredSize !== null && declaredSize < fileSize) {
    const after = fileSize - declaredSize;
    damage.push(`The file holds ${after} ${plural(after, 'byte', 'bytes')} after the profile's declared end`);
  }
  if (view.limit < 128) {
    damage.push(`The profile is shorter than its 128-byte header (${view.limit} bytes)`);
  }
  const fileSignature = u32(view, 36);
  if (fileSignature !== null && fileSignature !== fileSignatureAcsp) {
    damage.push(`The file signature is '${signatureText(fileSignature)}', not 'acsp'`);
  }
  if (declaredTags !== null && declaredTags > n) {
    damage.push(`The tag table declares ${declaredTags} entries; ${n} lie inside the profile`);
  }
  if (scan.past > 0) {
    damage.push(`${scan.past} ${plural(scan.past, 'tag points', 'tags point')} past the end`);
  }
  if (scan.unexpectedCount > 0) {
    damage.push(`${scan.unexpectedCount} ${plural(scan.unexpectedCount, 'tag has an unexpected type', 'tags have unexpected types')}: ` +
      scan.unexpected.join(', ') + (scan.unexpectedCount > scan.unexpected.length ? ', ...' : ''));
  }
  if (scan.early > 0) {
    damage.push(`${scan.early} ${plural(scan.early, 'tag starts', 'tags start')} inside the header or the tag table`);
  }
  if (scan.unaligned > 0) {
    damage.push(`${scan.unaligned} ${plural(scan.unaligned, 'tag starts', 'tags start')} at an offset that is not a multiple of 4`);
  }
  const repeated = [];
  scan.seen.forEach((count, place) => {
    if (count > 1 && repeated.length < mostExamples) {
      repeated.push(`${knownTags[place][0]} (${count} times)`);
    }
  });
  if (repeated.length > 0) {
    damage.push(`Tags that appear more than once: ${repeated.join(', ')}`);
  }
  return damage;
}

// The primaries and white adapted back to the native white, with the inverse of the profile's
// chad matrix; or why they cannot be.
function adaptBack(view, chromaticity, chadTag) {
  const chad = decodeChad(chadTag.view, chadTag.offset);
  chromaticity.chad = chad.matrix;
  const inverse = chad.matrix && invert3(chad.matrix);
  if (!chad.matrix) {
    chromaticity.adaptedError = chad.error;
  } else if (!inverse) {
    chromaticity.adaptedError = 'the matrix is singular';
  } else {
    // The native white is what chad takes to the connection space's white, so it is found
    // from the header's illuminant, whichever white the profile's own version stores in wtpt.
    const illuminant = [s15Fixed16(view, 68), s15Fixed16(view, 72), s15Fixed16(view, 76)];
    const pcsWhite = illuminant.every((v) => v !== null) && illuminant[1] > 0 ? illuminant : d50White;
    const back = (p) => (p ? chromaticityOf(apply3(inverse, [p.X, p.Y, p.Z])) : null);
    chromaticity.adapted = { red: back(chromaticity.red), green: back(chromaticity.green),
      blue: back(chromaticity.blue), white: chromaticityOf(apply3(inverse, pcsWhite)) };
  }
}

// The first `shown` entries as the tag table lists them.
function tagRows(view, sigs, offsets, sizes, shown, scan, mostShares, languages) {
  const rows = [];
  for (let i = 0; i < shown; i++) {
    const o = offsets[i];
    const s = sizes[i];
    const type = u32(view, o);
    const g = scan.groupOf[i];
    const shares = [];
    const stored = Math.min(scan.total[g], mostShares + 1);
    for (let k = 0; k < stored && shares.length < mostShares; k++) {
      const j = scan.members[g * (mostShares + 1) + k];
      if (j !== i) {
        shares.push(j);
      }
    }
    const place = knownIndex(sigs[i]);
    rows.push({
      index: i, signature: signatureText(sigs[i]), type: type === null ? null : signatureText(type),
      offset: o, size: s, shares, shareCount: scan.total[g] - 1, pastEnd: o + s > view.limit,
      unexpectedType: place >= 0 && type !== null && !typeAllowed(place, type),
      note: type === null ? null : rowNote(tagView(view, o, s), o, type, languages),
    });
  }
  return rows;
}

// The whole inspection of one profile. `bytes`: the file from offset 0; `declared`: the size its
// first four bytes declare; `entries`: the tag table as the core reads it, { signature, offset,
// size } typed arrays, the table's count (`declaredCount`) and where the entries read end
// (`entriesEnd`); `options`: { languages (the browser's, in order), maxRows (1000, at
// most 100 000), maxShares (8), colourMatching (colourMatching()'s rows, for a Planckian
// temperature; McCamy's without) }. Returns { summary, rows, rowCount, curves, chromaticity },
// plain data that a worker can post.
export function inspectProfile(bytes, declared, entries, options) {
  const opts = options || {};
  const languages = opts.languages;
  const view = makeView(bytes, declared);
  const fileSize = view.bytes.length;
  const declaredSize = typeof declared === 'number' && Number.isFinite(declared) && declared >= 0
    ? Math.floor(declared) : null;
  const n = entryCount(entries);
  const sigs = n ? entries.signature : new Uint32Array(0);
  const offsets = n ? entries.offset : new Uint32Array(0);
  const sizes = n ? entries.size : new Uint32Array(0);
  const wantedRows = Number.isFinite(opts.maxRows) && opts.maxRows >= 0
    ? Math.min(Math.floor(opts.maxRows), mostRows) : defaultRows;
  const shown = Math.min(n, wantedRows);
  const mostShares = Number.isFinite(opts.maxShares) && opts.maxShares >= 0
    ? Math.min(Math.floor(opts.maxShares), 1024) : defaultShares;
  // The table's layout is the core's: it says where the entries end and what the count is.
  const entriesEnd = Number.isFinite(entries?.entriesEnd) ? entries.entriesEnd : 0;
  const scan = scanEntries(view, sigs, offsets, sizes, n, entriesEnd, shown, mostShares);
  const declaredTags = Number.isFinite(entries?.declaredCount) ? entries.declaredCount : null;
  const damage = fileDamage(view, declaredSize, fileSize, n, declaredTags, scan);

  // The data of the first entry of a known tag, confined to its own span.
  const tagAt = (name) => {
    const j = scan.first[knownFor(name)];
    return j < 0 ? null : { index: j, offset: offsets[j], view: tagView(view, offsets[j], sizes[j]) };
  };

  const profileClass = headerSignature(view, 12, classNames);
  let description = null;
  let descriptionLanguage = null;
  const desc = tagAt('desc');
  if (desc) {
    const text = decodeText(desc.view, desc.offset, u32(desc.view, desc.offset), languages);
    description = text.text;
    descriptionLanguage = text.language;
    if (text.error) {
      damage.push(`desc: ${text.error}`);
    }
  } else if (n > 0 || view.limit >= 128) {
    damage.push('There is no description tag (desc)');
  }

  const wtpt = tagAt('wtpt');
  const white = wtpt ? chromaticityOf(xyzOf(wtpt.view, wtpt.offset)) : null;
  if (!wtpt && profileClass && profileClass.signature !== 'link' && view.limit >= 128) {
    damage.push('There is no media white point tag (wtpt)');
  } else if (wtpt && !white) {
    damage.push('wtpt: no XYZ value inside its data');
  }

  const curves = [];
  for (const name of ['rTRC', 'gTRC', 'bTRC', 'kTRC']) {
    const tag = tagAt(name);
    if (tag) {
      const curve = decodeCurve(tag.view, tag.offset, name, tag.index);
      if (curve.error) {
        damage.push(`${name}: ${curve.error}`);
      }
      curves.push(curve);
    }
  }

  const primary = (name) => {
    const tag = tagAt(name);
    return tag ? chromaticityOf(xyzOf(tag.view, tag.offset)) : null;
  };
  const chromaticity = { red: primary('rXYZ'), green: primary('gXYZ'), blue: primary('bXYZ'),
    white, chad: null, adapted: null, adaptedError: null };
  const chadTag = tagAt('chad');
  if (chadTag) {
    adaptBack(view, chromaticity, chadTag);
    if (chromaticity.adaptedError) {
      damage.push(`chad: ${chromaticity.adaptedError}`);
    }
  }

  const rows = tagRows(view, sigs, offsets, sizes, shown, scan, mostShares, languages);

  const version = u8(view, 8);
  const minor = u8(view, 9);
  const intent = u32(view, 64);
  const summary = {
    description, descriptionLanguage,
    profileClass,
    colourSpace: headerSignature(view, 16, spaceNames),
    connectionSpace: headerSignature(view, 20, spaceNames),
    version: version === null || minor === null ? null : `${version}.${minor >> 4}.${minor & 15}`,
    renderingIntent: intent === null ? null
      : { value: intent, name: intent < intentNames.length ? intentNames[intent] : null },
    whitePoint: white && { ...white, ...whiteTemperature(white, opts.colourMatching) },
    tagCount: n, declaredTagCount: declaredTags, declaredSize,
    fileSize, damage,
  };
  return { summary, rows, rowCount: n, curves, chromaticity };
}

// The CIE colour-matching functions' table as rows [nm, xbar, ybar, zbar]: comment lines
// start with '#', then a header line, then one wavelength a line.
export function colourMatching(csvText) {
  const rows = [];
  for (const line of String(csvText).split(/\r?\n/)) {
    if (line.startsWith('#')) {
      continue;
    }
    const fields = line.split(',').map(Number);
    if (fields.length === 4 && fields.every(Number.isFinite)) {
      rows.push(fields);
    }
  }
  return rows;
}

// The CIE 1931 2° spectral locus, 360 to 700 nm, derived from the colour-matching functions.
export function spectralLocus(csvText) {
  const points = [];
  for (const [nm, xbar, ybar, zbar] of colourMatching(csvText)) {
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
