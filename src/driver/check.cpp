// velunor-check: the command line, each file loaded whole and graded, its verdict and
// findings written as lines or its record as JSON Lines, and the exit status.
#include "driver/check.h"

#include "compare/compare.h"
#include "conformance/check_text.h"
#include "conformance/findings_json.h"
#include "conformance/rules.h"
#include "decode/decode.h"
#include "driver/platform.h"
#include "record/record.h"
#include "record/record_json.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The header, which the record reads where the file holds it, whatever the declared size.
constexpr std::uint32_t header_bytes = 128;

// The first room for the bytes where the declared size cannot be had (it doubles as they
// come), and the scratch the bytes after the image are counted through.
constexpr std::size_t first_capacity = std::size_t{1} << 16;

// Records are handed to standard output in blocks of about this size.
constexpr std::size_t output_block = std::size_t{1} << 18;

struct Arguments {
  bool json = false;
  bool quiet = false;
  bool compare = false;
  bool help = false;
  bool version = false;
  Languages languages; // views into argv, which lives as long as the process
  std::vector<const char *> files;
  std::string error; // what is wrong with the arguments, or empty
};

// A language tag as BCP 47 writes them: letters and digits in parts joined by hyphens.
bool plausible_language(std::string_view tag) {
  if (tag.empty() || tag.size() > 35 || tag.front() == '-' || tag.back() == '-') {
    return false;
  }
  for (const char c : tag) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') {
      return false;
    }
  }
  return true;
}

void take_languages(std::string_view list, Arguments &arguments) {
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view tag = list.substr(start, comma - start);
    if (!plausible_language(tag)) {
      arguments.error = "--language wants tags such as de-CH,de, not '" + safe_text(list) + "'";
      return;
    }
    arguments.languages.push_back(tag);
    if (comma == std::string_view::npos) {
      return;
    }
    start = comma + 1;
  }
}

