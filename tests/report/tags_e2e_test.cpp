// The tag table report through the built binary: families, texts and tables that point
// anywhere.
#include "../support/expected.h"
#include "../support/run_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string outside = "(outside the profile)";

struct Case {
  const char *name;
  ProfileLayout layout;
  std::string tags; // the report from the tag count line on
};

void expect_report(const Case &c) {
  SCOPED_TRACE(c.name);
  const Bytes file = build_profile(c.layout);
  const std::size_t size = c.layout.declared_size.value_or(static_cast<std::uint32_t>(file.size()));
  const RunResult run = run_velunor({write_profile("tags.icc", file)});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, complete_report(size, default_header_report, c.tags));
  EXPECT_EQ(run.err, "");
}

ProfileLayout with_tags(std::vector<Tag> tags) {
  ProfileLayout layout;
  layout.tags = std::move(tags);
  return layout;
}

TEST(TagReport, EverySignatureShowsItsFamily) {
  // One data block that every family reads differently: as a table it is mft2 with 3 inputs,
  // 3 outputs, 17 grid points, 256 and 16 entries; as XYZ its bytes 8..19 are 03 03 11 00,
  // 00 01 00 00, 00 00 00 00; as a curve 03 03 11 00 counts 50532608; as text it is 03 03 11.
  const std::string table = "Precision: 2 (1 = 8 bit, 2 = 16 bit)\nInput channels: 3\n"
                            "Output channels: 3\nGrid points: 17\nInput table entries: 256\n"
                            "Output table entries: 16\n";
  const std::string xyz = "X = 7.710664e+002, Y = 1.000000e+000, Z = 0.000000e+000\n";
  const std::string curve = "Grid points: 50532608\n";
  const std::string text = "\x03\x03\x11\n";
  const std::string description = "\n";
  const std::pair<std::uint32_t, std::string> families[] = {
      {sig4("A2B0"), table},       {sig4("A2B1"), table},       {sig4("A2B2"), table},
      {sig4("B2A0"), table},       {sig4("B2A1"), table},       {sig4("B2A2"), table},
      {sig4("gamt"), table},       {sig4("pre0"), table},       {sig4("pre1"), table},
      {sig4("pre2"), table},       {sig4("bXYZ"), xyz},         {sig4("gXYZ"), xyz},
      {sig4("rXYZ"), xyz},         {sig4("lumi"), xyz},         {sig4("bkpt"), xyz},
      {sig4("wtpt"), xyz},         {sig4("1amt"), xyz},         {sig4("bTRC"), curve},
      {sig4("gTRC"), curve},       {sig4("rTRC"), curve},       {sig4("targ"), text},
      {sig4("cprt"), text},        {sig4("dmnd"), description}, {sig4("dmdd"), description},
      {sig4("desc"), description}, {sig4("scrd"), description}, {sig4("vued"), description},
      {sig4("lamt"), ""},          {sig4("kTRC"), ""},          {sig4("a2b0"), ""},
      {sig4("DESC"), ""},
  };
  // More near misses, each a tag of no family: one byte off (case, neighbours in the registry,
  // the high bit) and the extremes.
  const std::uint32_t near_misses[] = {sig4("A2B3"),
                                       sig4("GAMT"),
                                       sig4("wtPt"),
                                       sig4("rtrc"),
                                       sig4("CPRT"),
                                       sig4("Desc"),
                                       sig4("desd"),
                                       sig4("desc") ^ 0x80000000,
                                       0,
                                       0xFFFFFFFF};
  Case c{"every signature", {}, "Tag count: 41\n"};
  const auto add = [&](std::uint32_t signature, const std::string &lines) {
    c.layout.tags.push_back({signature, lut16_type(3, 3, 17, 256, 16), 0});
    // A byte that is not printable ASCII is shown as a space.
    const auto shown = [&](int shift) {
      const unsigned byte = signature >> shift & 0xFF;
      return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : ' ';
    };
    c.tags += std::string("Tag: ") + shown(24) + shown(16) + shown(8) + shown(0) + "\nSize: 52\n" +
              lines + "\n";
  };
  for (const auto &[signature, lines] : families) {
    add(signature, lines);
  }
  for (const std::uint32_t signature : near_misses) {
    add(signature, "");
  }
  c.layout.tags[0].same_data_as.reset();
  expect_report(c);
}

