// Two profiles compared (compare.h): what differs of their headers and tags, their whites,
// primaries and gamuts side by side, and their colours' CIEDE2000 over a device grid.
#include "compare/compare.h"

#include "decode/signature.h"
#include "format/layout.h"
#include "transform/gamut_solid.h"
#include "transform/transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

// The value goes into `number` while `text` and `xyz` keep their defaults, here and in the makers
// below, so operator== can compare every member whatever the kind.
FieldValue signature_field(std::uint32_t value) {
  return {FieldKind::Signature, value, {}, {}};
}

FieldValue number_field(std::uint64_t value) {
  return {FieldKind::Number, value, {}, {}};
}

FieldValue text_field(std::string text) {
  return {FieldKind::Text, 0, std::move(text), {}};
}

// Bytes as lowercase hexadecimal digits, most significant first, as the record writes them.
FieldValue hex_field(const std::uint8_t *bytes, std::size_t count) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // The high four bits come first, so the byte 0x3a adds "3" and then "a".
    text += hex[bytes[i] >> 4];
    text += hex[bytes[i] & 15];
  }
  return text_field(std::move(text));
}

// Shifting takes the most significant byte first whatever the machine's byte order, and the type
// fixes the width: a 32-bit 1 gives "00000001", leading zeros kept.
template <typename T> FieldValue hex_of(T value) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
  }
  return hex_field(bytes, sizeof bytes);
}

// The masks keep only the low four bits of the minor and bugfix numbers, so each prints as 0 to
// 15.
FieldValue version_field(const HeaderRecord &h) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u", unsigned{h.version_major}, h.version_minor & 15u,
                h.version_bugfix & 15u);
  return text_field(text);
}

// The parts are printed as stored, with no check of the calendar: a month of 13 appears as 13.
// Zero padding sets minimum widths only.
FieldValue date_field(const HeaderRecord &h) {
  const DateTime &d = h.date;
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{d.year},
                unsigned{d.month}, unsigned{d.day}, unsigned{d.hour}, unsigned{d.minute},
                unsigned{d.second});
  return text_field(text);
}

// The header's fields in their order, each named as the record names it.
struct HeaderField {
  std::string_view name;
  // A plain function pointer, to which lambdas without captures convert; that lets the table below
  // be constexpr and mix lambdas with named functions.
  FieldValue (*value)(const HeaderRecord &);
};

// compare_profiles walks this table from top to bottom, so its order is the order of the reported
// differences, and each name is what the JSON writes as "field". A row added here is both compared
// and reported with no other change, provided its value uses an existing FieldKind.
constexpr HeaderField header_fields[] = {
    {"size", [](const HeaderRecord &h) { return number_field(h.size); }},
    {"cmm", [](const HeaderRecord &h) { return signature_field(h.cmm); }},
    {"version", version_field},
    {"version_reserved", [](const HeaderRecord &h) { return hex_of(h.version_reserved); }},
    {"class", [](const HeaderRecord &h) { return signature_field(h.device_class); }},
    {"colour_space", [](const HeaderRecord &h) { return signature_field(h.colour_space); }},
    {"pcs", [](const HeaderRecord &h) { return signature_field(h.pcs); }},
    {"date", date_field},
    {"magic", [](const HeaderRecord &h) { return signature_field(h.magic); }},
    {"platform", [](const HeaderRecord &h) { return signature_field(h.platform); }},
    {"flags", [](const HeaderRecord &h) { return hex_of(h.flags); }},
    {"manufacturer", [](const HeaderRecord &h) { return signature_field(h.manufacturer); }},
    {"model", [](const HeaderRecord &h) { return signature_field(h.model); }},
    {"attributes", [](const HeaderRecord &h) { return hex_of(h.attributes); }},
    {"intent", [](const HeaderRecord &h) { return number_field(h.intent); }},
    {"illuminant",
     [](const HeaderRecord &h) {
       return FieldValue{FieldKind::Xyz, 0, {}, h.illuminant};
     }},
    {"creator", [](const HeaderRecord &h) { return signature_field(h.creator); }},
    {"id", [](const HeaderRecord &h) { return hex_field(h.id.data(), h.id.size()); }},
    {"reserved",
     [](const HeaderRecord &h) { return hex_field(h.reserved.data(), h.reserved.size()); }},
};

