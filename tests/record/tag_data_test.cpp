// The typed records of tag data and the faults met in reading them, on profiles built here:
// a table of cases, each with every fault it must give, and whole records of real shapes.
#include "record/record.h"

#include "profile_builder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The image the loader makes of a whole file: offsets 4 on.
ProfileImage image_of(const Bytes &file) {
  // `image.size` counts the whole file although the bytes held start at file offset 4, so the byte
  // at file offset n lies at index n - 4. The positions the tests compare are file offsets, such
  // as 144 for the first data of a profile with one entry.
  ProfileImage image;
  image.size = static_cast<std::uint32_t>(file.size());
  image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(file.size())));
  // Needs a file of 4 bytes or more: below that the unsigned `file.size() - 4` would wrap to a
  // huge count.
  std::memcpy(image.bytes.get(), file.data() + 4, file.size() - 4);
  return image;
}

ProfileRecord record_of(const Bytes &file) {
  // The image lacks the file's first 4 bytes, so that big-endian word goes to the reader as an
  // argument of its own, next to the size of the file.
  return read_record(image_of(file), be32_value(file.data()), file.size(), {});
}

// The extent keeps the address of `image` and copies nothing, so the image must be a named object
// that outlives each read through the extent. The tests that read entries make a second image of
// the same file for this.
Extent extent_of(const ProfileRecord &record, const ProfileImage &image) {
  return Extent{&image, record.declared_size, image.size};
}

// The array reference of 5 makes the compiler insist on a literal of four characters and its NUL,
// so a short signature such as "sig" does not compile and has to be written "sig ".
Tag tag(const char (&signature)[5], Bytes data) {
  return Tag{sig4(signature), std::move(data)};
}

// Shortens the data itself, so the tag's real size changes with it. A `size` above the present one
// would instead append zero bytes, so a case that means to truncate must stay below it.
Bytes cut(Bytes data, std::size_t size) {
  data.resize(size);
  return data;
}

// `at` throws when the position lies outside the data, so a wrong offset in a case stops the run
// instead of changing nothing.
Bytes with_byte(Bytes data, std::size_t at, std::uint8_t value) {
  data.at(at) = value;
  return data;
}

