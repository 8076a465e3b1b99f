// velunor-check: the command line, each file loaded whole and graded, its verdict and
// findings or its record (JSON Lines) written, and the exit status.
#pragma once

#include "decode/profile_image.h"

#include <cstdint>
#include <cstdio>

// The process's run. Returns the exit status: 0 when every file is valid or has warnings only,
// 1 when any is noncompliant or critical, 2 when a file could not be read, the output could
// not be written or the arguments were wrong (as diff and grep do).
int run_check(int argc, char **argv);

// The most bytes a file may hold: the most a profile can declare.
inline constexpr std::uint64_t longest_file = UINT32_MAX;

// A file as the check loads it. The image holds file offsets 4 to image.size - 1: up to the
// declared size where 132 <= declared <= the file's length, else all of the file, so that a
// damaged size field still leaves the rest to be read. A file of fewer than 4 bytes leaves an
// empty image (size 4, no bytes) and a declared size of 0.
struct LoadedFile {
  ProfileImage image;
  std::uint32_t declared_size = 0;
  std::uint64_t file_size = 0; // every byte the file held
};

enum class LoadFailure {
  None,
  Read,    // the stream reported an error
  Memory,  // the bytes to hold could not be allocated
  TooLong, // more than longest_file bytes
};

// Reads `in` to its end into `file` (a pipe too: nothing is repositioned). Does not close it.
LoadFailure load_file(std::FILE *in, LoadedFile &file);
