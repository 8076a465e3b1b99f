// The rules of the header's fields.
#include "conformance/rules_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace rules_kit {

void check_size(Out &out, Rules rules, const ProfileRecord &record) {
  if (record.declared_size != record.file_size) {
    const bool short_file = record.declared_size > record.file_size;
    if (Finding *f = add(out, short_file ? Grade::Critical : Grade::Noncompliant, "size-mismatch",
                         pick(rules, size_clause))) {
      f->bytes = field_bytes(header_size_offset, 4);
      f->message = "the header declares " + number(record.declared_size) +
                   " bytes; the file holds " + (short_file ? "only " : "") +
                   number(record.file_size) +
                   (short_file ? ": the profile is cut short"
                               : ": " + number(record.file_size - record.declared_size) +
                                     " bytes after the profile belong to no part of it");
    }
  }
  if (rules == Rules::V4 && record.declared_size % 4 != 0) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "size-not-multiple-of-4", pick(rules, layout_clause))) {
      f->bytes = field_bytes(header_size_offset, 4);
      f->message = "the profile's size " + number(record.declared_size) +
                   " is not a multiple of 4: its last tag is not padded";
    }
  }
}

void check_version(Out &out, Rules rules, const HeaderRecord &header) {
  const std::string_view clause = pick(rules, version_clause);
  if (rules == Rules::Other) {
    if (Finding *f = add(out, Grade::Critical, "unknown-version", clause)) {
      f->bytes = field_bytes(header_version_offset, 1);
      f->message = "major version " + number(header.version_major) +
                   " is neither 2 nor 4: no version 2 or 4 colour engine reads it, and its "
                   "tags are not graded";
    }
  }
  if (header.version_reserved != 0) {
    if (Finding *f = add(out, Grade::Noncompliant, "version-reserved", clause)) {
      f->bytes = field_bytes(header_version_offset + 2, 2);
      f->message = "bytes 10-11 hold " + hex(header.version_reserved, 4) + "; they are reserved";
    }
  }
  if (header.version_minor > 9 || header.version_bugfix > 9) {
    if (Finding *f = add(out, Grade::Warning, "version-not-bcd", clause)) {
      f->bytes = field_bytes(header_version_offset + 1, 1);
      f->message = "byte 9 is " + hex(header.version_minor * 16u + header.version_bugfix, 2) +
                   ": its minor and bug-fix digits are not both 0-9";
    }
  }
}

void check_signatures(Out &out, Rules rules, const HeaderRecord &header) {
  if (!class_name(header.device_class)) {
    if (Finding *f = add(out, Grade::Critical, "unknown-class", pick(rules, class_clause))) {
      f->bytes = field_bytes(header_class_offset, 4);
      f->message = "profile class " + quoted(header.device_class) + " is none of the seven";
    }
  }
  if (channels(header.colour_space) == 0) {
    if (Finding *f = add(out, Grade::Critical, "unknown-colour-space", pick(rules, space_clause))) {
      f->bytes = field_bytes(header_space_offset, 4);
      f->message =
          "data colour space " + quoted(header.colour_space) + " is not in the format's table";
    }
  }
  // A device link's PCS field holds the colour space of its output.
  const bool link = header.device_class == link_class;
  const bool pcs_ok =
      link ? channels(header.pcs) != 0 : header.pcs == xyz_space || header.pcs == lab_space;
  if (!pcs_ok) {
    if (Finding *f = add(out, Grade::Critical, "unknown-pcs", pick(rules, pcs_clause))) {
      f->bytes = field_bytes(header_pcs_offset, 4);
      f->message = link
                       ? "the device link's output colour space " + quoted(header.pcs) +
                             " is not in the format's table"
                       : "connection space " + quoted(header.pcs) + " is neither 'XYZ ' nor 'Lab '";
    }
  }
}

void check_date(Out &out, Rules rules, const HeaderRecord &header) {
  const DateTime &d = header.date;
  const std::string_view clause = pick(rules, date_clause);
  if (d.year == 0 && d.month == 0 && d.day == 0 && d.hour == 0 && d.minute == 0 && d.second == 0) {
    if (Finding *f = add(out, Grade::Warning, "zero-date", clause)) {
      f->bytes = field_bytes(header_date_offset, 12);
      f->message = "the creation date is all zero: not recorded";
    }
    return;
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
      d.second > 59) {
    if (Finding *f = add(out, Grade::Noncompliant, "invalid-date", clause)) {
      char text[96];
      std::snprintf(text, sizeof text,
                    "the creation date %04u-%02u-%02u %02u:%02u:%02u is not a date and time",
                    unsigned{d.year}, unsigned{d.month}, unsigned{d.day}, unsigned{d.hour},
                    unsigned{d.minute}, unsigned{d.second});
      f->bytes = field_bytes(header_date_offset, 12);
      f->message = text;
    }
  }
}