Arguments parse_arguments(int argc, char **argv) {
  Arguments arguments;
  constexpr std::string_view language_option = "--language=";
  bool options_end = false;
  for (int i = 1; i < argc && arguments.error.empty(); ++i) {
    const std::string_view word = argv[i];
    if (options_end || word == "-" || !word.starts_with('-')) {
      arguments.files.push_back(argv[i]);
    } else if (word == "--") {
      options_end = true;
    } else if (word == "--json") {
      arguments.json = true;
    } else if (word == "--compare") {
      arguments.compare = true;
    } else if (word == "-q" || word == "--quiet") {
      arguments.quiet = true;
    } else if (word.starts_with(language_option)) {
      take_languages(word.substr(language_option.size()), arguments);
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
  if (arguments.json && arguments.quiet) {
    arguments.error = "-q and --json do not go together: the record is all or nothing";
  } else if (arguments.compare && arguments.quiet) {
    arguments.error = "-q and --compare do not go together: the comparison has no verdict lines";
  } else if (arguments.compare && arguments.files.size() != 2) {
    arguments.error = "--compare takes two FILEs, A and B";
  } else if (arguments.files.empty()) {
    arguments.error = "no FILE given";
  }
  return arguments;
}

// Hands `out` to standard output and empties it; false when the write failed.
bool flush_records(std::string &out) {
  const bool written = out.empty() || std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  out.clear();
  return written;
}

void report_failure(const char *name, const char *reason) {
  std::string message = "velunor-check: ";
  message += safe_text(name);
  message += ": ";
  message += reason;
  message += '\n';
  std::fputs(message.c_str(), stderr);
}

const char *load_failure_reason(LoadFailure failure) {
  switch (failure) {
  case LoadFailure::Read: return "cannot be read";
  case LoadFailure::Memory: return "not enough memory to hold it";
  case LoadFailure::TooLong: return "longer than any profile can be (4 GiB)";
  case LoadFailure::None: break;
  }
  return "";
}

// Loads the file `name` (- is standard input) into `file`; false when it cannot be read, which
// is said on standard error (after the lines in `out`, handed out first, so that the two
// streams keep their order on a terminal).
bool load_named(const char *name, LoadedFile &file, std::string &out) {
  const bool standard_input = std::strcmp(name, "-") == 0;
  errno = 0;
  std::FILE *in = standard_input ? stdin : open_profile(name);
  if (!in) {
    const int error = errno;
    flush_records(out);
    report_failure(name, error != 0 ? std::strerror(error) : "cannot be opened");
    return false;
  }
  errno = 0;
  const LoadFailure failure = load_file(in, file);
  const int error = errno;
  if (!standard_input) {
    std::fclose(in);
  }
  if (failure != LoadFailure::None) {
    flush_records(out);
    std::string reason = load_failure_reason(failure);
    if (failure == LoadFailure::Read && error != 0) {
      reason = reason + ": " + std::strerror(error);
    }
    report_failure(name, reason.c_str());
    return false;
  }
  return true;
}

// What a file's examination came to.
enum class Outcome { Unreadable, Passed, Failed };

// The verdict and findings of one file, or its record, appended to `out`.
Outcome check_file(const char *name, const Arguments &arguments, std::string &out) {
  LoadedFile file;
  if (!load_named(name, file, out)) {
    return Outcome::Unreadable;
  }
  // The lines need only what the rules read; the record all of it.
  const RecordNeeds needs{arguments.json, arguments.json, arguments.json};
  const ProfileRecord record =
      read_record(file.image, file.declared_size, file.file_size, arguments.languages, needs);
  file.image.bytes.reset();
  const std::vector<Finding> findings = check_record(record);
  if (arguments.json) {
    write_record_json(record, name, out, findings_json(findings));
    out += '\n';
  } else {
    out += verdict_line(name, findings);
    out += '\n';
    for (std::size_t i = 0; !arguments.quiet && i < findings.size(); ++i) {
      out += finding_line(findings[i]);
      out += '\n';
    }
  }
  const Verdict graded = verdict(findings);
  return graded == Verdict::Valid || graded == Verdict::Warning ? Outcome::Passed : Outcome::Failed;
}

// The record of a file, as --json writes it: its verdict and findings last.
std::string record_json(const ProfileRecord &record, const char *name) {
  std::string text;
  write_record_json(record, name, text, findings_json(check_record(record)));
  return text;
}

// velunor-check --compare A B: both loaded and read whole, then compared, into `out`. The exit
// status: 0 when they compare, 2 when one cannot be read or has no transform to compare by.
int compare_files(const Arguments &arguments, std::string &out) {
  std::array<LoadedFile, 2> files;
  std::array<ProfileRecord, 2> records;
  std::array<ComparedProfile, 2> sides;
  for (std::size_t k = 0; k < 2; ++k) {
    LoadedFile &file = files[k];
    if (!load_named(arguments.files[k], file, out)) {
      return 2;
    }
    records[k] = read_record(file.image, file.declared_size, file.file_size, arguments.languages);
    // Reads stop where the record's do.
    const std::uint64_t limit =
        file.file_size >= 4
            ? std::min<std::uint64_t>({file.image.size, file.declared_size, file.file_size})
            : 0;
    sides[k] = {&records[k], Extent{&file.image, file.declared_size, limit}};
  }
  const CompareRefusal refusal = compare_refusal(sides[0], sides[1]);
  if (!refusal.reason.empty()) {
    report_failure(arguments.files[refusal.a ? 0 : 1], safe_text(refusal.reason).c_str());
    return 2;
  }
  const CompareRecord compare = compare_profiles(sides[0], sides[1]);
  if (!arguments.json) {
    out += compare_text(compare, safe_text(arguments.files[0]), safe_text(arguments.files[1]),
                        records[0].header->colour_space);
    return 0;
  }
  JsonWriter w;
  w.out = std::move(out);
  json_object_begin(w);
  json_key(w, "a");
  json_raw(w, record_json(records[0], arguments.files[0]));
  json_key(w, "b");
  json_raw(w, record_json(records[1], arguments.files[1]));
  write_compare_json(w, compare);
  json_object_end(w);
  out = std::move(w.out);
  out += '\n';
  return 0;
}

} // namespace

LoadFailure load_file(std::FILE *in, LoadedFile &file) {
  file = LoadedFile{};
  file.image.size = 4;
  std::uint8_t word[4];
  const std::size_t start = std::fread(word, 1, sizeof word, in);
  file.file_size = start;
  if (start < sizeof word) {
    return std::ferror(in) != 0 ? LoadFailure::Read : LoadFailure::None;
  }
  file.declared_size = be32_value(word);
  // The bytes after the size word that the record reads: up to the declared size, and the
  // header's even where the size says less. They are the first allocation, so that a whole
  // profile is read in one go, straight into its image.
  const std::size_t most_held = std::max(file.declared_size, header_bytes) - 4u;
  std::size_t capacity = most_held;
  std::uint8_t *bytes = allocate_image(capacity);
  if (!bytes && capacity > first_capacity) {
    capacity = first_capacity; // a declared size far beyond what this system can give
    bytes = allocate_image(capacity);
  }
  file.image.bytes.reset(bytes);
  if (!bytes) {
    return LoadFailure::Memory;
  }
  std::size_t held = 0;
  bool ended = false;
  while (!ended && held < most_held) {
    if (held == capacity) {
      // More than was thought: twice the room, up to the most the image may hold. A large
      // block moves by remapping its pages, not by copying them.
      const std::size_t grown = capacity > most_held / 2 ? most_held : capacity * 2;
      auto *larger = static_cast<std::uint8_t *>(std::realloc(bytes, grown));
      if (!larger) {
        return LoadFailure::Memory;
      }
      (void)file.image.bytes.release(); // now owned as `larger`
      file.image.bytes.reset(larger);
      bytes = larger;
      capacity = grown;
    }
    const std::size_t wanted = capacity - held;
    const std::size_t got = std::fread(bytes + held, 1, wanted, in);
    held += got;
    ended = got < wanted;
  }
  file.image.size = static_cast<std::uint32_t>(4 + held);
  file.file_size = 4 + held;
  // The rest is counted, not held. Most files end here: one byte tells, before any room is
  // made for more. A regular file's length says the rest; a stream's is read to its end.
  if (ended || std::fread(word, 1, 1, in) != 1) {
    return std::ferror(in) != 0 ? LoadFailure::Read : LoadFailure::None;
  }
  file.file_size += 1;
  if (const std::optional<std::uint64_t> after = bytes_after(in)) {
    file.file_size += *after;
    return file.file_size > longest_file ? LoadFailure::TooLong : LoadFailure::None;
  }
  const std::unique_ptr<std::uint8_t[], FreeBytes> scratch(allocate_image(first_capacity));
  if (!scratch) {
    return LoadFailure::Memory;
  }
  for (std::size_t got = first_capacity; got == first_capacity;) {
    got = std::fread(scratch.get(), 1, first_capacity, in);
    file.file_size += got;
    if (file.file_size > longest_file) {
      return LoadFailure::TooLong;
    }
  }
  return std::ferror(in) != 0 ? LoadFailure::Read : LoadFailure::None;
}

int run_check(int argc, char **argv) {
  argv = utf8_arguments(argc, argv);
  const Arguments arguments = parse_arguments(argc, argv);
  prepare_output(stdout);
  prepare_output(stderr); // its line feeds as they are, as standard output's
  if (arguments.help || arguments.version) {
    const std::string_view text = arguments.help ? check_usage : "velunor-check 1.00\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (!arguments.error.empty()) {
    const std::string text = "velunor-check: " + arguments.error + "\n" + std::string(check_usage);
    std::fputs(text.c_str(), stderr);
    return 2;
  }
  prepare_input(stdin);
  std::string out;
  out.reserve(output_block * 2);
  int status = 0;
  bool written = true;
  if (arguments.compare) {
    status = compare_files(arguments, out);
  }
  for (std::size_t i = 0; !arguments.compare && i < arguments.files.size(); ++i) {
    const char *name = arguments.files[i];
    // A file that cannot be read outranks one that fails, as for diff and grep.
    switch (check_file(name, arguments, out)) {
    case Outcome::Unreadable: status = 2; break;
    case Outcome::Failed: status = std::max(status, 1); break;
    case Outcome::Passed: break;
    }
    if (out.size() >= output_block) {
      written = flush_records(out);
    }
    if (!written || std::ferror(stdout) != 0) {
      written = false;
      break; // a full disk or a closed pipe takes no more
    }
  }
  written = written && flush_records(out) && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!written) {
    std::fputs("velunor-check: the records could not be written\n", stderr);
    return 2;
  }
  return status;
}
