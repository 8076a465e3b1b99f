// The worker's requests that end before the WebAssembly core is needed: each ends with what
// happened, under the request's id. (Images need the core: tests/web/images_test.mjs.)
import test from 'node:test';
import assert from 'node:assert';
import { answering, inBlocks, textBlocks } from '../../../web/worker.js';

// The worker's handler with a stand-in for the compiled module, by default one that never
// starts: a request that got as far as needing it would never end.
async function request(file, ready = new Promise(() => {})) {
  const posted = [];
  ready.catch(() => {}); // a core that fails to start is awaited only once a request needs it
  const onmessage = answering(ready, (message) => posted.push(message));
  onmessage({ data: { id: 7, file, languages: ['en-US'] } });
  for (let i = 0; i < 2000 && !posted.some((m) => m.kind !== 'progress'); i++) {
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return posted;
}

const asFile = (bytes) => ({ arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) });

test('requests that end before the examination', async (t) => {
  const cases = [
    { what: 'a file that cannot be read', file: { arrayBuffer: () => Promise.reject(new Error('gone')) },
      stages: ['reading'],
      message: /^the file could not be read \(Error; it may have moved or changed since it was chosen\)$/ },
    { what: 'a core that cannot start', file: asFile(Buffer.alloc(200)), ready: () => Promise.reject(new Error('no wasm')),
      stages: ['reading', 'examining'], message: /^Velunor's core could not start here \(Error: no wasm\)$/ },
    { what: 'a core that fails inside', file: asFile(Buffer.alloc(200)),
      ready: async () => ({ _malloc: () => { throw new Error('out of order'); } }),
      stages: ['reading', 'examining'], message: /^the examination stopped here \(out of order\)$/ },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const posted = await request(c.file, c.ready?.());
      assert.deepStrictEqual(posted.map((m) => m.id), posted.map(() => 7));
      assert.deepStrictEqual(posted.filter((m) => m.kind === 'progress').map((m) => m.stage), c.stages);
      const last = posted[posted.length - 1];
      assert.strictEqual(last.kind, 'failed');
      assert.match(last.message, c.message);
    });
  }
});

test('the report\'s marks placed by their line numbers, in the blocks of lines the page lays out', () => {
  // 250 lines in blocks of 100: line n reads "line n".
  const text = Array.from({ length: 250 }, (_, n) => `line ${n + 1}\n`).join('');
  const blocks = textBlocks(text);
  assert.deepStrictEqual(blocks.map((b) => b.lines), [100, 100, 50]);
  const placed = inBlocks([{ k: 0, line: 1 }, { k: 1, line: 100 }, { k: 2, line: 101 }, { k: 3, line: 250 },
    { k: 4, line: 251 }, { k: 5, line: 1000 }], blocks);
  // Lines past the text shown get no mark.
  assert.deepStrictEqual(placed.map(({ k, block }) => [k, block]), [[0, 0], [1, 0], [2, 1], [3, 2]]);
  for (const { k, block, offset } of placed) {
    const shown = blocks[block].text;
    assert.strictEqual(shown.slice(offset, shown.indexOf('\n', offset)), `line ${[1, 100, 101, 250][k]}`);
  }
  // A report cut short of its last line feed still places its last line.
  const cut = textBlocks('a\nb\nc');
  assert.deepStrictEqual(inBlocks([{ k: 0, line: 3 }], cut), [{ k: 0, block: 0, offset: 4 }]);
});
