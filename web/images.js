// Finds the ICC profile embedded in a JPEG, PNG, TIFF (or BigTIFF) or WebP file, so the page
// can examine it.

// A page that is given no limit still refuses to inflate more than this.
const imageDefaultLimit = 256 * 1024 * 1024;
// Compressed bytes handed to the inflater at a time: deflate expands a byte at most about a
// thousandfold, so one step of a deflate bomb yields about a megabyte before the size is checked.
const imageInflateStep = 1024;
// TIFF files chain a handful of IFDs of a few dozen entries; a longer chain, or more entries
// in all than two full IFDs hold, is damage or a trap (IFDs may overlap, each declaring 65 535
// entries over the same bytes).
const imageMaxTiffIfds = 1024;
const imageMaxTiffEntries = 1 << 17;

const imageNoProfile = 'The image holds no ICC profile.';
const imageTooLarge = 'The embedded profile is larger than this page can hold.';

// The one place that decides whether `width` bytes at `offset` lie inside the data; written so
// that neither side can overflow.
function imageWithin(bytes, offset, width) {
  return (
    Number.isInteger(offset) &&
    Number.isInteger(width) &&
    offset >= 0 &&
    width >= 0 &&
    width <= bytes.length &&
    offset <= bytes.length - width
  );
}

function imageU8(bytes, offset) {
  return imageWithin(bytes, offset, 1) ? bytes[offset] : -1;
}

function imageU16(bytes, offset, little) {
  if (!imageWithin(bytes, offset, 2)) return -1;
  const a = bytes[offset];
  const b = bytes[offset + 1];
  return little ? a | (b << 8) : (a << 8) | b;
}

function imageU32(bytes, offset, little) {
  if (!imageWithin(bytes, offset, 4)) return -1;
  const a = bytes[offset];
  const b = bytes[offset + 1];
  const c = bytes[offset + 2];
  const d = bytes[offset + 3];
  return little
    ? d * 0x1000000 + ((c << 16) | (b << 8) | a)
    : a * 0x1000000 + ((b << 16) | (c << 8) | d);
}

// A 64-bit value: a number up to 2^53 - 1, else a BigInt, which no bounds check lets inside
// the data and which a message still gives exactly.
function imageU64(bytes, offset, little) {
  if (!imageWithin(bytes, offset, 8)) return -1;
  const low = imageU32(bytes, little ? offset : offset + 4, little);
  const high = imageU32(bytes, little ? offset + 4 : offset, little);
  const value = high * 0x100000000 + low;
  return Number.isSafeInteger(value) ? value : (BigInt(high) << 32n) | BigInt(low);
}

// A view (not a copy) of `width` bytes at `offset`, or null when they are not all there.
function imageView(bytes, offset, width) {
  return imageWithin(bytes, offset, width) ? bytes.subarray(offset, offset + width) : null;
}

