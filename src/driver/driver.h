// The whole run of the tool: command line, loading, report stage and exit status.
#pragma once

#include "decode/output.h"
#include "decode/profile_image.h"

#include <cstdint>
#include <cstdio>

// The process's run: writes the report of the profile named by argv[1] to standard output
// and returns the exit status, 0 after a complete report and 1 after any failure.
int run_report(int argc, char **argv);

// The two banner lines that open every run's output.
void put_banner(Output &out);

// Reads the declared size and the rest of the profile from `in` into `image`, writing the
// size line. Returns 0, or 1 after writing the failure's message. Does not close `in`.
int load_profile(std::FILE *in, Output &out, ProfileImage &image);

// A report output on `stream`, from the C allocator (release with std::free); null when
// there is no memory for it.
Output *new_output(std::FILE *stream);

// Everything after the open: loads the profile from `in` (which it closes), writes the size
// line, the report and the closing line to `out`, and returns the exit status.
int examine(std::FILE *in, Output &out);
