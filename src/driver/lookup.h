// velunor-lookup: the command line, the profile loaded and its transform built, and each
// colour of standard input converted to a line of standard output.
#pragma once

#include <cstddef>
#include <string_view>

// What --help writes, and what follows a wrong argument's message on standard error.
inline constexpr std::string_view lookup_usage =
    "Usage: velunor-lookup [--intent=perceptual|relative|saturation|absolute] [--inverse]\n"
    "                      [--pcs=lab|xyz] [--tag=SIG] FILE\n"
    "Converts each colour of standard input, one a line, through the ICC profile FILE.\n"
    "  --intent=INTENT  the rendering intent (relative colorimetric when none is given)\n"
    "  --inverse        from the connection space to the device: lines of L* a* b* (or X Y Z)\n"
    "                   in, device values out\n"
    "  --pcs=lab|xyz    the connection space as CIELAB D50 (the default) or XYZ with Y of\n"
    "                   the white 1\n"
    "  --tag=SIG        the LUT tag to run (such as A2B2), in place of the intent's choice\n"
    "  --help           this text, on standard output\n"
    "  --version        the version\n"
    "A line holds the device values, 0 to 1 for each channel, or with --inverse the\n"
    "connection space's three; the output has six decimals. Exit status: 0 when every line\n"
    "was converted, 2 at the first line that is not the right count of numbers, for a file\n"
    "that cannot be read or has not the transform asked for, or wrong arguments.\n";

// The process's run; returns the exit status (0, or 2 as the usage says).
int run_lookup(int argc, char **argv);

// The pieces, for the tests. The room put_fixed6 may write into: the largest double has 309
// digits before the point.
inline constexpr std::size_t fixed6_room = 320;
// `value` with six decimals into `text`, the same bytes as "%.6f" (the exact binary value
// rounded to nearest, a tie to even), but "0.000000" for what rounds to zero; its length.
std::size_t put_fixed6(char *text, double value);
// A word as strtod reads it, all of it; false for anything else or a value that is not finite.
bool read_number(std::string_view word, double &value);