// Overwrites 4 bytes in big-endian order, the byte order of profiles. The copy is not
// bounds-checked: `at` + 4 must not pass the end of the data.
Bytes with_word(Bytes data, std::size_t at, std::uint32_t value) {
  const Bytes word = be32(value);
  std::copy(word.begin(), word.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  return data;
}

// A text tag of 12 bytes whose padding to the next tag holds `pad`.
// A text of 12 bytes and `pad` after it, of which the first `size` - 12 are its data's.
Tag padded_text(const Bytes &pad, std::uint32_t size = 12) {
  // The pad bytes travel in the tag's data so that they reach the file, while `t.size` sets what
  // the tag table declares. With size 12 all of `pad` lies outside the tag; with 13 its first byte
  // belongs to the text.
  Tag t = tag("cprt", text_type("abc") + pad);
  t.size = size;
  return t;
}

// A curv with a count of 0 has no entries and stands for the identity. It takes 12 bytes (8 of
// head, 4 of count), already a multiple of 4, which keeps the offsets in the LUT cases easy to add
// up.
Bytes identity_curve() {
  return curve_type(0);
}

// The file offset of the first tag's data in a profile of `entries` entries.
constexpr std::uint32_t first_data(std::uint32_t entries) {
  // 128 bytes of header, 4 of tag count and 12 for each table entry: 144 for one entry, 156 for
  // two. The literal offsets in the padding messages rest on these sums.
  return 128 + 4 + 12 * entries;
}

// One fault as the reader must report it. `entry` is the index in the tag table, counted from 0,
// and `message` is compared in full, so a change of wording in the reader must be made here too.
struct Expected {
  std::string code;
  std::uint32_t entry;
  std::string message;
};

// One row of the table. `faults` left out means that none is expected, and `version` stands last
// so that rows which don't depend on the major version can omit it.
struct Case {
  const char *name;
  std::vector<Tag> tags;
  std::vector<Expected> faults;
  std::uint8_t version = 2;
};

const std::vector<Case> &cases() {
  // Built on the first call and kept from then on. The function-local static also makes the table
  // ready whenever the test suite's registration asks for it, whatever the order in which static
  // objects are set up.
  static const std::vector<Case> all = [] {
    // Three tables of two entries, from 0 to full scale: one for each channel of the three-channel
    // LUT cases, and 2 entries is the least an mft2 table may have.
    const Tables ramp3(3, {0, 65535});
    std::vector<Case> c;
    // Clean: one of each type, no fault.
    c.push_back({"clean XYZ", {tag("wtpt", xyz_type(0.9642, 1, 0.8249))}, {}});
    c.push_back({"clean sf32", {tag("chad", sf32_type({1, 0, 0, 0, 1, 0, 0, 0, 1}))}, {}});
    c.push_back({"clean ui16", {tag("ZZZZ", any_type(sig4("ui16"), be16(1) + be16(2)))}, {}});
    c.push_back({"clean curv", {tag("rTRC", curve_type(3, {0, 100, 65535}))}, {}});
    c.push_back({"clean para", {tag("rTRC", para_type(3, {2.4, 0.948, 0.052, 0.077, 0.04}))}, {}});
    c.push_back({"clean text", {tag("cprt", text_type("No copyright"))}, {}});
    c.push_back({"clean desc", {tag("desc", text_description_type("A profile"))}, {}});
    // The country of the second record is two zero bytes, which the reader accepts as no country.
    // The explicit length of 2 is needed because a view made from the bare literal would end at
    // its first NUL and be empty.
    c.push_back({"clean mluc",
                 {tag("desc", mluc_type({{"en", "US", u"Hi"},
                                         {"de", std::string_view("\0\0", 2), u"Hallo"}}))}});
    c.push_back({"clean sig", {tag("tech", any_type(sig4("sig "), be32(sig4("CRT "))))}, {}});
    c.push_back({"clean dtim",
                 {tag("calt", any_type(sig4("dtim"), be16(2026) + be16(12) + be16(22) + be16(9) +
                                                         be16(5) + be16(7)))}});
    c.push_back({"clean meas",
                 {tag("meas", any_type(sig4("meas"), be32(1) + Bytes(12, 0) + be32(1) +
                                                         be32(0x10000) + be32(1)))}});
    c.push_back({"clean view", {tag("view", any_type(sig4("view"), Bytes(24, 0) + be32(1)))}});
    c.push_back(
        {"clean chrm", {tag("chrm", any_type(sig4("chrm"), be16(3) + be16(1) + Bytes(24, 0)))}});
    c.push_back({"clean clrt", {tag("clrt", any_type(sig4("clrt"), be32(2) + Bytes(76, 0)))}});
    c.push_back({"clean clro", {tag("clro", any_type(sig4("clro"), be32(3) + Bytes{0, 1, 2}))}});
    // The two descriptions inside the record are of different types, a desc followed by an mluc,
    // so the reader has to find where the first ends before it can read the second.
    c.push_back({"clean pseq",
                 {tag("pseq", any_type(sig4("pseq"), be32(1) + Bytes(20, 0) +
                                                         text_description_type("Maker") +
                                                         mluc_type({{"en", "US", u"Model"}})))}});
    // A colour takes 40 bytes here: 32 of name, 6 for three 16-bit connection-space values and 2
    // for the single device coordinate that the third word declares.
    c.push_back({"clean ncl2",
                 {tag("ncl2", any_type(sig4("ncl2"), be32(0) + be32(2) + be32(1) + Bytes(64, 0) +
                                                         Bytes(2 * 40, 0)))}});
    c.push_back({"clean vcgt table",
                 {tag("vcgt", vcgt_table_type(3, 2, 2, {0, 65535, 0, 65535, 0, 65535}))}});
    c.push_back(
        {"clean vcgt formula", {tag("vcgt", any_type(sig4("vcgt"), be32(1) + Bytes(36, 0)))}});
    c.push_back({"clean mft1",
                 {tag("A2B0", lut8_tables_type(2, Tables(3, Tables::value_type(256, 7)),
                                               Tables(3, Tables::value_type(256, 9))))}});
    c.push_back({"clean mft2", {tag("A2B0", lut16_tables_type(3, ramp3, ramp3))}});
    // The sets are given in the order A, M, B, then the grid. In an mAB the A curves go with the
    // inputs and the M and B curves with the outputs; here both are 3.
    c.push_back(
        {"clean mAB",
         {tag("A2B0", lut_ab_sets_type(sig4("mAB "), 3, 3,
                                       {{identity_curve(), identity_curve(), para_type(0, {2.2})},
                                        {identity_curve(), identity_curve(), identity_curve()},
                                        {identity_curve(), identity_curve(), identity_curve()},
                                        {2, 3, 2}}))}});
    // In an mBA the sides are swapped: the three B curves go with the inputs and the single A
    // curve with the output. With 3 inputs and 1 output, a reader that mixed up the two counts
    // would fail this case.
    c.push_back(
        {"clean mBA",
         {tag("B2A0", lut_ab_sets_type(sig4("mBA "), 3, 1,
                                       {{identity_curve()},
                                        {},
                                        {identity_curve(), identity_curve(), identity_curve()},
                                        {2, 2, 2},
                                        1}))}});
    // The offsets count from the start of the tag: 16 bytes of head, one 16-byte record, then the
    // name at 32 and the value at 34, each 2 bytes of UTF-16. The tag ends at 36.
    c.push_back(
        {"clean dict",
         {tag("meta", any_type(sig4("dict"), be32(1) + be32(16) + be32(32) + be32(2) + be32(34) +
                                                 be32(2) + Bytes{0, 'a', 0, 'b'}))}});
    // The same values 0, 9, 8 are a fault under gTRC further down, so the rule about falling
    // curves depends on the tag's signature and not on the curv type alone.
    c.push_back({"a falling curve on a tag that is no tone curve",
                 {tag("ZZZZ", curve_type(3, {0, 9, 8}))}});
    c.push_back({"padding that is not zero in a version 2 profile",
                 {padded_text({0, 0x41, 0, 0}), tag("wtpt", xyz_type(1, 1, 1))}});

    // bad-tag-size
    c.push_back({"an XYZ of 348 bytes",
                 {tag("wtpt", cut(xyz_type(1, 1, 1) + Bytes(340, 0), 348))},
                 {{"bad-tag-size", 0,
                   "its XYZ of 348 bytes is not its 8-byte head and whole 12-byte values: 28 "
                   "values and 4 bytes over"}}});
    c.push_back({"a ui32 of 13 bytes",
                 {tag("ZZZZ", any_type(sig4("ui32"), Bytes{0, 0, 0, 1, 2}))},
                 {{"bad-tag-size", 0,
                   "its ui32 of 13 bytes is not its 8-byte head and whole 4-byte values: 1 value "
                   "and 1 byte over"}}});
    // 40 bytes end inside the fixed part, so this one fault is expected and none about the tables
    // that would follow.
    c.push_back({"an mft2 shorter than its fixed part",
                 {tag("A2B0", cut(lut16_type(3, 3, 2, 2, 2), 40))},
                 {{"bad-tag-size", 0,
                   "its mft2 of 40 bytes is shorter than the 52 bytes every mft2 holds"}}});
    c.push_back({"a dtim of 1 byte too few",
                 {tag("calt", cut(any_type(sig4("dtim"), Bytes(12, 0)), 19))},
                 {{"bad-tag-size", 0,
                   "its dtim of 19 bytes is shorter than the 20 bytes every dtim holds"}}});

    // count-past-tag
    c.push_back(
        {"a curv that declares more entries than it holds",
         {tag("ZZZZ", curve_type(16646145, {5}))},
         {{"count-past-tag", 0, "its curv declares 16 646 145 entries; its 14 bytes hold 1"}}});
    c.push_back({"a para cut short",
                 {tag("ZZZZ", para_type(3, {2.4, 1, 0}))},
                 {{"count-past-tag", 0,
                   "its para of function type 3 needs 5 parameters; its 24 bytes hold 3"}}});
    // 41 characters and a NUL make a desc of 132 bytes: 90 that do not depend on the text, and 42
    // of ASCII. A cut to 79 gives two faults, and the test compares them in this order.
    c.push_back(
        {"a desc whose ScriptCode part runs past its 79 bytes",
         {tag("desc", cut(text_description_type(std::string(41, 'x')), 79))},
         {{"bad-tag-size", 0, "its desc of 79 bytes is shorter than the 90 bytes every desc holds"},
          {"count-past-tag", 0,
           "its desc needs 132 bytes to the end of its 70-byte ScriptCode part; it has 79"}}});
    // The count field says 200 while the text is written as "abc" and its NUL. The count ends at
    // byte 12, so 94 - 12 leaves 82 bytes that could be text.
    c.push_back(
        {"a desc whose ASCII count runs past",
         {tag("desc", text_description_type("abc", {200, {}}))},
         {{"count-past-tag", 0, "its desc declares 200 ASCII bytes; its 94 bytes hold 82"}}});
    // Byte 20 is the Unicode count: 12 bytes of head and count, 4 of ASCII and 4 of language code
    // come before it. From byte 24 on 70 bytes are left, room for 35 characters of 2 bytes.
    c.push_back({"a desc whose Unicode count runs past",
                 {tag("desc", with_word(text_description_type("abc"), 20, 100))},
                 {{"count-past-tag", 0,
                   "its desc declares 100 Unicode characters; its 94 bytes hold 35"}}});
    // The record count is overridden with 5. After the 16 bytes of head, the 32-byte tag has 16
    // left, which hold one whole 12-byte record.
    c.push_back(
        {"an mluc that declares more records than it holds",
         {tag("desc", mluc_type({{"en", "US", u"Hi"}}, {5}))},
         {{"count-past-tag", 0, "its mluc declares 5 records of 12 bytes; its 32 bytes hold 1"}}});
    c.push_back({"an mluc whose text runs past",
                 {tag("desc", mluc_type({{"en", "US", u"Hi"}}, {std::nullopt, 12, {100}}))},
                 {{"count-past-tag", 0,
                   "its mluc record 1's text of 4 bytes at byte 100 runs past its 32 bytes"}}});
    // 52 fixed bytes, 3 x 256 x 2 = 1536 of input tables, 17 x 17 x 17 x 3 x 2 = 29 478 of CLUT
    // and 1536 of output tables add up to 32 602. The data stops after the fixed part.
    c.push_back({"an mft2 whose tables run past",
                 {tag("A2B0", lut16_type(3, 3, 17, 256, 256))},
                 {{"count-past-tag", 0,
                   "its mft2 needs 32 602 bytes for its tables (3 inputs of 256 entries, 17 grid "
                   "points a side, 3 outputs of 256 entries); it has 52"}}});
    // The CLUT is its 20-byte head and 2 x 2 x 2 x 3 entries of 2 bytes, 68 bytes in all, so from
    // 32 it would reach byte 99. The head is there, the entries are not.
    c.push_back({"an mAB whose CLUT runs past",
                 {tag("A2B0", lut_ab_type(sig4("mAB "), 3, 3, {2, 2, 2}))},
                 {{"count-past-tag", 0, "its mAB's CLUT: bytes 32 to 99, past its 52 bytes"}}});
    // The head of an mAB holds its five offsets as words: B curves at 12, matrix at 16, M curves
    // at 20, CLUT at 24 and A curves at 28. The cases that use `with_word` on an mAB or mBA patch
    // one of these.
    c.push_back(
        {"an mAB whose A curves lie past",
         {tag("A2B0", with_word(lut_ab_type(sig4("mAB "), 3, 3), 28, 600))},
         {{"count-past-tag", 0, "its mAB's offset of the A curves, 600, lies past its 32 bytes"}}});
    // The B curve starts at 32 and needs 16 bytes. The cut at 44 keeps its head and count, 12
    // bytes, and drops both entries.
    c.push_back({"an mAB curve that declares more entries than it holds",
                 {tag("A2B0", cut(lut_ab_sets_type(sig4("mAB "), 1, 1,
                                                   {{}, {}, {curve_type(2, {0, 65535})}}),
                                  44))},
                 {{"count-past-tag", 0,
                   "its mAB's B curve 1 declares 2 entries; the 12 bytes from it to the tag's "
                   "end hold 0"}}});
    c.push_back(
        {"an ncl2 that declares more colours than it holds",
         {tag("ncl2",
              any_type(sig4("ncl2"), be32(0) + be32(3) + be32(1) + Bytes(64, 0) + Bytes(40, 0)))},
         {{"count-past-tag", 0, "its ncl2 declares 3 colours of 40 bytes; its 124 bytes hold 1"}}});
    // 18 bytes come before the table, so the need is 18 + 3 x 256 x 2 = 1554, and the two entries
    // written bring the tag to 22.
    c.push_back({"a vcgt table cut short",
                 {tag("vcgt", vcgt_table_type(3, 256, 2, {0, 1}))},
                 {{"count-past-tag", 0,
                   "its vcgt table needs 1554 bytes (3 channels of 256 entries of 2 bytes); it "
                   "has 22"}}});
    c.push_back({"a clrt that declares more colorants than it holds",
                 {tag("clrt", any_type(sig4("clrt"), be32(2) + Bytes(38, 0)))},
                 {{"count-past-tag", 0, "its clrt declares 2 colorants; its 50 bytes hold 1"}}});
    c.push_back(
        {"a dict whose string runs past",
         {tag("meta", any_type(sig4("dict"), be32(1) + be32(16) + be32(32) + be32(2) + be32(34) +
                                                 be32(20) + Bytes{0, 'a', 0, 'b'}))},
         {{"count-past-tag", 0,
           "its dict record 1's string of 20 bytes at byte 34 runs past its 36 bytes"}}});

    // bad-para-function
    c.push_back({"a para of function type 7",
                 {tag("rTRC", para_type(7, {1}))},
                 {{"bad-para-function", 0, "its para's function type is 7, not one of 0 to 4"}}});

    // text-not-terminated
    c.push_back({"a text without its NUL",
                 {tag("cprt", any_type(sig4("text"), ascii("abcd")))},
                 {{"text-not-terminated", 0, "its text has no NUL in its 4 bytes"}}});
    c.push_back(
        {"a desc whose ASCII part does not end in NUL",
         {tag("desc", text_description_type("abc", {3, {}}))},
         {{"text-not-terminated", 0, "its desc's ASCII part of 3 bytes does not end in NUL"}}});

    // bad-language
    c.push_back({"an mluc language in capitals",
                 {tag("desc", mluc_type({{"EN", "US", u"Hi"}}))},
                 {{"bad-language", 0,
                   "its mluc record 1 of 1: its language 'EN' is not two lower-case letters"}}});
    // Records 2 and 3 break the same rule. They give one fault, which describes the first and
    // counts the other, so a tag with many bad records does not fill the list.
    c.push_back(
        {"two mluc countries in small letters",
         {tag("desc",
              mluc_type({{"en", "US", u"Hi"}, {"en", "gb", u"Hi"}, {"fr", "fr", u"Salut"}}))},
         {{"bad-language", 0,
           "its mluc record 2 of 3: its country 'gb' is neither two upper-case letters "
           "nor 0 (and 1 other record)"}}});

    // bad-lut
    c.push_back({"an mft2 of 1 input entry",
                 {tag("A2B0", lut16_tables_type(2, Tables(3, {0}), ramp3))},
                 {{"bad-lut", 0, "its mft2's input tables have 1 entry each, outside 2 to 4096"}}});
    c.push_back({"an mft2 with 0x41 in its padding byte",
                 {tag("A2B0", with_byte(lut16_tables_type(2, ramp3, ramp3), 11, 0x41))},
                 {{"bad-lut", 0, "its mft2's padding byte 11 is 0x41, not 0"}}});
    c.push_back({"an mft1 of 1 grid point",
                 {tag("A2B0", lut8_tables_type(1, Tables(3, Tables::value_type(256, 7)),
                                               Tables(3, Tables::value_type(256, 9))))},
                 {{"bad-lut", 0, "its mft1's CLUT has 1 grid point a side; it needs 2 or more"}}});
    c.push_back({"an mAB CLUT of precision 3",
                 {tag("A2B0", lut_ab_sets_type(sig4("mAB "), 3, 3, {{}, {}, {}, {2, 2, 2}, 3}))},
                 {{"bad-lut", 0, "its mAB's CLUT precision is 3; an entry is 1 or 2 bytes"}}});
    c.push_back(
        {"an mAB CLUT of 1 grid point along its second input",
         {tag("A2B0", lut_ab_sets_type(sig4("mAB "), 3, 3, {{}, {}, {}, {2, 1, 2}}))},
         {{"bad-lut", 0, "its mAB's CLUT has 1 grid point along input 2; it needs 2 or more"}}});
    c.push_back(
        {"an mAB whose B curves are not on a 4-byte boundary",
         {tag("A2B0", with_word(lut_ab_sets_type(sig4("mAB "), 1, 1, {{}, {}, {identity_curve()}}),
                                12, 34))},
         {{"bad-lut", 0, "its mAB's offset of the B curves, 34, is not a multiple of 4"}}});
    // The word at 16 is the matrix's offset. Moved to 48, its 48 bytes reach 95 and cover the last
    // 20 bytes of the B curves, 48 to 67. The M curves lie beyond 95, so one overlap is reported.
    c.push_back(
        {"an mBA whose matrix overlaps its B curves",
         {tag("B2A0",
              with_word(lut_ab_sets_type(sig4("mBA "), 3, 3,
                                         {{},
                                          {identity_curve(), identity_curve(), identity_curve()},
                                          {identity_curve(), identity_curve(), identity_curve()}}),
                        16, 48))},
         {{"bad-lut", 0,
           "its mBA's B curves (bytes 32 to 67) and matrix (bytes 48 to 95) overlap"}}});

    // The word at 24 puts the CLUT at byte 8, where the channel counts 3 and 3 and two zero bytes
    // stand. The grid thus reads 3, 3, 0, and the precision at 8 + 16 = 24 is the first byte of
    // the offset just written, 0.
    c.push_back(
        {"an mAB whose CLUT lies in its head",
         {tag("A2B0", with_word(lut_ab_type(sig4("mAB "), 3, 3, {2, 2, 2}), 24, 8))},
         // Its grid and precision read from the head's own bytes.
         {{"bad-lut", 0, "its mAB's CLUT has 0 grid points along input 3; it needs 2 or more"},
          {"bad-lut", 0, "its mAB's CLUT precision is 0; an entry is 1 or 2 bytes"},
          {"bad-lut", 0, "its mAB's head (bytes 0 to 31) and CLUT (bytes 8 to 27) overlap"}}});

    // pad-not-zero
    // (Data of 13 bytes, then 3 pad bytes; 4 or more would be a gap.)
    c.push_back({"padding that is not zero in a version 4 profile",
                 {padded_text({0, 0, 0x41, 0}, 13), tag("wtpt", xyz_type(1, 1, 1))},
                 {{"pad-not-zero", 0,
                   "byte 170, of the 3 pad bytes between its data and the next tag's at 172, is "
                   "0x41, not 0"}},
                 4});
    // Nothing follows this tag, so the end of the profile bounds the padding. With one entry the
    // data starts at 144, which puts 0x41 at 144 + 12 + 2 = 158.
    c.push_back({"the last tag's padding not zero",
                 {padded_text({0, 0, 0x41, 0}, 13)},
                 {{"pad-not-zero", 0,
                   "byte 158, of the 3 pad bytes between its data and the profile's end, is "
                   "0x41, not 0"}},
                 4});
    // The text ends at 168 and the next data starts at 172. Alignment to 4 bytes needs at most 3
    // pad bytes, so these 4 are not held to the zero rule, even in version 4.
    c.push_back({"a gap of 4 bytes is not padding",
                 {padded_text({0, 0x41, 0, 0}), tag("wtpt", xyz_type(1, 1, 1))},
                 {},
                 4});

    // non-monotonic-curve
    c.push_back({"a TRC table that falls",
                 {tag("rTRC", curve_type(4, {0, 40000, 39000, 65535}))},
                 {{"non-monotonic-curve", 0,
                   "its curv table of 4 entries falls from 40 000 to 39 000 at entry 2 (counting "
                   "from 0)"}}});
    // A parametric curve has no entries to compare, so its fall is looked for at samples 1/1024
    // apart. With exponent -1 the curve gives 1024 at 1/1024 and 512 at 2/1024. At x 0 it has no
    // finite value, and the expected fall starts at the sample after it.
    c.push_back({"a TRC of negative gamma",
                 {tag("kTRC", para_type(0, {-1}))},
                 {{"non-monotonic-curve", 0,
                   "its para of function type 0 falls from 1024 at x 0.0009766 to 512 at x "
                   "0.001953"}}});
    // Both pieces give about 0.00313 at x 0.04045, where they meet. The parameters are rounded to
    // 16 fractional bits when stored, and that small mismatch at the join must not count as a
    // fall.
    c.push_back({"sRGB's para of type 3 rises where its pieces meet",
                 {tag("kTRC", para_type(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}))},
                 {}});
    // Below 0.5 the curve is 2x and from 0.5 on it is x. Sample 511 gives 2 x 511/1024 = 0.998,
    // and sample 512 lies exactly on the join and already uses the upper piece.
    c.push_back({"a type 3 para that drops where its pieces meet, on a sample",
                 {tag("kTRC", para_type(3, {1, 1, 0, 2, 0.5}))},
                 {{"non-monotonic-curve", 0,
                   "its para of function type 3 falls from 0.998 at x 0.499 to 0.5 at x 0.5"}}});
    // Below 0.3 the curve is x + 0.5, above it x. The join lies between samples 307 (0.2998) and
    // 308 (0.3008), so the drop shows as the difference between those two.
    c.push_back({"a type 4 para that drops where its pieces meet, between samples",
                 {tag("kTRC", para_type(4, {1, 1, 0, 1, 0.3, 0, 0.5}))},
                 {{"non-monotonic-curve", 0,
                   "its para of function type 4 falls from 0.7998 at x 0.2998 to 0.3008 at x "
                   "0.3008"}}});
    c.push_back({"a type 4 para whose linear piece falls",
                 {tag("kTRC", para_type(4, {1, 1, 0, -1, 0.5, 0, 1}))},
                 {{"non-monotonic-curve", 0,
                   "its para of function type 4 falls from 1 at x 0 to 0.999 at x 0.0009766"}}});
    c.push_back({"a type 2 para with an offset rises",
                 {tag("kTRC", para_type(2, {2.2, 1, 0, 0.1}))},
                 {}});
    // A third field in `Tag` names the entry whose data is shared. Entries 1, 2 and 3 use one
    // curve, and the single fault carries index 1, the lowest of them.
    c.push_back({"a falling TRC shared by three entries, at its first",
                 {tag("ZZZZ", xyz_type(1, 1, 1)), tag("gTRC", curve_type(3, {0, 9, 8})),
                  Tag{sig4("rTRC"), {}, 1}, Tag{sig4("bTRC"), {}, 1}},
                 {{"non-monotonic-curve", 1,
                   "its curv table of 3 entries falls from 9 to 8 at entry 2 (counting from "
                   "0)"}}});
    c.push_back({"a tag of an unexpected type read as its stored type",
                 {tag("wtpt", curve_type(100))},
                 {{"count-past-tag", 0, "its curv declares 100 entries; its 12 bytes hold 0"}}});
    return c;
  }();
  return all;
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// `Case`. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const Case &test, std::ostream *out) {
  *out << test.name;
}

