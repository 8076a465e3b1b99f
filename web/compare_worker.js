// The worker's comparison of two files: each profile (or the one inside an image) opened in the
// module, compared by the core (velunor_compare), answered as { a, b, compare }.

const address = (pointer) => pointer >>> 0;

// The comparison from the module ({ a, b, compare }), or { failure }, or { refused: { profile,
// reason } } where one of them has no transform to compare by. Both profiles' bytes stay in the
// module's memory until both handles are closed.
function compareInModule(module, profiles) {
  if (typeof module._velunor_compare !== 'function') {
    return { failure: 'this page\'s core cannot compare two profiles' };
  }
  const held = [];
  const hold = (size) => {
    const at = address(module._malloc(Math.max(size, 1)));
    held.push(at);
    return at;
  };
  const handles = [];
  const release = () => {
    handles.forEach((handle) => module._velunor_close(handle));
    held.forEach((at) => module._free(at));
  };
  const lengthAt = hold(4);
  for (const profile of profiles) {
    const data = hold(profile.length);
    if (data && lengthAt) {
      module.HEAPU8.set(profile, data);
    }
    const handle = data && lengthAt ? module._velunor_open(data, profile.length) : 0;
    if (!handle) {
      release();
      return { failure: 'there is not enough memory here for both files' };
    }
    handles.push(handle);
  }
  const at = address(module._velunor_compare(handles[0], handles[1], lengthAt));
  let result = null;
  if (at) {
    const length = module.HEAPU32[lengthAt >>> 2];
    result = JSON.parse(new TextDecoder('utf-8').decode(module.HEAPU8.subarray(at, at + length)));
    module._free(at);
  }
  release();
  if (!result) {
    return { failure: 'there is not enough memory here to compare them' };
  }
  return result.error ? { refused: result.error } : { result };
}

// Answers { id, compare: [fileA, fileB] } with { kind: 'compared', result } or
// { kind: 'failed', message }; `profileOf(module, bytes)` is the worker's (the profile in a
// file's bytes, or the one inside an image: { profile } or { failure }).
export async function answerCompare(event, ready, post, profileOf) {
  const { id, compare } = event.data;
  let module;
  try {
    module = await ready;
  } catch (error) {
    post({ id, kind: 'failed', message: `Velunor's core could not start here (${error})` });
    return;
  }
  const profiles = [];
  for (const [which, file] of [['A', compare[0]], ['B', compare[1]]]) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      post({ id, kind: 'failed', message: `${which} (${file.name}): the file could not be read (${error.name}; it may ` +
        'have moved or changed since it was chosen)' });
      return;
    }
    const read = await profileOf(module, bytes);
    if (read.failure) {
      post({ id, kind: 'failed', message: `${which} (${file.name}): ${read.failure}` });
      return;
    }
    profiles.push(read.profile);
  }
  const answer = compareInModule(module, profiles);
  if (answer.refused) {
    const which = answer.refused.profile === 'a' ? 0 : 1;
    post({ id, kind: 'failed', message: `${which === 0 ? 'A' : 'B'} (${compare[which].name}): ${answer.refused.reason}` });
    return;
  }
  post(answer.failure ? { id, kind: 'failed', message: answer.failure } : { id, kind: 'compared', result: answer.result });
}
