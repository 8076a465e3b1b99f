// The worker's entry: starts Velunor's WebAssembly module and answers the page's requests.
// build.sh bundles it with the module Emscripten made ('velunor-module').
import createVelunor from 'velunor-module';
import { answering } from './worker.js';

self.onmessage = answering(createVelunor(), (message) => self.postMessage(message));
