// velunor-lookup against lcms2's transicc, run as a black box: random device colours forward,
// and CIELAB back, on every profile of Debian's colour packages that lcms2 reads and on the
// tests' own; CIEDE2000 between the two, checked first against Sharma, Wu and Dalal's data.
// And velunor-check --compare's CIEDE2000 of two profiles against the same figures from
// transicc's colours on the same grid.
#include "../support/json.h"
#include "sharma_pairs.h"
#include "transform_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lab = std::array<double, 3>;

constexpr double pi = 3.14159265358979323846;

// Used for hue angles from atan2, which run from -180 to 180; the negative half is moved up so
// that hues lie in 0..360, for example -90 to 270. The hue-mean rules in delta_e2000 rely on that
// range.
double degrees(double radians) {
  const double d = radians * 180 / pi;
  return d < 0 ? d + 360 : d;
}

double radians(double degrees) {
  return degrees * pi / 180;
}

// CIEDE2000 with kL = kC = kH = 1.
double delta_e2000(const Lab &p, const Lab &q) {
  // The chroma here is the plain CIELAB one and serves only to find g; the cp1, cp2 taken after a*
  // is stretched are what the difference itself uses.
  const double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]);
  const double c_mean = (c1 + c2) / 2;
  const double c7 = std::pow(c_mean, 7);
  // Stretches a* most near the neutral axis: at a mean chroma of 0 the factor 1 + g is 1.5, at 25
  // about 1.146, and far out it tends to 1.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p[1], a2 = (1 + g) * q[1];
  const double cp1 = std::hypot(a1, p[2]), cp2 = std::hypot(a2, q[2]);
  // A colour with no chroma has no hue, so its angle is set to 0 and the tests on cp1 * cp2 below
  // keep it from counting.
  const double h1 = cp1 == 0 ? 0 : degrees(std::atan2(p[2], a1));
  const double h2 = cp2 == 0 ? 0 : degrees(std::atan2(q[2], a2));
  const double dl = q[0] - p[0], dc = cp2 - cp1;
  double dh = 0;
  // The hue difference is taken the short way round the circle: from 350 to 10 is -340, which
  // becomes 20. With a grey on either side it stays 0.
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) {
      dh -= 360;
    } else if (dh < -180) {
      dh += 360;
    }
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
  const double l_mean = (p[0] + q[0]) / 2, cp_mean = (cp1 + cp2) / 2;
  // Where either colour is grey its hue is 0, so the plain sum is the other colour's hue; halving
  // it would give a wrong mean.
  double h_mean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) {
      h_mean = (h1 + h2) / 2;
    } else {
      // Hues more than 180 apart have their mean on the far side of zero: 10 and 300 give (310 +
      // 360) / 2 = 335, and 350 and 10 give (360 - 360) / 2 = 0.
      h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(radians(h_mean - 30)) +
                   0.24 * std::cos(radians(2 * h_mean)) + 0.32 * std::cos(radians(3 * h_mean + 6)) -
                   0.20 * std::cos(radians(4 * h_mean - 63));
  // The rotation angle peaks at 30 degrees for a mean hue of 275, the blues, and fades quickly on
  // both sides, so rt below is near 0 for other hues.
  const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
  const double cp7 = std::pow(cp_mean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (l_mean - 50) * (l_mean - 50);
  // The lightness weight is 1 at a mean L* of 50 and grows towards both ends, to about 1.75 at
  // 100, so equal L* steps count for less there.
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cp_mean;
  const double sh = 1 + 0.015 * cp_mean * t;
  const double rt = -std::sin(radians(2 * d_theta)) * rc;
  const double x = dl / sl, y = dc / sc, z = dH / sh;
  // The last term couples chroma and hue differences; it can be negative, since rt is below 0 in
  // the blues.
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

// Establishes the yardstick before the other tests rely on it: delta_e2000 must meet the reference
// figures to half a unit in the fourth decimal, in both orders, which exercises the signs of the
// hue wrap-around.
TEST(Ciede2000, SharmaPairs) {
  for (std::size_t k = 0; k < std::size(sharma); ++k) {
    SCOPED_TRACE("pair " + std::to_string(k + 1));
    const SharmaPair &pair = sharma[k];
    EXPECT_NEAR(delta_e2000(pair.first, pair.second), pair.delta, 5e-5);
    EXPECT_NEAR(delta_e2000(pair.second, pair.first), pair.delta, 5e-5); // symmetric
  }
}

// The process id in the name keeps test processes that run at the same time out of each other's
// in.txt and out.txt.
std::string scratch() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("velunor-lcms-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

// A file that cannot be opened reads as an empty string, which the callers' size checks then turn
// away.
std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes one shell word of any text, so that spaces and $ in profile paths reach the program
// unchanged. A single quote cannot stand inside single quotes, so it closes them, adds an escaped
// one and opens them again: a'b becomes 'a'\''b'.
std::string quoted(const std::string &word) {
  std::string out = "'";
  for (const char c : word) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// Runs `words` with `input` on standard input; its standard output's numbers, `width` a line,
// or nothing when it failed or wrote another count of lines.
std::optional<std::vector<std::vector<double>>> run(const std::vector<std::string> &words,
                                                    const std::string &input, std::size_t lines,
                                                    std::size_t width) {
  const std::string in = scratch() + "/in.txt", out = scratch() + "/out.txt";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command reads the file. Each call overwrites both files, hence calls must not overlap.
  std::ofstream(in, std::ios::binary) << input;
  std::string command;
  for (const std::string &word : words) {
    command += quoted(word) + " ";
  }
  command += "< " + quoted(in) + " > " + quoted(out) + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    return std::nullopt;
  }
  std::istringstream text(read_all(out));
  std::vector<std::vector<double>> rows;
  // Parsing of a line stops at the first thing that is not a number, so a blank line or a message
  // gives a row of the wrong width and the whole run counts as failed.
  for (std::string line; std::getline(text, line);) {
    std::istringstream numbers(line);
    std::vector<double> row;
    for (double v; numbers >> v;) {
      row.push_back(v);
    }
    if (row.size() != width) {
      return std::nullopt;
    }
    rows.push_back(row);
  }
  // One line out for each line in is what lets the callers pair row k of the answer with row k of
  // the input.
  if (rows.size() != lines) {
    return std::nullopt;
  }
  return rows;
}

// Big-endian, as ICC headers are. There is no bounds check: callers first make sure that the
// 128-byte header is there.
std::uint32_t be32_of(const std::string &bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    // The cast to an unsigned byte stops a char of 0x80 or above from being sign-extended over the
    // bytes already gathered.
    v = v << 8 | static_cast<std::uint8_t>(bytes[at + k]);
  }
  return v;
}

// Takes four characters, padding included: a signature such as "RGB " needs its trailing space to
// match the header's.
std::uint32_t sig(const char *text) {
  return static_cast<std::uint32_t>(text[0]) << 24 | static_cast<std::uint32_t>(text[1]) << 16 |
         static_cast<std::uint32_t>(text[2]) << 8 | static_cast<std::uint32_t>(text[3]);
}

// The device channels of a colour space, and transicc's scale of them: 0..255 for RGB and
// grey, percent for CMY(K) and the n-colour spaces; CIELAB and XYZ as they are.
struct Space {
  std::uint32_t signature;
  std::size_t channels;
  // 0 marks a space that is not scaled as a device: compare picks its own factor for it, and
  // device_space turns it away.
  double scale;
};
// The order matters: compare takes spaces[4] as CIELAB for abstract profiles. Pointers into this
// table also serve as the identity of a space.
const Space spaces[] = {
    {sig("RGB "), 3, 255}, {sig("GRAY"), 1, 255}, {sig("CMYK"), 4, 100},
    {sig("CMY "), 3, 100}, {sig("Lab "), 3, 0},   {sig("XYZ "), 3, 0},
};

struct Result {
  std::string name;
  // Stays 0 where the profile and intent were not compared, which the report and the checks skip.
  std::size_t colours = 0;
  double mean = 0, max = 0; // forward
  double back_max = -1;     // the inverse taken forward again; -1 where none
  std::string failure;      // where velunor-lookup failed where transicc did not
};

// Random colours drawn for each profile and intent.
constexpr std::size_t colours = 300;
const std::string transicc = "transicc";

// Builds the text that run feeds to a program: one colour a line, each value times `scale`. A
// scale of 1 leaves the values as they are, as velunor-lookup takes them and as CIELAB is passed
// to transicc.
std::string lines_of(const std::vector<std::vector<double>> &rows, double scale) {
  std::string text;
  char number[64];
  for (const auto &row : rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      std::snprintf(number, sizeof number, "%s%.6f", k ? " " : "", row[k] * scale);
      text += number;
    }
    text += '\n';
  }
  return text;
}

// Lab values as their device colours, for a device space in CIELAB or XYZ.
std::vector<std::vector<double>> device_colours(const Space &space, std::mt19937 &random) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::vector<double>> rows;
  for (std::size_t k = 0; k < colours; ++k) {
    std::vector<double> row;
    for (std::size_t c = 0; c < space.channels; ++c) {
      row.push_back(unit(random));
    }
    if (space.signature == sig("Lab ")) {
      // Spreads the three unit draws over L* 0..100 and a*, b* -100..100: 0.5, 0.5, 0.5 becomes
      // 50, 0, 0.
      row = {100 * row[0], 200 * row[1] - 100, 200 * row[2] - 100};
    } else if (space.signature == sig("XYZ ")) {
      row = {0.9 * row[0], 0.9 * row[1], 0.8 * row[2]};
    }
    rows.push_back(row);
  }
  return rows;
}

