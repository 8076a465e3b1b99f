// The worker's entry: starts Velunor's WebAssembly module and answers the page's requests.
// build.sh bundles it with the module Emscripten made ('velunor-module') and the module's
// code, gzipped ('velunor-code').
import createVelunor from 'velunor-module';
import gzippedCode from 'velunor-code';
import { answering } from './worker.js';

// The code inflated by the browser's own inflater, then handed to the module, which then
// fetches nothing.
async function startModule() {
  const inflated = new Blob([gzippedCode]).stream().pipeThrough(new DecompressionStream('gzip'));
  const wasmBinary = new Uint8Array(await new Response(inflated).arrayBuffer());
  return createVelunor({ wasmBinary });
}

self.onmessage = answering(startModule(), (message) => self.postMessage(message));
