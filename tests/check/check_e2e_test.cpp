// velunor-check through the built binary: its whole output, messages and exit status.
#include "../support/json.h"
#include "../support/run_tool.h"
#include "driver/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The usage as the tool's source holds it: one text for the tool and its tests.
const std::string usage(check_usage);

// The header of build_profile's defaults, as the record writes it.
const std::string v2_header =
    R"j({"cmm":"VELU","version":"2.1.0","version_reserved":"0000","class":"mntr",)j"
    R"j("colour_space":"RGB ","pcs":"XYZ ",)j"
    R"j("date":{"year":2026,"month":12,"day":22,"hour":9,"minute":5,"second":7},"date_valid":true,)j"
    R"j("date_text":"2026-12-22 09:05:07",)j"
    R"j("magic":"acsp","platform":"APPL","flags":{"value":"00000000","embedded":false,)j"
    R"j("dependent":false},"manufacturer":"none","model":"none",)j"
    R"j("attributes":{"value":"0000000000000000","transparency":false,"matte":false,)j"
    R"j("negative":false,"black_and_white":false},"intent":0,)j"
    R"j("illuminant":{"X":0.964202880859375,"Y":1,"Z":0.8249053955078125},"creator":"VELU",)j"
    R"j("id":"00000000000000000000000000000000",)j"
    R"j("reserved":"00000000000000000000000000000000000000000000000000000000"})j";

// Unlike `black` or `chad`, which are plain null when the profile has none, the white stays an
// object whose members are null. An expected record must keep that shape.
const std::string no_white =
    R"j({"stored":null,"native":null,"native_from":null,"cct":null,"duv":null,"media":null})j";
// Here too the objects remain and their colorants are null. `native_estimated` stays a boolean,
// false, rather than null.
const std::string no_primaries =
    R"j({"stored":{"red":null,"green":null,"blue":null},)j"
    R"j("native":{"red":null,"green":null,"blue":null},"native_estimated":false})j";

// Where a finding is: its tag, entry or bytes members, and its where-text as velunor-check's
// line says it.
struct Where {
  // JSON text that starts with its own comma, because finding() sets it straight after the code's
  // closing quote. Empty for a finding without a place, as the one that sums up repeats in
  // LongTableListsItsFirstRows.
  std::string members;
  // Put between quotes as it stands, so it may hold no character that JSON would want escaped.
  // When it is empty the finding still has a "where" member, an empty string.
  std::string text;
};

// A finding as the record lists it.
std::string finding(const std::string &grade, const std::string &code, const Where &where,
                    const std::string &message, const std::string &clause,
                    std::uint64_t count = 1) {
  // Plain concatenation without escaping: a double quote or backslash in the message would make
  // the text fail to parse in line(). The order of the members is the record's, and `count` is
  // written as a number.
  return "{\"grade\":\"" + grade + "\",\"code\":\"" + code + "\"" + where.members +
         ",\"where\":\"" + where.text + "\",\"message\":\"" + message + "\",\"clause\":\"" +
         clause + "\",\"count\":" + std::to_string(count) + "}";
}

// For "desc" the members are ,"tag":"desc" and the text is 'desc' with its single quotes, which
// need no escaping in JSON.
Where at_tag(const std::string &signature) {
  return {",\"tag\":\"" + signature + "\"", "'" + signature + "'"};
}

// Extends at_tag, so that the tag stands before the entry in both forms. Entries count from 0:
// at_entry("bkpt", 4) is the fifth one, with the text 'bkpt' (entry 4).
Where at_entry(const std::string &signature, std::uint32_t entry) {
  const Where tag = at_tag(signature);
  return {tag.members + ",\"entry\":" + std::to_string(entry),
          tag.text + " (entry " + std::to_string(entry) + ")"};
}

// Both ends are included: the size word is at_bytes(0, 3), the tag count at_bytes(128, 131). There
// is no tag member, since these places belong to the header or the table and not to one tag's
// data.
Where at_bytes(std::uint32_t first, std::uint32_t last) {
  return {",\"bytes\":{\"first\":" + std::to_string(first) + ",\"last\":" + std::to_string(last) +
              "}",
          "bytes " + std::to_string(first) + "-" + std::to_string(last)};
}

// What a matrix display profile of `version` (2 or 4) lacks of `tags`, as findings in the
// order they are checked: the tags of every class, then the matrix/TRC model's.
std::string missing_display_tags(int version, const std::vector<std::string> &tags) {
  // The first of the matrix/TRC findings lists the set and names the other way, once.
  std::string matrix = ", one of the matrix/TRC tags 'rXYZ', 'gXYZ', 'bXYZ', 'rTRC', "
                       "'gTRC', 'bTRC'";
  // Not const, as `matrix` above is not: both are changed once the first matrix/TRC finding has
  // been written.
  std::string lut = "; or else the LUT tags 'A2B0', 'B2A0'";
  // Every tag passed in has to be listed here, because the search result below is read without a
  // test for the end. A test that leaves out a further tag must add its name first.
  const std::vector<std::pair<std::string, std::string>> names = {{"desc", "profileDescriptionTag"},
                                                                  {"cprt", "copyrightTag"},
                                                                  {"wtpt", "mediaWhitePointTag"},
                                                                  {"rXYZ", "redMatrixColumnTag"},
                                                                  {"gXYZ", "greenMatrixColumnTag"},
                                                                  {"bXYZ", "blueMatrixColumnTag"},
                                                                  {"rTRC", "redTRCTag"},
                                                                  {"gTRC", "greenTRCTag"},
                                                                  {"bTRC", "blueTRCTag"}};
  std::string out;
  for (const std::string &tag : tags) {
    const auto name = std::find_if(names.begin(), names.end(),
                                   [&](const auto &entry) { return entry.first == tag; });
    const std::string needs = "a display profile needs '" + tag + "' (" + name->second + ")";
    // The three tags that a display profile needs whichever model it uses. They get the short
    // message; the others also say which set they belong to.
    const bool common = tag == "desc" || tag == "cprt" || tag == "wtpt";
    // A version 2 profile is held to one clause for all nine tags. For version 4 the common tags
    // and the matrix/TRC tags have a clause each, so `common` matters only there.
    const std::string clause = version == 2 ? "ICC.1:2001-04 6.3.2"
                               : common     ? "ICC.1:2022 8.2"
                                            : "ICC.1:2022 8.4.3";
    // A comma between findings but none at either end, so that callers can join this text to other
    // findings with a comma of their own.
    if (!out.empty()) {
      out += ',';
    }
    out += finding("noncompliant", "missing-tag", at_tag(tag),
                   common ? needs : needs + matrix + lut, clause);
    // Common tags leave the two strings alone, so the long wording falls on the first matrix/TRC
    // tag however many common ones precede it. With wtpt and then the six, rXYZ lists the set and
    // the LUT way, and gXYZ to bTRC say "another of the matrix/TRC tags".
    if (!common) {
      matrix = ", another of the matrix/TRC tags";
      lut.clear();
    }
  }
  return out;
}