// Content is compared from byte 4 on, with `size_word` compared on its own before it. A profile
// whose file stops short of `end` never counts as identical, even against itself, since its bytes
// are not all there to compare.
bool same_bytes(const ComparedProfile &a, const ComparedProfile &b) {
  if (a.profile.size_word != b.profile.size_word || a.profile.end != b.profile.end ||
      a.record->file_size < a.profile.end || b.record->file_size < b.profile.end) {
    return false;
  }
  // Nothing is left to compare past the size word, and returning here keeps `end - 4` from going
  // below zero.
  if (a.profile.end <= 4) {
    return true;
  }
  const auto x = bytes_at(a.profile, 4, a.profile.end - 4);
  const auto y = bytes_at(b.profile, 4, b.profile.end - 4);
  // Bytes that cannot be had on either side make the answer false. The four-iterator form of
  // std::equal also compares the lengths.
  return x && y && std::equal(x->begin(), x->end(), y->begin(), y->end());
}

// Each signature's first entry, sorted by signature: (signature, entry).
std::vector<std::pair<std::uint32_t, std::uint32_t>> first_entries(const ProfileRecord &record) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> firsts;
  firsts.reserve(record.tags.size());
  for (std::size_t i = 0; i < record.tags.size(); ++i) {
    firsts.emplace_back(record.tags[i].signature, static_cast<std::uint32_t>(i));
  }
  // Pairs sort by signature and then by entry, so the lowest entry leads each run and is the one
  // std::unique keeps. Tags B, A, B become (A,1), (B,0), (B,2) and end as (A,1), (B,0).
  std::sort(firsts.begin(), firsts.end());
  firsts.erase(std::unique(firsts.begin(), firsts.end(),
                           [](const auto &x, const auto &y) { return x.first == y.first; }),
               firsts.end());
  return firsts;
}

// The entry of `signature` in `firsts`, if any.
std::optional<std::uint32_t>
entry_of(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &firsts,
         std::uint32_t signature) {
  // `firsts` must be sorted, as first_entries leaves it. Entry 0 is the smallest there is, so the
  // search lands on the signature's pair whatever entry it holds.
  const auto at = std::lower_bound(firsts.begin(), firsts.end(),
                                   std::pair<std::uint32_t, std::uint32_t>{signature, 0});
  if (at == firsts.end() || at->first != signature) {
    return std::nullopt;
  }
  return at->second;
}

// The bytes the tags' data may take to compare, all of them together: a hostile table of a
// million signatures, each over the whole file, stops here rather than reading terabytes.
constexpr std::uint64_t compare_budget = std::uint64_t{1} << 30;

// Whether two entries hold the same bytes; data that cannot be read is not the same, nor is
// data beyond the budget.
bool same_data(const ComparedProfile &a, const TagRecord &x, const ComparedProfile &b,
               const TagRecord &y, std::uint64_t &budget) {
  // Unequal sizes settle the matter without reading or spending budget. A tag too large for what
  // is left is reported as different, yet later smaller ones can still be compared: after 600 MiB
  // of the 1024, a 500 MiB tag is refused and a 400 MiB one is read.
  if (x.size != y.size || x.size > budget) {
    return false;
  }
  // The check above keeps this from wrapping below zero. The size is charged once for the pair,
  // and also when the bytes then turn out to be unreadable.
  budget -= x.size;
  const auto p = bytes_at(a.profile, x.offset, x.size);
  const auto q = bytes_at(b.profile, y.offset, y.size);
  return p && q && std::equal(p->begin(), p->end(), q->begin(), q->end());
}

// The tags of each table that the other lacks, and those in both whose data differs.
void compare_tags(const ComparedProfile &a, const ComparedProfile &b, CompareRecord &compare) {
  // The sorted lists serve only for lookup, which keeps large tables from costing a scan per tag.
  // The loops walk the tables themselves, so the results come out in table order.
  const auto a_firsts = first_entries(*a.record);
  const auto b_firsts = first_entries(*b.record);
  const std::vector<TagRecord> &a_tags = a.record->tags;
  const std::vector<TagRecord> &b_tags = b.record->tags;
  std::uint64_t budget = compare_budget;
  for (std::size_t i = 0; i < a_tags.size(); ++i) {
    const std::uint32_t signature = a_tags[i].signature;
    if (entry_of(a_firsts, signature) != i) {
      continue; // a later entry of a signature already seen
    }
    const std::optional<std::uint32_t> other = entry_of(b_firsts, signature);
    if (!other) {
      compare.only_a.push_back(signature);
    } else if (!same_data(a, a_tags[i], b, b_tags[*other], budget)) {
      compare.different.push_back(signature);
    }
  }
  // Only absences are sought here: signatures in both tables were settled by the first loop, so no
  // data is read twice. Repeats within B are dropped by the same first-entry test.
  for (std::size_t i = 0; i < b_tags.size(); ++i) {
    const std::uint32_t signature = b_tags[i].signature;
    if (entry_of(b_firsts, signature) == i && !entry_of(a_firsts, signature)) {
      compare.only_b.push_back(signature);
    }
  }
}

