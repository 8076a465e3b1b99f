// Builds small JPEG, PNG, TIFF and WebP images in memory, field by field, for the tests of
// the page's image reading.
import zlib from 'node:zlib';

export const ascii = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

export function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export const be16 = (v) => Uint8Array.of(v >> 8, v & 255);
export const be32 = (v) => Uint8Array.of(v >>> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
export const le32 = (v) => Uint8Array.of(v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24);

// A stand-in profile: its size first, 'acsp' where a profile has it, then a recognisable pattern.
export function fakeProfile(size = 200, declared = size) {
  const p = new Uint8Array(size);
  for (let i = 0; i < size; i++) p[i] = (i * 7 + 3) & 255;
  if (size >= 4) p.set(be32(declared), 0);
  if (size >= 40) p.set(ascii('acsp'), 36);
  return p;
}

// JPEG: SOI, the given segments ({ marker, payload }), a token scan, EOI.
export function jpeg(segments) {
  const parts = [Uint8Array.of(0xff, 0xd8)];
  for (const s of segments) parts.push(Uint8Array.of(0xff, s.marker), be16(s.payload.length + 2), s.payload);
  parts.push(Uint8Array.of(0xff, 0xda, 0x00, 0x02, 0x12, 0x34, 0xff, 0xd9));
  return concat(...parts);
}

export const app0 = { marker: 0xe0, payload: concat(ascii('JFIF\0'), Uint8Array.of(1, 2, 0, 0, 1, 0, 1, 0, 0)) };

export function iccSegment(seq, count, data) {
  return { marker: 0xe2, payload: concat(ascii('ICC_PROFILE\0'), Uint8Array.of(seq, count), data) };
}

// The profile cut into `count` APP2 segments, numbered 1..count, listed in `order` (1-based).
export function iccSegments(profile, count, order = [...Array(count)].map((_, i) => i + 1)) {
  const piece = Math.ceil(profile.length / count);
  return order.map((seq) => iccSegment(seq, count, profile.subarray((seq - 1) * piece, seq * piece)));
}

// A chunk's CRC-32 (the polynomial of PNG and zlib), bit by bit: the tests' images are small,
// and the node of Debian 12 has no zlib.crc32.
export function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) {
      crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// PNG: the signature and the given chunks ([type, data]) with their CRCs, then IEND.
export function png(chunks, { end = true } = {}) {
  const parts = [Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)];
  const all = end ? [...chunks, ['IEND', new Uint8Array(0)]] : chunks;
  for (const [type, data] of all) {
    const typed = concat(ascii(type), data);
    parts.push(be32(data.length), typed, be32(crc32(typed)));
  }
  return concat(...parts);
}

export const ihdr = ['IHDR', concat(be32(1), be32(1), Uint8Array.of(8, 2, 0, 0, 0))];
export const idat = ['IDAT', new Uint8Array(zlib.deflateSync(Uint8Array.of(0, 1, 2, 3)))];

export function iccp(profile, { name = 'ICC Profile', method = 0, compressed } = {}) {
  const z = compressed || new Uint8Array(zlib.deflateSync(profile));
  return ['iCCP', concat(ascii(name), Uint8Array.of(0, method), z)];
}

// TIFF: header and a chain of IFDs, each a list of { tag, type, data } entries (count = bytes,
// which suits the BYTE and UNDEFINED types these tests use); values over four bytes follow the
// IFDs. `last` is the last IFD's next-IFD offset, `first` overrides IFD0's offset.
export function tiff(order, ifds, { last = 0, first } = {}) {
  const little = order === 'II';
  const u16 = (v) => (little ? Uint8Array.of(v & 255, v >> 8) : be16(v));
  const u32 = (v) => (little ? le32(v) : be32(v));
  const ifdAt = [];
  let at = 8;
  for (const entries of ifds) {
    ifdAt.push(at);
    at += 2 + entries.length * 12 + 4;
  }
  const tail = [];
  const parts = [ascii(order), u16(42), u32(first === undefined ? (ifds.length ? 8 : 0) : first)];
  ifds.forEach((entries, n) => {
    parts.push(u16(entries.length));
    for (const e of entries) {
      let value = new Uint8Array(4);
      if (e.data.length <= 4) value.set(e.data);
      else {
        value = u32(at);
        tail.push(e.data);
        at += e.data.length;
      }
      parts.push(u16(e.tag), u16(e.type), u32(e.count === undefined ? e.data.length : e.count), value);
    }
    parts.push(u32(n + 1 < ifds.length ? ifdAt[n + 1] : last));
  });
  return concat(...parts, ...tail);
}

// BigTIFF: as tiff() with 8-byte counts, offsets and value fields, 20-byte entries; the
// header's offset size may be given (8 in a sound file).
export function bigTiff(order, ifds, { last = 0, first, offsetSize = 8 } = {}) {
  const little = order === 'II';
  const u16 = (v) => (little ? Uint8Array.of(v & 255, v >> 8) : be16(v));
  const u64 = (v) => {
    const low = (little ? le32 : be32)(v % 2 ** 32);
    const high = (little ? le32 : be32)(Math.floor(v / 2 ** 32));
    return little ? concat(low, high) : concat(high, low);
  };
  const ifdAt = [];
  let at = 16;
  for (const entries of ifds) {
    ifdAt.push(at);
    at += 8 + entries.length * 20 + 8;
  }
  const tail = [];
  const parts = [ascii(order), u16(43), u16(offsetSize), u16(0), u64(first === undefined ? (ifds.length ? 16 : 0) : first)];
  ifds.forEach((entries, n) => {
    parts.push(u64(entries.length));
    for (const e of entries) {
      let value = new Uint8Array(8);
      if (e.data.length <= 8) value.set(e.data);
      else {
        value = u64(e.at === undefined ? at : e.at);
        tail.push(e.data);
        at += e.data.length;
      }
      parts.push(u16(e.tag), u16(e.type), u64(e.count === undefined ? e.data.length : e.count), value);
    }
    parts.push(u64(n + 1 < ifds.length ? ifdAt[n + 1] : last));
  });
  return concat(...parts, ...tail);
}

export const width = { tag: 256, type: 1, data: Uint8Array.of(1) };
export const iccTag = (profile, type = 7) => ({ tag: 34675, type, data: profile });

// WebP: RIFF header and the given chunks ([fourcc, payload]), each padded to an even size.
export function webp(chunks, { riffSize } = {}) {
  const parts = [];
  for (const [fourcc, payload] of chunks) {
    parts.push(ascii(fourcc), le32(payload.length), payload);
    if (payload.length & 1) parts.push(Uint8Array.of(0));
  }
  const body = concat(ascii('WEBP'), ...parts);
  return concat(ascii('RIFF'), le32(riffSize === undefined ? body.length : riffSize), body);
}

export const vp8x = (flags) => ['VP8X', Uint8Array.of(flags, 0, 0, 0, 0, 0, 0, 0, 0, 0)];
export const vp8l = ['VP8L', Uint8Array.of(0x2f, 0, 0, 0, 0)];
export const iccFlag = 0x20;