// The order is that of the expected findings, so it may not be rearranged freely. plus() puts the
// common tags that a test's profile lacks in front of it.
const std::vector<std::string> matrix_tags = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};

// Takes `a` by value and appends to that copy, so a shared list such as matrix_tags is never
// changed. The order, all of `a` and then all of `b`, becomes the order of the findings.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One record's line, member by member, each as JSON text; the defaults are those of the
// smallest profile, build_profile({}), which lacks every tag a display profile needs.
struct Record {
  // The one text member that is not JSON: a plain path, which line() stores as a string value
  // without parsing it. Each test has to set it.
  std::string file;
  // 128 bytes of header and the 4 of the tag count, with no entries after them.
  std::uint64_t file_size = 132;
  // Text rather than a number because it can be null: a file of fewer than 4 bytes has no size
  // word to read.
  std::string size = "132";
  std::string header = v2_header;
  // Remains null where the file is shorter than its declared size, or where that size is below the
  // header's 128 bytes. A declared size short of the file's length still has an id.
  std::string computed_id = "null";
  // The stored count, null when the count cannot be read. It can differ from `tag_entries`, the
  // entries that lie inside the profile: a table of 1 entry that runs past the declared end has a
  // `tag_count` of 1 and `tag_entries` of 0.
  std::string tag_count = "0";
  std::uint32_t tag_entries = 0;
  // 132 plus 12 for each entry counted: 144 for one, 192 for five. It keeps the value 132 even in
  // the record of an empty file.
  std::uint64_t table_end = 132;
  std::string tags = "[]";
  // Counts distinct stretches of data, not entries: entries with the same offset and size make one
  // span. The five entries of DamagedProfile make four.
  std::uint32_t span_count = 0;
  std::string spans = "[]";
  std::string description = "null";
  std::string description_language = "null";
  std::string copyright = "null";
  std::uint32_t text_count = 0;
  std::string texts = "[]";
  std::string curves = "[]";
  std::string lut_curves = "[]";
  std::string report_notes = "[]";
  std::string luminance = "null";
  std::string black = "null";
  std::string chad = "null";
  std::string chad_inverse = "null";
  std::string white = no_white;
  std::string primaries = no_primaries;
  std::string gamut = "null";
  std::string round_trip = "null";
  std::string calibration = "null";
  std::string verdict = "noncompliant";
  // Must agree with `findings`: the nine are desc, cprt, wtpt and the six matrix/TRC tags. A test
  // that adds or removes a finding has to restate this line by hand, since nothing here counts
  // them.
  std::string verdict_line = "noncompliant, 9 findings";
  // The list without its brackets, which line() adds. Tests can therefore put further findings
  // before this default with a comma between, or replace it where the profile is too damaged for
  // its tags to be checked.
  std::string findings = missing_display_tags(2, plus({"desc", "cprt", "wtpt"}, matrix_tags));
};

// The record `r` describes, parsed: its members in the record's order.
Json line(const Record &r) {
  // The member order is the one the tool is expected to write. Numbers are turned into text here,
  // so that all members pass through the same parser as the tool's output.
  const std::pair<std::string, std::string> members[] = {
      {"file", "null"}, // set below, as a string
      {"file_size", std::to_string(r.file_size)},
      {"size", r.size},
      {"header", r.header},
      {"computed_id", r.computed_id},
      {"tag_count", r.tag_count},
      {"tag_entries", std::to_string(r.tag_entries)},
      {"table_end", std::to_string(r.table_end)},
      {"tags", r.tags},
      {"span_count", std::to_string(r.span_count)},
      {"spans", r.spans},
      {"description", r.description},
      {"description_language", r.description_language},
      {"copyright", r.copyright},
      {"text_count", std::to_string(r.text_count)},
      {"texts", r.texts},
      {"curves", r.curves},
      {"lut_curves", r.lut_curves},
      {"report_notes", r.report_notes},
      {"luminance", r.luminance},
      {"black", r.black},
      {"chad", r.chad},
      {"chad_inverse", r.chad_inverse},
      {"white", r.white},
      {"primaries", r.primaries},
      {"gamut", r.gamut},
      {"round_trip", r.round_trip},
      {"calibration", r.calibration},
      {"verdict", "\"" + r.verdict + "\""},
      {"verdict_line", "\"" + r.verdict_line + "\""},
      {"findings", "[" + r.findings + "]"},
  };
  Json record;
  record.kind = Json::Kind::Object;
  for (const auto &[key, text] : members) {
    std::optional<Json> value = parse_json(text);
    // A mistake in a test's own text is reported by its key instead of showing up as an
    // unexplained difference. An empty value still takes the member's place, so that those after
    // it keep their positions.
    EXPECT_TRUE(value) << "the test's " << key << " is not JSON: " << text;
    record.members.emplace_back(key, value.value_or(Json{}));
  }
  // Relies on "file" being the first member listed above. The path goes in after parsing, so that
  // a character JSON escapes needs no treatment here.
  record.members[0].second.kind = Json::Kind::String;
  record.members[0].second.text = r.file;
  return record;
}

// The format's names of the tags these tests' rows have.
std::string tag_name(const std::string &signature) {
  // A fixed list that serves row(). A test that lists a row for another signature has to add its
  // name here.
  const std::pair<std::string, std::string> names[] = {{"A2B0", "AToB0Tag"},
                                                       {"bkpt", "mediaBlackPointTag"},
                                                       {"cprt", "copyrightTag"},
                                                       {"desc", "profileDescriptionTag"},
                                                       {"lumi", "luminanceTag"}};
  for (const auto &[tag, name] : names) {
    if (tag == signature) {
      return name;
    }
  }
  // Marks the test as failed but lets it go on, with an empty name in the row, so that the
  // remaining differences are shown too.
  ADD_FAILURE() << "no name for " << signature;
  return "";
}

