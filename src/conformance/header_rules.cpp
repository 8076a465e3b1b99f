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
    Finding *f =
        short_file ? add(out, "size-mismatch", Grade::Critical) : add(out, "size-mismatch");
    if (f) {
      f->bytes = field_bytes(header_size_offset, 4);
      f->message =
          "the header declares " + counted(record.declared_size, "byte", "bytes") +
          (short_file
               ? "; the file holds only " + number(record.file_size) + ": the profile is cut short"
               : "; the file holds " + number(record.file_size) + ": the " +
                     counted(record.file_size - record.declared_size, "byte", "bytes") +
                     " after the profile " +
                     (record.file_size - record.declared_size == 1 ? "belongs" : "belong") +
                     " to no part of it");
    }
  }
  if (rules == Rules::V4 && record.declared_size % 4 != 0) {
    if (Finding *f = add(out, "size-not-multiple-of-4")) {
      f->bytes = field_bytes(header_size_offset, 4);
      f->message = "the profile's size " + number(record.declared_size) +
                   " is not a multiple of 4: its last tag is not padded";
    }
  }
}

void check_version(Out &out, Rules rules, const HeaderRecord &header) {
  if (rules == Rules::IccMax) {
    if (Finding *f = add(out, "iccmax")) {
      f->bytes = field_bytes(header_version_offset, 1);
      f->message = "major version 5 is iccMAX (ICC.2): its size, magic, tag table and the "
                   "tags' spans, alignment, duplicates and overlaps are graded; its header "
                   "fields and tags are not, as ICC.1's rules do not cover them";
    }
  } else if (rules == Rules::Other) {
    if (Finding *f = add(out, "unknown-version")) {
      f->bytes = field_bytes(header_version_offset, 1);
      f->message = "major version " + number(header.version_major) +
                   " is neither 2 nor 4: no version 2 or 4 colour engine reads it, and its "
                   "tags are not graded";
    }
  }
  if (header.version_reserved != 0) {
    if (Finding *f = add(out, "version-reserved")) {
      f->bytes = field_bytes(header_version_offset + 2, 2);
      f->message = "bytes 10-11 hold " + hex(header.version_reserved, 4) + "; they are reserved";
    }
  }
  if (header.version_minor > 9 || header.version_bugfix > 9) {
    if (Finding *f = add(out, "version-not-bcd")) {
      f->bytes = field_bytes(header_version_offset + 1, 1);
      f->message = "byte 9 is " + hex(header.version_minor * 16u + header.version_bugfix, 2) +
                   ": its minor and bug-fix digits are not both 0-9";
    }
  }
}

void check_signatures(Out &out, Rules, const HeaderRecord &header) {
  if (!class_name(header.device_class)) {
    if (Finding *f = add(out, "unknown-class")) {
      f->bytes = field_bytes(header_class_offset, 4);
      f->message = "profile class " + quoted(header.device_class) + " is none of the seven";
    }
  }
  if (space_channels(header.colour_space) == 0) {
    if (Finding *f = add(out, "unknown-colour-space")) {
      f->bytes = field_bytes(header_space_offset, 4);
      f->message =
          "data colour space " + quoted(header.colour_space) + " is not in the format's table";
    }
  }
  // A device link's PCS field holds the colour space of its output.
  const bool link = header.device_class == link_class;
  const bool pcs_ok =
      link ? space_channels(header.pcs) != 0 : header.pcs == xyz_space || header.pcs == lab_space;
  if (!pcs_ok) {
    if (Finding *f = add(out, "unknown-pcs")) {
      f->bytes = field_bytes(header_pcs_offset, 4);
      f->message = link
                       ? "the device link's output colour space " + quoted(header.pcs) +
                             " is not in the format's table"
                       : "connection space " + quoted(header.pcs) + " is neither 'XYZ ' nor 'Lab '";
    }
  }
}

namespace {

// What makes a date that the record judged invalid so.
std::string date_fault(const DateTime &d) {
  if (d.month < 1 || d.month > 12) {
    return "there is no month " + number(d.month);
  }
  if (d.day < 1 || d.day > days_in_month(d.year, d.month)) {
    return d.day < 1 ? std::string("there is no day 0")
                     : "that month has " + number(days_in_month(d.year, d.month)) + " days";
  }
  return "that is no time of day";
}

} // namespace