// The intents: transicc's number and velunor-lookup's name.
struct IntentCase {
  const char *lcms;
  const char *name;
};
constexpr IntentCase relative = {"-t1", "relative"};
const IntentCase intent_cases[] = {
    relative, {"-t3", "absolute"}, {"-t0", "perceptual"}, {"-t2", "saturation"}};

// Relative colorimetric forward and back; the other intents forward.
Result compare(const std::string &path, const std::string &name, const std::string &lookup,
               const IntentCase &intent_case) {
  const bool absolute = std::string(intent_case.name) == "absolute";
  // Compares pointers, not text; it holds because the first entry of intent_cases is a copy of
  // `relative` and shares its string.
  const bool colorimetric = intent_case.lcms == relative.lcms;
  Result result;
  result.name = colorimetric ? name : name + " (" + intent_case.name + ")";
  const std::string bytes = read_all(path);
  // Too short for an ICC header, or unreadable. The reads at bytes 8 (major version), 12 (class)
  // and 16 (colour space) need this check before them.
  if (bytes.size() < 128) {
    return result;
  }
  // lcms2 scales a version 2 display profile by D50, not by its media white, for absolute
  // colorimetric; velunor-lookup by its wtpt, as the format says. They are not compared.
  if (absolute && be32_of(bytes, 12) == sig("mntr") && bytes[8] < 4) {
    return result;
  }
  // lcms2 adds black point compensation to the perceptual and saturation intents of a
  // version 4 profile; those are not compared. Its version 2 CIELAB keeps it from doing so
  // for the others.
  const bool rendering = !absolute && !colorimetric;
  if (rendering && bytes[8] >= 4) {
    return result;
  }
  const std::string intent = intent_case.lcms;
  const std::string intent_option = std::string("--intent=") + intent_case.name;
  const std::string lab_out = rendering ? "-o*Lab2" : "-o*Lab";
  const std::uint32_t device_class = be32_of(bytes, 12), colour_space = be32_of(bytes, 16);
  // An abstract profile maps CIELAB to CIELAB here, so its space is fixed beforehand and the
  // search below leaves it alone.
  const bool abstract = device_class == sig("abst");
  const Space *space = abstract ? &spaces[4] : nullptr;
  for (const Space &row : spaces) {
    if (!space && row.signature == colour_space) {
      space = &row;
    }
  }
  // A device link ends in another device space rather than in CIELAB, and a named colour profile
  // holds a list of colours; neither fits this comparison, nor does a space missing from the
  // table.
  if (!space || device_class == sig("link") || device_class == sig("nmcl")) {
    return result;
  }
  // The same seed on every call gives all intents of a profile the same colours, and lets a bad
  // figure be reproduced.
  std::mt19937 random(20270102);
  const std::vector<std::vector<double>> device = device_colours(*space, random);
  // lcms2 takes XYZ as percent.
  const double lcms_scale = space->scale != 0                 ? space->scale
                            : space->signature == sig("XYZ ") ? 100
                                                              : 1;
  const auto lcms_forward = [&](const std::vector<std::vector<double>> &rows) {
    // -n asks for terse output, bare numbers that run can parse, and -c0 turns off precalculation,
    // so the reference is not itself interpolated from a sampled transform.
    return run({transicc, "-i" + path, lab_out, intent, "-n", "-c0"}, lines_of(rows, lcms_scale),
               rows.size(), 3);
  };
  const auto reference = lcms_forward(device);
  if (!reference) {
    return result; // lcms2 does not read it
  }
  // Set before velunor-lookup runs, so that its failure on a profile lcms2 can read is counted and
  // checked rather than skipped.
  result.colours = device.size();
  const auto ours = run({lookup, intent_option, path}, lines_of(device, 1), device.size(), 3);
  if (!ours) {
    result.failure = "velunor-lookup failed forward";
    return result;
  }
  for (std::size_t k = 0; k < device.size(); ++k) {
    const double d = delta_e2000({(*ours)[k][0], (*ours)[k][1], (*ours)[k][2]},
                                 {(*reference)[k][0], (*reference)[k][1], (*reference)[k][2]});
    result.mean += d / static_cast<double>(device.size());
    result.max = std::max(result.max, d);
  }
  if (abstract || !colorimetric) {
    return result;
  }
  // Back: lcms2's CIELAB of the device colours, to the device by each engine, then forward
  // again by lcms2: the two round trips agree.
  const auto theirs_back = run({transicc, "-i*Lab", "-o" + path, "-t1", "-n", "-c0"},
                               lines_of(*reference, 1), device.size(), space->channels);
  // Only when lcms2 has an inverse is velunor-lookup held to having one; back_max then stays at
  // -1.
  if (!theirs_back) {
    return result; // lcms2 has no inverse either
  }
  const auto ours_back =
      run({lookup, "--inverse", path}, lines_of(*reference, 1), device.size(), space->channels);
  if (!ours_back) {
    result.failure = "velunor-lookup failed inverse";
    return result;
  }
  // transicc returns device values in its own scale, and lcms_forward multiplies by that scale
  // again, so they are first divided by it: 127.5 goes back to 0.5. velunor-lookup's values need
  // no such step.
  const auto theirs_again = lcms_forward([&] {
    std::vector<std::vector<double>> rows = *theirs_back;
    for (auto &row : rows) {
      for (double &v : row) {
        v /= lcms_scale;
      }
    }
    return rows;
  }());
  const auto ours_again = lcms_forward(*ours_back);
  if (!theirs_again || !ours_again) {
    result.failure = "transicc failed on the inverse's colours";
    return result;
  }
  // Leaves the -1 only now that both round trips are in hand. The inverses are judged by the
  // colours they lead to, not by device values, since different inks can give the same colour.
  result.back_max = 0;
  for (std::size_t k = 0; k < device.size(); ++k) {
    const auto &p = (*ours_again)[k], &q = (*theirs_again)[k];
    result.back_max =
        std::max(result.back_max, delta_e2000({p[0], p[1], p[2]}, {q[0], q[1], q[2]}));
  }
  return result;
}