// A tag row: its entry's values, the type and reserved bytes its data starts with, and the
// report's line where its entry's lines start ("null" without a report).
std::string row(const char *signature, const std::string &type, std::uint32_t offset,
                std::uint32_t size, const std::string &report_line, const std::string &rest = "") {
  // `type` is JSON text, its quotes included, or the word null for data past the profile's end.
  // Without a type there are no reserved bytes either; otherwise they are taken as zero, so a row
  // with others, such as lumi's in DamagedProfile, is written out in full.
  const std::string reserved = type == "null" ? "null" : "\"00000000\"";
  // `rest` replaces the whole run of members from past_end to note, not one of them, and has to
  // begin with a comma. Left empty, it describes an undamaged entry that shares nothing and
  // overlaps nothing. The report line always comes last.
  return std::string("{\"signature\":\"") + signature + "\",\"name\":\"" + tag_name(signature) +
         "\",\"type\":" + type + ",\"type_reserved\":" + reserved +
         ",\"offset\":" + std::to_string(offset) + ",\"size\":" + std::to_string(size) +
         (rest.empty() ? ",\"past_end\":false,\"unexpected_type\":false,\"shares\":[],"
                         "\"share_count\":0,\"overlaps\":null,\"note\":null"
                       : rest) +
         ",\"report_line\":" + report_line + "}";
}

// `first` is the index of the first entry that uses the data, and `signatures` a ready list of
// quoted names. `entries` can exceed the names listed: 1500 entries show six in
// LongTableListsItsFirstRows.
std::string span(std::uint32_t offset, std::uint32_t size, std::uint32_t first,
                 const std::string &signatures, std::uint32_t entries = 1) {
  return "{\"offset\":" + std::to_string(offset) + ",\"size\":" + std::to_string(size) +
         ",\"entries\":" + std::to_string(entries) + ",\"first\":" + std::to_string(first) +
         ",\"signatures\":[" + signatures + "]}";
}

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty string, not an error, so the caller has to check what it gets.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The checked-in record of the sample, for a run that names it `name`.
Json sample_record(const std::string &name) {
  std::optional<Json> record = parse_json(read_file(VELUNOR_SAMPLE_RECORD));
  // Checks that the first member is the file's name before it is overwritten below; otherwise a
  // record with its members in another order would be changed in the wrong place without notice.
  EXPECT_TRUE(record && !record->members.empty() && record->members[0].first == "file" &&
              record->members[0].second.text == "velunor-srgb.icc");
  // The expectation above does not stop the function, so it leaves here before indexing into an
  // empty list.
  if (!record || record->members.empty()) {
    return Json{};
  }
  // The checked-in record holds the bare file name, while the tool writes the name it was given,
  // here a path.
  record->members[0].second.text = name;
  return *record;
}