// Whether the bytes at `offset` spell `text` (ASCII).
function imageSpells(bytes, offset, text) {
  if (!imageWithin(bytes, offset, text.length)) return false;
  for (let i = 0; i < text.length; i++) {
    if (bytes[offset + i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

// The bytes of a Uint8Array, another view or an ArrayBuffer; anything else holds none.
function imageBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) {
    return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  }
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  return new Uint8Array(0);
}

// Recognises an image by its first bytes. Read as a profile, each of these signatures would
// declare a size over 1 GiB, so no plausible profile is ever taken for an image.
export function imageFormat(data) {
  const bytes = imageBytes(data);
  if (imageU8(bytes, 0) === 0xff && imageU8(bytes, 1) === 0xd8 && imageU8(bytes, 2) === 0xff) {
    return 'JPEG';
  }
  if (imageSpells(bytes, 0, '\x89PNG\r\n\x1a\n')) return 'PNG';
  // TIFF (42) and BigTIFF (43), in either byte order.
  if (imageSpells(bytes, 0, 'II*\0') || imageSpells(bytes, 0, 'MM\0*')) return 'TIFF';
  if (imageSpells(bytes, 0, 'II+\0') || imageSpells(bytes, 0, 'MM\0+')) return 'TIFF';
  if (imageSpells(bytes, 0, 'RIFF') && imageSpells(bytes, 8, 'WEBP')) return 'WebP';
  return null;
}

function imageFound(format, profile, detail, limit) {
  if (profile.length > limit) return imageFailed(format, imageTooLarge);
  return { format, profile, detail, error: null };
}

function imageFailed(format, error) {
  return { format, profile: null, detail: '', error };
}

// `damage` is what a walk over the file's structure met where it had to stop.
function imageDamaged(format, damage) {
  const error = `The image is damaged: ${damage}, and no ICC profile was found before that.`;
  return imageFailed(format, error);
}

// JPEG: APP2 segments that start "ICC_PROFILE\0", a 1-based sequence number and the segment
// count; the profile is their payloads joined in sequence order.
function imageJpeg(bytes, limit) {
  const format = 'JPEG';
  const fail = (error) => imageFailed(format, error);
  const parts = []; // indexed by sequence number
  let count = 0;
  let damage = null;
  let at = 2;
  while (at < bytes.length) {
    if (imageU8(bytes, at) !== 0xff) {
      damage = `byte ${at} should start a marker`;
      break;
    }
    while (imageU8(bytes, at) === 0xff) at++; // fill bytes
    const marker = imageU8(bytes, at);
    at++;
    if (marker < 0 || marker === 0xd9 || marker === 0xda) break; // end of file, EOI or SOS
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue; // no length follows
    if (marker === 0x00) {
      damage = `byte ${at - 1} holds no valid marker`;
      break;
    }
    const start = at - 2; // where the segment's marker begins
    const length = imageU16(bytes, at, false);
    if (length < 2) {
      damage =
        length < 0
          ? 'the file ends inside a segment header'
          : `the segment at byte ${start} has length ${length}`;
      break;
    }
    const icc = marker === 0xe2 && imageSpells(bytes, at + 2, 'ICC_PROFILE\0');
    const seq = imageU8(bytes, at + 14);
    const total = imageU8(bytes, at + 15);
    if (!imageWithin(bytes, at, length)) {
      if (icc && total >= 0) {
        return fail(`The image's ICC profile segment ${seq} of ${total} runs past the end of the file.`);
      }
      damage = `the segment at byte ${start} runs past the end of the file`;
      break;
    }
    if (icc) {
      const which = `The image's ICC profile segment at byte ${start}`;
      if (length < 16) return fail(`${which} is too short to be one.`);
      if (total === 0 || seq === 0 || seq > total) {
        return fail(`${which} is numbered ${seq} of ${total}.`);
      }
      if (count !== 0 && total !== count) {
        return fail(`The image's ICC profile segments disagree on their count: ${count} and ${total}.`);
      }
      if (parts[seq]) return fail(`The image's ICC profile segment ${seq} of ${total} appears twice.`);
      count = total;
      parts[seq] = imageView(bytes, at + 16, length - 16);
    }
    at += length;
  }
  if (count === 0) return damage ? imageDamaged(format, damage) : fail(imageNoProfile);
  for (let seq = 1; seq <= count; seq++) {
    if (!parts[seq]) {
      const more = damage ? ` The image is damaged: ${damage}.` : '';
      return fail(`The image's ICC profile segments are incomplete: segment ${seq} of ${count} is missing.${more}`);
    }
  }
  // Every part lies inside the file, so the total is no more than the file holds.
  let size = 0;
  for (let seq = 1; seq <= count; seq++) size += parts[seq].length;
  // Segments may be empty, as long as the profile they make is not.
  if (size === 0) {
    return fail(count === 1 ? "The image's ICC profile segment is empty."
      : `The image's ${count} ICC profile segments are all empty.`);
  }
  if (size > limit) return fail(imageTooLarge);
  const profile = new Uint8Array(size);
  let to = 0;
  for (let seq = 1; seq <= count; seq++) {
    profile.set(parts[seq], to);
    to += parts[seq].length;
  }
  return imageFound(format, profile, count === 1 ? '1 segment' : `${count} segments`, limit);
}

// PNG: the iCCP chunk holds a name, a NUL, compression method 0 and the zlib-compressed profile.
async function imagePng(bytes, limit) {
  const format = 'PNG';
  const fail = (error) => imageFailed(format, error);
  let at = 8;
  while (imageWithin(bytes, at, 8)) {
    const length = imageU32(bytes, at, false);
    const iccp = imageSpells(bytes, at + 4, 'iCCP');
    if (length > 0x7fffffff || !imageWithin(bytes, at + 8, length)) {
      if (iccp) return fail("The image's iCCP chunk runs past the end of the file.");
      return imageDamaged(format, `the chunk at byte ${at} runs past the end of the file`);
    }
    if (iccp) {
      const data = imageView(bytes, at + 8, length);
      let nul = 0;
      while (nul < 80 && imageU8(data, nul) > 0) nul++;
      if (nul === 0 || nul >= 80 || imageU8(data, nul) !== 0) {
        return fail("The image's iCCP chunk has no valid profile name.");
      }
      const method = imageU8(data, nul + 1);
      if (method !== 0) {
        if (method < 0) return fail("The image's iCCP chunk ends before its profile.");
        return fail(`The image's iCCP chunk uses an unknown compression method (${method}).`);
      }
      const inflated = await imageInflate(data.subarray(nul + 2), limit);
      if (inflated.error) return fail(inflated.error);
      return imageFound(format, inflated.profile, 'iCCP chunk', limit);
    }
    if (imageSpells(bytes, at + 4, 'IEND')) break;
    at += 12 + length;
  }
  return fail(imageNoProfile);
}

// Runs a zlib stream through the browser's inflater, handing each inflated chunk to
// `take(chunk)` until it returns false. Compressed bytes go in a step at a time, as the output
// is taken, so that a stopped stream inflates little past where it stopped. Returns 'ended',
// 'stopped' or 'broken'.
async function imageInflating(compressed, take) {
  let stream;
  try {
    stream = new DecompressionStream('deflate');
  } catch (e) {
    return 'broken';
  }
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const state = { stopped: false };
  const feed = async () => {
    try {
      for (let at = 0; at < compressed.length && !state.stopped; at += imageInflateStep) {
        await writer.ready;
        if (state.stopped) return;
        writer.write(compressed.subarray(at, at + imageInflateStep)).catch(() => {});
      }
      if (!state.stopped) await writer.close();
    } catch (e) {
      // The reader reports what went wrong.
    }
  };
  feed();
  let outcome = 'ended';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (!take(imageBytes(value))) {
        outcome = 'stopped';
        break;
      }
    }
  } catch (e) {
    outcome = 'broken';
  }
  state.stopped = true;
  reader.cancel().catch(() => {});
  writer.abort().catch(() => {});
  return outcome;
}