bool have_transicc() {
  return std::system("command -v transicc >/dev/null 2>&1") == 0;
}

// Runs each profile through the four intents, prints every figure first and checks them
// afterwards, so that the table is complete even when some profiles fail.
TEST(LcmsComparison, EveryProfileAgrees) {
  if (!have_transicc()) {
    // A missing tool is a skip on a developer's machine but a failure where CI is exactly "true",
    // so the comparison cannot drop out there unnoticed.
    if (const char *ci = std::getenv("CI"); ci && std::string(ci) == "true") {
      FAIL() << "no transicc (Debian: liblcms2-utils); with CI=true every check must run";
    }
    GTEST_SKIP() << "no transicc (Debian: liblcms2-utils)";
  }
  std::vector<std::pair<std::string, std::string>> profiles; // path, name
  const std::pair<const char *, Bytes> built[] = {{"matrix-trc.icc", matrix_trc_profile()},
                                                  {"grey.icc", grey_profile()},
                                                  {"mft2.icc", mft2_profile()},
                                                  {"mab.icc", mab_profile()}};
  for (const auto &[name, bytes] : built) {
    const std::string path = scratch() + "/" + name;
    ASSERT_TRUE(write_bytes(path, bytes));
    profiles.emplace_back(path, std::string("(test) ") + name);
  }
  std::vector<std::string> installed;
  if (std::filesystem::is_directory("/usr/share/color")) {
    for (const auto &entry : std::filesystem::recursive_directory_iterator("/usr/share/color")) {
      std::string extension = entry.path().extension().string();
      // Lower-cased so that .ICC and .ICM count too; the unsigned char parameter matters because
      // tolower is undefined for negative values.
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // Links are left out, so a profile that is also reachable under a linked name is not
      // compared twice.
      if (entry.is_regular_file() && !entry.is_symlink() &&
          (extension == ".icc" || extension == ".icm")) {
        installed.push_back(entry.path().string());
      }
    }
  }
  // Directory iteration has no set order; sorting keeps the printed table the same from run to
  // run.
  std::sort(installed.begin(), installed.end());
  for (const std::string &path : installed) {
    profiles.emplace_back(path, path);
  }
  std::vector<Result> results;
  for (const auto &[path, name] : profiles) {
    for (const IntentCase &intent_case : intent_cases) {
      results.push_back(compare(path, name, VELUNOR_LOOKUP_BINARY_DEFAULT, intent_case));
    }
  }
  std::printf("%-62s %6s %9s %9s %9s\n", "profile", "n", "mean dE", "max dE", "back max");
  for (const Result &r : results) {
    if (r.colours == 0) {
      std::printf("%-62s not compared (see the test)\n", r.name.c_str());
      continue;
    }
    std::printf("%-62s %6zu %9.5f %9.5f %9.5f %s\n", r.name.c_str(), r.colours, r.mean, r.max,
                r.back_max, r.failure.c_str());
  }
  // A sorted copy, so that the checks below still go through `results` in profile order.
  std::vector<Result> worst = results;
  std::sort(worst.begin(), worst.end(),
            [](const Result &a, const Result &b) { return a.max > b.max; });
  std::printf("worst five, forward:\n");
  for (std::size_t k = 0; k < std::min<std::size_t>(5, worst.size()); ++k) {
    std::printf("  %-60s mean %.5f max %.5f\n", worst[k].name.c_str(), worst[k].mean, worst[k].max);
  }
  std::size_t compared = 0;
  for (const Result &r : results) {
    SCOPED_TRACE(r.name);
    if (r.colours == 0) {
      continue;
    }
    ++compared;
    // Needed beside the limits: after a forward failure mean and max are still 0 and would pass. A
    // back_max of -1, no inverse, passes its limit on purpose.
    EXPECT_EQ(r.failure, "");
    EXPECT_LE(r.mean, 0.05);
    EXPECT_LE(r.max, 0.5);
    EXPECT_LE(r.back_max, 1.0);
  }
  // Counts pairs of profile and intent, and keeps the test from passing when transicc could read
  // nothing.
  EXPECT_GE(compared, 4u); // the tests' own at least
  std::filesystem::remove_all(scratch());
}

