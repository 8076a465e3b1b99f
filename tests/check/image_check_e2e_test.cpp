// velunor-check on images through the built binary: each container's profile graded as the
// profile itself, the image's colour model, images without a profile or damaged, and
// --save-profile's bytes; whole output and exit status.
#include "../support/image_builder.h"
#include "../support/run_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace image_builder;

namespace {

// A file that cannot be opened reads as no bytes instead of raising an error, so a missing output
// shows up as a mismatch with the expected bytes.
Bytes read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the end-of-stream iterator. A stream buffer iterator skips nothing, so
  // profile bytes that happen to equal white space are kept.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Read once, before the tests run, and const, so each test embeds and compares the same bytes.
const Bytes sample = read_bytes(VELUNOR_SAMPLE);

// Whether the binary under test inflates PNG's profiles: a cross build without zlib says it
// cannot (VELUNOR_CHECK_INFLATES=0, from tests/cross).
bool inflates() {
  // An unset variable means the binary inflates, and only the exact text 0 turns that off. The
  // pointer is tested first because a std::string cannot be made from null.
  const char *said = std::getenv("VELUNOR_CHECK_INFLATES");
  return !said || std::string(said) != "0";
}

// Starts at the colon because the callers put the program's name and the image's path in front,
// and ends with the newline because standard error is compared whole.
const std::string cannot_inflate =
    ": a PNG image whose profile is compressed, and this build of velunor-check cannot "
    "inflate it\n";

// Compares exactly, so a stray warning or a missing newline fails. Leaving out err demands a
// silent standard error. The checks are EXPECTs, so a wrong status still lets the output that
// explains it be printed.
void expect_run(const RunResult &run, int status, const std::string &out,
                const std::string &err = "") {
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

struct ImageCase {
  std::string name;
  Bytes image;
  std::string source;  // as the verdict line says it
  std::string members; // the record's image member
};

// The same profile in each container. The second JPEG stores its segments in the order 2, 1, 3, so
// the profile is right only if they are joined by number and not by position. The colour model is
// null where the image states none: that JPEG has no frame header, and of the TIFFs only
// big-endian.tif carries tag 262. Both TIFF byte orders and BigTIFF are covered.
std::vector<ImageCase> sample_images(const Bytes &profile) {
  return {
      {"photo.jpg", jpeg({app0, icc_segment(1, 1, profile), sof(3)}), "1 JPEG segment",
       R"("image":{"format":"JPEG","segments":1,"colour_model":"rgb"})"},
      {"photo3.jpg", jpeg(icc_segments(profile, 3, {2, 1, 3})), "3 JPEG segments",
       R"("image":{"format":"JPEG","segments":3,"colour_model":null})"},
      {"image.png", png({ihdr(), iccp(profile), idat}), "PNG iCCP chunk",
       R"("image":{"format":"PNG","segments":1,"colour_model":"rgb"})"},
      {"image.tif", tiff("II", {{tiff_width, icc_tag(profile)}}), "TIFF tag 34675",
       R"("image":{"format":"TIFF","segments":1,"colour_model":null})"},
      {"big-endian.tif", tiff("MM", {{tiff_short(262, 2, false), icc_tag(profile)}}),
       "TIFF tag 34675", R"("image":{"format":"TIFF","segments":1,"colour_model":"rgb"})"},
      {"big.tif", big_tiff("MM", {{icc_tag(profile)}}), "TIFF tag 34675",
       R"("image":{"format":"TIFF","segments":1,"colour_model":null})"},
      {"image.webp", webp({vp8x(icc_flag), {"ICCP", profile}, vp8l}), "WebP ICCP chunk",
       R"("image":{"format":"WebP","segments":1,"colour_model":"rgb"})"},
  };
}

// Goes by the case's name, so a PNG case added to the list needs the .png ending to be expected to
// fail where the build cannot inflate.
bool is_png(const ImageCase &c) {
  return c.name.ends_with(".png");
}

// The profile's own record, its file name the image's and the image's member before the
// verdict: the same record otherwise, member for member.
std::string as_image_record(std::string record, const std::string &profile_path, const ImageCase &c,
                            const std::string &image_path) {
  const std::string name = "\"file\":\"" + profile_path + "\"";
  // The file member comes first, right after the opening brace, hence offset 1. The replacement
  // below relies on that same offset.
  EXPECT_EQ(record.find(name), 1u);
  record.replace(1, name.size(), "\"file\":\"" + image_path + "\"");
  // The last match is taken, so the same text earlier in the record cannot be mistaken for the
  // closing verdict.
  const std::size_t verdict = record.rfind(",\"verdict\":");
  // The insertion point is the comma before the verdict, so members needs a comma in front and
  // none behind: ,"image":{...} and then ,"verdict":...
  record.insert(verdict, "," + c.members);
  return record;
}

TEST(CheckImage, EachContainerGradedAsItsProfile) {
  const std::string profile_path = write_profile("embedded-sample.icc", sample);
  // The bare profile's record is what each image's record is derived from, so the test stops here
  // if this run is not valid.
  const RunResult itself = run_check({"--json", profile_path});
  ASSERT_EQ(itself.status, 0);
  for (const ImageCase &c : sample_images(sample)) {
    SCOPED_TRACE(c.name);
    const std::string path = write_image(c.name, c.image);
    if (is_png(c) && !inflates()) {
      expect_run(run_check({path}), 2, "", "velunor-check: " + path + cannot_inflate);
      continue;
    }
    expect_run(run_check({path}), 0, path + " (profile in " + c.source + "): valid\n");
    expect_run(run_check({"-q", path}), 0, path + " (profile in " + c.source + "): valid\n");
    expect_run(run_check({"--json", path}), 0, as_image_record(itself.out, profile_path, c, path));
  }
}

// A damaged profile keeps its findings inside any image, and a misfit adds its own.
TEST(CheckImage, FindingsAsTheProfileItselfPlusTheImagesModel) {
  const Bytes minimal = build_profile({});
  const std::string profile_path = write_profile("embedded-minimal.icc", minimal);
  const RunResult itself = run_check({profile_path});
  ASSERT_EQ(itself.status, 1);
  const std::string findings = itself.out.substr(itself.out.find('\n') + 1);
  // What stands between the path and the first line's end. From "p.icc: noncompliant, 1 finding"
  // the path takes 5 characters and the newline is at 30, so the 25 characters from the colon on
  // are kept. The image's line has its container note put in before them.
  const std::string verdict =
      itself.out.substr(profile_path.size(), itself.out.find('\n') - profile_path.size());
  const std::string tif = write_image("minimal.tif", tiff("II", {{icc_tag(minimal)}}));
  expect_run(run_check({tif}), 1, tif + " (profile in TIFF tag 34675)" + verdict + "\n" + findings);

  const std::string misfit =
      "  noncompliant image-colour-space bytes 16-19: the profile's data colour space is 'RGB ', "
      "but the image it is embedded in is CMYK ('CMYK') [ICC.1:2001-04 6.1.5]\n";
  // Four components make the image CMYK while the sample's data is RGB. The profile is valid by
  // itself, so the one finding and the status 1 come from the misfit alone.
  const std::string cmyk = write_image("cmyk.jpg", jpeg({app0, icc_segment(1, 1, sample), sof(4)}));
  expect_run(run_check({cmyk}), 1,
             cmyk + " (profile in 1 JPEG segment): noncompliant, 1 finding\n" + misfit);
  const std::string rgb = write_image("rgb.webp", webp({vp8x(icc_flag), {"ICCP", sample}}));
  expect_run(run_check({rgb}), 0, rgb + " (profile in WebP ICCP chunk): valid\n");
}

TEST(CheckImage, ImagesWithoutAProfileOrDamaged) {
  // Each case ends with status 2 and nothing on standard output, with --json too. In twice.jpg
  // segment 2 is also absent, but the repeated segment 1 is what is reported. In loop.tif the
  // next-IFD offset is 8, where the first IFD itself lies. cut.webp keeps 100 bytes while its
  // chunk still declares the full length.
  const struct {
    std::string name;
    Bytes image;
    std::string reason;
  } cases[] = {
      {"plain.jpg", jpeg({app0, sof(3)}), "a JPEG image without an embedded profile"},
      {"plain.png", png({ihdr(), idat}), "a PNG image without an embedded profile"},
      {"plain.tif", tiff("MM", {{tiff_width}}), "a TIFF image without an embedded profile"},
      {"plain.webp", webp({vp8l}), "a WebP image without an embedded profile"},
      {"twice.jpg", jpeg(icc_segments(sample, 2, {1, 1})),
       "a JPEG image: the image's ICC profile segment 1 of 2 appears twice."},
      {"counts.jpg", jpeg({icc_segment(1, 2, sample), icc_segment(2, 3, sample)}),
       "a JPEG image: the image's ICC profile segments disagree on their count: 2 and 3."},
      {"loop.tif", tiff("MM", {{tiff_width}}, {8}),
       "a TIFF image: the image is damaged: its IFD chain loops back to byte 8, and no ICC "
       "profile was found before that."},
      {"cut.webp", cut(webp({vp8x(icc_flag), {"ICCP", sample}}), 0, 100),
       "a WebP image: the image's ICCP chunk runs past the end of the file."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_image(c.name, c.image);
    expect_run(run_check({path}), 2, "", "velunor-check: " + path + ": " + c.reason + "\n");
    expect_run(run_check({"--json", path}), 2, "",
               "velunor-check: " + path + ": " + c.reason + "\n");
  }
  // The others are graded all the same, in their order.
  const std::string plain = write_image("plain-first.jpg", jpeg({app0}));
  const std::string good = write_image("good-after.webp", webp({vp8x(icc_flag), {"ICCP", sample}}));
  // One failed file makes the whole run's status 2, though the other is valid and its verdict
  // still goes to standard output.
  expect_run(run_check({plain, good}), 2, good + " (profile in WebP ICCP chunk): valid\n",
             "velunor-check: " + plain + ": a JPEG image without an embedded profile\n");
}

TEST(CheckImage, SaveProfileWritesItsExactBytes) {
  for (const ImageCase &c : sample_images(sample)) {
    SCOPED_TRACE(c.name);
    const std::string path = write_image("save-" + c.name, c.image);
    const std::string out = scratch_folder() + "/saved-" + c.name + ".icc";
    // A file left by an earlier run would satisfy the comparison below, or break the check that a
    // failed run writes nothing.
    std::filesystem::remove(out);
    if (is_png(c) && !inflates()) {
      expect_run(run_check({"--save-profile=" + out, path}), 2, "",
                 "velunor-check: " + path + cannot_inflate);
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    expect_run(run_check({"--save-profile=" + out, path}), 0,
               path + " (profile in " + c.source + "): valid\n");
    EXPECT_EQ(read_bytes(out), sample);
    // Written over, as cp writes over a file.
    write_profile("saved-again.icc", {});
    const std::string again = scratch_folder() + "/saved-again.icc";
    // The option also works after the image and together with -q, and saving leaves the verdict
    // line as it was.
    expect_run(run_check({"-q", path, "--save-profile=" + again}), 0,
               path + " (profile in " + c.source + "): valid\n");
    EXPECT_EQ(read_bytes(again), sample);
  }
}

TEST(CheckImage, SaveProfileFailures) {
  const std::string jpg = write_image("save-failures.jpg", jpeg({icc_segment(1, 1, sample)}));
  const std::string profile = write_profile("save-failures.icc", sample);
  const std::string nowhere = scratch_folder() + "/no-such-folder/out.icc";
  expect_run(run_check({"--save-profile=" + nowhere, jpg}), 2, "",
             "velunor-check: " + nowhere + ": cannot be written: No such file or directory\n");
  expect_run(run_check({"--save-profile=" + scratch_folder() + "/x.icc", profile}), 2, "",
             "velunor-check: " + profile +
                 ": not a JPEG, PNG, TIFF or WebP image, so no embedded profile to save\n");
  // The image itself, by its own name and by a link, stays whole.
  const std::string link = scratch_folder() + "/save-failures-link.jpg";
  std::filesystem::remove(link);
  // A hard link is a second name for the same file, so comparing path strings would not notice it.
  // The old link is removed first because creating one over an existing name throws.
  std::filesystem::create_hard_link(jpg, link);
  // Opening the image for writing would truncate it, which the size taken here would reveal after
  // either run.
  const std::uintmax_t before = std::filesystem::file_size(jpg);
  for (const std::string &out : {jpg, link}) {
    expect_run(run_check({"--save-profile=" + out, jpg}), 2, "",
               "velunor-check: " + out +
                   ": is the image itself: the profile is not written over it\n");
    EXPECT_EQ(std::filesystem::file_size(jpg), before);
  }
  const std::string none = write_image("save-none.png", png({ihdr(), idat}));
  expect_run(run_check({"--save-profile=" + scratch_folder() + "/y.icc", none}), 2, "",
             "velunor-check: " + none + ": a PNG image without an embedded profile\n");
  EXPECT_FALSE(std::filesystem::exists(scratch_folder() + "/y.icc"));
  // The same image twice still counts as 2 files. Only the start of the message is compared, as
  // the usage text follows it.
  RunResult two = run_check({"--save-profile=" + scratch_folder() + "/z.icc", jpg, jpg});
  EXPECT_EQ(two.status, 2);
  EXPECT_TRUE(two.err.starts_with(
      "velunor-check: --save-profile takes the profile out of one image, not 2 files\nUsage: "))
      << two.err;
  two = run_check({"--save-profile=", jpg});
  EXPECT_EQ(two.status, 2);
  EXPECT_TRUE(two.err.starts_with("velunor-check: --save-profile wants a file to write, as "
                                  "--save-profile=profile.icc\nUsage: "))
      << two.err;
}

// --compare takes an image as the profile inside it.
TEST(CheckImage, CompareByTheEmbeddedProfile) {
  const std::string profile = write_profile("compare-sample.icc", sample);
  // Split over two segments, so the profile has to be joined before it can be identical to the
  // file.
  const std::string jpg = write_image("compare.jpg", jpeg(icc_segments(sample, 2)));
  expect_run(run_check({"--compare", jpg, profile}), 0, jpg + " and " + profile + ": identical\n");
  const std::string plain = write_image("compare-plain.tif", tiff("II", {{tiff_width}}));
  // The image stands second here, and the message names it and not the profile before it.
  expect_run(run_check({"--compare", profile, plain}), 2, "",
             "velunor-check: " + plain + ": a TIFF image without an embedded profile\n");
}

// An image on standard input is read as from a file.
TEST(CheckImage, StandardInput) {
  const std::string path = write_image("stdin.webp", webp({vp8x(icc_flag), {"ICCP", sample}}));
  RunOptions options;
  options.stdin_path = path;
  // The verdict line shows the dash as the name, and the container is recognised without a file
  // name to go by.
  expect_run(run_check({"-"}, options), 0, "- (profile in WebP ICCP chunk): valid\n");
}

} // namespace