double distance(const Chromaticity &p, const Chromaticity &q) {
  return std::hypot(p.x - q.x, p.y - q.y);
}

// None covers both a record without a native white and a white that has no chromaticity. The
// temperature and duv are passed on as they are, and either may be empty while xy is present.
std::optional<WhiteSide> white_of(const ProfileRecord &record) {
  const std::optional<Chromaticity> xy =
      record.white.native ? chromaticity_of(*record.white.native) : std::nullopt;
  if (!xy) {
    return std::nullopt;
  }
  return WhiteSide{*xy, record.white.cct, record.white.duv};
}

// Each delta needs its value on both sides and otherwise stays empty. The temperature delta is
// signed: 5000 K for A and 6500 K for B give +1500, while delta_xy is a plain distance.
WhiteComparison compare_whites(const ProfileRecord &a, const ProfileRecord &b) {
  WhiteComparison white{white_of(a), white_of(b), std::nullopt, std::nullopt};
  if (white.a && white.b) {
    white.delta_xy = distance(white.a->xy, white.b->xy);
    if (white.a->cct && white.b->cct) {
      white.delta_cct = *white.b->cct - *white.a->cct;
    }
  }
  return white;
}

// All or nothing: one primary missing on either side, or without a chromaticity, drops the whole
// comparison.
std::optional<std::array<PrimaryComparison, 3>> compare_primaries(const ProfileRecord &a,
                                                                  const ProfileRecord &b) {
  const Primaries &p = a.primaries.native;
  const Primaries &q = b.primaries.native;
  // Pointers into the two records, so no optional is copied. The order red, green, blue is relied
  // on by the JSON writer, which names the results by index.
  const std::array<std::pair<const std::optional<Xyz> *, const std::optional<Xyz> *>, 3> pairs = {
      {{&p.red, &q.red}, {&p.green, &q.green}, {&p.blue, &q.blue}}};
  std::array<PrimaryComparison, 3> primaries{};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto &[x, y] = pairs[k];
    const std::optional<Chromaticity> s = *x ? chromaticity_of(**x) : std::nullopt;
    const std::optional<Chromaticity> t = *y ? chromaticity_of(**y) : std::nullopt;
    if (!s || !t) {
      return std::nullopt;
    }
    primaries[k] = {*s, *t, distance(*s, *t)};
  }
  return primaries;
}

// A gamut that was not computed or is flagged as a line yields none, so a reader can tell it from
// a volume of zero.
std::optional<double> volume_of(const GamutRecord &gamut) {
  if (!gamut.computed || gamut.line) {
    return std::nullopt;
  }
  return gamut.volume;
}

void compare_gamuts(const ComparedProfile &a, const ComparedProfile &b, CompareRecord &compare) {
  // Set before the shared volume is sought, so each profile's own volume is still reported when no
  // common one can be found.
  compare.volume_a = volume_of(a.record->gamut);
  compare.volume_b = volume_of(b.record->gamut);
  const std::optional<SharedVolume> shared =
      shared_volume(*a.record, a.profile, *b.record, b.profile);
  if (!shared) {
    return;
  }
  compare.common = shared->common;
  // Each share is the common volume over that profile's own, as shared_volume returned it, not
  // over `volume_a` or `volume_b`. A common volume of 300 in solids of 400 and 600 gives 0.75 for
  // A in B and 0.5 for B in A. The clamp holds a ratio that comes out just above 1 to 1.
  compare.a_in_b = std::clamp(shared->common / shared->a, 0.0, 1.0);
  compare.b_in_a = std::clamp(shared->common / shared->b, 0.0, 1.0);
}

