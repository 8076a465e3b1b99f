// Builds small ICC profiles in memory for the inspector's unit tests, with the tag entries the core would hand over.

export function be32(value) {
  const v = value >>> 0;
  return [v >>> 24, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
}

export function be16(value) {
  return [(value >>> 8) & 0xff, value & 0xff];
}

export function sig(text) {
  return [...text].map((c) => c.charCodeAt(0));
}

export function s15(value) {
  return be32(Math.round(value * 65536));
}

export function bytes(...parts) {
  return parts.flat(Infinity);
}

function utf16(text) {
  return [...text].flatMap((c) => be16(c.charCodeAt(0)));
}

// Tag data, one function a type; each returns the bytes from the type signature on.
export const tag = {
  xyz: (X, Y, Z) => bytes(sig('XYZ '), be32(0), s15(X), s15(Y), s15(Z)),
  gamma: (value) => bytes(sig('curv'), be32(0), be32(1), be16(Math.round(value * 256))),
  identity: () => bytes(sig('curv'), be32(0), be32(0)),
  table: (values, count = values.length) => bytes(sig('curv'), be32(0), be32(count), values.map(be16)),
  para: (type, params) => bytes(sig('para'), be32(0), be16(type), be16(0), params.map(s15)),
  // textDescriptionType: the ASCII part (its count may be given), a Unicode part, an empty script code.
  desc: (text, { count = text.length + 1, unicode = null } = {}) => bytes(sig('desc'), be32(0), be32(count),
    sig(text), 0, be32(0), unicode === null ? be32(0) : [be32(unicode.length + 1), utf16(unicode), 0, 0],
    be16(0), 0, new Array(67).fill(0)),
  text: (text) => bytes(sig('text'), be32(0), sig(text), 0),
  // records: [language, country, text]; a record may override its length, offset or the count.
  mluc: (records, { count = records.length, recordSize = 12, at = [] } = {}) => {
    let place = 16 + records.length * recordSize;
    const heads = [];
    const texts = [];
    records.forEach(([language, country, text], i) => {
      const units = utf16(text);
      const where = at[i] === undefined ? place : at[i];
      heads.push(sig(language), sig(country), be32(units.length), be32(where),
        new Array(recordSize - 12).fill(0));
      texts.push(units);
      place += units.length;
    });
    return bytes(sig('mluc'), be32(0), be32(count), be32(recordSize), heads, texts);
  },
  sf32: (values) => bytes(sig('sf32'), be32(0), values.map(s15)),
  // A lutAtoB/lutBtoA head: channels, and a CLUT with the given grid right after it.
  multi: (type, inputs, outputs, grid = null, clutOffset = 32) => bytes(sig(type), be32(0), inputs,
    outputs, be16(0), be32(0), be32(0), be32(0), be32(grid ? clutOffset : 0), be32(0),
    grid ? [grid, new Array(16 - grid.length).fill(0), 2, 0, 0, 0] : []),
  // A whole lut16Type: identity matrix, the tables given (one list of entries a channel) and a
  // CLUT of zeros.
  mft2: (grid, inputTables, outputTables) => bytes(sig('mft2'), be32(0), inputTables.length, outputTables.length, grid, 0,
    [1, 0, 0, 0, 1, 0, 0, 0, 1].map(s15), be16(inputTables[0].length), be16(outputTables[0].length),
    inputTables.map((table) => table.map(be16)), new Array(2 * grid ** inputTables.length * outputTables.length).fill(0),
    outputTables.map((table) => table.map(be16))),
  // A whole lutAtoBType or lutBtoAType: its B, M and A curve sets (lists of curve data, each
  // laid out 4-aligned; M with an identity matrix) and a CLUT of zeros, each placed after the
  // head in the order of their offsets.
  lutAB: (type, inputs, outputs, { a = null, m = null, b, grid = null }) => {
    const padded = (data) => [...data, ...new Array((4 - (data.length % 4)) % 4).fill(0)];
    const parts = [];
    let at = 32;
    const place = (data) => {
      if (!data) {
        return 0;
      }
      const where = at;
      parts.push(data);
      at += data.length;
      return where;
    };
    const set = (curves) => curves && bytes(curves.map((curve) => padded(bytes(curve))));
    const offsetB = place(set(b));
    const offsetMatrix = place(m && bytes([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0].map(s15)));
    const offsetM = place(set(m));
    const clutSize = grid ? grid.reduce((n, g) => n * g, 1) * outputs * 2 : 0;
    const offsetClut = place(grid && padded(bytes(grid, new Array(16 - grid.length).fill(0), 2, 0, 0, 0,
      new Array(clutSize).fill(0))));
    const offsetA = place(set(a));
    return bytes(sig(type), be32(0), inputs, outputs, be16(0), be32(offsetB), be32(offsetMatrix), be32(offsetM),
      be32(offsetClut), be32(offsetA), parts);
  },
  raw: (list) => bytes(list),
};

// A profile: the header fields named, then `tags` in table order. A tag is
// { sig, data } (laid out after the table, 4-aligned), { sig, same: index } (the data of an
// earlier entry) or { sig, offset, size } (an entry pointing anywhere).
export function buildProfile({ version = [2, 1, 0], cls = 'mntr', space = 'RGB ', pcs = 'XYZ ', intent = 0,
  illuminant = [0.9642, 1, 0.8249], fileSignature = 'acsp', tags = [], tagCount = null,
  declared = null, cut = null, extra = 0 } = {}) {
  const tableEnd = 132 + 12 * tags.length;
  const placed = [];
  const data = [];
  let at = tableEnd;
  for (const t of tags) {
    if (t.data) {
      placed.push({ offset: at, size: t.data.length });
      data.push(t.data);
      const padded = t.data.length + ((4 - (t.data.length % 4)) % 4);
      data.push(new Array(padded - t.data.length).fill(0));
      at += padded;
    } else if (t.same !== undefined) {
      placed.push(placed[t.same]);
    } else {
      placed.push({ offset: t.offset, size: t.size });
    }
  }
  const size = at + extra;
  const header = bytes(be32(declared === null ? size : declared), sig('vlnr'), version[0],
    (version[1] << 4) | version[2], 0, 0, sig(cls), sig(space), sig(pcs), new Array(12).fill(0),
    sig(fileSignature), sig('APPL'), be32(0), be32(0), be32(0), be32(0), be32(0), be32(intent),
    illuminant.map(s15), be32(0), new Array(16).fill(0), new Array(28).fill(0));
  const table = bytes(be32(tagCount === null ? tags.length : tagCount),
    tags.map((t, i) => bytes(sig(t.sig), be32(placed[i].offset), be32(placed[i].size))));
  const all = new Uint8Array(size);
  all.set(bytes(header, table, data.flat()));
  const file = cut === null ? all : all.slice(0, cut);
  return {
    bytes: file,
    declared: declared === null ? size : declared,
    // As the core hands them over: the entries, the table's count and where the entries end.
    entries: {
      signature: Uint32Array.from(tags, (t) => new DataView(new Uint8Array(sig(t.sig)).buffer).getUint32(0)),
      offset: Uint32Array.from(placed, (p) => p.offset),
      size: Uint32Array.from(placed, (p) => p.size),
      declaredCount: tagCount === null ? tags.length : tagCount,
      entriesEnd: tableEnd,
    },
  };
}
