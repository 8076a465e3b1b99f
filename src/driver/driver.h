// The whole run of the tool: command line, loading, report stage and exit status.
#pragma once

#include "decode/profile_image.h"
#include "render/output.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The process's run: writes the report of the profile named by argv[1] to standard output
// and returns the exit status, 0 after a complete report and 1 after any failure.
int run_report(int argc, char **argv);

// How many bytes a stream holds when nobody has said: the profile is read up to the size
// it declares.
inline constexpr std::uint64_t unknown_length = UINT64_MAX;

// The whole report of the profile in `in`, as the command line writes it for an opened file:
// the banner, the size line, the header, the tag table and the closing line. Null `in` is a
// file that could not be opened. `length` is what `in` holds, where the caller knows it: a
// declared size beyond it is then a short file at once, without an image of that size.
// Closes `in`; returns the exit status.
int write_report(std::FILE *in, std::uint64_t length, Output &out);

// Reads the declared size and the rest of the profile from `in` into `image`, writing the
// size line and any failure's message to `out`. Returns 0, or 1 after a failure. Does not
// close `in`.
int load_profile(std::FILE *in, std::uint64_t length, Output &out, ProfileImage &image);

struct FreeOutput {
  void operator()(Output *out) const { std::free(out); }
};
using OutputPtr = std::unique_ptr<Output, FreeOutput>;

// A report output on `stream`; null when there is no memory for it.
OutputPtr new_output(std::FILE *stream);
