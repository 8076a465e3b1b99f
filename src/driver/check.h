// velunor-check: the command line, each file loaded whole and graded, its verdict and
// findings or its record (JSON Lines) written, and the exit status.
#pragma once

#include "decode/profile_image.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

// What --help writes, and what follows a wrong argument's message on standard error.
inline constexpr std::string_view check_usage =
    "Usage: velunor-check [-q | --json [--boundary] [--language=TAG[,TAG...]]] FILE...\n"
    "       velunor-check [-q | --json] --save-profile=OUT IMAGE\n"
    "       velunor-check --compare [--json [--boundary] [--language=TAG[,TAG...]]] A B\n"
    "Grades each ICC profile FILE against the ICC format: a verdict line per file (valid,\n"
    "warning, noncompliant or critical) and a line per finding. A FILE that is a JPEG, PNG,\n"
    "TIFF or WebP image is graded (or compared) by the profile embedded in it.\n"
    "  -q, --quiet       the verdict lines only\n"
    "  --json            the record of each file, its verdict and findings, as one line of\n"
    "                    JSON (JSON Lines)\n"
    "  --boundary        with --json, also the gamut's outline, slices and surface, as the\n"
    "                    page draws them\n"
    "  --compare A B     the two profiles side by side: the header fields and tags that\n"
    "                    differ, whites, primaries, gamut volumes and the CIEDE2000 of their\n"
    "                    colours (with --json, both records and the comparison, one line)\n"
    "  --language=TAGS   the languages of the record's description, best first, such as\n"
    "                    de-CH,de (en-US when none is given)\n"
    "  --save-profile=OUT  also writes the profile embedded in IMAGE to OUT, byte for byte\n"
    "  --help            this text, on standard output\n"
    "  --version         the version\n"
    "A FILE of - is standard input. Exit status: 0 when every file is valid or has warnings\n"
    "only, 1 when any is noncompliant or critical, 2 when a file cannot be read or the\n"
    "arguments are wrong; with --compare, 0 when they compare, 2 when one cannot be read\n"
    "or has no transform.\n";

// The process's run. Returns the exit status: 0 when every file is valid or has warnings only,
// 1 when any is noncompliant or critical, 2 when a file could not be read, the output could
// not be written or the arguments were wrong (as diff and grep do).
int run_check(int argc, char **argv);

// The most bytes an image's embedded profile may have, inflated or not.
inline constexpr std::uint64_t most_embedded = std::uint64_t{256} << 20;

// The most bytes a file may hold: the most a profile can declare.
inline constexpr std::uint64_t longest_file = UINT32_MAX;

// A file as the check loads it: what the record reads, no more. The image holds file offsets
// 4 to image.size - 1: up to the declared size, or the 128-byte header where the declared
// size is smaller, and never more than the file holds. The bytes after that are counted, not
// held. A file of fewer than 4 bytes leaves an empty image (size 4, no bytes) and a declared
// size of 0.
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

// Loads `in` into `file`, and counts the bytes after the image: a regular file by its
// length, anything else (a pipe, a device) by reading them to its end, up to longest_file
// (nothing is repositioned). Does not close it.
LoadFailure load_file(std::FILE *in, LoadedFile &file);
