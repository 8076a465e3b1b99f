// The browser's entry points: a profile opened once as a handle, then the command line's own
// report of it, its record as JSON, which the page's views draw, and two compared; and an
// image's container walked by the core, the worker inflating what it asks.
#include "compare/compare.h"
#include "conformance/findings_json.h"
#include "conformance/rules.h"
#include "decode/decode.h"
#include "driver/check.h"
#include "driver/driver.h"
#include "format/layout.h"
#include "image/image.h"
#include "record/record.h"
#include "record/record_json.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace {

// The read of an empty file: its end at once.
ssize_t read_nothing(void *, char *, std::size_t) {
  return 0;
}

// A stream over the profile's bytes, as the command line reads a file. The module has no file
// system (it would double its glue code), so an empty file is a stream that ends at once:
// fmemopen refuses an empty buffer.
std::FILE *open_bytes(const std::uint8_t *data, std::size_t size) {
  return size == 0 ? fopencookie(nullptr, "rb", {read_nothing, nullptr, nullptr, nullptr})
                   : fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
}

// The report's bytes, gathered in memory up to `most` of them. A write past that, or one
// there is no memory for, fails: the report then stops at its next entry, as on a full disk.
struct Gathered {
  char *bytes = nullptr;
  std::size_t used = 0;
  std::size_t capacity = 0;
  std::size_t most = 0;
  bool out_of_memory = false;
};

ssize_t gather(void *cookie, const char *data, std::size_t size) {
  Gathered &g = *static_cast<Gathered *>(cookie);
  const std::size_t taken = std::min(size, g.most - g.used);
  if (taken > g.capacity - g.used) {
    std::size_t capacity = std::max<std::size_t>(g.capacity, 1 << 16);
    while (capacity - g.used < taken) {
      capacity = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
    }
    char *grown = static_cast<char *>(std::realloc(g.bytes, capacity));
    if (!grown) {
      g.out_of_memory = true;
      return 0;
    }
    g.bytes = grown;
    g.capacity = capacity;
  }
  std::memcpy(g.bytes + g.used, data, taken);
  g.used += taken;
  return static_cast<ssize_t>(taken);
}

} // namespace

// One opened profile: the caller's bytes (which stay the caller's, and outlive the handle),
// the profile as the record reads it, loaded once, and what the last calls made.
struct VelunorHandle {
  const std::uint8_t *data = nullptr;
  std::size_t size = 0;
  // As velunor-check's load_file leaves a file (see LoadedFile), over the caller's bytes
  // from file offset 4 on: a copy would be 50 MB more for a file of 50 MB, memory the module
  // takes for good; and a stream would be read into room for the declared size first,
  // however few bytes there are. The image does not own its bytes: velunor_close lets them
  // go, to their owner, before the handle ends.
  LoadedFile file;
  int status = 1;   // the exit status of the last report, as `velunor FILE` would end
  std::string json; // the last record made
};

