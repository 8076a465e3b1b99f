// libFuzzer target: the whole report, as the command line and the page write it, the
// profile record, the conformance rules over it and its JSON, and the profile compared with
// itself, on the fuzzer's bytes in memory; and the image containers' walks over the same
// bytes, with the profile they give graded.
#include "compare/compare.h"
#include "conformance/check_text.h"
#include "conformance/findings_json.h"
#include "conformance/rules.h"
#include "driver/driver.h"
#include "driver/inflate.h"
#include "image/image.h"
#include "record/json_writer.h"
#include "record/record.h"
#include "record/record_json.h"
#include "transform/transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The rules over the record, and their text: every finding's code is one of the list, at
// most its share of each code is listed (plus one that sums up the rest), and what a
// finding points at lies in the record.
void grade(const ProfileRecord &record) {
  const std::vector<Finding> findings = check_record(record);
  std::size_t listed[std::size(finding_codes)] = {};
  for (const Finding &f : findings) {
    const auto code = std::find(std::begin(finding_codes), std::end(finding_codes), f.code);
    if (code == std::end(finding_codes) || f.clause.empty() || f.message.empty() || f.count == 0 ||
        (f.entry && *f.entry >= record.tag_entries) ||
        (f.bytes && (f.bytes->first > f.bytes->last || f.bytes->last > 131)) ||
        ++listed[code - std::begin(finding_codes)] > findings_listed_per_code + 1) {
      std::abort();
    }
    if (finding_line(f).find('\n') != std::string::npos) {
      std::abort(); // one line a finding, whatever the bytes
    }
  }
  if (verdict_line("x.icc", findings).empty() || findings_json(findings).empty()) {
    std::abort();
  }
  // The record as velunor-check writes it: one object on one line, whatever the bytes.
  std::string json;
  write_record_json(record, "x.icc", json, findings_json(findings));
  if (!json.starts_with("{\"file\":") || !json.ends_with("]}") ||
      json.find('\n') != std::string::npos) {
    std::abort();
  }
}

// The arrays a typed record leaves in the image: `push` is called with each.
template <typename F> void each_view(const TypedValue &value, F push) {
  if (const auto *v = std::get_if<XyzData>(&value)) {
    push(v->values);
  } else if (const auto *n = std::get_if<NumberArrayData>(&value)) {
    push(n->values);
  } else if (const auto *c = std::get_if<CurvData>(&value)) {
    push(c->table);
  } else if (const auto *t = std::get_if<TextData>(&value)) {
    push(t->text);
  } else if (const auto *d = std::get_if<DescData>(&value)) {
    push(d->ascii);
    push(d->unicode);
    push(d->script);
  } else if (const auto *h = std::get_if<ChrmData>(&value)) {
    push(h->xy);
  } else if (const auto *o = std::get_if<ClroData>(&value)) {
    push(o->order);
  } else if (const auto *g = std::get_if<VcgtData>(&value)) {
    push(g->table);
  } else if (const auto *m = std::get_if<MftData>(&value)) {
    push(m->input_tables);
    push(m->clut);
    push(m->output_tables);
  } else if (const auto *l = std::get_if<LutAbData>(&value)) {
    push(l->clut.entries);
    for (const CurveSet *set : {&l->a, &l->m, &l->b}) {
      for (const SegmentCurve &curve : set->curves) {
        push(curve.curv.table);
      }
    }
  }
}

// Every typed record's arrays lie inside its span's data and the profile, and one record is
// made a span, up to the limit.
void check_typed(const ProfileRecord &record, std::uint64_t profile_end) {
  if (record.tag_data.size() !=
      std::min<std::size_t>(record.spans.size(), record_most_typed_spans)) {
    std::abort();
  }
  for (std::size_t s = 0; s < record.tag_data.size(); ++s) {
    const SpanRecord &span = record.spans[s];
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{span.offset} + span.size, profile_end);
    each_view(record.tag_data[s].value, [&](const ArrayView &view) {
      if (view.count > 0 && (view.at < span.offset || view.at + view.count * view.width > end)) {
        std::abort();
      }
    });
  }
}

// Every transform the record offers, each intent both ways and each LUT tag by name, run on
// a few colours: each gives finite values, as many as it says.
void run_transforms(const ProfileRecord &record, const Extent &profile) {
  std::vector<TransformRequest> requests;
  for (const Intent intent :
       {Intent::Perceptual, Intent::Relative, Intent::Saturation, Intent::Absolute}) {
    for (const bool inverse : {false, true}) {
      requests.push_back({intent, inverse, inverse ? PcsForm::Xyz : PcsForm::Lab});
    }
  }
  for (std::size_t k = 0; k < record.tags.size() && k < 64; ++k) {
    const TagData *data = typed_of(record, static_cast<std::uint32_t>(k));
    if (data && (std::holds_alternative<MftData>(data->value) ||
                 std::holds_alternative<LutAbData>(data->value))) {
      requests.push_back({Intent::Relative, k % 2 == 1, PcsForm::Lab, record.tags[k].signature});
    }
  }
  for (const TransformRequest &request : requests) {
    const TransformBuild built = build_transform(record, profile, request);
    if (!built.error.empty()) {
      continue;
    }
    if (built.transform.inputs == 0 || built.transform.inputs >= transform_most_channels ||
        built.transform.outputs == 0 || built.transform.outputs >= transform_most_channels) {
      std::abort();
    }
    for (const double v : {0.0, 1.0, 0.5, 0.123, -3.0, 250.0}) {
      Colour in{};
      in.fill(v);
      in[1] = 1 - v;
      const Colour out = run_transform(built.transform, in);
      for (std::size_t c = 0; c < built.transform.outputs; ++c) {
        if (!std::isfinite(out[c])) {
          std::abort();
        }
      }
    }
  }
}

