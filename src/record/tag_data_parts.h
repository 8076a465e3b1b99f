// The typed readers' shared pieces: the words of their faults, and the curve readers that
// both the tone curves and the LUTs' curve sets use.
#pragma once

#include "record/record.h"
#include "record/tag_data.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where one span's data lies: `data` ends at its declared end or the profile's, whichever is
// first; `size` is as declared, which the faults' words count in.
struct SpanData {
  Extent data;
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t type = 0;
  std::uint64_t *steps_left = nullptr; // the record's list entries left to look at
};

// One entry of a list looked at, while the record's steps last.
inline bool take_step(const SpanData &span) {
  if (!span.steps_left || *span.steps_left == 0) {
    return false;
  }
  --*span.steps_left;
  return true;
}

// A fault of `code`; its entry is set where the span's faults are gathered.
TagFault fault(std::string_view code, std::string message);
// "0x41".
std::string hex_byte(std::uint8_t value);
// `count` numbers of `width` bytes from `at`, cut to those `data` holds.
ArrayView view_of(const Extent &data, std::uint64_t at, std::uint64_t count, std::uint8_t width);

// A number as a colour engineer reads it: 16 646 145, 4096.
std::string number_text(std::uint64_t value);
// "1 entry", "3 entries".
std::string counted_text(std::uint64_t value, std::string_view one, std::string_view many);
// A type's signature as its name reads, trailing spaces dropped: "XYZ", "mAB".
std::string type_name(std::uint32_t type);

// The bytes a para of `function_type` (0 to 4) holds before its padding.
std::uint64_t para_length(std::uint16_t function_type);

// A curv or para at file offset `at`, with `room` bytes to the end of the tag's data as its
// size declares: its value, and its faults worded from `what` ("its curv", "its mAB's A
// curve 2"), which is `inner` when it lies inside a tag of another type.
CurvData read_curv_at(const Extent &data, std::uint64_t at, std::uint64_t room,
                      const std::string &what, bool inner, std::vector<TagFault> &faults);
ParaData read_para_at(const Extent &data, std::uint64_t at, std::uint64_t room,
                      const std::string &what, bool inner, std::vector<TagFault> &faults);

// lut8Type, lut16Type, lutAtoBType and lutBtoAType (lut_data.cpp).
TypedValue read_mft(const SpanData &span, std::vector<TagFault> &faults);
TypedValue read_lut_ab(const SpanData &span, std::vector<TagFault> &faults);