TEST(TagReport, FamilyValues) {
  const Case cases[] = {
      {"no tags", {}, "Tag count: 0\n"},
      {"other signatures show no values",
       with_tags({{sig4("kTRC"), curve_type(256)}, {0x64657301, text_type("x")}}),
       "Tag count: 2\nTag: kTRC\nSize: 12\n\nTag: des \nSize: 10\n\n"},
      {"mft2 table", with_tags({{sig4("A2B0"), lut16_type(3, 3, 17, 256, 16)}}),
       "Tag count: 1\nTag: A2B0\nSize: 52\nPrecision: 2 (1 = 8 bit, 2 = 16 bit)\n"
       "Input channels: 3\nOutput channels: 3\nGrid points: 17\nInput table entries: 256\n"
       "Output table entries: 16\n\n"},
      {"mft1 table shows its first table bytes",
       with_tags({{sig4("B2A1"), lut8_type(4, 3, 9, {0x00, 0x01, 0x02, 0x03})}}),
       "Tag count: 1\nTag: B2A1\nSize: 52\nPrecision: 1 (1 = 8 bit, 2 = 16 bit)\n"
       "Input channels: 4\nOutput channels: 3\nGrid points: 9\nInput table entries: 1\n"
       "Output table entries: 515\n\n"},
      {"table bytes at their limits",
       with_tags({{sig4("gamt"), lut16_type(255, 0, 255, 65535, 0)}}),
       "Tag count: 1\nTag: gamt\nSize: 52\nPrecision: 2 (1 = 8 bit, 2 = 16 bit)\n"
       "Input channels: 255\nOutput channels: 0\nGrid points: 255\n"
       "Input table entries: 65535\nOutput table entries: 0\n\n"},
      {"xyz values",
       with_tags({{sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
                  {sig4("rXYZ"), xyz_type(-1.5, 32767 + 65535 / 65536.0, -32768)},
                  {sig4("1amt"), xyz_type(1024.0625, -1024.0625, 1 / 65536.0)}}),
       "Tag count: 3\n"
       "Tag: wtpt\nSize: 20\nX = 9.642029e-001, Y = 1.000000e+000, Z = 8.249054e-001\n\n"
       "Tag: rXYZ\nSize: 20\nX = -1.500000e+000, Y = 3.276800e+004, Z = -3.276800e+004\n\n"
       "Tag: 1amt\nSize: 20\nX = 1.024063e+003, Y = -1.024063e+003, Z = 1.525879e-005\n\n"},
      {"curve counts",
       with_tags({{sig4("rTRC"), curve_type(0x80000000)},
                  {sig4("gTRC"), curve_type(1, {0x1234})},
                  {sig4("bTRC"), curve_type(0xFFFFFFFF)}}),
       "Tag count: 3\nTag: rTRC\nSize: 12\nGrid points: -2147483648\n\n"
       "Tag: gTRC\nSize: 14\nGrid points: 1\n\nTag: bTRC\nSize: 12\nGrid points: -1\n\n"},
      {"texts byte for byte",
       with_tags({{sig4("cprt"), text_type("(c) 100% %s%n")},
                  {sig4("targ"), text_type("\t\x01\x7F\xE9 ctl\r")},
                  {sig4("desc"), text_description_type("sRGB %d")},
                  {sig4("dmnd"), text_description_type("")},
                  {sig4("cprt"), text_type("")}}),
       "Tag count: 5\nTag: cprt\nSize: 22\n(c) 100% %s%n\n\n"
       "Tag: targ\nSize: 18\n\t\x01\x7F\xE9 ctl\r\n\n"
       "Tag: desc\nSize: 98\nsRGB %d\n\nTag: dmnd\nSize: 91\n\n\n"
       "Tag: cprt\nSize: 9\n\n\n"},
      {"sizes as signed numbers",
       with_tags({{sig4("kTRC"), {}, {}, {}, 0x80000000}, {sig4("kTRC"), {}, {}, {}, 0xFFFFFFFF}}),
       "Tag count: 2\nTag: kTRC\nSize: -2147483648\n\nTag: kTRC\nSize: -1\n\n"},
  };
  for (const Case &c : cases) {
    expect_report(c);
  }
}

// A text longer than the report's output buffer, between two short entries: written whole,
// and in order with the lines around it.
TEST(TagReport, TextLongerThanTheOutputBuffer) {
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    text.push_back(static_cast<char>('a' + i % 26));
  }
  expect_report({"long text",
                 with_tags({{sig4("kTRC"), curve_type(0)},
                            {sig4("cprt"), text_type(text)},
                            {sig4("wtpt"), xyz_type(0.5, 1, 2)}}),
                 "Tag count: 3\nTag: kTRC\nSize: 12\n\nTag: cprt\nSize: 100009\n" + text +
                     "\n\nTag: wtpt\nSize: 20\nX = 5.000000e-001, Y = 1.000000e+000, "
                     "Z = 2.000000e+000\n\n"});
}