// For runs whose output is fixed text or nothing at all: usage, version and failures. It compares
// byte for byte, while the overload below compares parsed records.
void expect_run(const RunResult &run, int status, const std::string &out,
                const std::string &err = "") {
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

// A run that writes `records`, each as one line of JSON with no space between its parts.
void expect_run(const RunResult &run, int status, const std::vector<Json> &records,
                const std::string &err = "") {
  EXPECT_EQ(run.status, status);
  EXPECT_TRUE(run.out.empty() || run.out.ends_with('\n')) << run.out.substr(run.out.size() - 200);
  std::size_t count = 0;
  // Each pass takes the text up to the next newline. If the last newline is missing, `end` is the
  // output's length, so the rest still counts as a line and the loop ends after it.
  for (std::size_t start = 0; start < run.out.size(); ++count) {
    const std::size_t end = std::min(run.out.find('\n', start), run.out.size());
    const std::string text = run.out.substr(start, end - start);
    start = end + 1;
    const std::optional<Json> got = parse_json(text, false);
    EXPECT_TRUE(got) << "record " << count << " is not one line of JSON: " << text.substr(0, 300);
    // The output may hold more lines than expected; the bound keeps the extra ones from reading
    // past `records`. They are still counted, and fail the comparison of counts below.
    if (got && count < records.size()) {
      EXPECT_JSON_EQ(*got, records[count]) << "record " << count;
    }
  }
  // Catches records that are missing as well as surplus ones; the loop alone would pass an empty
  // output.
  EXPECT_EQ(count, records.size());
  EXPECT_EQ(run.err, err);
}

// For any file that holds build_profile({}) unchanged. The id belongs to those 132 bytes and not
// to the path, so files of different names and standard input share it; a change to
// build_profile's defaults calls for a new one.
Record minimal_record(const std::string &path) {
  Record record;
  record.file = path;
  record.computed_id = "\"528d6f1a64646c108233693c96882ad8\"";
  return record;
}

// The one profile here that is expected to end with status 0; the built ones lack required tags,
// which gives 1.
TEST(Check, SampleRecord) {
  expect_run(run_check({"--json", VELUNOR_SAMPLE}), 0, {sample_record(VELUNOR_SAMPLE)});
}

// --boundary adds the gamut's geometry, and only that: the record is otherwise the same.
TEST(Check, SampleRecordWithBoundary) {
  const RunResult run = run_check({"--json", "--boundary", VELUNOR_SAMPLE});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::optional<Json> record = parse_json(run.out);
  ASSERT_TRUE(record);
  auto gamut = std::find_if(record->members.begin(), record->members.end(),
                            [](const auto &member) { return member.first == "gamut"; });
  ASSERT_NE(gamut, record->members.end());
  std::vector<std::pair<std::string, Json>> &members = gamut->second.members;
  // The gamut could be null, which has no members; stopping here keeps back() from being called on
  // an empty list.
  ASSERT_FALSE(members.empty());
  // The boundary has to be the gamut's last member, since pop_back() below removes it by position.
  ASSERT_EQ(members.back().first, "boundary");
  const Json &boundary = members.back().second;
  ASSERT_EQ(boundary.members.size(), 3U);
  EXPECT_EQ(boundary.members[0].first, "outline");
  // Three points are the fewest that can enclose an area. The exact number is left open, while the
  // number of slices is fixed at three.
  EXPECT_GE(boundary.members[0].second.items.size(), 3U);
  EXPECT_EQ(boundary.members[1].first, "slices");
  EXPECT_EQ(boundary.members[1].second.items.size(), 3U);
  EXPECT_EQ(boundary.members[2].first, "surface");
  // Ends the life of what `boundary` refers to, so its checks must all stand above this line. What
  // is left has to equal the record written without the option.
  members.pop_back();
  EXPECT_EQ(*record, sample_record(VELUNOR_SAMPLE));
}

// One process for all files, their records in the order given: the same file twice too.
TEST(Check, SeveralFilesInTheirOrder) {
  // This file is named first and last in the run below. Equal records for both show that nothing
  // from the sample or the empty file between them is carried over.
  const std::string minimal = write_profile("several-minimal.icc", build_profile({}));
  const std::string empty = write_profile("several-empty.icc", {});
  // With no header to read, what comes from it is null, while the lists stay empty and table_end
  // keeps its default. The missing tags are not reported: the one critical finding stands alone.
  Record none;
  none.file = empty;
  none.file_size = 0;
  none.size = "null";
  none.header = "null";
  none.tag_count = "null";
  none.verdict = "critical";
  none.verdict_line = "critical, 1 finding";
  none.findings =
      finding("critical", "bad-magic", at_bytes(36, 39),
              "the file holds 0 bytes, fewer than a profile's 128-byte header", "ICC.1:2022 7.2.1");
  // The status is that of the worst file: the sample alone would give 0, but the others raise it
  // to 1.
  expect_run(run_check({"--json", minimal, VELUNOR_SAMPLE, empty, minimal}), 1,
             {line(minimal_record(minimal)), sample_record(VELUNOR_SAMPLE), line(none),
              line(minimal_record(minimal))});
}

// A file that cannot be read is said on standard error, after the records before it; the
// others are still examined, and the status is 2.
TEST(Check, FilesThatCannotBeRead) {
  // The two readable files stand around the two that fail, so that the run shows both halves: the
  // record before a failure is written, and the files after it are still reached.
  const std::string first = write_profile("readable-first.icc", build_profile({}));
  const std::string last = write_profile("readable-last.icc", build_profile({}));
  const std::string missing = scratch_folder() + "/no-such-profile.icc";
  const std::string folder = scratch_folder();
  // Wine's C library says a folder cannot be opened as its Windows does.
  const std::string folder_reason = windows_binary() ? "Permission denied" : "Is a directory";
  // Both records have findings, which alone would mean status 1; a file that could not be read
  // outranks them. The messages come in the order of the arguments.
  expect_run(run_check({"--json", first, missing, folder, last}), 2,
             {line(minimal_record(first)), line(minimal_record(last))},
             "velunor-check: " + missing + ": No such file or directory\n" +
                 "velunor-check: " + folder + ": " + folder_reason + "\n");
  expect_run(run_check({"--json", missing}), 2, "",
             "velunor-check: " + missing + ": No such file or directory\n");
}

// Several cases name a profile that exists and can be read, so the arguments are the only thing
// wrong. Among them, "--" ends the options without supplying a file, and --language without its
// equals sign counts as an unknown option.
TEST(Check, WrongArgumentsGiveTheUsage) {
  const std::string profile = write_profile("arguments.icc", build_profile({}));
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{}, "no FILE given"},
      {{"-q"}, "no FILE given"},
      {{"-q", "--json", profile}, "-q and --json do not go together: the record is all or nothing"},
      {{"--json"}, "no FILE given"},
      {{"--json", "--"}, "no FILE given"},
      {{"--json", "--frobnicate", profile}, "unknown option '--frobnicate'"},
      {{"-j", profile}, "unknown option '-j'"},
      {{"--json", "--language", profile}, "unknown option '--language'"},
      {{"--json", "--language=", profile}, "--language wants tags such as de-CH,de, not ''"},
      {{"--json", "--language=de,,fr", profile},
       "--language wants tags such as de-CH,de, not 'de,,fr'"},
      {{"--json", "--language=en_US", profile},
       "--language wants tags such as de-CH,de, not 'en_US'"},
      {{"--boundary", profile},
       "--boundary goes with --json: the record carries the gamut's boundary"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.problem);
    // The problem comes first and the whole usage after it, both on standard error. Standard
    // output stays empty, so a caller that reads records never meets usage text there.
    expect_run(run_check(c.args), 2, "", "velunor-check: " + c.problem + "\n" + usage);
  }
}