// A zeroed buffer of `size` bytes, or null when there is no memory for it.
function imageAllocate(size) {
  try {
    return new Uint8Array(size);
  } catch (e) {
    return null;
  }
}

// Inflates a zlib stream into one buffer, only as far as the profile it holds. The first four
// inflated bytes are the profile's size: a size the page can hold is allocated at once and the
// stream inflated into it, no further. A size beyond `limit` is damage for the core to report:
// the stream is then inflated once only to count its bytes (refused past `limit`), and again
// into a buffer of that count.
async function imageInflate(compressed, limit) {
  if (typeof DecompressionStream !== 'function') {
    const error = 'This browser cannot inflate the compressed profile of a PNG image.';
    return { profile: null, error };
  }
  const broken = { profile: null, error: "The image's compressed profile is damaged and cannot be inflated." };
  const tooLarge = { profile: null, error: imageTooLarge };
  const head = new Uint8Array(4);
  let profile = null;
  let kept = 0; // bytes inflated so far: into `head`, then into `profile`, or only counted
  let counting = false;
  const outcome = await imageInflating(compressed, (chunk) => {
    let from = 0;
    if (!profile && !counting) {
      from = Math.min(4 - kept, chunk.length);
      head.set(chunk.subarray(0, from), kept);
      kept += from;
      if (kept < 4) return true;
      // A declared size under four still keeps the four bytes that declare it.
      const declared = Math.max(imageU32(head, 0, false), 4);
      if (declared > limit) {
        counting = true;
      } else {
        profile = imageAllocate(declared);
        if (!profile) return false;
        profile.set(head);
      }
    }
    if (counting) {
      kept += chunk.length - from;
      return kept <= limit;
    }
    const taken = Math.min(chunk.length - from, profile.length - kept);
    profile.set(chunk.subarray(from, from + taken), kept);
    kept += taken;
    return kept < profile.length;
  });
  if (outcome === 'broken') return broken;
  if (counting) {
    if (kept > limit) return tooLarge;
    // The whole stream fits: inflated again into a buffer of its size.
    profile = imageAllocate(kept);
    if (!profile) return tooLarge;
    let at = 0;
    const again = await imageInflating(compressed, (chunk) => {
      const taken = Math.min(chunk.length, profile.length - at);
      profile.set(chunk.subarray(0, taken), at);
      at += taken;
      return at < profile.length;
    });
    return again === 'broken' || at < profile.length ? broken : { profile, error: null };
  }
  if (kept === 0) return { profile: null, error: "The image's compressed profile is empty." };
  if (!profile) {
    // The stream ended inside the four bytes of the size, or there was no memory for it.
    return kept < 4 ? { profile: head.slice(0, kept), error: null } : tooLarge;
  }
  // A stream that ends before the declared size gives what it holds.
  return { profile: kept < profile.length ? profile.slice(0, kept) : profile, error: null };
}

