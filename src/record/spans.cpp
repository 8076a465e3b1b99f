// The record's spans: the tag table's entries sorted by where their data lies, stably.
#include "format/layout.h"
#include "record/record_parts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <vector>

namespace {

// Sorting the entries' spans by span_key, stably (so that the entries of one span stay in
// table order), for tables of millions of entries: a comparison sort of four million took
// 0.4 s. A radix sort, most significant digit first, each range split by the highest bits
// in which its keys differ (bits that all keys share, as in a real profile's small offsets
// and sizes, cost nothing): first from the table into `spans`, in parts of about a thousand,
// so that no second array of them is needed; then each part on its own, held in the cache.
constexpr unsigned digit_bits = 8;
constexpr std::size_t radix = std::size_t{1} << digit_bits;
constexpr std::ptrdiff_t short_part = 16;

// The bits in which some key of [begin, end) differs from the first's.
std::uint64_t varying_bits(const SpanRecord *begin, const SpanRecord *end) {
  std::uint64_t bits = 0;
  for (const SpanRecord *s = begin; s != end; ++s) {
    bits |= span_key(*s) ^ span_key(*begin);
  }
  return bits;
}

// The shift that takes the top `bits` of those in `varying` (not 0) to the bottom.
unsigned top_shift(std::uint64_t varying, unsigned bits) {
  const int top = 63 - std::countl_zero(varying);
  return static_cast<unsigned>(std::max(0, top + 1 - static_cast<int>(bits)));
}

// Sorts [begin, end) stably by key, with `temp`'s room for as many: split into `temp` by the
// top digit_bits that vary, each part sorted there the same way (with this range's room as
// its own), then copied back. Each level takes 8 bits: at most 8 deep.
void sort_part(SpanRecord *begin, SpanRecord *end, SpanRecord *temp) {
  if (end - begin <= short_part) {
    for (SpanRecord *s = begin; s != end; ++s) {
      const SpanRecord moving = *s;
      SpanRecord *to = s;
      for (; to != begin && span_key(moving) < span_key(to[-1]); --to) {
        *to = to[-1];
      }
      *to = moving;
    }
    return;
  }
  const std::uint64_t varying = varying_bits(begin, end);
  if (varying == 0) {
    return; // one key: in table order already
  }
  const unsigned shift = top_shift(varying, digit_bits);
  const auto digit = [shift](const SpanRecord &span) {
    return static_cast<std::size_t>(span_key(span) >> shift) & (radix - 1);
  };
  std::array<std::uint32_t, radix + 1> bounds{};
  for (const SpanRecord *s = begin; s != end; ++s) {
    ++bounds[digit(*s) + 1];
  }
  for (std::size_t d = 1; d <= radix; ++d) {
    bounds[d] += bounds[d - 1];
  }
  std::array<std::uint32_t, radix> next;
  std::copy_n(bounds.begin(), radix, next.begin());
  for (const SpanRecord *s = begin; s != end; ++s) {
    temp[next[digit(*s)]++] = *s;
  }
  for (std::size_t d = 0; d < radix; ++d) {
    if (bounds[d + 1] - bounds[d] > 1) {
      sort_part(temp + bounds[d], temp + bounds[d + 1], begin + bounds[d]);
    }
  }
  std::copy(temp, temp + (end - begin), begin);
}

} // namespace

// One span for each entry that lies wholly inside (`n` of them), in order of offset and size,
// the entries of one (offset, size) in table order.
std::vector<SpanRecord> entry_spans(const Extent &profile, std::uint32_t n) {
  std::vector<SpanRecord> spans;
  if (n == 0) {
    return spans;
  }
  // Every entry lies inside: n is what the profile's bytes hold.
  const auto entry = [&](std::uint32_t i) {
    const Be32Triple words = be32_triple_at(profile, tag_entry_offset(i)).value_or(Be32Triple{});
    return SpanRecord{words.second, words.third, 1, i};
  };
  // Parts of about a thousand spans each, by the top bits that vary: counted first by the
  // offset's top bits, which vary where the data lies anywhere (in a damaged table of
  // millions), and counted again where it turns out that they do not.
  const auto top_bits =
      static_cast<unsigned>(std::clamp(static_cast<int>(std::bit_width(n)) - 10, 1, 16));
  const std::size_t parts = std::size_t{1} << top_bits;
  unsigned shift = 64 - top_bits;
  const auto part = [&](const SpanRecord &span) {
    return static_cast<std::size_t>(span_key(span) >> shift) & (parts - 1);
  };
  std::vector<std::uint32_t> bounds(parts + 1);
  std::uint64_t varying = 0;
  const std::uint64_t first_key = span_key(entry(0));
  for (std::uint32_t i = 0; i < n; ++i) {
    const SpanRecord span = entry(i);
    varying |= span_key(span) ^ first_key;
    ++bounds[part(span) + 1];
  }
  if (const unsigned wanted = varying != 0 ? top_shift(varying, top_bits) : 0; wanted != shift) {
    shift = wanted;
    std::fill(bounds.begin(), bounds.end(), 0);
    for (std::uint32_t i = 0; i < n; ++i) {
      ++bounds[part(entry(i)) + 1];
    }
  }
  std::uint32_t longest = 0;
  for (std::size_t p = 1; p <= parts; ++p) {
    longest = std::max(longest, bounds[p]);
    bounds[p] += bounds[p - 1];
  }
  spans.resize(n); // checked: as many as the profile's bytes hold
  std::vector<std::uint32_t> next(bounds.begin(), bounds.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    const SpanRecord span = entry(i);
    spans[next[part(span)]++] = span;
  }
  next = {};
  std::vector<SpanRecord> temp;
  for (std::size_t p = 0; p < parts; ++p) {
    SpanRecord *begin = spans.data() + bounds[p];
    SpanRecord *end = spans.data() + bounds[p + 1];
    if (end - begin > 1 && varying_bits(begin, end) != 0) {
      temp.resize(longest); // at most as many as `spans`, and only where keys differ
      sort_part(begin, end, temp.data());
    }
  }
  return spans;
}
