// velunor-lookup: the arguments, the profile loaded as velunor-check loads it, its transform
// built, then standard input read line by line and each colour written converted.
#include "driver/lookup.h"

#include "conformance/check_text.h"
#include "decode/signature.h"
#include "driver/check.h"
#include "driver/platform.h"
#include "format/layout.h"
#include "record/record.h"
#include "transform/transform.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A line longer than this is not a colour: no line is held whole past it.
constexpr std::size_t longest_line = 4096;
constexpr std::size_t input_block = std::size_t{1} << 16;
constexpr std::size_t output_block = std::size_t{1} << 16;

struct Arguments {
  TransformRequest request;
  const char *file = nullptr;
  bool help = false, version = false;
  std::string error;
};

struct IntentName {
  std::string_view name;
  // cppcheck-suppress unusedStructMember
  Intent intent;
};
constexpr IntentName intents[] = {{"perceptual", Intent::Perceptual},
                                  {"relative", Intent::Relative},
                                  {"saturation", Intent::Saturation},
                                  {"absolute", Intent::Absolute}};

Arguments parse_arguments(int argc, char **argv) {
  Arguments arguments;
  bool options_end = false;
  std::size_t files = 0;
  for (int i = 1; i < argc && arguments.error.empty(); ++i) {
    const std::string_view word = argv[i];
    if (options_end || !word.starts_with('-') || word == "-") {
      arguments.file = argv[i];
      ++files;
    } else if (word == "--") {
      options_end = true;
    } else if (word.starts_with("--intent=")) {
      const std::string_view name = word.substr(9);
      const auto *found = std::find_if(std::begin(intents), std::end(intents),
                                       [&](const IntentName &row) { return row.name == name; });
      if (found == std::end(intents)) {
        arguments.error = "--intent is perceptual, relative, saturation or absolute, not '" +
                          safe_text(name) + "'";
      } else {
        arguments.request.intent = found->intent;
      }
    } else if (word == "--inverse") {
      arguments.request.inverse = true;
    } else if (word == "--pcs=lab" || word == "--pcs=xyz") {
      arguments.request.pcs = word == "--pcs=lab" ? PcsForm::Lab : PcsForm::Xyz;
    } else if (word.starts_with("--tag=")) {
      const std::string_view sig = word.substr(6);
      if (sig.empty() || sig.size() > 4 ||
          !std::all_of(sig.begin(), sig.end(), [](char c) { return c > 0x20 && c < 0x7F; })) {
        arguments.error = "--tag wants a tag signature of 1 to 4 characters, such as A2B0, not '" +
                          safe_text(sig) + "'";
      } else {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
          value = value << 8 | static_cast<std::uint8_t>(k < sig.size() ? sig[k] : ' ');
        }
        arguments.request.tag = value;
      }
    } else if (word == "--help" || word == "-h") {
      arguments.help = true;
    } else if (word == "--version") {
      arguments.version = true;
    } else {
      arguments.error = "unknown option '" + safe_text(word) + "'";
    }
  }
  if (!arguments.error.empty() || arguments.help || arguments.version) {
    return arguments;
  }
  if (files != 1) {
    arguments.error = files == 0 ? "no FILE given" : "one FILE only";
  } else if (std::strcmp(arguments.file, "-") == 0) {
    arguments.error = "the colours come on standard input; the profile must be a FILE";
  }
  return arguments;
}

void say(const std::string &message) {
  const std::string line = "velunor-lookup: " + message + "\n";
  std::fputs(line.c_str(), stderr);
}

// The value of a word of the form [+-]digits[.digits] with at most 15 digits: exactly what
// strtod gives, as both the digits and the power of ten are exact doubles and one division
// rounds correctly. False for any other word, which strtod then reads.
bool plain_decimal(std::string_view word, double &value) {
  std::size_t at = word.empty() || (word[0] != '-' && word[0] != '+') ? 0 : 1;
  std::uint64_t digits = 0;
  std::size_t count = 0;
  std::size_t decimals = 0;
  bool point = false;
  for (; at < word.size(); ++at) {
    const char c = word[at];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9' && count < 15) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      decimals += point ? 1 : 0;
    } else {
      return false;
    }
  }
  if (count == 0) {
    return false;
  }
  constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  value = static_cast<double>(digits) / powers[decimals];
  if (word[0] == '-') {
    value = -value;
  }
  return true;
}

} // namespace