extern "C" {

// Opens the profile in `data` (`size` bytes, which must stay as they are until
// velunor_close): the record reads them where they are, as velunor-check reads a file it has
// loaded. Null when memory runs out, or for more than a profile can be (4 GiB).
EMSCRIPTEN_KEEPALIVE VelunorHandle *velunor_open(const std::uint8_t *data, std::size_t size) {
  if (size > UINT32_MAX) {
    return nullptr;
  }
  auto *handle = new (std::nothrow) VelunorHandle;
  if (!handle) {
    return nullptr;
  }
  handle->data = data;
  handle->size = size;
  LoadedFile &file = handle->file;
  file.file_size = size;
  file.declared_size = size >= 4 ? be32_value(data) : 0;
  const bool whole = file.declared_size < smallest_profile || file.declared_size > size;
  ProfileImage &image = file.image;
  image.size = size < 4 ? 4 : static_cast<std::uint32_t>(whole ? size : file.declared_size);
  if (image.size > 4) {
    image.bytes.reset(const_cast<std::uint8_t *>(data + 4)); // the caller's: see VelunorHandle
  }
  return handle;
}

// The report of the handle's profile, byte for byte what `velunor FILE` writes (the driver's
// own report over the handle's bytes); with `terminal` set, what it writes to a terminal. At
// most `most` bytes are made: a longer report stops there. Returns the bytes (release them
// with free) and stores their count in `length`, and the run's exit status for
// velunor_status; null when memory runs out.
EMSCRIPTEN_KEEPALIVE char *velunor_report(VelunorHandle *handle, int terminal, std::size_t most,
                                          std::size_t *length) {
  Gathered gathered;
  gathered.most = most;
  std::FILE *report = fopencookie(&gathered, "w", {nullptr, gather, nullptr, nullptr});
  const OutputPtr out = report ? new_output(report) : nullptr;
  if (!out) {
    if (report) {
      std::fclose(report);
    }
    return nullptr;
  }
  std::setvbuf(report, nullptr, _IONBF, 0); // the report hands on whole blocks of its own
  out->terminal = terminal != 0;
  handle->status = write_report(open_bytes(handle->data, handle->size), handle->size, *out);
  flush_output(*out);
  std::fclose(report);
  if (gathered.out_of_memory) {
    std::free(gathered.bytes);
    return nullptr;
  }
  *length = gathered.used;
  return gathered.bytes ? gathered.bytes : static_cast<char *>(std::malloc(1));
}

// The exit status of the handle's last report: 0 when the profile loaded and was reported, and
// the page draws its views; the verdict and findings come with every record.
EMSCRIPTEN_KEEPALIVE int velunor_status(const VelunorHandle *handle) {
  return handle->status;
}

// The record of the handle's profile as JSON (record.schema.json; its file name empty, with
// the reference gamuts), for any file, as velunor-check grades any file, the description in the
// first of `languages` (UTF-8, tags separated by commas, "de-CH,de") that it has, its verdict and
// findings as velunor-check --json gives them. `image_space` is the colour model of the image the
// profile came in (ImageSpace's number; 0, unknown, for a profile file): a profile that does not
// fit it has one finding more. Returns the bytes, which the handle holds until its next record or
// its close, and stores their count in `length`.
EMSCRIPTEN_KEEPALIVE const char *velunor_record(VelunorHandle *handle, const char *languages,
                                                std::size_t *length, int image_space) {
  Languages wanted;
  const std::string_view list = languages ? languages : "";
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) {
      wanted.push_back(list.substr(start, comma - start));
    }
    start = comma + 1;
  }
  const LoadedFile &file = handle->file;
  const ProfileRecord record = read_record(file.image, file.declared_size, file.file_size, wanted);
  std::vector<Finding> findings = check_record(record);
  const bool known = image_space > 0 && image_space <= static_cast<int>(ImageSpace::Lab);
  if (const auto misfit = check_image_space(record, known ? static_cast<ImageSpace>(image_space)
                                                          : ImageSpace::Unknown)) {
    findings.push_back(*misfit);
  }
  JsonWriter w;
  w.out = std::move(handle->json);
  w.out.clear();
  json_object_begin(w);
  write_record_members(w, record, "");
  // The page draws the reference gamuts from the same figures the gamut's coverage uses.
  write_references(w);
  write_findings(w, findings);
  json_object_end(w);
  handle->json = std::move(w.out);
  *length = handle->json.size();
  return handle->json.data();
}

// An image's scan, over the caller's bytes (which must stay as they are until
// velunor_image_close), and what the caller has inflated for it.
struct VelunorImage {
  ImageBytes file;
  ImageScan scan;
  std::vector<std::uint8_t> profile;
  std::string json;
};

// Scans the image in `data`, its profile at most `most` bytes. Null when memory runs out.
EMSCRIPTEN_KEEPALIVE VelunorImage *velunor_image_open(const std::uint8_t *data, std::size_t size,
                                                      double most) {
  auto *image = new (std::nothrow) VelunorImage;
  if (image) {
    image->file = ImageBytes{data, size};
    image->scan = scan_image(image->file, most > 0 ? static_cast<std::uint64_t>(most) : 0);
  }
  return image;
}