class TagDataFaults : public testing::TestWithParam<Case> {};

// Builds a profile from the case, reads it back and compares the whole fault list, so an extra
// fault fails the test as much as a missing one, and so does another order.
TEST_P(TagDataFaults, AreAllThatIsWrong) {
  const Case &test = GetParam();
  ProfileLayout layout;
  layout.header.version_major = test.version;
  layout.tags = test.tags;
  const ProfileRecord record = record_of(build_profile(layout));
  std::vector<std::tuple<std::string, std::uint32_t, std::string>> found, expected;
  for (const TagFault &f : record.faults) {
    found.emplace_back(std::string(f.code), f.entry, f.message);
  }
  for (const Expected &e : test.faults) {
    expected.emplace_back(e.code, e.entry, e.message);
  }
  EXPECT_EQ(found, expected);
  // A fault that was counted but not listed would not show in the comparison above, so that list
  // has to be empty as well.
  EXPECT_TRUE(record.faults_unlisted.empty());
  // Every span has its typed record, of the type it stores.
  ASSERT_EQ(record.tag_data.size(), record.spans.size());
  for (const TagData &data : record.tag_data) {
    // `monostate` is the value of a record whose data was not read as a type. Faulty tags must
    // have a typed value too, holding what could be read.
    EXPECT_FALSE(std::holds_alternative<std::monostate>(data.value)) << data.type;
  }
}

