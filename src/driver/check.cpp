// velunor-check: the command line, each file loaded whole and graded, its verdict and
// findings written as lines or its record as JSON Lines, and the exit status.
#include "driver/check.h"

#include "compare/compare.h"
#include "conformance/check_text.h"
#include "conformance/findings_json.h"
#include "conformance/rules.h"
#include "decode/decode.h"
#include "driver/inflate.h"
#include "driver/platform.h"
#include "image/image.h"
#include "record/json_writer.h"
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
  bool boundary = false; // the gamut's boundary in the record, as the page draws it
  bool help = false;
  bool version = false;
  Languages languages; // views into argv, which lives as long as the process
  std::vector<const char *> files;
  const char *save_profile = nullptr; // where an image's profile is written, or null
  std::string error;                  // what is wrong with the arguments, or empty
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
  constexpr std::string_view save_option = "--save-profile=";
  bool options_end = false;
  for (int i = 1; i < argc && arguments.error.empty(); ++i) {
    const std::string_view word = argv[i];
    if (options_end || word == "-" || !word.starts_with('-')) {
      arguments.files.push_back(argv[i]);
    } else if (word == "--") {
      options_end = true;
    } else if (word == "--json") {
      arguments.json = true;
    } else if (word == "--boundary") {
      arguments.boundary = true;
    } else if (word == "--compare") {
      arguments.compare = true;
    } else if (word == "-q" || word == "--quiet") {
      arguments.quiet = true;
    } else if (word.starts_with(language_option)) {
      take_languages(word.substr(language_option.size()), arguments);
    } else if (word.starts_with(save_option)) {
      arguments.save_profile = argv[i] + save_option.size();
      if (*arguments.save_profile == '\0') {
        arguments.error = "--save-profile wants a file to write, as --save-profile=profile.icc";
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
  if (arguments.boundary && !arguments.json) {
    arguments.error = "--boundary goes with --json: the record carries the gamut's boundary";
  } else if (arguments.json && arguments.quiet) {
    arguments.error = "-q and --json do not go together: the record is all or nothing";
  } else if (arguments.compare && arguments.quiet) {
    arguments.error = "-q and --compare do not go together: the comparison has no verdict lines";
  } else if (arguments.compare && arguments.files.size() != 2) {
    arguments.error = "--compare takes two FILEs, A and B";
  } else if (arguments.files.empty()) {
    arguments.error = "no FILE given";
  } else if (arguments.save_profile && arguments.files.size() != 1) {
    arguments.error = "--save-profile takes the profile out of one image, not " +
                      std::to_string(arguments.files.size()) + " files";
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

// `bytes` as load_file leaves a file of them: the image up to the declared size, or the header
// where that is smaller. False when there is no memory for it.
bool load_bytes(const std::vector<std::uint8_t> &bytes, LoadedFile &file) {
  file = LoadedFile{};
  file.image.size = 4;
  file.file_size = bytes.size();
  if (bytes.size() < 4) {
    return true;
  }
  file.declared_size = be32_value(bytes.data());
  const std::size_t most_held = std::max(file.declared_size, header_bytes) - 4u;
  const std::size_t held = std::min(bytes.size() - 4, most_held);
  file.image.bytes.reset(allocate_image(std::max<std::size_t>(held, 1)));
  if (!file.image.bytes) {
    return false;
  }
  std::copy_n(bytes.begin() + 4, held, file.image.bytes.get());
  file.image.size = static_cast<std::uint32_t>(4 + held);
  return true;
}

// Whether the loaded file starts as an image does: its size word and the bytes after it.
bool looks_like_image(const LoadedFile &file) {
  std::uint8_t head[12] = {};
  const std::size_t held = std::min<std::size_t>(file.image.size - 4, sizeof head - 4);
  for (std::size_t i = 0; i < 4; ++i) {
    head[i] = static_cast<std::uint8_t>(file.declared_size >> (24 - 8 * i));
  }
  std::copy_n(file.image.bytes.get(), held, head + 4);
  return file.file_size >= 4 && image_format(ImageBytes{head, 4 + held}) != ImageFormat::None;
}

// The loaded file's bytes from offset 0 in one block: its size word put back in front. Images
// declare over 1 GiB, so load_file has held all of them (up to that size).
ImageBytes whole_file(LoadedFile &file) {
  const std::size_t held = file.image.size - 4;
  auto *bytes = static_cast<std::uint8_t *>(std::realloc(file.image.bytes.get(), held + 4));
  if (!bytes) {
    return {};
  }
  (void)file.image.bytes.release(); // now owned as `bytes`
  file.image.bytes.reset(bytes);
  std::memmove(bytes + 4, bytes, held);
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(file.declared_size >> (24 - 8 * i));
  }
  return ImageBytes{bytes, held + 4};
}

// Why an image's profile cannot be had, after "NAME: ": "a JPEG image without an embedded
// profile", "a PNG image: the image's iCCP chunk runs past the end of the file."
std::string image_failure_reason(const ImageScan &scan) {
  const std::string image = "a " + std::string(image_format_name(scan.format)) + " image";
  switch (scan.failure) {
  case ImageFailure::NoProfile: return image + " without an embedded profile";
  case ImageFailure::TooLarge:
    return image + " whose embedded profile is larger than velunor-check takes (256 MiB)";
  case ImageFailure::CannotInflate:
    return image +
           " whose profile is compressed, and this build of velunor-check cannot inflate it";
  default: break;
  }
  std::string sentence = scan.error;
  if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z') {
    sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
  }
  return image + ": " + sentence;
}

// Writes `profile` to `path`; false, said on standard error, when it cannot.
bool save_profile(const char *path, const std::vector<std::uint8_t> &profile) {
  errno = 0;
  std::FILE *out = create_file(path);
  bool written =
      out != nullptr && std::fwrite(profile.data(), 1, profile.size(), out) == profile.size();
  int error = errno;
  if (out != nullptr && std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    std::string reason = "cannot be written";
    if (error != 0) {
      reason = reason + ": " + std::strerror(error);
    }
    report_failure(path, reason.c_str());
  }
  return written;
}

// The image's own members of the record: "image":{"format":"JPEG","segments":3,
// "colour_model":"rgb"}, its colour model null where the image does not say.
std::string image_json(const ImageScan &scan) {
  std::string out = "\"image\":{\"format\":";
  append_json_string(out, image_format_name(scan.format));
  out += ",\"segments\":";
  append_json_unsigned(out, scan.segments);
  out += ",\"colour_model\":";
  const std::string_view model = image_space_name(scan.colour_model);
  if (model.empty()) {
    out += "null";
  } else {
    append_json_string(out, model);
  }
  out += '}';
  return out;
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

// Where `file` is an image, puts the profile inside it in its place and `scan` says where it
// came from; a profile file stays as it is. With `save_path`, the profile is also written
// there (a profile file is then refused). False when there is no profile to take, which is
// said on standard error after `out`.
bool take_embedded(const char *name, LoadedFile &file, std::string &out, const char *save_path,
                   std::optional<ImageScan> &scan) {
  if (looks_like_image(file)) {
    const ImageBytes bytes = whole_file(file);
    if (!bytes.data) {
      flush_records(out);
      report_failure(name, load_failure_reason(LoadFailure::Memory));
      return false;
    }
    scan = scan_image(bytes, most_embedded);
    inflate_requests(bytes, *scan);
    std::vector<std::uint8_t> profile;
    if (scan->failure == ImageFailure::None) {
      profile = image_profile(bytes, *scan);
    }
    if (scan->failure != ImageFailure::None || !load_bytes(profile, file)) {
      flush_records(out);
      const std::string reason = scan->failure != ImageFailure::None
                                     ? image_failure_reason(*scan)
                                     : load_failure_reason(LoadFailure::Memory);
      report_failure(name, reason.c_str());
      return false;
    }
    // Writing over the image itself would lose it for its profile.
    if (save_path && same_file(save_path, name)) {
      flush_records(out);
      report_failure(save_path, "is the image itself: the profile is not written over it");
      return false;
    }
    if (save_path && !save_profile(save_path, profile)) {
      flush_records(out);
      return false;
    }
  } else if (save_path) {
    flush_records(out);
    report_failure(name, "not a JPEG, PNG, TIFF or WebP image, so no embedded profile to save");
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
  // An image is graded by the profile inside it, as that profile would be by itself.
  std::optional<ImageScan> scan;
  if (!take_embedded(name, file, out, arguments.save_profile, scan)) {
    return Outcome::Unreadable;
  }
  // The lines need only what the rules read; the record all of it.
  const RecordNeeds needs{arguments.json, arguments.json, arguments.json, arguments.boundary};
  const ProfileRecord record =
      read_record(file.image, file.declared_size, file.file_size, arguments.languages, needs);
  file.image.bytes.reset();
  std::vector<Finding> findings = check_record(record);
  if (scan) {
    if (const std::optional<Finding> misfit = check_image_space(record, scan->colour_model)) {
      findings.push_back(*misfit);
    }
  }
  if (arguments.json) {
    const std::string more = findings_json(findings);
    write_record_json(record, name, out, scan ? image_json(*scan) + "," + more : more);
    out += '\n';
  } else if (scan) {
    out += verdict_line(std::string(name) + " (profile in " + image_source(*scan) + ")", findings);
    out += '\n';
  } else {
    out += verdict_line(name, findings);
    out += '\n';
  }
  if (!arguments.json) {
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
    std::optional<ImageScan> scan; // an image compares by the profile inside it
    if (!load_named(arguments.files[k], file, out) ||
        !take_embedded(arguments.files[k], file, out, nullptr, scan)) {
      return 2;
    }
    RecordNeeds needs;
    needs.boundary = arguments.json && arguments.boundary;
    records[k] =
        read_record(file.image, file.declared_size, file.file_size, arguments.languages, needs);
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
