// What the page says of two profiles compared, without a document: the tag table side by side,
// the header fields, whites, volumes and the CIEDE2000 figures in words, and the worst colours
// as swatches, all from the core's comparison ({ a, b, compare }).
import { clampLab, labToSrgb } from './gamut3d.js';

const number = (value) => typeof value === 'number' && Number.isFinite(value);
const fixed = (value, digits) => (number(value) ? value.toFixed(digits) : '?');
const grouped = (value) => String(Math.round(value)).replace(/\B(?=(\d{3})+(?!\d))/g, '\u2009');
const list = (value) => (Array.isArray(value) ? value : []);

// The tag table side by side: every signature of A's table in its order, then those only in
// B's; each with its first entry's type and size in A and in B and how they compare, as the
// core says: 'only_a', 'only_b', 'different' (in both, other data) or 'same'.
export function tagRows(a, b, tags) {
  const first = (record) => {
    const found = new Map();
    for (const entry of list(record?.tags)) {
      if (typeof entry?.signature === 'string' && !found.has(entry.signature)) {
        found.set(entry.signature, entry);
      }
    }
    return found;
  };
  const [inA, inB] = [first(a), first(b)];
  const different = new Set(list(tags?.different));
  const onlyA = new Set(list(tags?.only_a));
  const onlyB = new Set(list(tags?.only_b));
  const side = (entry) => (entry ? { type: typeof entry.type === 'string' ? entry.type : null,
    size: number(entry.size) ? entry.size : null } : null);
  const rows = [];
  for (const signature of [...inA.keys(), ...[...inB.keys()].filter((s) => !inA.has(s))]) {
    const [ea, eb] = [inA.get(signature), inB.get(signature)];
    let state = 'same';
    if (onlyA.has(signature) || !eb) {
      state = 'only_a';
    } else if (onlyB.has(signature) || !ea) {
      state = 'only_b';
    } else if (different.has(signature)) {
      state = 'different';
    }
    rows.push({ signature, a: side(ea), b: side(eb), state });
  }
  return rows;
}

export const stateWords = { only_a: 'only in A', only_b: 'only in B', different: 'different data', same: 'the same' };

// A header field's value as the comparison gives it: a text, a number, or an XYZ.
export function fieldText(value) {
  if (typeof value === 'string') {
    return value;
  }
  if (number(value)) {
    return String(value);
  }
  if (value && typeof value === 'object' && ['X', 'Y', 'Z'].every((k) => number(value[k]))) {
    return `${fixed(value.X, 4)}, ${fixed(value.Y, 4)}, ${fixed(value.Z, 4)}`;
  }
  return '?';
}

const fieldNames = {
  size: 'Size', cmm: 'CMM', version: 'Version', version_reserved: 'Version (reserved bytes)', class: 'Class',
  colour_space: 'Colour space', pcs: 'Connection space', date: 'Created', magic: 'File signature',
  platform: 'Platform', flags: 'Flags', manufacturer: 'Manufacturer', model: 'Model', attributes: 'Attributes',
  intent: 'Rendering intent', illuminant: 'Illuminant', creator: 'Creator', id: 'Profile ID', reserved: 'Reserved bytes',
};

// The header fields that differ, each [name, A's, B's].
export function headerRows(header) {
  return list(header).map((row) => [fieldNames[row?.field] ?? String(row?.field), fieldText(row?.a), fieldText(row?.b)]);
}

// A white as the comparison gives it, in words.
export function whiteText(white) {
  if (!white || !number(white.x) || !number(white.y)) {
    return 'none';
  }
  const cct = number(white.cct) ? `, ${grouped(white.cct)} K` : '';
  const duv = number(white.duv) ? `, Duv ${white.duv.toFixed(4)}` : '';
  return `x ${fixed(white.x, 4)}, y ${fixed(white.y, 4)}${cct}${duv}`;
}

// The lines of figures: [term, words] each.
export function figureLines(compare) {
  if (!compare || typeof compare !== 'object') {
    return [];
  }
  const lines = [];
  const { white, volume, coverage, primaries } = compare;
  if (white) {
    const apart = [number(white.delta_xy) ? `Δxy ${white.delta_xy.toFixed(4)}` : null,
      number(white.delta_cct) ? `ΔCCT ${white.delta_cct > 0 ? '+' : ''}${Math.round(white.delta_cct)} K` : null]
      .filter(Boolean);
    lines.push(['White', `A ${whiteText(white.a)}; B ${whiteText(white.b)}${apart.length > 0 ? `; ${apart.join(', ')}` : ''}`]);
  }
  if (primaries && typeof primaries === 'object') {
    const each = ['red', 'green', 'blue'].map((key) => `${key} ${fixed(primaries[key]?.delta_xy, 4)}`);
    lines.push(['Primaries apart (Δxy)', each.join(', ')]);
  }
  if (volume) {
    const v = (value) => (number(value) ? `${grouped(value)} ΔE³` : 'none');
    lines.push(['Gamut volume', `A ${v(volume.a)}; B ${v(volume.b)}; both ${v(volume.common)}`]);
  }
  if (coverage) {
    const share = (value) => (number(value) ? `${(value * 100).toFixed(1)} %` : '?');
    lines.push(['Gamut coverage', `A inside B ${share(coverage.a_in_b)}; B inside A ${share(coverage.b_in_a)}`]);
  }
  const delta = compare.delta_e2000;
  if (delta && typeof delta === 'object') {
    const how = delta.through === 'forward' ? 'both forward' : 'A forward, back through B\'s inverse';
    const grid = number(delta.points) ? `${grouped(delta.points)} device values${number(delta.steps) ? `, ${delta.steps} a channel` : ''}` : 'a device grid';
    lines.push(['ΔE2000', `mean ${fixed(delta.mean, 2)}, 95th percentile ${fixed(delta.p95, 2)}, max ${fixed(delta.max, 2)} ` +
      `over ${grid} (${how})`]);
  } else if (delta === null) {
    lines.push(['ΔE2000', 'not computed: the two profiles do not both give a transform over a grid']);
  }
  return lines;
}

// The worst colours: the device value's words and a swatch each of A's and B's CIELAB, as
// the display shows it (clipped into sRGB); null without a worst colour.
export function worstColours(delta) {
  const worst = delta?.worst;
  if (!worst || typeof worst !== 'object') {
    return null;
  }
  const device = list(worst.device).map((v) => fixed(v, 3)).join(', ');
  const swatch = (which, lab) => {
    const shown = clampLab(lab);
    if (!shown) {
      return { which, lab: null, colour: null, text: `${which}: no colour` };
    }
    const rgb = labToSrgb(shown).map((c) => Math.round(c * 255));
    return { which, lab: shown, colour: `rgb(${rgb.join(', ')})`,
      text: `${which}: L* ${fixed(lab[0], 2)}, a* ${fixed(lab[1], 2)}, b* ${fixed(lab[2], 2)}` };
  };
  return { device, max: number(delta.max) ? delta.max : null, swatches: [swatch('A', worst.a), swatch('B', worst.b)] };
}