// The grid --compare takes: `steps` a channel, the first channel slowest.
std::vector<std::vector<double>> device_grid(std::size_t channels, std::size_t steps) {
  std::size_t points = 1;
  for (std::size_t c = 0; c < channels; ++c) {
    points *= steps;
  }
  std::vector<std::vector<double>> rows(points, std::vector<double>(channels));
  for (std::size_t n = 0; n < points; ++n) {
    std::size_t rest = n;
    for (std::size_t c = channels; c-- > 0;) {
      rows[n][c] = static_cast<double>(rest % steps) / static_cast<double>(steps - 1);
      rest /= steps;
    }
  }
  return rows;
}

// Gives a pointer into `spaces`, so two profiles of the same colour space give the same pointer;
// null for a short file, and for CIELAB, XYZ or a space not in the table.
const Space *device_space(const std::string &path) {
  const std::string bytes = read_all(path);
  if (bytes.size() < 128) {
    return nullptr;
  }
  const std::uint32_t colour_space = be32_of(bytes, 16);
  for (const Space &row : spaces) {
    if (row.signature == colour_space && row.scale != 0) {
      return &row;
    }
  }
  return nullptr;
}

struct Figures {
  double mean = 0, p95 = 0, max = 0;
  std::size_t points = 0;
};

// transicc's CIELAB of A's grid and of B's colours for it (the same device values, or where
// the spaces differ, A's CIELAB through B's inverse), and the CIEDE2000 figures between them.
std::optional<Figures> lcms_figures(const std::string &a, const std::string &b) {
  const Space *space_a = device_space(a);
  const Space *space_b = device_space(b);
  if (!space_a || !space_b) {
    return std::nullopt;
  }
  // 9 steps a channel make 729 points for RGB and 6561 for CMYK. CompareAgrees demands the same
  // count from velunor-check, so the two must change together.
  const auto grid = device_grid(space_a->channels, 9);
  const auto forward = [&](const std::string &path, const Space &space,
                           const std::vector<std::vector<double>> &rows) {
    return run({transicc, "-i" + path, "-o*Lab", "-t1", "-n", "-c0"}, lines_of(rows, space.scale),
               rows.size(), 3);
  };
  const auto lab_a = forward(a, *space_a, grid);
  if (!lab_a) {
    return std::nullopt;
  }
  std::vector<std::vector<double>> device_b = grid;
  // Different pointers mean different spaces, where A's device values mean nothing to B; B is then
  // asked for the colours that A produced.
  if (space_a != space_b) {
    const auto back = run({transicc, "-i*Lab", "-o" + b, "-t1", "-n", "-c0"}, lines_of(*lab_a, 1),
                          grid.size(), space_b->channels);
    if (!back) {
      return std::nullopt;
    }
    device_b = *back;
    for (auto &row : device_b) {
      for (double &v : row) {
        // Back to 0..1, because `forward` applies B's scale itself.
        v /= space_b->scale;
      }
    }
  }
  const auto lab_b = forward(b, *space_b, device_b);
  if (!lab_b) {
    return std::nullopt;
  }
  std::vector<double> differences;
  Figures figures;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    const auto &p = (*lab_a)[k], &q = (*lab_b)[k];
    differences.push_back(delta_e2000({p[0], p[1], p[2]}, {q[0], q[1], q[2]}));
    figures.mean += differences.back() / static_cast<double>(grid.size());
  }
  std::sort(differences.begin(), differences.end());
  figures.points = differences.size();
  // The nearest-rank percentile, 95 % of the count rounded up and then made an index: for 729
  // points (69255 + 99) / 100 = 693, hence element 692. It needs the sort above, as does the
  // maximum.
  figures.p95 = differences[(95 * differences.size() + 99) / 100 - 1];
  figures.max = differences.back();
  return figures;
}