// Where the scan is, as JSON: {"format":"PNG","model":2,"error":null,"detail":"iCCP chunk",
// "inflate":{"offset":..,"size":..,"most":..}}: its format (null for none), the image's colour
// model (ImageSpace's number), the sentence of a failure, where the profile came from, and the
// bytes still to inflate (null when none). The bytes stay the image's until its next call.
EMSCRIPTEN_KEEPALIVE const char *velunor_image_state(VelunorImage *image, std::size_t *length) {
  const ImageScan &scan = image->scan;
  if (scan.failure == ImageFailure::None && !scan.inflate && image->profile.empty()) {
    image->profile = image_profile(image->file, scan);
  }
  JsonWriter w;
  json_object_begin(w);
  json_key(w, "format");
  if (scan.format == ImageFormat::None) {
    json_null(w);
  } else {
    json_value(w, image_format_name(scan.format));
  }
  json_key(w, "model");
  json_unsigned(w, static_cast<std::uint64_t>(scan.colour_model));
  json_key(w, "error");
  if (scan.failure == ImageFailure::None) {
    json_null(w);
  } else {
    json_value(w, std::string_view(scan.error));
  }
  json_key(w, "detail");
  json_value(w, std::string_view(scan.failure == ImageFailure::None ? image_detail(scan) : ""));
  json_key(w, "inflate");
  if (scan.inflate) {
    json_object_begin(w);
    json_key(w, "offset");
    json_unsigned(w, scan.inflate->offset);
    json_key(w, "size");
    json_unsigned(w, scan.inflate->size);
    json_key(w, "most");
    json_unsigned(w, scan.inflate->most);
    json_object_end(w);
  } else {
    json_null(w);
  }
  json_object_end(w);
  image->json = std::move(w.out);
  *length = image->json.size();
  return image->json.data();
}

// Hands over what the caller inflated for the scan's request: `size` bytes at `bytes`, copied,
// and how the inflation ended (InflateEnd's number: 0 at the stream's end, 1 with the most
// asked, 2 damaged, 3 no inflater).
EMSCRIPTEN_KEEPALIVE void velunor_image_inflated(VelunorImage *image, const std::uint8_t *bytes,
                                                 std::size_t size, int end) {
  const bool known = end >= 0 && end <= static_cast<int>(InflateEnd::Unavailable);
  take_inflated(image->scan, std::vector<std::uint8_t>(bytes, bytes + size),
                known ? static_cast<InflateEnd>(end) : InflateEnd::Broken);
}

// The profile's bytes, once velunor_image_state has no failure and no request; their count
// in `length`. They stay the image's until its close.
EMSCRIPTEN_KEEPALIVE const std::uint8_t *velunor_image_profile(VelunorImage *image,
                                                               std::size_t *length) {
  *length = image->profile.size();
  return image->profile.data();
}

EMSCRIPTEN_KEEPALIVE void velunor_image_close(VelunorImage *image) {
  delete image;
}

// Two opened profiles compared, as velunor-check --compare --json A B prints them: both records
// (their file names empty, with their verdicts and findings) and the member "compare"
// (compare.schema.json). Where one has no transform to compare by, {"error":{"profile":"a" or
// "b","reason":...}} instead. Returns the bytes (release them with free) and stores their
// count in `length`; null when memory runs out.
EMSCRIPTEN_KEEPALIVE char *velunor_compare(const VelunorHandle *a, const VelunorHandle *b,
                                           std::size_t *length) {
  const LoadedFile *files[2] = {&a->file, &b->file};
  ProfileRecord records[2];
  ComparedProfile sides[2];
  for (std::size_t k = 0; k < 2; ++k) {
    const LoadedFile &file = *files[k];
    records[k] = read_record(file.image, file.declared_size, file.file_size, {});
    const std::uint64_t limit =
        file.file_size >= 4
            ? std::min<std::uint64_t>({file.image.size, file.declared_size, file.file_size})
            : 0;
    sides[k] = {&records[k], Extent{&file.image, file.declared_size, limit}};
  }
  JsonWriter w;
  json_object_begin(w);
  const CompareRefusal refusal = compare_refusal(sides[0], sides[1]);
  if (!refusal.reason.empty()) {
    json_key(w, "error");
    json_object_begin(w);
    json_key(w, "profile");
    json_value(w, refusal.a ? "a" : "b");
    json_key(w, "reason");
    json_value(w, std::string_view(refusal.reason));
    json_object_end(w);
  } else {
    for (std::size_t k = 0; k < 2; ++k) {
      json_key(w, k == 0 ? "a" : "b");
      json_object_begin(w);
      write_record_members(w, records[k], "");
      write_findings(w, check_record(records[k]));
      json_object_end(w);
    }
    write_compare_json(w, compare_profiles(sides[0], sides[1]));
  }
  json_object_end(w);
  char *bytes = static_cast<char *>(std::malloc(w.out.size() + 1));
  if (bytes) {
    std::memcpy(bytes, w.out.data(), w.out.size());
    *length = w.out.size();
  }
  return bytes;
}

EMSCRIPTEN_KEEPALIVE void velunor_close(VelunorHandle *handle) {
  if (handle) {
    (void)handle->file.image.bytes.release(); // the caller's bytes, not the handle's
  }
  delete handle;
}

} // extern "C"
