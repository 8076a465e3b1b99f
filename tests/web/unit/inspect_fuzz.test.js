// Mutates built profiles and their tag entries at random (seeded) and checks that the inspector's decoding never throws and stays bounded.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as inspect from '../../../web/inspect.js';
import { buildProfile, tag, sig } from './profile_builder.js';

// A small seeded generator (mulberry32), so that a failing iteration can be run again.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, below: (n) => Math.floor(next() * n), pick: (list) => list[Math.floor(next() * list.length)] };
}

// One profile with every kind of data the decoding reads.
const fixture = buildProfile({ version: [4, 3, 0], tags: [
  { sig: 'desc', data: tag.mluc([['en', 'US', 'Display'], ['de', 'DE', 'Bildschirm']]) },
  { sig: 'cprt', data: tag.text('Public domain') },
  { sig: 'dmnd', data: tag.desc('Maker') },
  { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
  { sig: 'chad', data: tag.sf32([1.0479, 0.0229, -0.0502, 0.0296, 0.9904, -0.0171, -0.0092, 0.0151, 0.7519]) },
  { sig: 'rXYZ', data: tag.xyz(0.4361, 0.2225, 0.0139) },
  { sig: 'gXYZ', data: tag.xyz(0.3851, 0.7169, 0.0971) },
  { sig: 'bXYZ', data: tag.xyz(0.1431, 0.0606, 0.7141) },
  { sig: 'rTRC', data: tag.para(4, [2.4, 0.9479, 0.0521, 0.0774, 0.0405, 0.01, 0.02]) },
  { sig: 'gTRC', data: tag.table([0, 1000, 30000, 65535]) },
  { sig: 'bTRC', data: tag.gamma(2.2) },
  { sig: 'kTRC', same: 9 },
  { sig: 'A2B0', data: tag.multi('mAB ', 3, 3, [17, 17, 17]) },
  { sig: 'B2A0', data: tag.multi('mBA ', 3, 4, [9, 9, 9]) },
] });

const types = ['mluc', 'desc', 'text', 'XYZ ', 'sf32', 'curv', 'para', 'mAB ', 'mBA ', 'mft2', '\0\0\0\0'];
const tagNames = ['desc', 'cprt', 'wtpt', 'chad', 'rXYZ', 'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC', 'kTRC', 'A2B0', 'B2A0', 'zzzz'];
const sigNumber = (text) => ((sig(text)[0] << 24) | (sig(text)[1] << 16) | (sig(text)[2] << 8) | sig(text)[3]) >>> 0;

function interesting(random, length) {
  return random.pick([0, 1, 2, 3, 4, 11, 12, 16, 0x7f, 0xff, 0x100, 0xffff, 0x10000, 0x7fffffff, 0x80000000,
    0xfffffffe, 0xffffffff, length, length - 1, length + 1, random.below(2 ** 32), random.below(length + 64)]) >>> 0;
}

function putU32(bytes, at, value) {
  for (let k = 0; k < 4 && at + k < bytes.length; k++) {
    bytes[at + k] = (value >>> (24 - 8 * k)) & 0xff;
  }
}

function mutated(random) {
  let bytes = fixture.bytes.slice();
  const entries = { signature: fixture.entries.signature.slice(), offset: fixture.entries.offset.slice(),
    size: fixture.entries.size.slice() };
  const n = entries.offset.length;
  let declared = fixture.declared;
  for (let m = 1 + random.below(6); m > 0; m--) {
    const i = random.below(n);
    switch (random.below(8)) {
      case 0:
        bytes[random.below(bytes.length)] = random.below(256);
        break;
      case 1:
        putU32(bytes, random.below(bytes.length), interesting(random, bytes.length));
        break;
      case 2: // a field inside a tag's data: counts, offsets and lengths pointing anywhere
        putU32(bytes, entries.offset[i] + 4 * random.below(8), interesting(random, bytes.length));
        break;
      case 3:
        putU32(bytes, entries.offset[i], sigNumber(random.pick(types)));
        break;
      case 4:
        entries.offset[i] = interesting(random, bytes.length);
        break;
      case 5:
        entries.size[i] = interesting(random, bytes.length);
        break;
      case 6:
        entries.signature[i] = sigNumber(random.pick(tagNames));
        break;
      default:
        if (random.below(2)) {
          bytes = bytes.slice(0, random.below(bytes.length + 1));
        } else {
          declared = interesting(random, bytes.length);
        }
    }
  }
  return { bytes, declared, entries };
}

test('random damage never throws and every result stays bounded', () => {
  const random = generator(18);
  const languages = [['de-DE', 'de', 'en-US'], ['ja'], [], ['fr-FR']];
  for (let iteration = 0; iteration < 4000; iteration++) {
    const profile = mutated(random);
    const maxRows = random.below(20);
    let result;
    try {
      result = inspect.inspectProfile(profile.bytes, profile.declared, profile.entries,
        { languages: random.pick(languages), maxRows });
    } catch (error) {
      assert.fail(`iteration ${iteration}: ${error.stack}`);
    }
    const where = `iteration ${iteration}`;
    assert.equal(result.rows.length, Math.min(maxRows, profile.entries.offset.length), where);
    for (const row of result.rows) {
      assert.ok(row.shares.length <= 8 && row.shareCount >= row.shares.length, where);
      assert.ok(!row.note || !row.note.text || row.note.text.length <= 2048, where);
    }
    assert.ok(result.curves.length <= 4, where);
    for (const curve of result.curves) {
      assert.ok(curve.points.length <= 256, where);
      assert.ok(curve.points.every(([x, y]) => x >= 0 && x <= 1 && y >= 0 && y <= 1), `${where}: ${curve.tag}`);
    }
    const { summary } = result;
    assert.ok(summary.description === null || summary.description.length <= 2048, where);
    assert.ok(summary.damage.length <= 20 && summary.damage.every((line) => line.length < 400), where);
    assert.deepEqual(structuredClone(result), result, where);
  }
});