// Texts either side of 960 bytes, the longest copied into an entry's reserved lines (longer
// ones go their own way), after the widest Size line: exact either way.
TEST(TagReport, TextsAtTheLengthThatChangesTheirPath) {
  for (const std::size_t length : {959, 960, 961}) {
    const std::string text(length, 'x');
    const std::string entries = "Tag: cprt\nSize: -2147483648\n" + text + "\n\nTag: desc\n" +
                                "Size: -2147483648\n" + text + "\n\n";
    expect_report({"text",
                   with_tags({{sig4("cprt"), text_type(text), {}, {}, 0x80000000},
                              {sig4("desc"), text_description_type(text), {}, {}, 0x80000000}}),
                   "Tag count: 2\n" + entries});
  }
}

TEST(TagReport, TablesAndDataOutsideTheImage) {
  ProfileLayout count_beyond_table = with_tags({{sig4("kTRC"), {}}});
  count_beyond_table.tag_count = 3;
  ProfileLayout count_max;
  count_max.tag_count = 0xFFFFFFFF;
  // The second entry is cut after 6 of its 12 bytes; the first entry's data is gone too.
  ProfileLayout entry_cut = with_tags({{sig4("wtpt"), xyz_type(1, 1, 1)}, {sig4("cprt"), {}}});
  entry_cut.declared_size = 132 + 12 + 6;
  // Offset 0: the precision byte at file offset 3 lies before the image; the rest reads the
  // header (version 02 10 00, device manufacturer "none").
  const ProfileLayout offset_zero = with_tags(
      {{sig4("A2B0"), {}, {}, 0, 52}, {sig4("cprt"), {}, {}, 0, 9}, {sig4("desc"), {}, {}, 0, 91}});
  // Offsets whose fields would wrap round to the start of the file in 32-bit arithmetic.
  const ProfileLayout offset_wraps = with_tags({{sig4("wtpt"), {}, {}, 0xFFFFFFFC, 20},
                                                {sig4("A2B0"), {}, {}, 0xFFFFFFFD, 52},
                                                {sig4("rTRC"), {}, {}, 0xFFFFFFFF, 12},
                                                {sig4("cprt"), {}, {}, 0xFFFFFFF8, 9},
                                                {sig4("desc"), {}, {}, 0xFFFFFFF4, 91}});
  const std::string all_outside_table =
      "Precision: " + outside + " (1 = 8 bit, 2 = 16 bit)\n" + "Input channels: " + outside +
      "\nOutput channels: " + outside + "\nGrid points: " + outside +
      "\nInput table entries: " + outside + "\nOutput table entries: " + outside + "\n";
  const std::string xyz_outside = "X = " + outside + ", Y = " + outside + ", Z = " + outside + "\n";
  const Case cases[] = {
      {"tag count beyond the table", count_beyond_table,
       "Tag count: 3\nTag: kTRC\nSize: 0\n\nTag table ends outside the profile.\n"},
      {"largest tag count", count_max, "Tag count: -1\nTag table ends outside the profile.\n"},
      {"entry cut by the image's end", entry_cut,
       "Tag count: 2\nTag: wtpt\nSize: 20\n" + xyz_outside +
           "\nTag table ends outside the profile.\n"},
      {"data offset 0", offset_zero,
       "Tag count: 3\nTag: A2B0\nSize: 52\nPrecision: " + outside +
           " (1 = 8 bit, 2 = 16 bit)\nInput channels: 2\nOutput channels: 16\nGrid points: 0\n"
           "Input table entries: 28271\nOutput table entries: 28261\n\n"
           "Tag: cprt\nSize: 9\n\x02\x10\n\nTag: desc\nSize: 91\nmntrRGB XYZ \x07\xEA\n\n"},
      {"data offsets near 2^32", offset_wraps,
       "Tag count: 5\nTag: wtpt\nSize: 20\n" + xyz_outside + "\nTag: A2B0\nSize: 52\n" +
           all_outside_table + "\nTag: rTRC\nSize: 12\nGrid points: " + outside +
           "\n\nTag: cprt\nSize: 9\n" + outside + "\n\nTag: desc\nSize: 91\n" + outside + "\n\n"},
  };
  for (const Case &c : cases) {
    expect_report(c);
  }
}