// TIFF: tag 34675 in an IFD holds the profile's bytes, inline when they fit in the entry's
// value field. The two layouts, in the file's byte order:
//   classic (42): header 'II'/'MM', 42, IFD0 offset (u32); an IFD is a u16 count, entries of
//     12 bytes (tag u16, type u16, count u32, value or offset u32), the next IFD's offset (u32);
//   BigTIFF (43): header 'II'/'MM', 43, offset size (u16, 8), 0 (u16), IFD0 offset (u64); an IFD
//     is a u64 count, entries of 20 bytes (tag, type, count u64, value or offset u64), the next
//     IFD's offset (u64).
function imageTiff(bytes, limit) {
  const format = 'TIFF';
  const fail = (error) => imageFailed(format, error);
  const little = imageU8(bytes, 0) === 0x49;
  const big = imageU16(bytes, 2, little) === 43;
  const word = big ? 8 : 4; // offsets, counts and value fields
  const read = (offset) => (big ? imageU64(bytes, offset, little) : imageU32(bytes, offset, little));
  const countWidth = big ? 8 : 2;
  const entryWidth = big ? 20 : 12;
  const seen = new Set();
  let entriesRead = 0;
  let ifd = read(big ? 8 : 4);
  let damage = ifd < 0 ? 'the file ends inside its header' : null;
  if (big && ifd >= 0 && (imageU16(bytes, 4, little) !== 8 || imageU16(bytes, 6, little) !== 0)) {
    damage = 'its BigTIFF header does not give 8-byte offsets';
    ifd = 0;
  }
  while (ifd > 0) {
    if (seen.has(ifd)) {
      damage = `its IFD chain loops back to byte ${ifd}`;
      break;
    }
    if (seen.size >= imageMaxTiffIfds) {
      damage = `its IFD chain is longer than ${imageMaxTiffIfds} IFDs`;
      break;
    }
    seen.add(ifd);
    const entries = big ? imageU64(bytes, ifd, little) : imageU16(bytes, ifd, little);
    if (entries < 0 || entries > bytes.length || !imageWithin(bytes, ifd + countWidth, entries * entryWidth)) {
      damage = `the IFD at byte ${ifd} runs past the end of the file`;
      break;
    }
    entriesRead += entries;
    if (entriesRead > imageMaxTiffEntries) {
      damage = `its IFDs hold more than ${imageMaxTiffEntries} entries in all`;
      break;
    }
    for (let i = 0; i < entries; i++) {
      const entry = ifd + countWidth + i * entryWidth;
      if (imageU16(bytes, entry, little) !== 34675) continue;
      const type = imageU16(bytes, entry + 2, little);
      const size = read(entry + 4);
      if (type !== 7 && type !== 1) {
        return fail(`The image's ICC profile tag has type ${type}, not bytes.`);
      }
      if (size === 0) return fail("The image's ICC profile tag is empty.");
      const value = entry + 4 + word;
      const where = size <= word ? value : read(value);
      const profile = imageView(bytes, where, size);
      if (!profile) return fail("The image's ICC profile tag points past the end of the file.");
      if (size > limit) return fail(imageTooLarge);
      return imageFound(format, profile.slice(), 'tag 34675', limit);
    }
    const next = read(ifd + countWidth + entries * entryWidth);
    if (next < 0) {
      damage = `the file ends inside the IFD at byte ${ifd}`;
      break;
    }
    ifd = next;
  }
  return damage ? imageDamaged(format, damage) : fail(imageNoProfile);
}