// velunor-check --compare --json's figures, or nothing when it did not compare them.
std::optional<Figures> check_figures(const std::string &a, const std::string &b) {
  const std::string out = scratch() + "/compare.json";
  const std::string command = quoted(VELUNOR_CHECK_BINARY_DEFAULT) + " --compare --json " +
                              quoted(a) + " " + quoted(b) + " > " + quoted(out);
  if (std::system(command.c_str()) != 0) {
    return std::nullopt;
  }
  const std::optional<Json> line = parse_json(read_all(out));
  const Json *compare = line ? json_member(*line, "compare") : nullptr;
  const Json *colours = compare ? json_member(*compare, "delta_e2000") : nullptr;
  // A missing member, or one that is not an object, means that the two profiles were not compared
  // by colour.
  if (!colours || colours->kind != Json::Kind::Object) {
    return std::nullopt;
  }
  Figures figures;
  figures.mean = json_member(*colours, "mean")->number;
  figures.p95 = json_member(*colours, "p95")->number;
  figures.max = json_member(*colours, "max")->number;
  figures.points = static_cast<std::size_t>(json_member(*colours, "points")->number);
  return figures;
}

// Unlike the test above, nothing is passed over here: each pair must give figures from both
// programs, so a pair that either cannot handle is a failure.
TEST(LcmsComparison, CompareAgrees) {
  if (!have_transicc()) {
    if (const char *ci = std::getenv("CI"); ci && std::string(ci) == "true") {
      FAIL() << "no transicc (Debian: liblcms2-utils); with CI=true every check must run";
    }
    GTEST_SKIP() << "no transicc (Debian: liblcms2-utils)";
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::pair<const char *, Bytes> built[] = {{"compare-matrix-trc.icc", matrix_trc_profile()},
                                                  {"compare-mft2.icc", mft2_profile()},
                                                  {"compare-mab.icc", mab_profile()},
                                                  {"compare-grey.icc", grey_profile()}};
  std::vector<std::string> paths;
  // The pairs below pick from `paths` by index, so this order counts: 0 matrix/TRC, 1 mft2, 2 mAB,
  // 3 grey.
  for (const auto &[name, bytes] : built) {
    paths.push_back(scratch() + "/" + name);
    ASSERT_TRUE(write_bytes(paths.back(), bytes));
  }
  // RGB against RGB, matrix against LUT and LUT against LUT; RGB to grey through its inverse.
  pairs = {{paths[0], paths[1]}, {paths[1], paths[2]}, {paths[0], paths[2]}, {paths[0], paths[3]}};
  // Two CMYK LUT profiles of Debian's, and CMYK to RGB, where they are installed.
  const std::string ghostscript = "/usr/share/color/icc/ghostscript/";
  if (std::filesystem::exists(ghostscript + "default_cmyk.icc") &&
      std::filesystem::exists(ghostscript + "ps_cmyk.icc")) {
    pairs.emplace_back(ghostscript + "default_cmyk.icc", ghostscript + "ps_cmyk.icc");
    pairs.emplace_back(ghostscript + "ps_cmyk.icc", ghostscript + "default_cmyk.icc");
    pairs.emplace_back(ghostscript + "default_cmyk.icc", ghostscript + "default_rgb.icc");
  }
  std::printf("%-44s %-44s %6s %17s %17s %17s\n", "A", "B", "n", "mean ours/lcms", "p95 ours/lcms",
              "max ours/lcms");
  for (const auto &[a, b] : pairs) {
    SCOPED_TRACE(a + " against " + b);
    const std::optional<Figures> reference = lcms_figures(a, b);
    const std::optional<Figures> ours = check_figures(a, b);
    ASSERT_TRUE(reference);
    ASSERT_TRUE(ours);
    const auto name = [](const std::string &path) {
      return std::filesystem::path(path).filename().string();
    };
    std::printf("%-44s %-44s %6zu %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f\n", name(a).c_str(),
                name(b).c_str(), ours->points, ours->mean, reference->mean, ours->p95,
                reference->p95, ours->max, reference->max);
    // Unequal counts would mean different grids, whose means cannot be set side by side. Only the
    // mean has a limit; p95 and the maximum are just printed.
    EXPECT_EQ(ours->points, reference->points);
    EXPECT_NEAR(ours->mean, reference->mean, 0.05);
  }
  std::filesystem::remove_all(scratch());
}

} // namespace
