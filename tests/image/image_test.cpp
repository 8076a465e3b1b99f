// The image containers: profiles found in images the tests build, in each format and byte
// order; damaged images, each with its whole sentence; a deflate bomb; the colour models.
#include "../support/image_builder.h"
#include "driver/inflate.h"
#include "image/image.h"

#include <gtest/gtest.h>

#if __has_include(<zlib.h>)
#include <zlib.h>
#define VELUNOR_TEST_DEFLATE 1
#endif

#include <chrono>

using namespace image_builder;

namespace {

const Bytes profile = fake_profile(200);
const std::string no_profile = "The image holds no ICC profile.";
const std::string too_large = "The embedded profile is larger than this page can hold.";
const std::string ours = "The image's ";

std::string damaged(const std::string &what) {
  return "The image is damaged: " + what + ", and no ICC profile was found before that.";
}

// What the scan and the platform's inflater make of an image, as one line to compare.
struct Got {
  std::string format;
  std::string error; // empty when the profile was found
  Bytes profile;
  std::string detail;
  bool operator==(const Got &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Got &g) {
  return os << "{" << g.format << ", error '" << g.error << "', " << g.profile.size() << " bytes, '"
            << g.detail << "'}";
}

Got extract(const Bytes &file, std::uint64_t most = image_most_profile) {
  const ImageBytes bytes{file.data(), file.size()};
  ImageScan scan = scan_image(bytes, most);
  inflate_requests(bytes, scan);
  Got got{std::string(image_format_name(scan.format)), scan.error, {}, ""};
  if (scan.failure == ImageFailure::None) {
    got.profile = image_profile(bytes, scan);
    got.detail = image_detail(scan);
  }
  return got;
}

Got found(const std::string &format, const Bytes &p, const std::string &detail) {
  return {format, "", p, detail};
}
Got failed(const std::string &format, const std::string &error) {
  return {format, error, {}, ""};
}

struct Case {
  std::string name;
  Bytes image;
  Got expected;
};

void expect_all(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    EXPECT_EQ(extract(c.image), c.expected) << c.name;
  }
}

// The sentence a PNG gives where the build has no inflater.
const std::string cannot = "This build cannot inflate the compressed profile of a PNG image.";

// A PNG's expected result, or the build's own refusal where it cannot inflate.
Got png_result(const Got &inflated) {
  return can_inflate() ? inflated : failed("PNG", cannot);
}

TEST(Image, FormatByFirstBytes) {
  const std::vector<std::pair<Bytes, ImageFormat>> cases{
      {jpeg({}), ImageFormat::Jpeg},
      {png({}), ImageFormat::Png},
      {tiff("II", {}), ImageFormat::Tiff},
      {tiff("MM", {}), ImageFormat::Tiff},
      {big_tiff("II", {}), ImageFormat::Tiff},
      {big_tiff("MM", {}), ImageFormat::Tiff},
      {webp({vp8l}), ImageFormat::Webp},
      {{}, ImageFormat::None},
      {profile, ImageFormat::None},
      {bytes_of({0xff, 0xd8}), ImageFormat::None},
      {bytes_of({0xff, 0xd8, 0x00}), ImageFormat::None},
      {text("\x89PNG\r\n\x1a"), ImageFormat::None},
      {text("II*"), ImageFormat::None},
      {text(std::string_view("IM*\0", 4)), ImageFormat::None},
      {text(std::string_view("II\0+", 4)), ImageFormat::None},
      {text(std::string_view("MM+\0", 4)), ImageFormat::None},
      {text(std::string_view("RIFF\0\0\0\0WAVE", 12)), ImageFormat::None},
      {text(std::string_view("RIFF\0\0\0\0WEB", 11)), ImageFormat::None},
      {text("hello, world"), ImageFormat::None},
  };
  for (const auto &[bytes, format] : cases) {
    EXPECT_EQ(image_format({bytes.data(), bytes.size()}), format) << bytes.size() << " bytes";
  }
  EXPECT_EQ(extract(profile), failed("", "The file is not a JPEG, PNG, TIFF or WebP image."));
}

TEST(Image, JpegProfiles) {
  const Bytes thousand = fake_profile(1000);
  const Bytes restart = bytes_of({0xff, 0xd8, 0xff, 0xff, 0xff, 0xd0}); // fill bytes, RST0
  expect_all({
      {"one", jpeg({app0, icc_segments(profile, 1)[0]}), found("JPEG", profile, "1 segment")},
      {"fill bytes and a marker without length",
       restart + cut(jpeg(icc_segments(profile, 1)), 2, SIZE_MAX),
       found("JPEG", profile, "1 segment")},
      {"three", jpeg(icc_segments(profile, 3)), found("JPEG", profile, "3 segments")},
      {"three, out of order", jpeg(icc_segments(profile, 3, {3, 1, 2})),
       found("JPEG", profile, "3 segments")},
      {"255", jpeg(icc_segments(thousand, 255)), found("JPEG", thousand, "255 segments")},
      {"an empty last segment", jpeg({icc_segment(1, 2, profile), icc_segment(2, 2, {})}),
       found("JPEG", profile, "2 segments")},
  });
}

TEST(Image, EmptyProfilesRefused) {
  expect_all({
      {"jpeg", jpeg({app0, icc_segment(1, 1, {})}),
       failed("JPEG", ours + "ICC profile segment is empty.")},
      {"jpeg 3", jpeg({icc_segment(1, 3, {}), icc_segment(2, 3, {}), icc_segment(3, 3, {})}),
       failed("JPEG", ours + "3 ICC profile segments are all empty.")},
      {"tiff", tiff("II", {{{34675, 7, {}, 0}}}),
       failed("TIFF", ours + "ICC profile tag is empty.")},
      {"webp", webp({vp8x(icc_flag), {"ICCP", {}}}), failed("WebP", ours + "ICCP chunk is empty.")},
      {"png", png({iccp({})}), png_result(failed("PNG", ours + "compressed profile is empty."))},
  });
}

TEST(Image, PngProfiles) {
  const Bytes short_one = fake_profile(150, 200); // declares more than it holds
  const Bytes more = profile + fake_profile(300);
  expect_all({
      {"a usual name", png({ihdr(), iccp(profile), idat}),
       png_result(found("PNG", profile, "iCCP chunk"))},
      {"a one-letter name", png({ihdr(), iccp(profile, {"x"}), idat}),
       png_result(found("PNG", profile, "iCCP chunk"))},
      {"a 79-letter name", png({ihdr(), iccp(profile, {std::string(79, 'n')}), idat}),
       png_result(found("PNG", profile, "iCCP chunk"))},
      {"bytes past the declared size are left", png({iccp(more)}),
       png_result(found("PNG", profile, "iCCP chunk"))},
      {"fewer bytes than declared are all given", png({iccp(short_one)}),
       png_result(found("PNG", short_one, "iCCP chunk"))},
      {"no IEND", png({ihdr(), iccp(profile)}, false),
       png_result(found("PNG", profile, "iCCP chunk"))},
      {"iTXt and eXIf passed over",
       png({ihdr(), {"iTXt", text("XML:com.adobe.xmp")}, {"eXIf", text("MM")}, iccp(profile)}),
       png_result(found("PNG", profile, "iCCP chunk"))},
  });
}

TEST(Image, PngDamagedSizeGivenWhole) {
  if (!can_inflate()) {
    GTEST_SKIP() << "this build has no inflater";
  }
  for (const std::uint64_t declared : {0x7fffffffULL, 0xffffffffULL, (256ULL << 20) + 1}) {
    const Bytes p = fake_profile(200, declared);
    EXPECT_EQ(extract(png({iccp(p)})), found("PNG", p, "iCCP chunk")) << declared;
  }
  // Within the most, the whole stream is given; past it, the profile is too large after all.
  const Bytes p = fake_profile(200, 0xffffffff);
  EXPECT_EQ(extract(png({iccp(p)}), 200), found("PNG", p, "iCCP chunk"));
  EXPECT_EQ(extract(png({iccp(p)}), 199), failed("PNG", too_large));
}

TEST(Image, TiffProfiles) {
  const Bytes tiny = bytes_of({0, 0, 0, 4});
  const Bytes eight = bytes_of({0, 0, 0, 8, 1, 2, 3, 4});
  const Got got = found("TIFF", profile, "tag 34675");
  expect_all({
      {"II, at an offset", tiff("II", {{tiff_width, icc_tag(profile)}}), got},
      {"MM, at an offset", tiff("MM", {{tiff_width, icc_tag(profile)}}), got},
      {"II, inline", tiff("II", {{tiff_width, icc_tag(tiny)}}), found("TIFF", tiny, "tag 34675")},
      {"MM, inline", tiff("MM", {{icc_tag(tiny)}}), found("TIFF", tiny, "tag 34675")},
      {"type BYTE", tiff("MM", {{icc_tag(profile, 1)}}), got},
      {"in the second IFD", tiff("II", {{tiff_width}, {tiff_width, icc_tag(profile)}}), got},
      {"before a loop", tiff("MM", {{icc_tag(profile)}}, {8}), got},
      {"BigTIFF II", big_tiff("II", {{tiff_width, icc_tag(profile)}}), got},
      {"BigTIFF MM", big_tiff("MM", {{tiff_width, icc_tag(profile)}}), got},
      {"BigTIFF II, eight inline", big_tiff("II", {{tiff_width, icc_tag(eight)}}),
       found("TIFF", eight, "tag 34675")},
      {"BigTIFF MM, eight inline", big_tiff("MM", {{icc_tag(eight)}}),
       found("TIFF", eight, "tag 34675")},
      {"BigTIFF type BYTE", big_tiff("MM", {{icc_tag(profile, 1)}}), got},
      {"BigTIFF second IFD", big_tiff("II", {{tiff_width}, {tiff_width, icc_tag(profile)}}), got},
      {"BigTIFF before a loop", big_tiff("MM", {{icc_tag(profile)}}, {16}), got},
  });
}

TEST(Image, WebpProfiles) {
  const Bytes odd = fake_profile(201);
  const Chunk alpha{"ALPH", bytes_of({1, 2, 3})};
  expect_all({
      {"usual", webp({vp8x(icc_flag), {"ICCP", profile}, vp8l}),
       found("WebP", profile, "ICCP chunk")},
      {"odd sizes padded", webp({vp8x(icc_flag | 0x10), alpha, {"ICCP", odd}, vp8l}),
       found("WebP", odd, "ICCP chunk")},
      {"a RIFF size past the end", webp({vp8x(icc_flag), {"ICCP", profile}}, 1 << 30),
       found("WebP", profile, "ICCP chunk")},
  });
}

TEST(Image, NoProfileSaidInEachFormat) {
  const Bytes plain = jpeg({app0});
  expect_all({
      {"jpeg", plain, failed("JPEG", no_profile)},
      {"jpeg MPF", jpeg({app0, {0xe2, text(std::string_view("MPF\0 not a profile", 18))}}),
       failed("JPEG", no_profile)},
      {"jpeg EOI", cut(plain, 0, plain.size() - 8) + bytes_of({0xff, 0xd9}),
       failed("JPEG", no_profile)},
      {"after the scan",
       cut(plain, 0, plain.size() - 2) + cut(jpeg(icc_segments(profile, 1)), 2, SIZE_MAX),
       failed("JPEG", no_profile)},
      {"png", png({ihdr(), idat}), failed("PNG", no_profile)},
      {"tiff", tiff("II", {{tiff_width}}), failed("TIFF", no_profile)},
      {"tiff two", tiff("MM", {{tiff_width}, {tiff_width}}), failed("TIFF", no_profile)},
      {"tiff none", tiff("II", {}), failed("TIFF", no_profile)},
      {"webp", webp({vp8l}), failed("WebP", no_profile)},
      {"webp vp8x", webp({vp8x(0), vp8l}), failed("WebP", no_profile)},
  });
}

TEST(Image, LargerThanTheMostRefused) {
  for (const Bytes &image :
       {jpeg(icc_segments(profile, 2)), png({iccp(profile)}), tiff("MM", {{icc_tag(profile)}}),
        webp({vp8x(icc_flag), {"ICCP", profile}})}) {
    const Got small = extract(image, 199);
    if (small.format == "PNG" && !can_inflate()) {
      continue;
    }
    EXPECT_EQ(small, failed(small.format, too_large));
    EXPECT_EQ(extract(image, 200).profile, profile) << small.format;
  }
}

TEST(Image, DamagedJpeg) {
  const Bytes two = jpeg({app0, icc_segments(profile, 2)[0], icc_segments(profile, 2)[1]});
  const std::size_t second_at = jpeg({app0, icc_segments(profile, 2)[0]}).size() - 8;
  const Bytes one_of_two = jpeg({icc_segments(profile, 2)[0]});
  const Bytes ends_after_one = cut(one_of_two, 0, one_of_two.size() - 8);
  const auto soi = [](std::initializer_list<int> rest) {
    return bytes_of({0xff, 0xd8}) + bytes_of(rest);
  };
  const std::string incomplete = ours + "ICC profile segments are incomplete:";
  const auto j = [](const std::string &e) { return failed("JPEG", e); };
  expect_all({
      {"1", soi({0xff, 0xe0, 0xff, 0xff, 0x4a, 0x46}),
       j(damaged("the segment at byte 2 runs past the end of the file"))},
      {"2", cut(two, 0, second_at + 40),
       j(ours + "ICC profile segment 2 of 2 runs past the end of the file.")},
      {"3", jpeg(icc_segments(profile, 3, {1, 3})), j(incomplete + " segment 2 of 3 is missing.")},
      {"4", jpeg(icc_segments(profile, 3, {3, 2})), j(incomplete + " segment 1 of 3 is missing.")},
      {"5", ends_after_one + bytes_of({0xff, 0xe1, 0x40, 0x00, 1, 2}),
       j(incomplete + " segment 2 of 2 is missing. The image is damaged: the segment at byte 120 "
                      "runs past the end of the file.")},
      {"duplicate", jpeg(icc_segments(profile, 2, {1, 1})),
       j(ours + "ICC profile segment 1 of 2 appears twice.")},
      {"counts", jpeg({icc_segment(1, 2, profile), icc_segment(2, 3, profile)}),
       j(ours + "ICC profile segments disagree on their count: 2 and 3.")},
      {"0 of 2", jpeg({icc_segment(0, 2, profile)}),
       j(ours + "ICC profile segment at byte 2 is numbered 0 of 2.")},
      {"3 of 2", jpeg({icc_segment(3, 2, profile)}),
       j(ours + "ICC profile segment at byte 2 is numbered 3 of 2.")},
      {"1 of 0", jpeg({icc_segment(1, 0, profile)}),
       j(ours + "ICC profile segment at byte 2 is numbered 1 of 0.")},
      {"short", jpeg({{0xe2, text(std::string_view("ICC_PROFILE\0\x01", 13))}}),
       j(ours + "ICC profile segment at byte 2 is too short to be one.")},
      {"length 1", soi({0xff, 0xe0, 0x00, 0x01, 0xff, 0xd9}),
       j(damaged("the segment at byte 2 has length 1"))},
      {"header", soi({0xff, 0xe0, 0x00}), j(damaged("the file ends inside a segment header"))},
      {"marker", soi({0xff, 0xe0, 0x00, 0x02, 0x12}), j(damaged("byte 6 should start a marker"))},
      {"no marker", soi({0xff, 0x00}), j(damaged("byte 3 holds no valid marker"))},
  });
}

TEST(Image, DamagedPng) {
  const Bytes good = png({ihdr(), iccp(profile), idat});
  const auto ihdr_length = [&](std::uint32_t length) {
    return cut(good, 0, 8) + be32(length) + cut(good, 12, SIZE_MAX);
  };
  const auto compressed = [](const Bytes &z) {
    return png({iccp(profile, {"ICC Profile", 0, &z})});
  };
  const std::string broken = ours + "compressed profile is damaged and cannot be inflated.";
  const std::string no_name = ours + "iCCP chunk has no valid profile name.";
  const auto p = [](const std::string &e) { return failed("PNG", e); };
  const Bytes stored = zlib_stored(profile);
  expect_all({
      {"length 2 GiB", ihdr_length(0x7ffffff0),
       p(damaged("the chunk at byte 8 runs past the end of the file"))},
      {"length 4 GiB", ihdr_length(0xfffffff0),
       p(damaged("the chunk at byte 8 runs past the end of the file"))},
      {"iCCP cut", cut(good, 0, 33 + 30), p(ours + "iCCP chunk runs past the end of the file.")},
      {"no name", png({iccp(profile, {""})}), p(no_name)},
      {"80 letters", png({iccp(profile, {std::string(80, 'n')})}), p(no_name)},
      {"no NUL", png({{"iCCP", text("name without end")}}), p(no_name)},
      {"no method", png({{"iCCP", text(std::string_view("name\0", 5))}}),
       p(ours + "iCCP chunk ends before its profile.")},
      {"method 1", png({iccp(profile, {"ICC Profile", 1})}),
       p(ours + "iCCP chunk uses an unknown compression method (1).")},
      {"not zlib", compressed(text("not zlib data at all")), png_result(p(broken))},
      {"cut stream", compressed(cut(stored, 0, 20)), png_result(p(broken))},
      {"no stream", compressed({}), png_result(p(broken))},
  });
}

TEST(Image, DamagedTiff) {
  const auto past_end = [](const std::string &at) {
    return damaged("the IFD at byte " + at + " runs past the end of the file");
  };
  const auto tag = [](std::uint64_t count, const Bytes &data, std::uint64_t at = UINT64_MAX) {
    return std::vector<std::vector<TiffEntry>>{{{34675, 7, data, count, at}}};
  };
  const Bytes thousand_entries =
      text(std::string_view("II*\0", 4)) + le32(8) + bytes_of({0xe8, 0x03}) + Bytes(40);
  const Bytes big_header = cut(big_tiff("MM", {{}}), 0, 16);
  std::vector<std::vector<TiffEntry>> many(2000);
  const auto t = [](const std::string &e) { return failed("TIFF", e); };
  const Bytes one = tiff("II", {{tiff_width}});
  const Bytes big_one = big_tiff("II", {{tiff_width}});
  expect_all({
      {"first 9999", tiff("II", {{tiff_width}}, {0, 9999}), t(past_end("9999"))},
      {"first 4 GiB", tiff("MM", {{tiff_width}}, {0, 0xffffffff}), t(past_end("4294967295"))},
      {"1000 entries", thousand_entries, t(past_end("8"))},
      {"next 2 GiB", tiff("MM", {{tiff_width}}, {0x7fffffff}), t(past_end("2147483647"))},
      {"cut IFD", cut(one, 0, 8 + 2 + 12 + 2),
       t(damaged("the file ends inside the IFD at byte 8"))},
      {"cut header", text(std::string_view("MM\0*\0\0", 6)),
       t(damaged("the file ends inside its header"))},
      {"loop", tiff("MM", {{tiff_width}}, {8}), t(damaged("its IFD chain loops back to byte 8"))},
      {"loop 3", tiff("II", {{tiff_width}, {tiff_width}, {tiff_width}}, {26}),
       t(damaged("its IFD chain loops back to byte 26"))},
      {"2000 IFDs", tiff("II", many), t(damaged("its IFD chain is longer than 1024 IFDs"))},
      {"count 4 GiB", tiff("II", tag(0xffffffff, profile)),
       t(ours + "ICC profile tag points past the end of the file.")},
      {"count 201", tiff("MM", tag(201, profile)),
       t(ours + "ICC profile tag points past the end of the file.")},
      {"count 0", tiff("MM", tag(0, {})), t(ours + "ICC profile tag is empty.")},
      {"type 3", tiff("II", {{icc_tag(profile, 3)}}),
       t(ours + "ICC profile tag has type 3, not bytes.")},
      {"big first 9999", big_tiff("II", {{tiff_width}}, {0, 9999}), t(past_end("9999"))},
      {"big first 2^53+2", big_tiff("MM", {{tiff_width}}, {0, (1ULL << 53) + 2}),
       t(past_end("9007199254740994"))},
      {"big cut IFD", cut(big_one, 0, 16 + 8 + 20 + 4),
       t(damaged("the file ends inside the IFD at byte 16"))},
      {"big first 2^64-1", cut(big_header, 0, 8) + be32(0xffffffff) + be32(0xffffffff),
       t(past_end("18446744073709551615"))},
      {"big count 2^64-1", big_header + be32(0xffffffff) + be32(0xffffffff), t(past_end("16"))},
      {"big count 65535", big_header + be32(0) + be32(0xffff), t(past_end("16"))},
      {"big cut header", cut(big_header, 0, 12), t(damaged("the file ends inside its header"))},
      {"big offset size", big_tiff("II", {{tiff_width}}, {0, UINT64_MAX, 4}),
       t(damaged("its BigTIFF header does not give 8-byte offsets"))},
      {"big loop", big_tiff("MM", {{tiff_width}, {tiff_width}}, {16}),
       t(damaged("its IFD chain loops back to byte 16"))},
      {"big 2000 IFDs", big_tiff("II", many), t(damaged("its IFD chain is longer than 1024 IFDs"))},
      {"big count 4 GiB", big_tiff("II", tag(0xffffffff, profile)),
       t(ours + "ICC profile tag points past the end of the file.")},
      {"big count 2^40", big_tiff("MM", tag(1ULL << 40, profile)),
       t(ours + "ICC profile tag points past the end of the file.")},
      {"big at 2^60", big_tiff("MM", tag(200, profile, 1ULL << 60)),
       t(ours + "ICC profile tag points past the end of the file.")},
      {"big count 0", big_tiff("MM", tag(0, {})), t(ours + "ICC profile tag is empty.")},
      {"big type 3", big_tiff("II", {{icc_tag(profile, 3)}}),
       t(ours + "ICC profile tag has type 3, not bytes.")},
  });
}

// 1024 IFDs four bytes apart over the same 0xFF bytes, each counting 65 535 entries and each
// next pointing at the one after it: read only up to the bound on all entries.
TEST(Image, OverlappingIfdsBounded) {
  constexpr std::size_t ifds = 1024;
  const std::size_t entries_end = 8 + 2 + 65535 * 12;
  Bytes bytes(entries_end + 4 * ifds + 4, 0xff);
  const Bytes head = text(std::string_view("II*\0", 4)) + le32(8);
  std::copy(head.begin(), head.end(), bytes.begin());
  for (std::size_t k = 0; k < ifds; ++k) {
    const Bytes next = le32(k + 1 < ifds ? 8 + 4 * (k + 1) : 0);
    std::copy(next.begin(), next.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(entries_end + 4 * k));
  }
  EXPECT_EQ(extract(bytes),
            failed("TIFF", damaged("its IFDs hold more than 131072 entries in all")));
}

TEST(Image, DamagedWebp) {
  const Bytes good = webp({vp8x(icc_flag), {"ICCP", profile}});
  const Bytes header_only = cut(good, 0, 16);
  const Bytes flags = bytes_of({icc_flag, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const auto w = [](const std::string &e) { return failed("WebP", e); };
  expect_all({
      {"cut", cut(good, 0, 100), w(ours + "ICCP chunk runs past the end of the file.")},
      {"ICCP size", cut(good, 0, 34) + le32(0xfffffff0) + profile,
       w(ours + "ICCP chunk runs past the end of the file.")},
      {"VP8X size", header_only + le32(0xfffffff0) + flags + text("ICCP") + le32(200) + profile,
       w(damaged("the chunk at byte 12 runs past the end of the file"))},
      {"flag only", webp({vp8x(icc_flag), vp8l}),
       w("The image says it holds an ICC profile, but it has no ICCP chunk.")},
      {"empty", webp({vp8x(icc_flag), {"ICCP", {}}}), w(ours + "ICCP chunk is empty.")},
      {"no chunks", webp({}), w(no_profile)},
      {"cut VP8", text("RIFF\xff\xff\xff\xffWEBPVP8"), w(no_profile)},
  });
}

#ifdef VELUNOR_TEST_DEFLATE
// zlib data for `head` followed by `zeros` zero bytes.
Bytes deflated(const Bytes &head, std::size_t zeros) {
  Bytes data = head;
  data.resize(head.size() + zeros);
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// A bomb is inflated only as far as the declared size, or the most past it.
TEST(Image, DeflateBombStopped) {
  if (!can_inflate()) {
    GTEST_SKIP() << "this build has no inflater";
  }
  const auto bombed = [](std::uint64_t declared) {
    const Bytes z = deflated(fake_profile(200, declared), std::size_t{64} << 20);
    return png({ihdr(), iccp({}, {"ICC Profile", 0, &z}), idat});
  };
  const Bytes eight = fake_profile(200, 8 << 20) + Bytes((8 << 20) - 200);
  EXPECT_EQ(extract(bombed(8 << 20), 16 << 20), found("PNG", eight, "iCCP chunk"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(extract(bombed(200), 16 << 20), found("PNG", fake_profile(200), "iCCP chunk"));
  EXPECT_EQ(extract(bombed(0xffffff00), 1 << 20), failed("PNG", too_large));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 5.0) << "two stopped bombs";
}
#endif

TEST(Image, ColourModels) {
  struct Model {
    std::string what;
    Bytes image;
    ImageSpace model;
  };
  const std::vector<Model> cases{
      {"JPEG grey", jpeg({app0, sof(1)}), ImageSpace::Grey},
      {"JPEG RGB", jpeg({app0, sof(3)}), ImageSpace::Rgb},
      {"JPEG CMYK", jpeg({app0, sof(4)}), ImageSpace::Cmyk},
      {"JPEG 2", jpeg({app0, sof(2)}), ImageSpace::Unknown},
      {"JPEG no frame", jpeg({app0}), ImageSpace::Unknown},
      {"JPEG DHT is no frame", jpeg({{0xc4, bytes_of({0, 0, 0, 0, 0, 0, 1})}}),
       ImageSpace::Unknown},
      {"PNG RGB", png({ihdr(2)}), ImageSpace::Rgb},
      {"PNG palette", png({ihdr(3)}), ImageSpace::Rgb},
      {"PNG RGBA", png({ihdr(6)}), ImageSpace::Rgb},
      {"PNG grey", png({ihdr(0)}), ImageSpace::Grey},
      {"PNG grey alpha", png({ihdr(4)}), ImageSpace::Grey},
      {"PNG type 5", png({ihdr(5)}), ImageSpace::Unknown},
      {"TIFF grey", tiff("II", {{tiff_short(262, 1, true)}}), ImageSpace::Grey},
      {"TIFF RGB MM", tiff("MM", {{tiff_short(262, 2, false)}}), ImageSpace::Rgb},
      {"TIFF YCbCr", tiff("II", {{tiff_short(262, 6, true)}}), ImageSpace::Rgb},
      {"TIFF Lab", tiff("II", {{tiff_short(262, 8, true)}}), ImageSpace::Lab},
      {"TIFF CMYK", tiff("II", {{tiff_short(262, 5, true), tiff_short(277, 4, true)}}),
       ImageSpace::Cmyk},
      {"TIFF separated, 5 samples",
       tiff("II", {{tiff_short(262, 5, true), tiff_short(277, 5, true)}}), ImageSpace::Unknown},
      {"TIFF separated, extra",
       tiff("II", {{tiff_short(262, 5, true), tiff_short(277, 4, true), tiff_short(338, 0, true)}}),
       ImageSpace::Unknown},
      {"BigTIFF RGB", big_tiff("MM", {{tiff_short(262, 2, false)}}), ImageSpace::Rgb},
      {"TIFF the profile's IFD",
       tiff("II", {{tiff_short(262, 1, true)}, {tiff_short(262, 2, true), icc_tag(profile)}}),
       ImageSpace::Rgb},
      {"TIFF none", tiff("II", {{tiff_width}}), ImageSpace::Unknown},
      {"WebP", webp({vp8l}), ImageSpace::Rgb},
      {"not an image", profile, ImageSpace::Unknown},
  };
  for (const Model &c : cases) {
    EXPECT_EQ(image_colour_model({c.image.data(), c.image.size()}), c.model) << c.what;
  }
}

// Every cut and every one-byte change of a few images: no read outside (the sanitizers watch),
// no exception, and a profile only within the file's own bytes.
TEST(Image, MutatedImagesBounded) {
  const std::vector<Bytes> images{jpeg(icc_segments(profile, 3)), png({ihdr(), iccp(profile)}),
                                  tiff("MM", {{tiff_width, icc_tag(profile)}}),
                                  big_tiff("II", {{icc_tag(profile)}}),
                                  webp({vp8x(icc_flag), {"ICCP", profile}})};
  for (const Bytes &image : images) {
    for (std::size_t at = 0; at < image.size(); ++at) {
      for (const Bytes &bytes : {cut(image, 0, at), image}) {
        Bytes changed = bytes;
        if (bytes.size() == image.size()) {
          changed[at] ^= 0xa5;
        }
        const Got got = extract(changed, 1 << 16);
        // A profile or a sentence saying why not, never both, and never over the most.
        EXPECT_NE(got.error.empty(), got.profile.empty()) << at;
        EXPECT_LE(got.profile.size(), std::size_t{1} << 16) << at;
      }
    }
  }
}

} // namespace
