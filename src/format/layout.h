// The profile's fixed layout: where the header's fields and the tag table lie, by file offset.
#pragma once

#include <cstdint>

// The header, 128 bytes, each field at its file offset.
inline constexpr std::uint64_t header_size_offset = 0;
inline constexpr std::uint64_t header_cmm_offset = 4;
inline constexpr std::uint64_t header_version_offset = 8;
inline constexpr std::uint64_t header_class_offset = 12;
inline constexpr std::uint64_t header_space_offset = 16;
inline constexpr std::uint64_t header_pcs_offset = 20;
inline constexpr std::uint64_t header_date_offset = 24; // six 16-bit numbers
inline constexpr std::uint64_t header_magic_offset = 36;
inline constexpr std::uint64_t header_platform_offset = 40;
inline constexpr std::uint64_t header_flags_offset = 44;
inline constexpr std::uint64_t header_manufacturer_offset = 48;
inline constexpr std::uint64_t header_model_offset = 52;
inline constexpr std::uint64_t header_attributes_offset = 56; // 64 bits
inline constexpr std::uint64_t header_intent_offset = 64;
inline constexpr std::uint64_t header_illuminant_offset = 68; // X, Y, Z s15Fixed16Numbers
inline constexpr std::uint64_t header_creator_offset = 80;
inline constexpr std::uint64_t header_id_offset = 84;        // 16 bytes
inline constexpr std::uint64_t header_reserved_offset = 100; // 28 bytes
inline constexpr std::uint64_t header_size = 128;

// The tag table: its count, then entries of signature, offset and size.
inline constexpr std::uint64_t tag_count_offset = 128;
inline constexpr std::uint64_t tag_table_offset = 132;
inline constexpr std::uint64_t tag_entry_width = 12;

// The header and the tag count end at file offset 131: a smaller profile is damaged.
inline constexpr std::uint32_t smallest_profile = 132;

// The file offset of entry `index`; that of the entry after the last is where the table ends.
inline constexpr std::uint64_t tag_entry_offset(std::uint64_t index) {
  return tag_table_offset + tag_entry_width * index;
}
