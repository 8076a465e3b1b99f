// The worker: runs Velunor's own examination (the WebAssembly module) off the page's thread.
'use strict';
/* global createVelunor */

const ready = createVelunor();

// Copies `length` bytes at `at` out of the module's memory, then releases them there.
function take(module, at, length) {
  const bytes = module.HEAPU8.slice(at, at + length);
  module._free(at);
  return bytes;
}

onmessage = async (event) => {
  const module = await ready;
  const profile = new Uint8Array(event.data.bytes);
  const data = module._malloc(Math.max(profile.length, 1));
  const words = module._malloc(8);
  if (!data || !words) {
    postMessage({ error: 'There is not enough memory for this profile here.' });
    return;
  }
  module.HEAPU8.set(profile, data);
  // The bytes `velunor FILE` writes, once as to a file and once as to a terminal.
  const report = (terminal) => {
    const at = module._velunor_report(data, profile.length, terminal, words);
    return at ? take(module, at, module.HEAPU32[words >> 2]) : null;
  };
  const exact = report(0);
  const shown = report(1);
  let tags = null;
  let declared = 0;
  const at = module._velunor_tags(data, profile.length, words, words + 4);
  if (at) {
    declared = module.HEAPU32[words >> 2];
    const count = module.HEAPU32[(words + 4) >> 2];
    tags = new Uint32Array(take(module, at, 28 * count).buffer);
  }
  module._free(data);
  module._free(words);
  if (!exact || !shown) {
    postMessage({ error: 'There is not enough memory for this report here.' });
    return;
  }
  const transfer = [exact.buffer, shown.buffer];
  if (tags) {
    transfer.push(tags.buffer);
  }
  postMessage({ exact, shown, declared, tags }, transfer);
};
