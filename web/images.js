// What the browser does for the core's image reading: says from a file's first bytes whether
// it may be an image (so the page can say it is taking a profile out), and inflates the
// compressed bytes the core asks for with the browser's own inflater.

// Compressed bytes handed to the inflater at a time: deflate expands a byte at most about a
// thousandfold, so one step of a deflate bomb yields about a megabyte before the count is checked.
const inflateStep = 1024;

// Whether the bytes start as a JPEG, PNG, TIFF (or BigTIFF) or WebP file does; the core's
// image_format decides.
export function mayBeImage(bytes) {
  const spells = (at, text) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));
  return (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) || spells(0, '\x89PNG\r\n\x1a\n') ||
    ['II*\0', 'MM\0*', 'II+\0', 'MM\0+'].some((t) => spells(0, t)) || (spells(0, 'RIFF') && spells(8, 'WEBP'));
}

// Runs a zlib stream through the browser's inflater, compressed bytes a step at a time as the
// output is read, so that a stopped stream inflates little past where it stopped. `read()`
// gives the next inflated chunk, null at the end; it throws for a damaged stream. `stop()`
// ends it.
function inflater(compressed) {
  const stream = new DecompressionStream('deflate');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  let stopped = false;
  (async () => {
    try {
      for (let at = 0; at < compressed.length && !stopped; at += inflateStep) {
        await writer.ready;
        if (stopped) return;
        writer.write(compressed.subarray(at, at + inflateStep)).catch(() => {});
      }
      if (!stopped) await writer.close();
    } catch (e) {
      // The reader reports what went wrong.
    }
  })();
  return {
    read: async () => {
      const { done, value } = await reader.read();
      return done ? null : value instanceof Uint8Array ? value : new Uint8Array(value);
    },
    stop: () => {
      stopped = true;
      reader.cancel().catch(() => {});
      writer.abort().catch(() => {});
    },
  };
}

// The core's requests for one zlib stream, answered by one inflation that goes on from request
// to request (the first asks only for the declared size). `take(most, room)` gives { bytes,
// end }: at most `most` bytes in one buffer made at once, or, where `most` is more than `room`
// (the most the page holds), only counted first and, if the stream ends within `most`,
// inflated again into a buffer of its size. end: 0 at the stream's end, 1 with `most` bytes
// given (none when counted), 2 for a damaged stream, 3 where the browser has no inflater, -1
// when there is no memory for the buffer.
export function inflating(compressed) {
  let stream = null;
  let failed = false;
  const chunks = []; // what was inflated so far, for the next request
  let read = 0;
  let ended = false;
  const next = async () => {
    const chunk = await stream.read();
    if (chunk) {
      chunks.push(chunk);
      read += chunk.length;
    }
    ended = !chunk;
    return chunk;
  };
  const fill = async (out) => {
    let kept = 0;
    for (const chunk of chunks) {
      if (kept === out.length) break;
      const taken = Math.min(chunk.length, out.length - kept);
      out.set(chunk.subarray(0, taken), kept);
      kept += taken;
    }
    while (kept < out.length && !ended) {
      const chunk = await next();
      if (!chunk) break;
      const taken = Math.min(chunk.length, out.length - kept);
      out.set(chunk.subarray(0, taken), kept);
      kept += taken;
    }
    return kept;
  };
  const take = async (most, room) => {
    if (!stream) {
      try {
        stream = inflater(compressed);
      } catch (e) {
        return { bytes: new Uint8Array(0), end: 3 };
      }
    }
    if (failed) return { bytes: new Uint8Array(0), end: 2 };
    try {
      if (most > room) {
        chunks.length = 0; // counted only, nothing kept
        while (read < most && !ended && (await next())) chunks.length = 0;
        if (read >= most) return { bytes: new Uint8Array(0), end: 1 };
        const again = inflating(compressed);
        const whole = await again.take(read, read);
        again.stop();
        return whole.end === 1 ? { bytes: whole.bytes, end: 0 } : whole;
      }
      let out;
      try {
        out = new Uint8Array(most);
      } catch (e) {
        return { bytes: new Uint8Array(0), end: -1 };
      }
      const kept = await fill(out);
      return { bytes: out.subarray(0, kept), end: kept === most ? 1 : 0 };
    } catch (e) {
      failed = true;
      return { bytes: new Uint8Array(0), end: 2 };
    }
  };
  return { take, stop: () => stream && stream.stop() };
}