// The profile compared with itself, where it has a transform to compare by: identical, nothing
// differs, and the text and the JSON are what they say.
void compare_with_itself(const ProfileRecord &record, const Extent &profile) {
  const ComparedProfile side{&record, profile};
  if (!compare_refusal(side, side).reason.empty()) {
    return;
  }
  const CompareRecord compare = compare_profiles(side, side);
  if (!compare.identical || !compare.header.empty() || !compare.only_a.empty() ||
      !compare.only_b.empty() || !compare.different.empty() ||
      (compare.colours && std::isfinite(compare.colours->max) && compare.colours->max > 0)) {
    std::abort();
  }
  if (compare_text(compare, "a.icc", "b.icc", record.header->colour_space) !=
      "a.icc and b.icc: identical\n") {
    std::abort();
  }
  JsonWriter w;
  json_object_begin(w);
  write_compare_json(w, compare);
  json_object_end(w);
  if (!w.out.starts_with("{\"compare\":{\"identical\":true,") ||
      w.out.find('\n') != std::string::npos) {
    std::abort();
  }
}

// The record of the same bytes, its image holding the profile up to the smaller of its
// declared size and the input (a short input's record says what is missing), read with one
// of a few language lists.
void build_record(const std::uint8_t *data, std::size_t size) {
  static const Languages languages[] = {{}, {"de-DE", "de", "en-US"}, {"ja"}, {"fr-CA", "it_IT"}};
  const std::uint32_t declared = size >= 4 ? be32_value(data) : 0;
  const std::size_t held = std::min<std::size_t>(declared, size);
  ProfileImage image;
  image.size = held < 4 ? 4 : static_cast<std::uint32_t>(held);
  image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(image.size)));
  if (!image.bytes) {
    return;
  }
  if (held > 4) {
    std::memcpy(image.bytes.get(), data + 4, held - 4);
  }
  const ProfileRecord record = read_record(image, declared, size, languages[size / 4 % 4]);
  // Every entry's span is one of the record's: the sort and the walk over it agree.
  for (const TagRecord &tag : record.tags) {
    if (tag.span >= record.spans.size() || record.spans[tag.span].offset != tag.offset ||
        record.spans[tag.span].size != tag.size) {
      std::abort();
    }
  }
  const std::uint64_t limit = std::min<std::uint64_t>({image.size, declared, size});
  check_typed(record, limit);
  grade(record);
  const Extent profile{&image, declared, size >= 4 ? limit : 0};
  run_transforms(record, profile);
  // A third of the inputs: the comparison's grid and solids cost more than the rest.
  if (size % 3 == 0) {
    compare_with_itself(record, profile);
  }
}

// The image walks: the profile found, inflated by the platform's inflater, lies within the
// most allowed and is graded; and the same scan answered with the fuzzer's own bytes as what
// was inflated, each way an inflation can end.
void scan_images(const std::uint8_t *data, std::size_t size) {
  constexpr std::uint64_t most = std::uint64_t{1} << 20;
  const ImageBytes file{data, size};
  ImageScan answered = scan_image(file, most);
  for (std::size_t round = 0; answered.inflate && round < 4; ++round) {
    const std::size_t taken = std::min<std::size_t>(size, answered.inflate->most + round % 2);
    take_inflated(answered, std::vector<std::uint8_t>(data, data + taken),
                  static_cast<InflateEnd>((size + round) % 3));
  }
  if (answered.inflate ||
      (answered.failure == ImageFailure::None && image_profile(file, answered).size() > most)) {
    std::abort();
  }
  ImageScan scan = scan_image(file, most);
  inflate_requests(file, scan);
  if (scan.failure != ImageFailure::None) {
    if (scan.error.empty() || scan.error.find('\n') != std::string::npos) {
      std::abort();
    }
    return;
  }
  const std::vector<std::uint8_t> profile = image_profile(file, scan);
  if (profile.empty() || profile.size() > most || image_detail(scan).empty()) {
    std::abort();
  }
  build_record(profile.data(), profile.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::FILE *const sink = std::fopen("/dev/null", "w");
  static const OutputPtr out = sink ? new_output(sink) : nullptr;
  if (!out) {
    return 0;
  }
  out->failed = false;
  out->terminal = size % 2 == 1; // half the inputs rendered as for a terminal
  // The same loading code as for a file: a stream over the fuzzer's bytes, its length known
  // (as the page knows it) for half of them.
  std::FILE *in = size == 0 ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
  write_report(in, size / 2 % 2 == 1 ? size : unknown_length, *out);
  flush_output(*out);
  build_record(data, size);
  scan_images(data, size);
  return 0;
}