TEST(Check, HelpAndVersion) {
  expect_run(run_check({"--help"}), 0, usage);
  // Asking for help wins over the other arguments: x.icc is not written by this test, yet the
  // status is 0 and no message appears.
  expect_run(run_check({"-h", "--json", "x.icc"}), 0, usage);
  // The version is spelled out here and has to be changed together with the tool's.
  expect_run(run_check({"--version"}), 0, "velunor-check 1.00\n");
  // The text names every option the tool takes.
  EXPECT_TRUE(usage.starts_with(
      "Usage: velunor-check [-q | --json [--boundary] [--language=TAG[,TAG...]]] FILE...\n"));
  // The space after an option makes sure that the name ends there, so that a longer option
  // beginning the same way cannot stand in for it.
  for (const char *option : {"-q, --quiet ", "--json ", "--boundary ", "--language=TAGS ",
                             "--help ", "--version ", "A FILE of - is standard input."}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// Files too short for the size word or the header still get their record.
TEST(Check, FilesTooShortForAHeader) {
  // The size word takes 4 bytes, so it is null for 0, 1 and 3 bytes and read from 4 on, even
  // though no header follows. In the 100-byte case the declared size equals the file's length, and
  // still the short header is the only finding.
  const struct {
    const char *name;
    Bytes bytes;
    std::string size;
  } cases[] = {
      {"short-0.icc", {}, "null"},
      {"short-1.icc", {0x00}, "null"},
      {"short-3.icc", {0x00, 0x00, 0x84}, "null"},
      {"short-4.icc", be32(132), "132"},
      {"short-100.icc", be32(100) + Bytes(96, 0), "100"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Record record;
    record.file = write_profile(c.name, c.bytes);
    record.file_size = c.bytes.size();
    record.size = c.size;
    record.header = "null";
    record.tag_count = "null";
    record.verdict = "critical";
    record.verdict_line = "critical, 1 finding";
    // The message agrees with the number: "1 byte", but "0 bytes" and "3 bytes".
    record.findings = finding("critical", "bad-magic", at_bytes(36, 39),
                              "the file holds " + std::to_string(c.bytes.size()) +
                                  (c.bytes.size() == 1 ? " byte" : " bytes") +
                                  ", fewer than a profile's 128-byte header",
                              "ICC.1:2022 7.2.1");
    expect_run(run_check({"--json", record.file}), 1, {line(record)});
  }
}

// The declared size and the file's length disagree: what lies in the file is read.
TEST(Check, DeclaredSizeAgainstTheFile) {
  const Bytes black = xyz_type(0.0034, 0.0036, 0.0030);
  // The stored numbers count in steps of 1/65536, so the figures come back rounded: 0.0034 is kept
  // as 223/65536 = 0.0034027099609375, and 0.0036 as 236/65536 = 0.00360107421875.
  const std::string black_json = R"j({"X":0.0034027099609375,"Y":0.00360107421875,)j"
                                 R"j("Z":0.0030059814453125})j";
  // The data starts at 144, after 132 bytes and one 12-byte entry. Its 20 bytes are the type, the
  // reserved word and three 4-byte numbers. The report line is null, since a profile cut short
  // gets no report.
  const std::string black_row = "[" + row("bkpt", "\"XYZ \"", 144, 20, "null") + "]";

  ProfileLayout layout;
  layout.tags = {{sig4("bkpt"), black}};
  // Beyond the file: the header and the table still come from the bytes there are.
  layout.declared_size = 1000;
  // The file holds all of its 164 bytes, so the tag and its black point are found although the
  // size is wrong. The id stays null, and the nine default findings follow the new one.
  Record longer;
  longer.file = write_profile("declared-longer.icc", build_profile(layout));
  longer.file_size = 164;
  longer.size = "1000";
  longer.tag_count = "1";
  longer.tag_entries = 1;
  longer.table_end = 144;
  longer.tags = black_row;
  longer.span_count = 1;
  longer.spans = "[" + span(144, 20, 0, "\"bkpt\"") + "]";
  longer.black = black_json;
  longer.verdict = "critical";
  longer.verdict_line = "critical, 10 findings";
  longer.findings = finding("critical", "size-mismatch", at_bytes(0, 3),
                            "the header declares 1000 bytes; the file holds only 164: the "
                            "profile is cut short",
                            "ICC.1:2001-04 6.1.1") +
                    "," + longer.findings;

  // Short of the file: the bytes after it are counted, not read as the profile.
  layout.declared_size = 140;
  // Only the declared size differs from the file above. The one entry would end at byte 144, past
  // 140, so it is counted but not read: no rows, no spans and no black point.
  Record shorter;
  shorter.file = write_profile("declared-shorter.icc", build_profile(layout));
  shorter.file_size = 164;
  shorter.size = "140";
  shorter.computed_id = "\"3eb6a526c9cbc405238d43bda4d29498\"";
  shorter.tag_count = "1";
  shorter.table_end = 144;
  shorter.verdict = "critical";
  shorter.verdict_line = "critical, 11 findings";
  // The findings stand in the order of the checks, not by grade: the noncompliant size comes
  // before the critical table. With the nine defaults that makes eleven.
  shorter.findings =
      finding("noncompliant", "size-mismatch", at_bytes(0, 3),
              "the header declares 140 bytes; the file holds 164: the 24 bytes after the profile "
              "belong to no part of it",
              "ICC.1:2001-04 6.1.1") +
      "," +
      finding("critical", "tag-table-past-end", at_bytes(128, 131),
              "the table of 1 entry ends at byte 144, past the profile's end at 140; no entry "
              "lies inside it",
              "ICC.1:2001-04 6.2") +
      "," + shorter.findings;

  // Below the header's 128 bytes: the header is read where the file holds it; all else up
  // to the declared size.
  layout.declared_size = 100;
  // The header keeps its default value because the file does hold those bytes, but the tag count
  // at 128 lies beyond the declared 100 and is null. The default findings are replaced, not
  // extended.
  Record damaged;
  damaged.file = write_profile("declared-too-small.icc", build_profile(layout));
  damaged.file_size = 164;
  damaged.size = "100";
  damaged.tag_count = "null";
  damaged.verdict = "critical";
  damaged.verdict_line = "critical, 1 finding";
  damaged.findings = finding("critical", "size-mismatch", at_bytes(0, 3),
                             "the header declares 100 bytes, fewer than the 128 of the header "
                             "itself; the file holds 164",
                             "ICC.1:2022 7.2.2");

  expect_run(run_check({"--json", longer.file, shorter.file, damaged.file}), 1,
             {line(longer), line(shorter), line(damaged)});
}

// A declared size near 4 GiB, where that much memory cannot be had: the bytes the file holds
// are read all the same.
TEST(Check, DeclaredSizeBeyondMemory) {
  if (under_launcher() || sanitized()) {
    GTEST_SKIP() << "the launcher or sanitizer runtime needs more address space than the limit";
  }
  ProfileLayout layout;
  // The largest value the size word can hold, 4294967295, in a file of just 132 bytes.
  layout.declared_size = 0xFFFFFFFF;
  Record record;
  record.file = write_profile("declared-4-gib.icc", build_profile(layout));
  record.size = "4294967295";
  record.verdict = "critical";
  record.verdict_line = "critical, 10 findings";
  record.findings = finding("critical", "size-mismatch", at_bytes(0, 3),
                            "the header declares 4294967295 bytes; the file holds only 132: the "
                            "profile is cut short",
                            "ICC.1:2001-04 6.1.1") +
                    "," + record.findings;
  RunOptions limited;
  // 256 MiB, about a sixteenth of what the header declares. Setting memory aside by the declared
  // size would fail under this limit, while the 132 bytes that exist fit easily.
  limited.address_space_limit = std::uint64_t{256} << 20;
  expect_run(run_check({"--json", record.file}, limited), 1, {line(record)});
}

// Entries past the end, inside the table, overlapping in part, sharing data and repeated.
TEST(Check, DamagedProfile) {
  ProfileLayout layout;
  // The table ends at 132 + 5 * 12 = 192. The bkpt data fills 192 to 211 and cprt's 12 bytes end
  // the file at 224. lumi and A2B0 are given an offset and size of their own, and the last bkpt
  // takes the data of entry 0.
  layout.tags = {{sig4("bkpt"), xyz_type(0.0034, 0.0036, 0.0030)},
                 {sig4("cprt"), text_type("(c)")},
                 {sig4("lumi"), Bytes{}, std::nullopt, 176, 20},
                 {sig4("A2B0"), Bytes{}, std::nullopt, 1000, 20},
                 {sig4("bkpt"), Bytes{}, 0}};
  Record record;
  record.file = write_profile("damaged.icc", build_profile(layout));
  record.file_size = 224;
  record.size = "224";
  record.computed_id = "\"b32f7cf6b862dd7a09a774fbfadea41f\"";
  record.tag_count = "5";
  record.tag_entries = 5;
  record.table_end = 192;
  // lumi's 20 bytes at 176 begin with entry 3's size, 20, which reads as the type 0x00000014.
  // Entry 4's signature 'bkpt' follows as the reserved bytes 626b7074. Then come 192/65536 =
  // 2.929688e-003 for X, 20/65536 for Y and the letters 'XYZ ' for Z. They end at 196, 4 bytes
  // into the bkpt data.
  record.tags =
      "[" +
      row("bkpt", "\"XYZ \"", 192, 20, "25",
          R"j(,"past_end":false,"unexpected_type":false,"shares":[4],"share_count":1,)j"
          R"j("overlaps":2,"note":null)j") +
      "," + row("cprt", "\"text\"", 212, 12, "29") + "," +
      // Its data starts in the table, at the fifth entry's offset field.
      R"j({"signature":"lumi","name":"luminanceTag","type":"\\x00\\x00\\x00\\x14","type_reserved":"626b7074","offset":176,"size":20,)j"
      R"j("past_end":false,"unexpected_type":true,"shares":[],"share_count":0,"overlaps":0,)j"
      R"j("note":null,"report_line":33},)j" +
      row("A2B0", "null", 1000, 20, "37",
          R"j(,"past_end":true,"unexpected_type":false,"shares":[],"share_count":0,)j"
          R"j("overlaps":null,"note":null)j") +
      "," +
      row("bkpt", "\"XYZ \"", 192, 20, "46",
          R"j(,"past_end":false,"unexpected_type":false,"shares":[0],"share_count":1,)j"
          R"j("overlaps":2,"note":null)j") +
      "]";
  // Four spans for five entries, since both bkpt entries point to 192. The spans are listed by
  // offset, so the first is lumi's, which is entry 2.
  record.span_count = 4;
  record.spans = "[" + span(176, 20, 2, "\"lumi\"") + "," +
                 span(192, 20, 0, "\"bkpt\",\"bkpt\"", 2) + "," + span(212, 12, 1, "\"cprt\"") +
                 "," + span(1000, 20, 3, "\"A2B0\"") + "]";
  record.copyright = "\"(c)\"";
  record.text_count = 1;
  record.texts = R"j([{"tag":"cprt","language":null,"country":null,"text":"(c)"}])j";
  record.black = R"j({"X":0.0034027099609375,"Y":0.00360107421875,"Z":0.0030059814453125})j";
  // lumi's data starts in the table: the report reads entry 4's words as its X, Y and Z.
  record.report_notes =
      R"j([{"index":2,"tag":"lumi","position":2,)j"
      R"j("line":"X = 2.929688e-003, Y = 3.051758e-004, Z = 2.261735e+004",)j"
      R"j("note":"The data is '    ', not XYZType: the line reads its bytes 8-19 as three )j"
      R"j(numbers."}])j";
  record.verdict = "critical";
  // The warning is counted apart from the eight findings, which are the two critical ones and six
  // noncompliant.
  record.verdict_line = "critical, 8 findings, 1 warning";
  const std::string v2_table = "ICC.1:2001-04 6.2";
  record.findings =
      finding("critical", "tag-past-end", at_entry("A2B0", 3),
              "its data at 1000, 20 bytes, ends at byte 1020, past the profile's end at 224",
              v2_table) +
      "," +
      finding("critical", "tag-inside-table", at_entry("lumi", 2),
              "its data at 176, 20 bytes, starts inside the tag table, which ends at 192",
              v2_table) +
      "," +
      finding("noncompliant", "duplicate-tag", at_entry("bkpt", 4),
              "entry 0 has the same signature", v2_table) +
      "," +
      // Once for the data of both bkpt entries.
      finding("noncompliant", "partial-overlap", at_entry("lumi", 2),
              "its data at 176, 20 bytes, overlaps in part that of 'bkpt' (entry 0) at 192, 20 "
              "bytes",
              v2_table) +
      "," +
      finding("warning", "type-reserved", at_entry("lumi", 2),
              "bytes 4-7 of its 0x00000014 data hold 0x626B7074; they are reserved, though a "
              "private type may use them",
              "ICC.1:2001-04 6.5") +
      "," + missing_display_tags(2, {"desc", "wtpt"}) + "," +
      // A2B0 is there, though its data is not: the LUT model is the nearer.
      finding("noncompliant", "missing-tag", at_tag("B2A0"),
              "a display profile needs 'B2A0' (BToA0Tag), one of the LUT tags 'A2B0', 'B2A0'; "
              "or else the matrix/TRC tags 'rXYZ', 'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC'",
              "ICC.1:2001-04 6.3.2") +
      "," +
      finding("noncompliant", "wrong-type", at_entry("lumi", 2),
              "its type is 0x00000014; the tag allows 'XYZ '", "ICC.1:2001-04 6.4.22");
  expect_run(run_check({"--json", record.file}), 1, {line(record)});
}

