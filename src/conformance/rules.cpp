// The conformance rules over the profile record: what runs in which order, the image's
// colour space, and the verdict.
#include "conformance/rules.h"

#include "conformance/rules_kit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

using namespace rules_kit;

std::string quoted_signature(std::uint32_t signature) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((signature >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(signature));
      return hex;
    }
    text += static_cast<char>(c);
  }
  return text + "'";
}

std::vector<Finding> check_record(const ProfileRecord &record) {
  Out out;
  if (!record.header || record.declared_size < header_size) {
    // No header to grade: a file of fewer than 128 bytes is no profile, whatever it holds; a
    // longer one whose size field says fewer is a profile cut short at its first field (the
    // record still shows the header the file holds).
    if (record.file_size < header_size) {
      // The header's layout, not its magic field, says so.
      if (Finding *f = add(out, "bad-magic", "ICC.1:2022 7.2.1")) {
        f->bytes = field_bytes(header_magic_offset, 4);
        f->message = "the file holds " + counted(record.file_size, "byte", "bytes") +
                     ", fewer than a profile's 128-byte header";
      }
    } else if (Finding *f = add(out, "size-mismatch", Grade::Critical)) {
      f->bytes = field_bytes(header_size_offset, 4);
      f->message = "the header declares " + counted(record.declared_size, "byte", "bytes") +
                   ", fewer than the 128 of the header itself; the file holds " +
                   number(record.file_size);
    }
    return std::move(out.findings);
  }
  const HeaderRecord &header = *record.header;
  out.rules = header.version_major == 2   ? Rules::V2
              : header.version_major == 4 ? Rules::V4
              : header.version_major == 5 ? Rules::IccMax
                                          : Rules::Other;
  const Rules rules = out.rules;
  if (header.magic != sig4("acsp")) {
    // Not a profile: the other fields would grade noise.
    if (Finding *f = add(out, "bad-magic")) {
      f->bytes = field_bytes(header_magic_offset, 4);
      f->message = "bytes 36-39 hold " + quoted(header.magic) + ", not 'acsp': not a profile";
    }
    return std::move(out.findings);
  }
  check_size(out, rules, record);
  check_version(out, rules, header);
  if (rules == Rules::IccMax) {
    // ICC.2's header fields and tags are its own; the file's structure is ICC.1's.
    check_table(out, rules, record);
    check_entries(out, rules, record);
    sum_up(out);
    return std::move(out.findings);
  }
  check_signatures(out, rules, header);
  check_date(out, rules, header);
  check_flags(out, rules, header);
  check_intent_and_illuminant(out, rules, header);
  check_id_and_reserved(out, rules, record, header);
  check_table(out, rules, record);
  check_entries(out, rules, record);
  check_gaps(out, rules, record);
  check_type_reserved(out, rules, record);
  if (rules != Rules::Other) {
    check_required(out, rules, record, header);
    check_types(out, rules, record);
    check_versions(out, rules, record);
    check_values(out, rules, record, header);
    check_chad(out, rules, record);
    check_lut_channels(out, record, header);
    check_faults(out, record);
  }
  sum_up(out);
  return std::move(out.findings);
}

std::optional<Finding> check_image_space(const ProfileRecord &record, ImageSpace image) {
  if (image == ImageSpace::Unknown || !record.header || record.declared_size < header_size ||
      record.header->magic != sig4("acsp")) {
    return std::nullopt;
  }
  const HeaderRecord &header = *record.header;
  struct Model {
    ImageSpace image;
    std::uint32_t space;
    // cppcheck-suppress unusedStructMember ; read through the iterator below, unseen by it
    const char *name;
  };
  static constexpr std::array<Model, 4> models{{{ImageSpace::Grey, sig4("GRAY"), "grey"},
                                                {ImageSpace::Rgb, sig4("RGB "), "RGB"},
                                                {ImageSpace::Cmyk, sig4("CMYK"), "CMYK"},
                                                {ImageSpace::Lab, sig4("Lab "), "CIELAB"}}};
  const auto model =
      std::find_if(models.begin(), models.end(), [&](const Model &m) { return m.image == image; });
  if (model == models.end() || model->space == header.colour_space) {
    return std::nullopt;
  }
  // The data colour space is the space of the data the profile converts: embedded, that data
  // is the image's pixels, so the two must be the same.
  Out out;
  out.rules = header.version_major == 2 ? Rules::V2 : Rules::V4;
  Finding *f = add(out, "image-colour-space");
  if (!f) {
    return std::nullopt;
  }
  f->bytes = field_bytes(header_space_offset, 4);
  f->message = "the profile's data colour space is " + quoted(header.colour_space) +
               ", but the image it is embedded in is " + model->name + " (" + quoted(model->space) +
               ")";
  return std::move(*f);
}

Verdict verdict(const std::vector<Finding> &findings) {
  Verdict worst = Verdict::Valid;
  for (const Finding &f : findings) {
    const Verdict v = f.grade == Grade::Critical       ? Verdict::Critical
                      : f.grade == Grade::Noncompliant ? Verdict::Noncompliant
                                                       : Verdict::Warning;
    worst = std::max(worst, v);
  }
  return worst;
}

std::string_view grade_name(Grade grade) {
  switch (grade) {
  case Grade::Warning: return "warning";
  case Grade::Noncompliant: return "noncompliant";
  case Grade::Critical: return "critical";
  }
  return "critical";
}

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
  case Verdict::Valid: return "valid";
  case Verdict::Warning: return "warning";
  case Verdict::Noncompliant: return "noncompliant";
  case Verdict::Critical: return "critical";
  }
  return "critical";
}
