// The worker's comparison of two files: each profile (or the one inside an image) opened in the
// module, compared by the core (velunor_compare), answered as { a, b, compare }.

const address = (pointer) => pointer >>> 0;

// The comparison's JSON from the module, or { failure }. Both profiles' bytes stay in the
// module's memory until both handles are closed.
function compareInModule(module, profiles, languages) {
  if (typeof module._velunor_compare !== 'function') {
    return { failure: 'this page\'s core cannot compare two profiles' };
  }
  const text = new TextEncoder().encode(`${languages.join(',')}\0`);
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
  const wanted = hold(text.length);
  for (const profile of profiles) {
    const data = hold(profile.length);
    if (data && lengthAt && wanted) {
      module.HEAPU8.set(profile, data);
    }
    const handle = data && lengthAt && wanted ? module._velunor_open(data, profile.length) : 0;
    if (!handle) {
      release();
      return { failure: 'there is not enough memory here for both files' };
    }
    handles.push(handle);
  }
  module.HEAPU8.set(text, wanted);
  const at = address(module._velunor_compare(handles[0], handles[1], wanted, lengthAt));
  const result = at ? JSON.parse(new TextDecoder('utf-8').decode(module.HEAPU8.subarray(at, at + module.HEAPU32[lengthAt >>> 2])))
    : null;
  release();
  return result ? { result } : { failure: 'there is not enough memory here to compare them' };
}

// Answers { id, compare: [fileA, fileB], languages } with { kind: 'compared', result } or
// { kind: 'failed', message }; `readProfile` is the worker's (the profile in a file or image).
export async function answerCompare(event, ready, post, readProfile) {
  const { id, compare, languages } = event.data;
  const profiles = [];
  for (const [which, file] of [['A', compare[0]], ['B', compare[1]]]) {
    const read = await readProfile(file, () => {});
    if (read.failure) {
      post({ id, kind: 'failed', message: `${which} (${file.name}): ${read.failure}` });
      return;
    }
    profiles.push(read.profile);
  }
  let module;
  try {
    module = await ready;
  } catch (error) {
    post({ id, kind: 'failed', message: `Velunor's core could not start here (${error})` });
    return;
  }
  const tags = Array.isArray(languages) ? languages.filter((tag) => typeof tag === 'string' && !tag.includes(',')) : [];
  const answer = compareInModule(module, profiles, tags);
  post(answer.failure ? { id, kind: 'failed', message: answer.failure } : { id, kind: 'compared', result: answer.result });
}