std::size_t put_fixed6(char *text, double value) {
  // No "-0.000000": a value that rounds to zero is written as zero.
  if (!(std::fabs(value) >= 5e-7)) {
    value = 0;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF) - 1075;
  // Outside 2^-17 <= |value| < 2^32 (rare here) snprintf writes it.
  if (exponent < -69 || exponent > -21) {
    const int n = std::snprintf(text, fixed6_room, "%.6f", value);
    return n > 0 ? std::min(static_cast<std::size_t>(n), fixed6_room - 1) : 0;
  }
  // value * 10^6 = mantissa * 15625 * 2^-shift exactly: its 67 bits as a high and a low word.
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = -(exponent + 6); // 15 to 63
  const std::uint64_t low_part = (mantissa & 0xFFFFFFFF) * 15625;
  const std::uint64_t high_part = (mantissa >> 32) * 15625;
  const std::uint64_t low = low_part + (high_part << 32);
  const std::uint64_t high = (high_part >> 32) + (low < low_part ? 1 : 0);
  std::uint64_t scaled = low >> shift | high << (64 - shift);
  // Rounded as printf rounds the exact value: to nearest, a tie to even.
  const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (scaled & 1) != 0)) {
    ++scaled;
  }
  char *at = text;
  if (bits >> 63 != 0) {
    *at++ = '-';
  }
  std::uint64_t whole = scaled / 1000000;
  std::uint64_t fraction = scaled % 1000000;
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (count > 0) {
    *at++ = digits[--count];
  }
  *at++ = '.';
  for (std::size_t k = 6; k-- > 0;) {
    at[k] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return static_cast<std::size_t>(at + 6 - text);
}

bool read_number(std::string_view word, double &value) {
  if (plain_decimal(word, value)) {
    return true;
  }
  char text[64];
  if (word.empty() || word.size() >= sizeof text) {
    return false;
  }
  std::memcpy(text, word.data(), word.size());
  text[word.size()] = '\0';
  char *stop = nullptr;
  value = std::strtod(text, &stop);
  return stop == text + word.size() && std::isfinite(value);
}

namespace {

// The numbers of a line, at most `most` + 1 of them; false for a word that is not a finite
// number.
bool numbers_of(std::string_view line, std::size_t most, Colour &values, std::size_t &count) {
  count = 0;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
      ++at;
    }
    if (at == line.size()) {
      return true;
    }
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
      ++end;
    }
    if (count > most) {
      return false;
    }
    double value = 0;
    if (!read_number(line.substr(at, end - at), value)) {
      return false;
    }
    if (count < values.size()) {
      values[count] = value;
    }
    ++count;
    at = end;
  }
}

const char *what_comes_in(const TransformBuild &built, const TransformRequest &request) {
  if (built.device_in_coded) {
    return "numbers";
  }
  if (!built.input_is_pcs) {
    return "device values";
  }
  return request.pcs == PcsForm::Lab ? "L* a* b* values" : "X Y Z values";
}