// Quotes, backslashes and control characters are escaped; bytes that are not UTF-8 and
// UTF-16 units that are not characters become U+FFFD.
TEST(Check, TextsAreValidJson) {
  ProfileLayout v2;
  v2.tags = {{sig4("desc"), text_description_type("A \"quoted\" \x01\x1b[31m red \\ text")},
             {sig4("cprt"), text_type("caf\xE9 \xFF\xFE")}};
  Record v2_record;
  v2_record.file = write_profile("texts-v2.icc", build_profile(v2));
  v2_record.file_size = 292;
  v2_record.size = "292";
  v2_record.computed_id = "\"a0ae6fa9251809e9360ebbd3e80b6ae8\"";
  v2_record.tag_count = "2";
  v2_record.tag_entries = 2;
  v2_record.table_end = 156;
  // The description's 119 bytes end at 275. The next data starts on a multiple of 4, at 276, and
  // the skipped byte belongs to neither size.
  v2_record.tags = "[" + row("desc", "\"desc\"", 156, 119, "25") + "," +
                   row("cprt", "\"text\"", 276, 16, "29") + "]";
  v2_record.span_count = 2;
  v2_record.spans = "[" + span(156, 119, 0, "\"desc\"") + "," + span(276, 16, 1, "\"cprt\"") + "]";
  const std::string description = R"j("A \"quoted\" \u0001\u001b[31m red \\ text")j";
  // Each byte that is not UTF-8 becomes a replacement character of its own: one for E9 and two for
  // FF and FE, not one for the pair.
  const std::string copyright = "\"caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\"";
  v2_record.description = description;
  v2_record.copyright = copyright;
  v2_record.text_count = 2;
  v2_record.texts = R"j([{"tag":"desc","language":null,"country":null,"text":)j" + description +
                    R"j(},{"tag":"cprt","language":null,"country":null,"text":)j" + copyright +
                    "}]";
  v2_record.verdict_line = "noncompliant, 7 findings";
  v2_record.findings = missing_display_tags(2, plus({"wtpt"}, matrix_tags));

  ProfileLayout v4;
  v4.header.version_major = 4;
  // The minor version and the bug-fix digit share this byte, a half each: 0x30 reads as .3.0,
  // hence the "4.3.0" put into the header below.
  v4.header.version_minor = 0x30;
  v4.tags = {{sig4("desc"), mluc_type({{"en", "US", u"Hello \"you\"\n"},
                                       {"de", "DE", u"Hallo \xD800 Welt"},
                                       {"fr", "FR", u"Bonjour"}})},
             {sig4("cprt"), mluc_type({{"en", "US", u"\xDC00 lone, \xD83D\xDE00 pair"}})}};
  Record v4_record;
  v4_record.file = write_profile("texts-v4.icc", build_profile(v4));
  v4_record.file_size = 332;
  v4_record.size = "332";
  v4_record.header = v2_header;
  v4_record.header.replace(v4_record.header.find("2.1.0"), 5, "4.3.0");
  v4_record.computed_id = "\"d99751c1f9a2a77601ca4a3b0735ebb3\"";
  v4_record.tag_count = "2";
  v4_record.tag_entries = 2;
  v4_record.table_end = 156;
  const std::string hello = R"j("Hello \"you\"\u000a")j";
  // D800 is the first half of a pair with no second half after it, so that single unit becomes one
  // U+FFFD and the text goes on.
  const std::string hallo = "\"Hallo \xEF\xBF\xBD Welt\"";
  // DC00 is a second half without a first and is replaced. D83D DE00 is a whole pair and becomes
  // one character of four UTF-8 bytes, F0 9F 98 80.
  const std::string v4_copyright = "\"\xEF\xBF\xBD lone, \xF0\x9F\x98\x80 pair\"";
  v4_record.tags = "[" +
                   row("desc", "\"mluc\"", 156, 114, "25",
                       R"j(,"past_end":false,"unexpected_type":false,"shares":[],"share_count":0,)j"
                       R"j("overlaps":null,"note":{"kind":"mluc","text":)j" +
                           hello + R"j(,"language":"en-US","records":3,"error":null})j") +
                   "," +
                   row("cprt", "\"mluc\"", 272, 58, "29",
                       R"j(,"past_end":false,"unexpected_type":false,"shares":[],"share_count":0,)j"
                       R"j("overlaps":null,"note":{"kind":"mluc","text":)j" +
                           v4_copyright + R"j(,"language":"en-US","records":1,"error":null})j") +
                   "]";
  v4_record.span_count = 2;
  // The sizes are those of the stored records: 16 bytes, 12 for each of the three languages and 62
  // of UTF-16 make 114. The data ends at 270, so cprt starts at 272.
  v4_record.spans = "[" + span(156, 114, 0, "\"desc\"") + "," + span(272, 58, 1, "\"cprt\"") + "]";
  v4_record.description = hello;
  v4_record.description_language = "\"en-US\"";
  v4_record.copyright = v4_copyright;
  // Every language counts as a text: three from desc and one from cprt.
  v4_record.text_count = 4;
  v4_record.texts = R"j([{"tag":"desc","language":"en","country":"US","text":)j" + hello +
                    R"j(},{"tag":"desc","language":"de","country":"DE","text":)j" + hallo +
                    R"j(},{"tag":"desc","language":"fr","country":"FR","text":"Bonjour"},)j" +
                    R"j({"tag":"cprt","language":"en","country":"US","text":)j" + v4_copyright +
                    "}]";
  v4_record.report_notes =
      R"j([{"index":0,"tag":"desc","position":2,"line":"","note":"The data is a )j"
      R"j(multi-localized text (mluc, 3 records of UTF-16), not textDescriptionType (desc): the )j"
      R"j(line reads its bytes from 12 on as ASCII text, where mluc keeps its record size, so it )j"
      R"j(shows none of its texts."},{"index":1,"tag":"cprt","position":2,"line":"","note":"The )j"
      R"j(data is a multi-localized text (mluc, 1 record of UTF-16), not textType (text): the )j"
      R"j(line reads its bytes from 8 on as text, where mluc keeps its record count, so it shows )j"
      R"j(none of its texts."}])j";
  v4_record.verdict_line = "noncompliant, 7 findings";
  v4_record.findings = missing_display_tags(4, plus({"wtpt"}, matrix_tags));
  expect_run(run_check({"--json", v2_record.file, v4_record.file}), 1,
             {line(v2_record), line(v4_record)});

  // The description in the language asked for; the notes keep theirs as well.
  Record german = v4_record;
  german.description = hallo;
  german.description_language = "\"de-DE\"";
  // The first match is in the desc row's note. Searching for the language from there on changes
  // that note alone; cprt has its English record and nothing else, so its note keeps en-US.
  const std::size_t note = german.tags.find(hello);
  german.tags.replace(note, hello.size(), hallo);
  german.tags.replace(german.tags.find("\"en-US\"", note), 7, "\"de-DE\"");
  expect_run(run_check({"--language=de", "--json", v4_record.file}), 1, {line(german)});
  // The order of the request decides. There is no Italian text; de-CH is then met by the de-DE
  // record, because the language agrees though the country does not, and French, also present, is
  // not reached.
  expect_run(run_check({"--json", "--language=it,de-CH,fr", v4_record.file}), 1, {line(german)});
}