// Both refusal_of and compare_colours build through here, so the transforms that were checked are
// the ones that run. Sharing one intent and one CIELAB form is also what makes the two profiles'
// outputs comparable; changing either here changes it for both sides.
TransformBuild build(const ComparedProfile &side, bool inverse) {
  TransformRequest request;
  request.intent = Intent::Relative;
  request.inverse = inverse;
  request.pcs = PcsForm::Lab;
  return build_transform(*side.record, side.profile, request);
}

// Dereferences both headers, so each must be known to be present; compare_refusal calls this only
// after refusal_of has accepted both profiles.
bool same_space(const ComparedProfile &a, const ComparedProfile &b) {
  return a.record->header->colour_space == b.record->header->colour_space;
}

// The span of a grid's channel: 0..1 for device values, a connection space's own range for a
// device end in CIELAB or XYZ.
struct Range {
  double low = 0, high = 1;
};

Range channel_range(const TransformBuild &forward, std::uint32_t space, std::uint8_t channel) {
  if (forward.input_is_pcs || (forward.device_in_coded && space == sig4("Lab "))) {
    // Channel 0 is the lightness and the others the two opponent axes. Halfway along the grid they
    // take 50 and -0.5.
    return channel == 0 ? Range{0, 100} : Range{-128, 127};
  }
  return {};
}

std::array<double, 3> lab_of(const Colour &out) {
  return {out[0], out[1], out[2]};
}

// Runs A's forward transform on each grid point and B's on the matching device value, then gathers
// the differences. Build errors are not looked at here, so compare_refusal must have accepted the
// pair first. None comes back when A's transform has no inputs or more than the grid allows.
std::optional<ColourComparison> compare_colours(const ComparedProfile &a,
                                                const ComparedProfile &b) {
  const TransformBuild a_forward = build(a, false);
  const TransformBuild b_forward = build(b, false);
  ColourComparison colours;
  colours.through_inverse = !same_space(a, b);
  colours.channels = a_forward.transform.inputs;
  if (colours.channels < 1 || colours.channels > compare_most_channels) {
    return std::nullopt;
  }
  // Built only when the colour spaces differ; otherwise the empty build stands in and is never
  // run.
  const TransformBuild b_inverse = colours.through_inverse ? build(b, true) : TransformBuild{};
  colours.steps = compare_steps;
  // Steps to the power of channels: 9^3 = 729 points for three channels and 9^6 = 531441 for six,
  // which fits 32 bits.
  colours.points = 1;
  for (std::uint8_t c = 0; c < colours.channels; ++c) {
    colours.points *= colours.steps;
  }
  const std::uint32_t space = a.record->header->colour_space;
  std::vector<double> differences;
  differences.reserve(colours.points);
  double sum = 0;
  for (std::uint32_t n = 0; n < colours.points; ++n) {
    Colour device{};
    std::uint32_t rest = n;
    // The digits of `n` in base 9 are the steps, the last channel varying fastest: with three
    // channels, n = 100 is 1, 2, 1, or 0.125, 0.25, 0.125 on a 0..1 range. The test comes before
    // the decrement, so the unsigned counter still reaches channel 0 and stops.
    for (std::uint8_t c = colours.channels; c-- > 0;) {
      const Range range = channel_range(a_forward, space, c);
      const double t = static_cast<double>(rest % colours.steps) / (colours.steps - 1);
      device[c] = range.low + t * (range.high - range.low);
      rest /= colours.steps;
    }
    const std::array<double, 3> first = lab_of(run_transform(a_forward.transform, device));
    Colour in = device;
    // A's device value means nothing in another colour space, so A's CIELAB is turned into B's
    // device value. The difference then includes whatever B's inverse and forward lose between
    // them.
    if (colours.through_inverse) {
      Colour pcs{};
      std::copy(first.begin(), first.end(), pcs.begin());
      in = run_transform(b_inverse.transform, pcs);
    }
    const std::array<double, 3> second = lab_of(run_transform(b_forward.transform, in));
    // A difference that is no number counts as the worst (and is written as null).
    const double found = ciede2000(first, second);
    // NaN compares false with everything, so it would never become the maximum and would break the
    // ordering std::sort needs. Infinity sorts last, but a single one also makes the mean
    // infinite.
    const double d = std::isnan(found) ? std::numeric_limits<double>::infinity() : found;
    // The first point is always taken, since `max` starts at 0 and a grid without differences
    // would otherwise record no colours. Ties keep the earliest point.
    if (differences.empty() || d > colours.max) {
      colours.max = d;
      colours.worst_device = {};
      std::copy(device.begin(), device.begin() + colours.channels, colours.worst_device.begin());
      colours.worst_a = first;
      colours.worst_b = second;
    }
    differences.push_back(d);
    sum += d;
  }
  colours.mean = sum / colours.points;
  // The 95th percentile by nearest rank: the smallest value at or above 95 % of them.
  std::sort(differences.begin(), differences.end());
  // The rank is rounded up in integers, then made zero-based: for 729 points (69255 + 99) / 100 is
  // 693, so index 692. The list must be sorted by now.
  colours.p95 = differences[(95 * static_cast<std::size_t>(colours.points) + 99) / 100 - 1];
  return colours;
}

