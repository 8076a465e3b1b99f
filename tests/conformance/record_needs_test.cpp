// What the lines of velunor-check leave out of the record (RecordNeeds): the rules find the
// same in every profile at hand, loaded as the tool loads them, whatever else is made.
#include "conformance/check_text.h"
#include "conformance/findings_json.h"
#include "conformance/rules.h"
#include "decode/md5.h"
#include "driver/check.h"
#include "profile_builder.h"
#include "record/record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What the lines read: the rules' part alone.
constexpr RecordNeeds lines_needs{false, false, false};

struct Loaded {
  LoadedFile file;
  bool loaded = false;
};

Loaded load(const std::string &path) {
  Loaded loaded;
  if (std::FILE *in = std::fopen(path.c_str(), "rb")) {
    loaded.loaded = load_file(in, loaded.file) == LoadFailure::None;
    std::fclose(in);
  }
  if (path.find("velunor-needs-") != std::string::npos) {
    std::filesystem::remove(path);
  }
  return loaded;
}

ProfileRecord record_of(const LoadedFile &file, const RecordNeeds &needs) {
  return read_record(file.image, file.declared_size, file.file_size, {}, needs);
}

// The verdict line and the findings, every member of each.
std::string graded(const ProfileRecord &record) {
  const std::vector<Finding> findings = check_record(record);
  return verdict_line("f", findings) + "\n" + findings_json(findings);
}

long long clock_now() {
  return static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// A file of its own for `bytes`, which `load` removes once it has read it.
std::string scratch_file(const std::string &name, const Bytes &bytes) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("velunor-needs-" + std::to_string(clock_now()) + "-" + name))
                               .string();
  EXPECT_TRUE(write_bytes(path, bytes)) << path;
  return path;
}

// A matrix/TRC display profile, whose record has a gamut, of `version`, with `id` (all
// zero, or a wrong or the right MD5) in bytes 84-99.
enum class Id { Zero, Wrong, Right };

Bytes matrix_display(std::uint8_t version, Id id) {
  ProfileLayout layout;
  layout.header.version_major = version;
  layout.tags = {{sig4("desc"), text_type("matrix")},
                 {sig4("cprt"), text_type("none")},
                 {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
                 {sig4("rXYZ"), xyz_type(0.4361, 0.2225, 0.0139)},
                 {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
                 {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
                 {sig4("rTRC"), curve_type(1, {0x0233})},
                 {sig4("gTRC"), curve_type(1, {0x0233})},
                 {sig4("bTRC"), curve_type(1, {0x0233})}};
  Bytes bytes = build_profile(layout);
  ProfileImage image;
  image.size = static_cast<std::uint32_t>(bytes.size());
  image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(bytes.size() - 4)));
  std::copy(bytes.begin() + 4, bytes.end(), image.bytes.get());
  std::array<std::uint8_t, 16> md5 = profile_id_md5(image);
  if (id == Id::Wrong) {
    md5[0] ^= 0xFF;
  }
  if (id != Id::Zero) {
    std::copy(md5.begin(), md5.end(), bytes.begin() + 84);
  }
  return bytes;
}

// Every profile at hand: those built here, the sample, the fuzzer's findings, the installed
// ones, and the folders that VELUNOR_NEEDS_PROFILES lists (tests/check/quiet_verdicts.sh
// puts every profile the end-to-end tests make there).
std::vector<std::string> profiles_at_hand() {
  std::vector<std::string> paths;
  for (const std::uint8_t version : {2, 4}) {
    for (const Id id : {Id::Zero, Id::Wrong, Id::Right}) {
      paths.push_back(scratch_file("v" + std::to_string(version) + "-" +
                                       std::to_string(static_cast<int>(id)) + ".icc",
                                   matrix_display(version, id)));
    }
  }
  std::vector<std::string> folders = {VELUNOR_SAMPLES_DIR, VELUNOR_FUZZ_FINDINGS,
                                      "/usr/share/color"};
  if (const char *more = std::getenv("VELUNOR_NEEDS_PROFILES"); more && *more) {
    folders.emplace_back(more);
  }
  for (const std::string &folder : folders) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string extension = it->path().extension().string();
      if (it->is_regular_file() && (extension == ".icc" || extension == ".icm" ||
                                    extension == ".ICC" || extension == ".ICM")) {
        paths.push_back(it->path().string());
      }
    }
  }
  return paths;
}

TEST(RecordNeeds, TheRulesFindTheSameWhateverElseIsMade) {
  const std::vector<std::string> paths = profiles_at_hand();
  std::size_t compared = 0;
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    const Loaded loaded = load(path);
    ASSERT_TRUE(loaded.loaded);
    EXPECT_EQ(graded(record_of(loaded.file, lines_needs)), graded(record_of(loaded.file, {})));
    ++compared;
  }
  // The built ones and the sample at least.
  EXPECT_GE(compared, 7u);
}

// What is left out is left out: the colour figures, the views' texts and curves, and the MD5
// where the ID is zero.
TEST(RecordNeeds, TheLinesLeaveOutTheColourAndTheMd5OfAZeroId) {
  for (const Id id : {Id::Zero, Id::Wrong, Id::Right}) {
    SCOPED_TRACE(static_cast<int>(id));
    const Loaded loaded = load(scratch_file("leave-out.icc", matrix_display(4, id)));
    ASSERT_TRUE(loaded.loaded);
    const ProfileRecord full = record_of(loaded.file, {});
    const ProfileRecord lines = record_of(loaded.file, lines_needs);
    EXPECT_TRUE(full.gamut.computed);
    EXPECT_TRUE(full.white.cct.has_value());
    EXPECT_FALSE(lines.gamut.computed);
    EXPECT_FALSE(lines.white.cct.has_value());
    EXPECT_FALSE(full.curves.empty());
    EXPECT_FALSE(full.texts.empty());
    EXPECT_TRUE(lines.curves.empty());
    EXPECT_TRUE(lines.texts.empty());
    ASSERT_TRUE(full.computed_id.has_value());
    EXPECT_EQ(lines.computed_id.has_value(), id != Id::Zero);
    if (lines.computed_id) {
      EXPECT_EQ(*lines.computed_id, *full.computed_id);
    }
    // The wrong ID is found either way.
    const std::string mismatch = "profile-id-mismatch";
    EXPECT_EQ(graded(lines).find(mismatch) != std::string::npos, id == Id::Wrong);
  }
}

} // namespace