// Entries beyond the first 1000 are counted, not listed.
TEST(Check, LongTableListsItsFirstRows) {
  ProfileLayout layout;
  layout.tags.push_back({sig4("cprt"), text_type("(c)")});
  for (int i = 1; i < 1500; ++i) {
    layout.tags.push_back({sig4("cprt"), Bytes{}, 0});
  }
  // The table ends at 132 + 18000 = 18132. One block of 12 bytes follows, which all 1500 entries
  // point to.
  const std::uint32_t data = 132 + 1500 * 12;
  Record record;
  record.file = write_profile("long-table.icc", build_profile(layout));
  record.file_size = data + 12;
  record.size = std::to_string(data + 12);
  record.computed_id = "\"4f10d8f2d785d3d2f38a437e29b18abc\"";
  record.tag_count = "1500";
  record.tag_entries = 1500;
  record.table_end = data;
  record.tags = "[";
  for (int i = 0; i < 1000; ++i) {
    // The first eight others.
    std::string shares;
    // Skips the entry itself: entry 3 lists 0, 1, 2, 4, 5, 6, 7 and 8, and any entry from 8 on
    // lists 0 to 7. The loop stops once eight are listed, while share_count still gives all 1499.
    for (int other = 0, listed = 0; listed < 8; ++other) {
      if (other != i) {
        shares.append(listed++ == 0 ? "" : ",").append(std::to_string(other));
      }
    }
    if (i != 0) {
      record.tags += ',';
    }
    record.tags += row("cprt", "\"text\"", data, 12, std::to_string(25 + 4 * i),
                       R"j(,"past_end":false,"unexpected_type":false,"shares":[)j" + shares +
                           R"j(],"share_count":1499,"overlaps":null,"note":null)j");
  }
  record.tags += "]";
  record.span_count = 1;
  record.spans =
      "[" + span(data, 12, 0, R"j("cprt","cprt","cprt","cprt","cprt","cprt")j", 1500) + "]";
  record.copyright = "\"(c)\"";
  // The text is read once for the shared data, not once for each entry.
  record.text_count = 1;
  record.texts = R"j([{"tag":"cprt","language":null,"country":null,"text":"(c)"}])j";
  // Ten repeats listed, the rest counted in one.
  record.verdict_line = "noncompliant, 1507 findings";
  // The default list cannot be extended here, because it would report cprt as missing.
  record.findings.clear();
  for (std::uint32_t i = 1; i <= 10; ++i) {
    record.findings += finding("noncompliant", "duplicate-tag", at_entry("cprt", i),
                               "entry 0 has the same signature", "ICC.1:2001-04 6.2") +
                       ",";
  }
  // The summing finding has no place, but its count enters the total: 10 + 1489 repeats, plus
  // desc, wtpt and the six matrix/TRC tags, make the 1507 of the verdict line.
  record.findings += finding("noncompliant", "duplicate-tag", {}, "and 1489 more like these",
                             "ICC.1:2001-04 6.2", 1489) +
                     "," + missing_display_tags(2, plus({"desc", "wtpt"}, matrix_tags));
  expect_run(run_check({"--json", record.file}), 1, {line(record)});
}

