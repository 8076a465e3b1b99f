// Times the inspector's one pass over 4.4 million tag entries against a bare loop over the same entries, side by side.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as inspect from '../../../web/inspect.js';
import { bytes as join, sig, tag } from './profile_builder.js';

// As large as the largest profiles the page is given: 4.4 million entries, a twelfth of them
// past the end, most sharing a few data blocks; the table's bytes are there but not read.
function largeProfile(count) {
  const tableEnd = 132 + 12 * count;
  const blocks = [tag.gamma(2.2), tag.xyz(0.9642, 1, 0.8249), tag.mluc([['en', 'US', 'Large']]), tag.text('x')];
  const data = join(blocks.map((b) => [b, new Array((4 - (b.length % 4)) % 4).fill(0)]));
  const bytes = new Uint8Array(tableEnd + data.length);
  bytes.set(data, tableEnd);
  const starts = [];
  let at = tableEnd;
  for (const b of blocks) {
    starts.push(at);
    at += b.length + ((4 - (b.length % 4)) % 4);
  }
  const names = ['rTRC', 'wtpt', 'desc', 'cprt', 'zz00', 'gTRC'].map((name) =>
    ((sig(name)[0] << 24) | (sig(name)[1] << 16) | (sig(name)[2] << 8) | sig(name)[3]) >>> 0);
  const entries = { signature: new Uint32Array(count), offset: new Uint32Array(count), size: new Uint32Array(count) };
  for (let i = 0; i < count; i++) {
    const kind = i % 6;
    entries.signature[i] = names[kind];
    entries.offset[i] = i % 12 === 11 ? tableEnd + 4 * (i % 1000) : starts[kind % 4];
    entries.size[i] = i % 12 === 11 ? 0xffffffff : blocks[kind % 4].length;
  }
  return { bytes, declared: bytes.length, entries };
}

// The peer: one bare pass that reads each entry's offset and size and the byte it points at.
function bareLoop({ bytes, entries }) {
  let sum = 0;
  for (let i = 0; i < entries.offset.length; i++) {
    const o = entries.offset[i];
    sum += (o < bytes.length ? bytes[o] : 0) + entries.size[i];
  }
  return sum;
}

test('4.4 million entries in one pass, timed against a bare loop', () => {
  const count = 4400000;
  const profile = largeProfile(count);
  const times = [];
  const peers = [];
  let result;
  for (let round = 0; round < 3; round++) {
    let start = performance.now();
    result = inspect.inspectProfile(profile.bytes, profile.declared, profile.entries, { languages: ['en-US'] });
    times.push(performance.now() - start);
    start = performance.now();
    assert.ok(bareLoop(profile) > 0);
    peers.push(performance.now() - start);
  }
  assert.equal(result.rowCount, count);
  assert.equal(result.rows.length, 1000);
  // Entry 0's data is shared by kinds 0 and 4 of every six: 733 334 + 733 333 entries, less itself.
  assert.deepEqual([result.rows[0].shares, result.rows[0].shareCount], [[4, 6, 10, 12, 16, 18, 22, 24], 1466666]);
  // One entry in twelve (i % 12 = 11) runs past the end: 366 666 of them.
  assert.ok(result.summary.damage.includes('366666 tags point past the end'), result.summary.damage.join('; '));
  const best = Math.min(...times);
  const peer = Math.min(...peers);
  console.log(`inspectProfile over ${count} entries: first ${times[0].toFixed(0)} ms, best ${best.toFixed(0)} ms; ` +
    `bare loop best ${peer.toFixed(0)} ms; ratio ${(best / peer).toFixed(1)}`);
  // One pass over the entries does a few times a bare loop's work (bench/README.md: 100 ms to 14);
  // a pass gone quadratic on the shared blocks does thousands of times more.
  assert.ok(best < 30 * peer, `inspectProfile ${best.toFixed(0)} ms, a bare loop ${peer.toFixed(0)} ms`);
  assert.ok(times[0] < 10000, `${times[0]} ms`);
});