// Converts standard input's lines: the exit status, 2 (said on standard error) at the first
// bad line or a failed write.
int convert_lines(const TransformBuild &built, const TransformRequest &request) {
  const Transform &transform = built.transform;
  // Whole blocks to stdout; a line's numbers always fit in the room past a block.
  std::string out(output_block + transform_most_channels * (fixed6_room + 1), '\0');
  std::size_t used = 0;
  std::string line; // a line begun in an earlier block
  std::uint64_t number = 0;
  bool too_long = false;
  const auto flush = [&] {
    const bool written = used == 0 || std::fwrite(out.data(), 1, used, stdout) == used;
    used = 0;
    return written;
  };
  // One line: converted into `out`, or said to be bad.
  const auto take = [&](std::string_view text) {
    ++number;
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    Colour in{};
    std::size_t count = 0;
    if (too_long || !numbers_of(text, transform.inputs, in, count) || count != transform.inputs) {
      flush();
      const std::string shown = safe_text(text.substr(0, 60));
      say("line " + std::to_string(number) + ": wants " + std::to_string(transform.inputs) + " " +
          what_comes_in(built, request) +
          (too_long ? ", not a line this long"
                    : ", not '" + shown + (text.size() > 60 ? "...'" : "'")));
      return false;
    }
    const Colour result = run_transform(transform, in);
    for (std::size_t k = 0; k < transform.outputs; ++k) {
      used += put_fixed6(out.data() + used, result[k]);
      out[used++] = k + 1 < transform.outputs ? ' ' : '\n';
    }
    return true;
  };
  char block[input_block];
  while (true) {
    const std::size_t got = std::fread(block, 1, sizeof block, stdin);
    std::string_view rest(block, got);
    while (!rest.empty()) {
      const std::size_t newline = rest.find('\n');
      const std::string_view piece = rest.substr(0, newline);
      if (line.size() + piece.size() > longest_line) {
        too_long = true;
      } else if (newline == std::string_view::npos || !line.empty()) {
        line.append(piece);
      }
      if (newline == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(newline + 1);
      // A line wholly inside the block is read where it lies.
      if (!take(line.empty() ? piece : std::string_view(line))) {
        return 2;
      }
      line.clear();
      too_long = false;
      if (used >= output_block && !flush()) {
        say("the colours could not be written");
        return 2;
      }
    }
    if (got < sizeof block) {
      break;
    }
  }
  if (std::ferror(stdin) != 0) {
    flush();
    say("standard input cannot be read");
    return 2;
  }
  if ((!line.empty() || too_long) && !take(line)) {
    return 2;
  }
  if (!flush() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    say("the colours could not be written");
    return 2;
  }
  return 0;
}

} // namespace

int run_lookup(int argc, char **argv) {
  argv = utf8_arguments(argc, argv);
  const Arguments arguments = parse_arguments(argc, argv);
  prepare_output(stdout);
  prepare_output(stderr);
  if (arguments.help || arguments.version) {
    const std::string_view text = arguments.help ? lookup_usage : "velunor-lookup 1.00\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (!arguments.error.empty()) {
    const std::string text =
        "velunor-lookup: " + arguments.error + "\n" + std::string(lookup_usage);
    std::fputs(text.c_str(), stderr);
    return 2;
  }
  const std::string name = safe_text(arguments.file);
  errno = 0;
  std::FILE *in = open_profile(arguments.file);
  if (!in) {
    const int error = errno;
    say(name + ": " + (error != 0 ? std::strerror(error) : "cannot be opened"));
    return 2;
  }
  LoadedFile file;
  const LoadFailure failure = load_file(in, file);
  std::fclose(in);
  if (failure != LoadFailure::None) {
    say(name + ": " +
        (failure == LoadFailure::Memory    ? "not enough memory to hold it"
         : failure == LoadFailure::TooLong ? "longer than any profile can be (4 GiB)"
                                           : "cannot be read"));
    return 2;
  }
  const ProfileRecord record =
      read_record(file.image, file.declared_size, file.file_size, {}, RecordNeeds{false, false});
  if (!record.header || file.file_size < smallest_profile) {
    say(name + ": not a profile (shorter than a header and tag count)");
    return 2;
  }
  if (record.header->magic != sig4("acsp")) {
    say(name + ": not an ICC profile (bytes 36-39 are not 'acsp')");
    return 2;
  }
  const std::uint64_t limit =
      std::min<std::uint64_t>({file.image.size, file.declared_size, file.file_size});
  const Extent profile{&file.image, file.declared_size, limit};
  const TransformBuild built = build_transform(record, profile, arguments.request);
  if (!built.error.empty()) {
    say(name + ": no " + (arguments.request.inverse ? "inverse" : "forward") +
        " transform: " + safe_text(built.error));
    return 2;
  }
  prepare_input(stdin);
  return convert_lines(built, arguments.request);
}
