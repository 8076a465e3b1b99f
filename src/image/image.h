// The ICC profile embedded in a JPEG, PNG, TIFF (or BigTIFF) or WebP file, and the image's own
// colour model, found by walking the container's structure. Inflating (PNG) is the caller's:
// the scan says which bytes to inflate and the most they may give, and takes the result back.
#pragma once

#include "conformance/rules.h"
#include "image/image_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ImageFormat { None, Jpeg, Png, Tiff, Webp };

// "JPEG", "PNG", "TIFF", "WebP"; empty for None.
std::string_view image_format_name(ImageFormat format);

// The format by the file's first bytes. Read as a profile, each of these signatures would
// declare over 1 GiB, so no plausible profile is taken for an image.
ImageFormat image_format(const ImageBytes &file);

// The image's colour model as its own fields give it (JPEG: the frame's component count; PNG:
// IHDR's colour type; TIFF: the photometric interpretation of the IFD that holds the profile,
// else of the first; WebP: RGB); Unknown where they do not say, or say what no profile fits.
ImageSpace image_colour_model(const ImageBytes &file);

// The most bytes an embedded profile may have, inflated or not, unless the caller says less.
inline constexpr std::uint64_t image_most_profile = std::uint64_t{256} << 20;

enum class ImageFailure {
  None,
  NotImage,      // no known signature
  NoProfile,     // a sound image that holds none
  TooLarge,      // a profile over the most allowed
  Damaged,       // the container, or the profile's place in it, is damaged; `error` says how
  CannotInflate, // the caller has no inflater
};

// Bytes of the file the caller inflates (a zlib stream), and the most it may give.
struct InflateRequest {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t most = 0;
};

// How an inflation ended: the stream's end; `most` bytes given, and no further read; a stream
// damaged before either; or no inflater at all.
enum class InflateEnd { Ended, Full, Broken, Unavailable };

// A stretch of the file that holds profile bytes.
struct ImagePiece {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct ImageScan {
  ImageFormat format = ImageFormat::None;
  ImageSpace colour_model = ImageSpace::Unknown;
  ImageFailure failure = ImageFailure::None;
  std::string error;                     // a sentence for the user, for every failure
  unsigned segments = 0;                 // the JPEG segments the profile came in; 1 elsewhere
  std::vector<ImagePiece> pieces;        // the profile as stretches of the file, in order
  std::optional<InflateRequest> inflate; // PNG: still to inflate (take_inflated takes it)
  std::vector<std::uint8_t> inflated;    // PNG: the profile, inflated
  std::uint64_t most = image_most_profile;
  unsigned round = 0; // PNG: the inflations asked so far
};

// The profile's place in `file`, or why there is none. A PNG's scan ends with an inflate
// request; the caller answers each with take_inflated until there is none.
ImageScan scan_image(const ImageBytes &file, std::uint64_t most = image_most_profile);

// Takes what the caller inflated for `scan.inflate` (at most its `most` bytes): either the
// profile, a failure, or the next request (the first asks only for the declared size).
void take_inflated(ImageScan &scan, std::vector<std::uint8_t> bytes, InflateEnd end);

// The profile's bytes, for a scan without failure or pending request: the pieces joined, or
// what was inflated. Empty when there is no memory for them.
std::vector<std::uint8_t> image_profile(const ImageBytes &file, const ImageScan &scan);

// Where the profile came from, as the page says it: "3 segments", "iCCP chunk", "tag 34675",
// "ICCP chunk"; and as velunor-check's verdict line says it: "3 JPEG segments", "PNG iCCP
// chunk", "TIFF tag 34675", "WebP ICCP chunk".
std::string image_detail(const ImageScan &scan);
std::string image_source(const ImageScan &scan);

// "grey", "rgb", "cmyk", "lab"; empty for Unknown.
std::string_view image_space_name(ImageSpace space);