// Why one profile has no transform of those the comparison runs, or empty.
std::string refusal_of(const ComparedProfile &side, bool inverse) {
  const ProfileRecord &record = *side.record;
  // Comes first because the lines below dereference the header. Each later check likewise relies
  // on the ones before it.
  if (!record.header || record.file_size < smallest_profile) {
    return "not a profile (shorter than a header and tag count)";
  }
  if (record.header->magic != sig4("acsp")) {
    return "not an ICC profile (bytes 36-39 are not 'acsp')";
  }
  const TransformBuild forward = build(side, false);
  if (!forward.error.empty()) {
    return "no forward transform to compare: " + forward.error;
  }
  if (!forward.output_is_pcs) {
    return "no transform to the connection space to compare (a device link)";
  }
  // Asked for only when the colour spaces differ, so a profile without an inverse can still be
  // compared with one of its own space.
  if (inverse) {
    const TransformBuild back = build(side, true);
    if (!back.error.empty()) {
      return "no inverse transform, which another colour space needs: " + back.error;
    }
  }
  return {};
}

} // namespace

bool operator==(const FieldValue &p, const FieldValue &q) {
  // Numbers are compared exactly, with no tolerance, so the smallest change in an illuminant
  // counts as a difference.
  return p.kind == q.kind && p.number == q.number && p.text == q.text && p.xyz.X == q.xyz.X &&
         p.xyz.Y == q.xyz.Y && p.xyz.Z == q.xyz.Z;
}

// A is judged first, so when both profiles fail only A's reason is given. An empty reason means
// the pair is accepted, and `a` then has no meaning.
CompareRefusal compare_refusal(const ComparedProfile &a, const ComparedProfile &b) {
  const std::string a_reason = refusal_of(a, false);
  if (!a_reason.empty()) {
    return {a_reason, true};
  }
  const std::string b_reason = refusal_of(b, false);
  if (!b_reason.empty()) {
    return {b_reason, false};
  }
  // Both headers are known to exist by now, as same_space requires. The second call for B repeats
  // checks it has already passed, so only the inverse can add a reason.
  return {same_space(a, b) ? std::string() : refusal_of(b, true), false};
}

// Dereferences both headers unchecked, so call it only once compare_refusal has returned an empty
// reason for the same pair in the same order.
CompareRecord compare_profiles(const ComparedProfile &a, const ComparedProfile &b) {
  CompareRecord compare;
  compare.identical = same_bytes(a, b);
  const HeaderRecord &x = *a.record->header;
  const HeaderRecord &y = *b.record->header;
  for (const HeaderField &field : header_fields) {
    FieldValue p = field.value(x);
    FieldValue q = field.value(y);
    if (!(p == q)) {
      // The name is a view of a string literal in the table, so it outlives the record. The values
      // are moved, and `p` and `q` are not used again.
      compare.header.push_back({field.name, std::move(p), std::move(q)});
    }
  }
  // The same bytes hold the same tags, also where their data runs past the end.
  if (!compare.identical) {
    compare_tags(a, b, compare);
  }
  compare.white = compare_whites(*a.record, *b.record);
  compare.primaries = compare_primaries(*a.record, *b.record);
  compare_gamuts(a, b, compare);
  // May stay empty even for an accepted pair, because compare_refusal does not check the number of
  // channels.
  compare.colours = compare_colours(a, b);
  return compare;
}