// WebP: an extended file ('VP8X' first) holds its profile in the payload of an 'ICCP' chunk;
// chunks are padded to an even size.
function imageWebp(bytes, limit) {
  const format = 'WebP';
  const fail = (error) => imageFailed(format, error);
  const declared = imageU32(bytes, 4, true);
  // A RIFF size past the end of the file is taken as "to the end".
  const end = declared >= 4 && imageWithin(bytes, 8, declared) ? 8 + declared : bytes.length;
  const extended = imageSpells(bytes, 12, 'VP8X');
  const flags = imageU8(bytes, 20);
  const flagged = extended && flags >= 0 && (flags & 0x20) !== 0;
  let at = 12;
  while (at <= end - 8) {
    const size = imageU32(bytes, at + 4, true);
    const iccp = imageSpells(bytes, at, 'ICCP');
    if (!imageWithin(bytes, at + 8, size) || at + 8 + size > end) {
      if (iccp) return fail("The image's ICCP chunk runs past the end of the file.");
      // A file that does not say it holds a profile is not taken for a damaged one.
      if (!flagged) return fail(imageNoProfile);
      return imageDamaged(format, `the chunk at byte ${at} runs past the end of the file`);
    }
    if (iccp) {
      if (size === 0) return fail("The image's ICCP chunk is empty.");
      if (size > limit) return fail(imageTooLarge);
      return imageFound(format, imageView(bytes, at + 8, size).slice(), 'ICCP chunk', limit);
    }
    at += 8 + size + (size & 1);
  }
  if (flagged) return fail('The image says it holds an ICC profile, but it has no ICCP chunk.');
  return fail(imageNoProfile);
}