// GoogleTest accepts letters, digits and underscores in a parameter name and needs the names to be
// unique. "clean XYZ" becomes "clean_XYZ"; two case names that differ just in punctuation would
// collide.
std::string case_name(const testing::TestParamInfo<Case> &info) {
  std::string name;
  for (const char *p = info.param.name; *p; ++p) {
    // The cast is needed because `std::isalnum` is undefined for negative values, which a plain
    // `char` may have.
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TagDataFaults, testing::ValuesIn(cases()), case_name);

// Gives the file offset, the number of entries and the bytes per entry as one tuple, so a single
// comparison checks all three and a failure prints them together.
std::tuple<std::uint64_t, std::uint64_t, unsigned> view(const ArrayView &v) {
  return {v.at, v.count, v.width};
}

// A lut16 as a printer profile holds it, read whole: channels, grid, matrix, and each table
// where it lies, its entries read through the view.
TEST(TagData, Lut16Whole) {
  // Input and output tables differ in channels (3 and 2) and in entries (3 and 4), so a reader
  // that swapped any of these would give wrong counts or offsets.
  const Tables inputs(3, {0, 32768, 65535});
  const Tables outputs(2, {1, 2, 3, 4});
  ProfileLayout layout;
  layout.tags = {tag("A2B0", lut16_tables_type(3, inputs, outputs))};
  const Bytes file = build_profile(layout);
  const ProfileRecord record = record_of(file);
  ASSERT_EQ(record.tag_data.size(), 1u);
  const auto *mft = std::get_if<MftData>(&record.tag_data[0].value);
  ASSERT_NE(mft, nullptr);
  EXPECT_TRUE(record.faults.empty());
  EXPECT_TRUE(mft->wide);
  EXPECT_EQ(mft->inputs, 3);
  EXPECT_EQ(mft->outputs, 2);
  EXPECT_EQ(mft->grid, 3);
  EXPECT_EQ(mft->matrix, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(mft->input_entries, 3u);
  EXPECT_EQ(mft->output_entries, 4u);
  // 3 grid points along each of 3 inputs, with 2 outputs at every point: 3 x 3 x 3 x 2 = 54.
  EXPECT_EQ(mft->clut_entries, 54u);
  // The tables start after the 52 fixed bytes of the mft2, at 144 + 52 = 196. The 9 input entries
  // take 18 bytes and the 54 CLUT entries 108, which gives the two offsets that follow.
  const std::uint64_t at = first_data(1) + 52;
  EXPECT_EQ(view(mft->input_tables), std::make_tuple(at, std::uint64_t{9}, 2u));
  EXPECT_EQ(view(mft->clut), std::make_tuple(at + 18, std::uint64_t{54}, 2u));
  EXPECT_EQ(view(mft->output_tables), std::make_tuple(at + 18 + 108, std::uint64_t{8}, 2u));
  const ProfileImage image = image_of(file);
  const Extent profile = extent_of(record, image);
  EXPECT_EQ(entry_at(profile, mft->input_tables, 1), 32768u);
  // The index runs through the tables one after another: 7 is the last entry of the second output
  // table. The view has 8 entries, so index 8 gives no value instead of the bytes behind the
  // table.
  EXPECT_EQ(entry_at(profile, mft->output_tables, 7), 4u);
  EXPECT_EQ(entry_at(profile, mft->output_tables, 8), std::nullopt);
}

// A lutAtoB with every element: the three curve sets, the matrix and a CLUT of its own grid
// along each input.
TEST(TagData, LutAtoBWithEveryElement) {
  LutSets sets{{identity_curve(), curve_type(1, {563}), para_type(0, {2.2})},
               {curve_type(2, {0, 65535}), identity_curve(), identity_curve()},
               {identity_curve(), identity_curve(), identity_curve()},
               {2, 3, 4},
               1};
  ProfileLayout layout;
  layout.tags = {tag("A2B0", lut_ab_sets_type(sig4("mAB "), 3, 3, sets))};
  const ProfileRecord record = record_of(build_profile(layout));
  EXPECT_TRUE(record.faults.empty());
  ASSERT_EQ(record.tag_data.size(), 1u);
  const auto *lut = std::get_if<LutAbData>(&record.tag_data[0].value);
  ASSERT_NE(lut, nullptr);
  EXPECT_TRUE(lut->atob);
  EXPECT_EQ(lut->inputs, 3);
  EXPECT_EQ(lut->outputs, 3);
  // B curves at 32 (3 x 12), matrix at 68 (48), M curves at 116 (16 + 12 + 12), CLUT at 156
  // (20 + 2 x 3 x 4 x 3 one-byte entries), A curves at 248.
  EXPECT_EQ(lut->b.offset, 32u);
  EXPECT_EQ(lut->matrix_offset, 68u);
  EXPECT_EQ(lut->m.offset, 116u);
  EXPECT_EQ(lut->clut.offset, 156u);
  EXPECT_EQ(lut->a.offset, 248u);
  ASSERT_EQ(lut->a.curves.size(), 3u);
  ASSERT_EQ(lut->m.curves.size(), 3u);
  ASSERT_EQ(lut->b.curves.size(), 3u);
  const std::uint64_t base = first_data(1);
  EXPECT_EQ(lut->a.curves[0].type, sig4("curv"));
  EXPECT_EQ(lut->a.curves[0].curv.form, CurveForm::Identity);
  EXPECT_EQ(lut->a.curves[1].curv.form, CurveForm::Gamma);
  // A single entry is a gamma with 8 fractional bits, 563 / 256 = 2.19921875. A double holds that
  // exactly, so no tolerance is needed.
  EXPECT_DOUBLE_EQ(lut->a.curves[1].curv.gamma, 563 / 256.0);
  EXPECT_EQ(lut->a.curves[1].at, base + 248 + 12);
  EXPECT_EQ(lut->a.curves[2].type, sig4("para"));
  EXPECT_EQ(lut->a.curves[2].para.function_type, 0);
  ASSERT_EQ(lut->a.curves[2].para.params.size(), 1u);
  // 2.2 has no exact form in steps of 1/65536, so the value read back is off by less than 0.00002.
  // The tolerance leaves room for that.
  EXPECT_NEAR(lut->a.curves[2].para.params[0], 2.2, 1e-4);
  EXPECT_EQ(lut->m.curves[0].curv.form, CurveForm::Table);
  EXPECT_EQ(view(lut->m.curves[0].curv.table),
            std::make_tuple(base + 116 + 12, std::uint64_t{2}, 2u));
  ASSERT_TRUE(lut->matrix.has_value());
  // The first nine numbers are the 3 x 3 part, here the identity, and the last three are the
  // offsets added after it.
  EXPECT_EQ(*lut->matrix, (std::array<double, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  // The array has room for 16 inputs. The places past the third are zero on both sides of the
  // comparison.
  EXPECT_EQ(lut->clut.grid, (std::array<std::uint8_t, 16>{2, 3, 4}));
  EXPECT_EQ(lut->clut.precision, 1);
  EXPECT_EQ(lut->clut.declared, 72u);
  EXPECT_EQ(view(lut->clut.entries), std::make_tuple(base + 156 + 20, std::uint64_t{72}, 1u));
}

// Each entry finds the typed record of its data, shared or not.
TEST(TagData, TypedOfAnEntry) {
  ProfileLayout layout;
  layout.tags = {tag("wtpt", xyz_type(1, 1, 1)), tag("rTRC", curve_type(0)),
                 Tag{sig4("gTRC"), {}, 1}};
  const ProfileRecord record = record_of(build_profile(layout));
  ASSERT_NE(typed_of(record, 0), nullptr);
  EXPECT_TRUE(std::holds_alternative<XyzData>(typed_of(record, 0)->value));
  ASSERT_NE(typed_of(record, 2), nullptr);
  // Compares addresses, not contents: an entry that shares data must lead to the very record of
  // the entry it shares with, not to a copy.
  EXPECT_EQ(typed_of(record, 2), typed_of(record, 1));
  EXPECT_EQ(std::get<CurvData>(typed_of(record, 2)->value).form, CurveForm::Identity);
  // The table has entries 0 to 2. An index past them gives null, so a caller has to test the
  // result before using it.
  EXPECT_EQ(typed_of(record, 3), nullptr);
}

// An XYZ tag's numbers read through its view: each whole one, none past them.
TEST(TagData, XyzValues) {
  ProfileLayout layout;
  layout.tags = {
      tag("wtpt", xyz_type(0.5, 1, -0.25) + s15f16(2) + s15f16(3) + s15f16(4) + s15f16(5))};
  const Bytes file = build_profile(layout);
  const ProfileRecord record = record_of(file);
  const ProfileImage image = image_of(file);
  const Extent profile = extent_of(record, image);
  const auto &xyz = std::get<XyzData>(record.tag_data.at(0).value);
  EXPECT_EQ(view(xyz.values),
            std::make_tuple(std::uint64_t{first_data(1) + 8}, std::uint64_t{6}, 4u));
  const Field<Xyz> first = xyz_value_at(profile, xyz, 0);
  const Field<Xyz> second = xyz_value_at(profile, xyz, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::make_tuple(first->X, first->Y, first->Z), std::make_tuple(0.5, 1.0, -0.25));
  EXPECT_EQ(std::make_tuple(second->X, second->Y, second->Z), std::make_tuple(2.0, 3.0, 4.0));
  EXPECT_FALSE(xyz_value_at(profile, xyz, 2));
  EXPECT_EQ(fixed_at(profile, xyz.values, 0, false), 0.5);
  // The 4 bytes over are counted as such.
  ASSERT_EQ(record.faults.size(), 1u);
  EXPECT_EQ(record.faults[0].code, "bad-tag-size");
}

// A video card gamma table, as a calibrated display's profile holds it.
TEST(TagData, VcgtTableWhole) {
  ProfileLayout layout;
  layout.tags = {
      tag("vcgt", vcgt_table_type(3, 4, 2, {0, 100, 200, 65535, 0, 1, 2, 3, 9, 8, 7, 6}))};
  const Bytes file = build_profile(layout);
  const ProfileRecord record = record_of(file);
  EXPECT_TRUE(record.faults.empty());
  ASSERT_EQ(record.tag_data.size(), 1u);
  EXPECT_EQ(record.tag_data[0].type, sig4("vcgt"));
  const auto *vcgt = std::get_if<VcgtData>(&record.tag_data[0].value);
  ASSERT_NE(vcgt, nullptr);
  EXPECT_EQ(vcgt->form, 0u);
  EXPECT_EQ(vcgt->channels, 3);
  EXPECT_EQ(vcgt->entries, 4);
  EXPECT_EQ(vcgt->entry_size, 2);
  EXPECT_EQ(view(vcgt->table),
            std::make_tuple(std::uint64_t{first_data(1) + 18}, std::uint64_t{12}, 2u));
  const ProfileImage image = image_of(file);
  const Extent profile = extent_of(record, image);
  EXPECT_EQ(entry_at(profile, vcgt->table, 3), 65535u);
  EXPECT_EQ(entry_at(profile, vcgt->table, 11), 6u);
}

// Faults of one code past record_most_faults_per_code are counted, the first in table order
// listed.
TEST(TagData, FaultsPastTheLimitAreCounted) {
  ProfileLayout layout;
  // 20 has to exceed `record_most_faults_per_code`, or nothing would be left over for
  // `faults_unlisted` and the expectations below would fail.
  for (int k = 0; k < 20; ++k) {
    layout.tags.push_back(tag("ZZZZ", any_type(sig4("text"), ascii("ab"))));
    layout.tags.back().data.push_back(static_cast<std::uint8_t>('a' + k)); // distinct spans
  }
  const ProfileRecord record = record_of(build_profile(layout));
  ASSERT_EQ(record.faults.size(), record_most_faults_per_code);
  for (std::uint32_t k = 0; k < record.faults.size(); ++k) {
    EXPECT_EQ(record.faults[k].entry, k);
    EXPECT_EQ(record.faults[k].code, "text-not-terminated");
  }
  ASSERT_EQ(record.faults_unlisted.size(), 1u);
  EXPECT_EQ(record.faults_unlisted[0].code, "text-not-terminated");
  EXPECT_EQ(record.faults_unlisted[0].unlisted, 20 - record_most_faults_per_code);
}

// A hostile table's spans past record_most_typed_spans get no typed record; those before do.
TEST(TagData, TypedSpansAreBounded) {
  ProfileLayout layout;
  const std::uint32_t spans = record_most_typed_spans + 100;
  // Entry 0 has the one text, NUL included. The loop starts at 1 and declares sizes 9, 10 and so
  // on for the same data, each too short to reach the NUL.
  layout.tags = {tag("ZZZZ", text_type(std::string(spans, 'a')))};
  for (std::uint32_t k = 1; k < spans; ++k) {
    layout.tags.push_back({sig4("ZZZZ"), {}, 0, std::nullopt, 8 + k}); // one data, many sizes
  }
  const ProfileRecord record = record_of(build_profile(layout));
  // No two entries declare the same size, so sharing one offset does not merge them and there are
  // as many spans as entries.
  ASSERT_EQ(record.spans.size(), spans);
  ASSERT_EQ(record.tag_data.size(), record_most_typed_spans);
  EXPECT_EQ(std::get<TextData>(record.tag_data.back().value).text.count,
            record.spans[record_most_typed_spans - 1].size - 8);
  EXPECT_EQ(typed_of(record, spans - 1), nullptr);
  // Each typed one is cut short of the NUL: the first ones listed, the rest counted.
  EXPECT_EQ(record.faults.size(), record_most_faults_per_code);
  ASSERT_EQ(record.faults_unlisted.size(), 1u);
  // The sum counts one fault for each typed span, so entry 0, whose text does end in NUL, must not
  // be among them. Its span is the longest, and it falls past the limit although it comes first in
  // the table.
  EXPECT_EQ(record.faults_unlisted[0].unlisted,
            record_most_typed_spans - record_most_faults_per_code);
}

// A span that reaches past the profile's end is read only as far as the profile holds it,
// and its counts are not blamed for the missing bytes.
TEST(TagData, DataPastTheEndIsReadAsFarAsItIsHeld) {
  ProfileLayout layout;
  Tag t = tag("rTRC", curve_type(3, {0, 1, 2}));
  // The table declares 4000 bytes while the data is 18: 8 of head, 4 of count and 3 entries of 2
  // bytes. The values rise, so the tone-curve rule adds no fault of its own.
  t.size = 4000;
  layout.tags = {t};
  const ProfileRecord record = record_of(build_profile(layout));
  ASSERT_EQ(record.tag_data.size(), 1u);
  const auto *curv = std::get_if<CurvData>(&record.tag_data[0].value);
  ASSERT_NE(curv, nullptr);
  EXPECT_EQ(curv->table.count, 3u);
  EXPECT_TRUE(record.faults.empty());
}

} // namespace