void check_flags(Out &out, Rules rules, const HeaderRecord &header) {
  // Flags: bits 0-15 are the ICC's, of which 0 (embedded) and 1 (not independently) are
  // defined; bits 16-31 are the colour engine vendor's, in bytes 44-45.
  constexpr std::uint32_t reserved_flags = 0x0000FFFC;
  if ((header.flags & reserved_flags) != 0) {
    if (Finding *f = add(out, Grade::Noncompliant, "reserved-flags", pick(rules, flags_clause))) {
      f->bytes = field_bytes(header_flags_offset + 2, 2);
      f->message = "flags " + hex(header.flags, 8) + " set reserved bits " +
                   hex(header.flags & reserved_flags, 8);
    }
  }
  if ((header.flags & 0xFFFF0000) != 0) {
    if (Finding *f = add(out, Grade::Warning, "vendor-flags", pick(rules, flags_clause))) {
      f->bytes = field_bytes(header_flags_offset, 2);
      f->message = "flags " + hex(header.flags, 8) +
                   " set vendor bits, which only the vendor's own engine reads";
    }
  }
  // Device attributes: the low 32 bits (bytes 60-63) are the ICC's, of which 0-3 are defined
  // (reflective or transparency, glossy or matte, positive or negative, colour or black and
  // white); the high 32 bits (bytes 56-59) are the vendor's. Version 2 profiles written after
  // the last two bits were defined set them too, so both versions accept bits 0-3.
  constexpr std::uint64_t reserved_attributes = 0x00000000FFFFFFF0;
  if ((header.attributes & reserved_attributes) != 0) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "reserved-attributes", pick(rules, attributes_clause))) {
      f->bytes = field_bytes(header_attributes_offset + 4, 4);
      f->message = "device attributes " + hex(header.attributes, 16) + " set reserved bits " +
                   hex(header.attributes & reserved_attributes, 16);
    }
  }
  if ((header.attributes >> 32) != 0) {
    if (Finding *f =
            add(out, Grade::Warning, "vendor-attributes", pick(rules, attributes_clause))) {
      f->bytes = field_bytes(header_attributes_offset, 4);
      f->message = "device attributes " + hex(header.attributes, 16) +
                   " set vendor bits, which only the vendor's own software reads";
    }
  }
}

void check_intent_and_illuminant(Out &out, Rules rules, const HeaderRecord &header) {
  if (header.intent > 3) {
    if (Finding *f = add(out, Grade::Noncompliant, "bad-intent", pick(rules, intent_clause))) {
      f->bytes = field_bytes(header_intent_offset, 4);
      f->message = "rendering intent " + number(header.intent) +
                   " is none of 0 (perceptual) to 3 (ICC-absolute)";
    }
  }
  if (!is_d50(header.illuminant)) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "illuminant-not-d50", pick(rules, illuminant_clause))) {
      f->bytes = field_bytes(header_illuminant_offset, 12);
      f->message = "the PCS illuminant " + xyz_text(header.illuminant) +
                   " is not D50 (X 0.9642, Y 1.0000, Z 0.8249)";
    }
  }
}

void check_id_and_reserved(Out &out, Rules rules, const ProfileRecord &record,
                           const HeaderRecord &header) {
  const bool id_set =
      std::any_of(header.id.begin(), header.id.end(), [](std::uint8_t b) { return b != 0; });
  const bool matches = record.computed_id && *record.computed_id == header.id;
  if (id_set && rules != Rules::V2 && record.computed_id && !matches) {
    if (Finding *f = add(out, Grade::Noncompliant, "profile-id-mismatch", pick(rules, id_clause))) {
      f->bytes = field_bytes(header_id_offset, 16);
      f->message = "the profile ID " + bytes_text(header.id) + " is not the profile's MD5 " +
                   bytes_text(*record.computed_id);
    }
  }
  if (id_set && rules == Rules::V2) {
    if (Finding *f = add(out, Grade::Warning, "profile-id-in-v2", pick(rules, id_clause))) {
      f->bytes = field_bytes(header_id_offset, 16);
      f->message = "bytes 84-99 are reserved in version 2 but hold " + bytes_text(header.id) +
                   (matches ? ", the profile's MD5 as version 4 records it"
                            : ", which is not the profile's MD5 either");
    }
  }
  const auto first_set = std::find_if(header.reserved.begin(), header.reserved.end(),
                                      [](std::uint8_t b) { return b != 0; });
  if (first_set != header.reserved.end()) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "reserved-header", pick(rules, reserved_clause))) {
      const auto set = std::count_if(header.reserved.begin(), header.reserved.end(),
                                     [](std::uint8_t b) { return b != 0; });
      f->bytes = field_bytes(header_reserved_offset, 28);
      f->message =
          "reserved bytes 100-127 are not zero: " + number(static_cast<std::uint64_t>(set)) +
          " set, the first at byte " +
          number(header_reserved_offset +
                 static_cast<std::uint64_t>(first_set - header.reserved.begin()));
    }
  }
}

} // namespace rules_kit
