// The whole run of the tool: command line, loading, report stage and exit status.
#include "driver/driver.h"

#include "decode/decode.h"
#include "driver/platform.h"
#include "report/report.h"

#include <cstdlib>
#include <new>

namespace {

// Reads the 4-byte big-endian declared size. Returns 0, or 1 after writing its message.
int read_declared_size(std::FILE *stream, std::uint32_t &size_out, Output &out) {
  std::uint8_t word[4];
  if (std::fread(word, sizeof word, 1, stream) != 1) {
    write_text(out, "Error when reading.\n");
    return 1;
  }
  size_out = be32_value(word);
  return 0;
}

// The two banner lines that open every run's output.
void write_banner(Output &out) {
  write_text(out, "Velunor 1.00\n");
  write_text(out, "Velunor examines ICC colour management profiles.\n");
}

} // namespace

int load_profile(std::FILE *in, std::uint64_t length, Output &out, ProfileImage &image) {
  if (read_declared_size(in, image.size, out) != 0) {
    write_text(out, "Error when reading profile size.\n");
    return 1;
  }
  write_line(out, "Profile size: ", image.size);
  if (image.size < smallest_profile) {
    static_assert(smallest_profile == 132, "the message names the smallest size");
    write_text(out, "Profile too small: at least 132 bytes are needed.\n");
    return 1;
  }
  // The read below would come up short; the message is the one it would give.
  if (image.size > length) {
    write_text(out, "Error when reading profile.\n");
    return 1;
  }
  // Uninitialised, so a declared size far beyond the file costs address space only: no page
  // is touched beyond what the read fills.
  std::uint8_t *const bytes = allocate_image(image.size);
  image.bytes.reset(bytes);
  if (!bytes) {
    write_text(out, "Memory allocation error.\n");
    return 1;
  }
  // Read through the allocation's own pointer, whose size a fortified build knows and checks.
  const std::size_t rest = image.size - 4u;
  if (std::fread(bytes, 1, rest, in) != rest) {
    write_text(out, "Error when reading profile.\n");
    return 1;
  }
  return 0;
}

OutputPtr new_output(std::FILE *stream) {
  // Placement on uninitialised memory: the buffer's pages are touched only as it fills.
  void *memory = std::malloc(sizeof(Output));
  if (!memory) {
    return nullptr;
  }
  OutputPtr out(new (memory) Output);
  out->stream = stream;
  return out;
}

int write_report(std::FILE *in, std::uint64_t length, Output &out) {
  write_banner(out);
  if (!in) {
    write_text(out, "Error when opening file.\n");
    return 1;
  }
  ProfileImage image;
  const int status = load_profile(in, length, out, image);
  std::fclose(in);
  if (status != 0) {
    return 1;
  }
  report_header(image, out);
  report_tags(image, out);
  image.bytes.reset();
  write_text(out, "Run successfully.\n");
  return 0;
}

int run_report(int argc, char **argv) {
  argv = utf8_arguments(argc, argv);
  prepare_output(stdout);
  // On the heap: a 64 KiB frame would be probed page by page at every start under
  // -fstack-clash-protection.
  const OutputPtr out = new_output(stdout);
  if (!out) {
    std::fputs("velunor: no memory for the report\n", stderr);
    return 1;
  }
  out->terminal = is_terminal(stdout);
  int status = 1;
  if (argc != 2) {
    write_banner(*out);
    write_text(*out, "Call this function with the file path of\n");
    write_text(*out, "an ICC color management profile to examine.\n");
    write_text(*out, "Use \"| more\" or \"> data.txt\".\n");
  } else {
    status = write_report(open_profile(argv[1]), unknown_length, *out);
  }
  // A report that did not reach its reader is a failure, whatever was examined.
  flush_output(*out);
  if (out->failed || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("velunor: the report could not be written\n", stderr);
    return 1;
  }
  return status;
}