// The image's colour model as its own fields give it: 'grey', 'rgb', 'cmyk' or 'lab'; null where
// they do not say, or say something else, which no profile is held to.
//   JPEG: the frame header's (SOF0-SOF15 but DHT, JPG and DAC) component count, after its
//     length, precision, height and width: 1 grey, 3 RGB or YCbCr (whose profile is RGB), 4
//     CMYK or YCCK as Adobe's APP14 tells (both CMYK to the profile).
//   PNG: IHDR's colour type, after width, height and bit depth: 0 and 4 grey; 2, 3 and 6 RGB
//     (a palette's entries are RGB).
//   TIFF: in the IFD that holds the profile (else the first), PhotometricInterpretation (262):
//     0 and 1 grey, 2 RGB, 6 YCbCr, 8 CIELAB, 5 separated: CMYK when it has 4 samples a pixel
//     (277), no extra samples (338) and CMYK's InkSet (332, 1 by default). A SHORT's value
//     lies at the start of the entry's value field.
//   WebP: lossy or lossless, its pixels are RGB.
export function imageColourModel(data) {
  const bytes = imageBytes(data);
  const format = imageFormat(bytes);
  if (format === 'JPEG') {
    for (let at = 2; at < bytes.length;) {
      if (imageU8(bytes, at) !== 0xff) return null;
      while (imageU8(bytes, at) === 0xff) at++;
      const marker = imageU8(bytes, at);
      at++;
      if (marker < 0 || marker === 0xd9 || marker === 0xda) return null;
      if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;
      const length = imageU16(bytes, at, false);
      if (marker === 0x00 || length < 2) return null;
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return { 1: 'grey', 3: 'rgb', 4: 'cmyk' }[imageU8(bytes, at + 7)] ?? null;
      }
      at += length;
    }
    return null;
  }
  if (format === 'PNG') {
    const type = imageSpells(bytes, 12, 'IHDR') ? imageU8(bytes, 25) : -1;
    return { 0: 'grey', 4: 'grey', 2: 'rgb', 3: 'rgb', 6: 'rgb' }[type] ?? null;
  }
  if (format === 'TIFF') return tiffColourModel(bytes);
  return format === 'WebP' ? 'rgb' : null;
}

function tiffColourModel(bytes) {
  const little = imageU8(bytes, 0) === 0x49;
  const big = imageU16(bytes, 2, little) === 43;
  const word = big ? 8 : 4;
  const read = (offset) => (big ? imageU64(bytes, offset, little) : imageU32(bytes, offset, little));
  const countWidth = big ? 8 : 2;
  const entryWidth = big ? 20 : 12;
  const seen = new Set();
  let entriesRead = 0;
  let chosen = null; // the fields of the IFD that holds the profile, else of the first
  for (let ifd = read(big ? 8 : 4); ifd > 0 && !seen.has(ifd) && seen.size < imageMaxTiffIfds;) {
    seen.add(ifd);
    const entries = big ? imageU64(bytes, ifd, little) : imageU16(bytes, ifd, little);
    entriesRead += Math.max(entries, 0);
    if (entries < 0 || entriesRead > imageMaxTiffEntries || !imageWithin(bytes, ifd + countWidth, entries * entryWidth)) break;
    const field = {};
    let profile = false;
    for (let i = 0; i < entries; i++) {
      const entry = ifd + countWidth + i * entryWidth;
      const tag = imageU16(bytes, entry, little);
      profile ||= tag === 34675;
      if ((tag === 262 || tag === 277 || tag === 332 || tag === 338) && imageU16(bytes, entry + 2, little) === 3) {
        field[tag] = imageU16(bytes, entry + 4 + word, little);
      }
    }
    if (chosen === null || profile) chosen = field;
    if (profile) break;
    ifd = read(ifd + countWidth + entries * entryWidth);
  }
  if (chosen === null) return null;
  const cmyk = (chosen[277] ?? 1) === 4 && chosen[338] === undefined && (chosen[332] ?? 1) === 1;
  return { 0: 'grey', 1: 'grey', 2: 'rgb', 6: 'rgb', 8: 'lab', 5: cmyk ? 'cmyk' : null }[chosen[262]] ?? null;
}

// The profile embedded in an image: { format, profile, detail, error }. `profile` holds the
// profile's exact bytes, or is null and `error` says why in a sentence for the user.
export async function extractProfile(data, options) {
  const bytes = imageBytes(data);
  const given = options && options.limit;
  const limit = Number.isFinite(given) && given >= 0 ? given : imageDefaultLimit;
  const format = imageFormat(bytes);
  if (format === 'JPEG') return imageJpeg(bytes, limit);
  if (format === 'PNG') return imagePng(bytes, limit);
  if (format === 'TIFF') return imageTiff(bytes, limit);
  if (format === 'WebP') return imageWebp(bytes, limit);
  return imageFailed(null, 'The file is not a JPEG, PNG, TIFF or WebP image.');
}