// Fields that run into the image's last byte. The last tag's data is an mft2 table with 2
// inputs, 4 outputs, 5 grid points and entry counts 0102 and 4142 at P + 48; the image ends
// one byte before the table does, at P + 50.
TEST(TagReport, FieldsAtTheImageEnd) {
  const std::uint32_t p = 132 + 12 * 7;
  ProfileLayout layout = with_tags({
      {sig4("A2B0"), lut16_type(2, 4, 5, 0x0102, 0x4142)},
      {sig4("wtpt"), {}, {}, p + 35, 20}, // Z at P + 51 .. P + 54
      {sig4("rTRC"), {}, {}, p + 41, 12}, // count at P + 49 .. P + 52
      {sig4("gTRC"), {}, {}, p + 39, 12}, // count at P + 47 .. P + 50
      {sig4("cprt"), {}, {}, p + 40, 11}, // text 01 02 41 with no NUL before the end
      {sig4("desc"), {}, {}, p + 38, 91}, // text "A", the last byte
      {sig4("dmnd"), {}, {}, p + 39, 91}, // text from P + 51
  });
  layout.declared_size = p + 51;
  expect_report({"fields at the image end", layout,
                 "Tag count: 7\nTag: A2B0\nSize: 52\nPrecision: 2 (1 = 8 bit, 2 = 16 bit)\n"
                 "Input channels: 2\nOutput channels: 4\nGrid points: 5\n"
                 "Input table entries: 258\nOutput table entries: " +
                     outside +
                     "\n\nTag: wtpt\nSize: 20\nX = 3.906250e-003, Y = 1.008804e+000, Z = " +
                     outside + "\n\nTag: rTRC\nSize: 12\nGrid points: " + outside +
                     "\n\nTag: gTRC\nSize: 12\nGrid points: 66113\n\n"
                     "Tag: cprt\nSize: 11\n\x01\x02"
                     "A\n\nTag: desc\nSize: 91\nA\n\nTag: dmnd\nSize: 91\n" +
                     outside + "\n\n"});
}

TEST(TagReport, BundledSample) {
  std::ifstream in(VELUNOR_SAMPLE_REPORT, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  const RunResult run = run_velunor({VELUNOR_SAMPLE});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected);
}

} // namespace

namespace {

// A tag count of 0xFFFFFFFF in a 1 MiB file: every entry that is there, then the end; time,
// memory and output stay proportional to the file.
TEST(TagReport, LargestTagCountInALargeFile) {
  ProfileLayout layout;
  layout.tag_count = 0xFFFFFFFF;
  Bytes file = build_profile(layout);
  file.resize(1 << 20, 0);
  file[0] = 0x00, file[1] = 0x10, file[2] = 0x00, file[3] = 0x00; // declared size 1 MiB
  const std::size_t entries = ((1 << 20) - 132) / 12;
  std::string tags = "Tag count: -1\n";
  for (std::size_t i = 0; i < entries; ++i) {
    tags += "Tag:     \nSize: 0\n\n";
  }
  tags += "Tag table ends outside the profile.\n";
  RunOptions measuring;
  measuring.measure_memory = can_measure_memory();
  const RunResult run = run_velunor({write_profile("many-tags.icc", file)}, measuring);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, complete_report(1 << 20, default_header_report, tags));
  EXPECT_LT(run.seconds, 2.0);
  if (can_measure_memory()) {
    EXPECT_GT(run.peak_rss_kib, 0);
    EXPECT_LT(run.peak_rss_kib, 1024 + 2 * 1024); // the file and at most 2 MiB more
  }
}

