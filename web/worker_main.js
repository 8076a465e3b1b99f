// The worker's entry: starts Velunor's WebAssembly module and answers the page's requests.
// build.sh bundles it with the module Emscripten made ('velunor-module') and the CIE table.
import createVelunor from 'velunor-module';
import cieTable from './cie1931-2deg-5nm.csv';
import { answering } from './worker.js';

self.onmessage = answering(createVelunor(), cieTable, (message) => self.postMessage(message));