void check_date(Out &out, Rules, const HeaderRecord &header) {
  const DateTime &d = header.date;
  if (d.year == 0 && d.month == 0 && d.day == 0 && d.hour == 0 && d.minute == 0 && d.second == 0) {
    if (Finding *f = add(out, "zero-date")) {
      f->bytes = field_bytes(header_date_offset, 12);
      f->message = "the creation date is all zero: not recorded";
    }
    return;
  }
  if (!header.date_valid) {
    if (Finding *f = add(out, "invalid-date")) {
      char text[64];
      std::snprintf(text, sizeof text, "the creation date %04u-%02u-%02u %02u:%02u:%02u",
                    unsigned{d.year}, unsigned{d.month}, unsigned{d.day}, unsigned{d.hour},
                    unsigned{d.minute}, unsigned{d.second});
      f->bytes = field_bytes(header_date_offset, 12);
      f->message = std::string(text) + " is not a date and time: " + date_fault(d);
    }
  }
}

void check_flags(Out &out, Rules, const HeaderRecord &header) {
  // Flags: bits 0-15 are the ICC's, of which 0 (embedded) and 1 (not independently) are
  // defined; bits 16-31 are the colour engine vendor's, in bytes 44-45.
  constexpr std::uint32_t reserved_flags = 0x0000FFFC;
  if ((header.flags & reserved_flags) != 0) {
    if (Finding *f = add(out, "reserved-flags")) {
      f->bytes = field_bytes(header_flags_offset + 2, 2);
      f->message = "flags " + hex(header.flags, 8) + " set reserved bits " +
                   hex(header.flags & reserved_flags, 8);
    }
  }
  if ((header.flags & 0xFFFF0000) != 0) {
    if (Finding *f = add(out, "vendor-flags")) {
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
    if (Finding *f = add(out, "reserved-attributes")) {
      f->bytes = field_bytes(header_attributes_offset + 4, 4);
      f->message = "device attributes " + hex(header.attributes, 16) + " set reserved bits " +
                   hex(header.attributes & reserved_attributes, 16);
    }
  }
  if ((header.attributes >> 32) != 0) {
    if (Finding *f = add(out, "vendor-attributes")) {
      f->bytes = field_bytes(header_attributes_offset, 4);
      f->message = "device attributes " + hex(header.attributes, 16) +
                   " set vendor bits, which only the vendor's own software reads";
    }
  }
}

void check_intent_and_illuminant(Out &out, Rules, const HeaderRecord &header) {
  if (header.intent > 3) {
    if (Finding *f = add(out, "bad-intent")) {
      f->bytes = field_bytes(header_intent_offset, 4);
      f->message = "rendering intent " + number(header.intent) +
                   " is none of 0 (perceptual) to 3 (ICC-absolute)";
    }
  }
  if (!is_d50(header.illuminant)) {
    if (Finding *f = add(out, "illuminant-not-d50")) {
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
  // Whether it is the MD5 can only be told where every declared byte is held.
  if (id_set && record.computed_id && *record.computed_id != header.id) {
    // The ICC recommends the MD5 in a version 2 profile's reserved bytes 84-99 too: anything
    // else there is suspect.
    if (Finding *f = add(out, rules == Rules::V2 ? "profile-id-in-v2" : "profile-id-mismatch")) {
      f->bytes = field_bytes(header_id_offset, 16);
      f->message = rules == Rules::V2
                       ? "bytes 84-99, reserved in version 2, hold " + bytes_text(header.id) +
                             ", which is neither zero nor the profile's MD5 " +
                             bytes_text(*record.computed_id)
                       : "the profile ID " + bytes_text(header.id) + " is not the profile's MD5 " +
                             bytes_text(*record.computed_id);
    }
  }
  const auto first_set = std::find_if(header.reserved.begin(), header.reserved.end(),
                                      [](std::uint8_t b) { return b != 0; });
  if (first_set != header.reserved.end()) {
    if (Finding *f = add(out, "reserved-header")) {
      const auto set = std::count_if(header.reserved.begin(), header.reserved.end(),
                                     [](std::uint8_t b) { return b != 0; });
      f->bytes = field_bytes(header_reserved_offset, 28);
      f->message = "reserved bytes 100-127 are not zero: " +
                   counted(static_cast<std::uint64_t>(set), "byte", "bytes") +
                   " set, the first at byte " +
                   number(header_reserved_offset +
                          static_cast<std::uint64_t>(first_set - header.reserved.begin()));
    }
  }
}

} // namespace rules_kit