// Findings of the fuzzer, kept as found, each with the whole report it must give.
TEST(TagReport, FuzzFindings) {
  const std::filesystem::path folder = VELUNOR_FUZZ_FINDINGS;
  // The folder is the one its README describes: a finding copied under another name, or a
  // NAME.out without its NAME.icc, would be left out of this test unseen.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "README.md"));
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    const std::filesystem::path name = entry.path().filename();
    const std::filesystem::path extension = name.extension();
    if (name == "README.md") {
      continue;
    }
    EXPECT_TRUE(extension == ".icc" || extension == ".out") << name << " is no finding";
    const std::filesystem::path pair =
        std::filesystem::path(entry.path())
            .replace_extension(extension == ".icc" ? ".out" : ".icc");
    EXPECT_TRUE(std::filesystem::is_regular_file(pair)) << name << " has no " << pair.filename();
  }
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".icc") {
      continue;
    }
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(std::filesystem::path(entry.path()).replace_extension(".out"),
                     std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    const RunResult run = run_velunor({entry.path().string()});
    EXPECT_EQ(run.status, expected.ends_with("Run successfully.\n") ? 0 : 1);
    EXPECT_EQ(run.out, expected);
    // The record and the grading read the same bytes: they end, graded, too.
    const RunResult check = run_check({"--json", entry.path().string()});
    EXPECT_EQ(check.signal, 0);
    EXPECT_TRUE(check.status == 0 || check.status == 1) << check.status;
  }
}

// Tag texts and the precision character must not drive the terminal that shows the report
// (set its title, clear it, forge lines): there their control bytes, C1 controls in UTF-8
// included, come out as '?'. A pipe or file gets every byte, as scripts may rely on them.
TEST(TagReport, ControlBytesOnATerminal) {
  if (windows_binary()) {
    GTEST_SKIP() << "wine's console stands between the tool and the terminal";
  }
  const std::string hostile = "\x1b]0;title\x07\x1b[2J\r\nTag: wtpt\x7f|\xc2\x9b|\xc2\x80|"
                              "\xc2\xa0|\xc3\xa9|\xe9|\xc2";
  const std::string shown = "?]0;title??[2J??Tag: wtpt?|?|?|\xc2\xa0|\xc3\xa9|\xe9|\xc2";
  Bytes table = lut16_type(3, 3, 17, 256, 16);
  table[3] = 0x1b; // the precision character
  const ProfileLayout layout = with_tags({{sig4("cprt"), text_type(hostile)},
                                          {sig4("desc"), text_description_type(hostile)},
                                          {sig4("A2B0"), table}});
  const Bytes file = build_profile(layout);
  const auto report = [&](const std::string &text, const std::string &precision) {
    return complete_report(file.size(), default_header_report,
                           "Tag count: 3\nTag: cprt\nSize: 51\n" + text + "\n\nTag: desc\n" +
                               "Size: 133\n" + text + "\n\nTag: A2B0\nSize: 52\nPrecision: " +
                               precision + " (1 = 8 bit, 2 = 16 bit)\nInput channels: 3\n" +
                               "Output channels: 3\nGrid points: 17\nInput table entries: 256\n" +
                               "Output table entries: 16\n\n");
  };
  const std::string path = write_profile("hostile-text.icc", file);
  RunOptions terminal;
  terminal.output = OutputKind::Terminal;
  RunOptions pipe;
  pipe.output = OutputKind::Pipe;
  const RunResult on_terminal = run_velunor({path}, terminal);
  EXPECT_EQ(on_terminal.status, 0);
  EXPECT_EQ(on_terminal.out, report(shown, "?"));
  const RunResult in_pipe = run_velunor({path}, pipe);
  EXPECT_EQ(in_pipe.status, 0);
  EXPECT_EQ(in_pipe.out, report(hostile, "\x1b"));
}

// Entries that all point at one long text: each is reported with the whole text. Small enough
// (9 KB, a 1.6 MB report) to seed the fuzzer with this shape without slowing it down much.
TEST(TagReport, EntriesSharingOneLongText) {
  const std::string text(4000, 'T');
  ProfileLayout layout = with_tags({{sig4("cprt"), text_type(text)}});
  std::string tags = "Tag count: 400\n";
  for (int i = 0; i < 400; ++i) {
    if (i > 0) {
      layout.tags.push_back({sig4("cprt"), {}, 0});
    }
    tags += "Tag: cprt\nSize: 4009\n" + text + "\n\n";
  }
  expect_report({"one long text", layout, tags});
}

} // namespace