// "-" is standard input, a file or a pipe; a pipe is read to its end whatever the size says.
TEST(Check, StandardInput) {
  const Bytes minimal = build_profile({});
  const std::string path = write_profile("stdin.icc", minimal);
  RunOptions from_file;
  from_file.stdin_path = path;
  expect_run(run_check({"--json", "-"}, from_file), 1, {line(minimal_record("-"))});
  if (under_launcher()) {
    return; // a pipe's writer is a thread of this process, which wine and qemu do not share
  }
  // More than a pipe holds at once, and more than the first allocation for a file whose size
  // field is no help: its header is held and the rest counted.
  Bytes large = minimal;
  large.resize(300000, 0x20);
  // The size word of the 132-byte profile is zero but for its last byte, so changing byte 3 alone
  // makes it 100.
  large[3] = 100; // a declared size below the smallest profile
  const std::string fifo = scratch_folder() + "/profile.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing waits until someone opens it for reading, and a write waits while
  // the pipe is full. On this thread either would hang the test before the tool had started.
  std::thread writer([&] {
    const int out = open(fifo.c_str(), O_WRONLY);
    // A write to a pipe can take fewer bytes than it was given, so the loop goes on from where the
    // last one ended. If the FIFO did not open, the loop is not entered.
    for (std::size_t done = 0; out >= 0 && done < large.size();) {
      const ssize_t n = write(out, large.data() + done, large.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // The tool sees the end of its input when the writing end is closed; without this it would go
    // on waiting.
    close(out);
  });
  RunOptions from_pipe;
  from_pipe.stdin_path = fifo;
  const RunResult run = run_check({"--json", "-"}, from_pipe);
  // The thread uses `large` and `fifo` by reference, and a thread that is destroyed before being
  // joined ends the program. Joining it ahead of the checks covers both.
  writer.join();
  Record record;
  record.file = "-";
  // All the bytes that came through the pipe, though the header declares 100: the length is
  // counted to the end of the input.
  record.file_size = 300000;
  record.size = "100";
  record.tag_count = "null";
  record.verdict = "critical";
  record.verdict_line = "critical, 1 finding";
  record.findings = finding("critical", "size-mismatch", at_bytes(0, 3),
                            "the header declares 100 bytes, fewer than the 128 of the header "
                            "itself; the file holds 300000",
                            "ICC.1:2022 7.2.2");
  expect_run(run, 1, {line(record)});
}

// Records that cannot be written are a failure, said once.
TEST(Check, OutputThatCannotBeWritten) {
  if (under_launcher()) {
    GTEST_SKIP() << "/dev/full is a Linux device";
  }
  const std::string profile = write_profile("unwritten.icc", build_profile({}));
  RunOptions full;
  // Every write to this device fails as if the disk were full.
  full.stdout_path = "/dev/full";
  // The profile's findings alone would give status 1; output that was lost makes it 2. The message
  // speaks of the output and names no profile.
  expect_run(run_check({"--json", profile}, full), 2, "",
             "velunor-check: the records could not be written\n");
}

} // namespace
