// The worker's joined source, as the page holds it: its parts load together in one scope, and
// the requests that end before the WebAssembly core is needed end with what happened.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const zlib = require('node:zlib');

const web = path.join(__dirname, '..', '..', '..', 'web');

// The worker as make_page.py joins it, with a stand-in for the compiled module.
function loadWorker() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-worker-'));
  const stub = path.join(dir, 'module.js');
  fs.writeFileSync(stub, 'var createVelunor = () => new Promise(() => {});\n');
  const source = path.join(dir, 'worker.js');
  execFileSync('python3', [path.join(web, 'make_page.py'), stub, path.join(dir, 'page.html'), source]);
  const posted = [];
  const context = vm.createContext({ postMessage: (message) => posted.push(message), DecompressionStream,
    Blob, Response, TextDecoder, console });
  vm.runInContext(fs.readFileSync(source, 'utf8'), context);
  fs.rmSync(dir, { recursive: true, force: true });
  return { context, posted };
}

async function request(file) {
  const { context, posted } = loadWorker();
  context.onmessage({ data: { id: 7, file, languages: ['en-US'] } });
  for (let i = 0; i < 200 && !posted.some((m) => m.kind !== 'progress'); i++) {
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return posted;
}

test('the parts of the worker load together', () => {
  const { context } = loadWorker();
  assert.strictEqual(typeof context.onmessage, 'function');
});

// An image's bytes as a file: a PNG with no iCCP chunk, and one whose profile is a deflate
// bomb declaring more than the page takes.
const chunk = (type, data) => {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  return Buffer.concat([length, Buffer.from(type, 'latin1'), data, Buffer.alloc(4)]);
};
const png = (...chunks) => Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  ...chunks, chunk('IEND', Buffer.alloc(0))]);
const huge = Buffer.alloc(1 << 20);
huge.writeUInt32BE(0xfffffff0);
const asFile = (bytes) => ({ arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) });

test('requests that end before the examination', async (t) => {
  const cases = [
    { what: 'a file that cannot be read', file: { arrayBuffer: () => Promise.reject(new Error('gone')) },
      message: /^the file could not be read \(Error; it may have moved or changed since it was chosen\)$/ },
    { what: 'an image without a profile', file: asFile(png(chunk('IHDR', Buffer.alloc(13)))),
      message: /^The image holds no ICC profile\.$/ },
    { what: 'an image whose profile is too large', file: asFile(png(chunk('iCCP',
      Buffer.concat([Buffer.from('big\0\0', 'latin1'), zlib.deflateSync(huge)])))),
      message: /^The embedded profile is larger than this page can hold\.$/ },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const posted = await request(c.file);
      assert.deepStrictEqual(posted.map((m) => m.id), posted.map(() => 7));
      const last = posted[posted.length - 1];
      assert.strictEqual(last.kind, 'failed');
      assert.match(last.message, c.message);
    });
  }
});
