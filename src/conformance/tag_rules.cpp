// The rules of the tags: those each class requires, the types each tag allows, and a few
// values.
#include "conformance/rules_kit.h"
#include "format/types.h"

#include "format/tags.h"
#include "format/types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace rules_kit {

namespace {

// ---- Tags each class requires ----

// The signatures present, sorted, to look required tags up in.
struct Present {
  std::vector<std::uint32_t> signatures;
};

bool has(const Present &present, std::uint32_t signature) {
  return std::binary_search(present.signatures.begin(), present.signatures.end(), signature);
}

// One way of meeting a class's requirement: the tags it needs, and the clause saying so.
struct Alternative {
  std::string_view name; // "matrix/TRC"
  std::vector<std::uint32_t> tags;
  std::string_view clause;
};

// "an input", "a LUT display".
std::string with_article(const std::string &phrase) {
  const bool vowel =
      !phrase.empty() && std::string_view("aeiou").find(phrase[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + phrase;
}

std::string tag_list(const std::vector<std::uint32_t> &tags) {
  std::string text;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i != 0) {
      text += ", ";
    }
    text += quoted(tags[i]);
  }
  return text;
}

// "'wtpt' (mediaWhitePointTag)": the signature with the format's name for it.
std::string named_tag(std::uint32_t tag) {
  const TagRow *row = tag_row(tag);
  return row && !row->name.empty() ? quoted(tag) + " (" + std::string(row->name) + ")"
                                   : quoted(tag);
}

// "the LUT tags 'A2B0', 'B2A0'", "the monochrome tag 'kTRC' (grayTRCTag)".
std::string alternative_text(const Alternative &alternative) {
  const std::string model = alternative.name.empty() ? "" : std::string(alternative.name) + " ";
  return alternative.tags.size() == 1 ? "the " + model + "tag " + named_tag(alternative.tags[0])
                                      : "the " + model + "tags " + tag_list(alternative.tags);
}

// Nothing is missing when one alternative is complete; otherwise each tag that the nearest
// one lacks is a finding, which names that tag; the first of them also lists the set it
// belongs to and names the other ways of meeting the requirement, once.
void require(Out &out, const Present &present, std::string_view class_text,
             const std::vector<Alternative> &alternatives) {
  // The alternative most of whose tags are there, then the one that lacks the fewest; where
  // none has any, the first, the class's usual one.
  const Alternative *best = nullptr;
  std::size_t best_present = 0;
  std::size_t best_missing = 0;
  for (const Alternative &alternative : alternatives) {
    const auto present_tags = static_cast<std::size_t>(
        std::count_if(alternative.tags.begin(), alternative.tags.end(),
                      [&](std::uint32_t tag) { return has(present, tag); }));
    const std::size_t missing = alternative.tags.size() - present_tags;
    if (missing == 0) {
      return;
    }
    if (!best || present_tags > best_present ||
        (present_tags == best_present && present_tags > 0 && missing < best_missing)) {
      best = &alternative;
      best_present = present_tags;
      best_missing = missing;
    }
  }
  if (!best) {
    return;
  }
  std::string others;
  for (const Alternative &alternative : alternatives) {
    if (&alternative != best) {
      others += (others.empty() ? "; or else " : ", or ") + alternative_text(alternative);
    }
  }
  // The set's tags listed once, in the first finding; the later ones name it.
  std::string set = best->tags.size() == 1 ? "" : ", one of " + alternative_text(*best);
  for (std::uint32_t tag : best->tags) {
    if (has(present, tag)) {
      continue;
    }
    if (Finding *f = add(out, Grade::Noncompliant, "missing-tag", best->clause)) {
      f->tag = tag;
      f->message = with_article(std::string(class_text));
      f->message.append(" profile needs ").append(named_tag(tag)).append(set).append(others);
    }
    others.clear();
    if (!set.empty()) {
      set =
          ", another of the " + (best->name.empty() ? "" : std::string(best->name) + " ") + "tags";
    }
  }
}

} // namespace

void check_required(Out &out, Rules rules, const ProfileRecord &record,
                    const HeaderRecord &header) {
  const std::optional<std::string_view> class_text = class_name(header.device_class);
  if (!class_text) {
    return;
  }
  Present present;
  present.signatures.reserve(record.tags.size());
  for (const TagRecord &t : record.tags) {
    present.signatures.push_back(t.signature);
  }
  std::sort(present.signatures.begin(), present.signatures.end());

  const bool v4 = rules == Rules::V4;
  const std::uint32_t cls = header.device_class;
  const std::uint32_t device_channels = space_channels(header.colour_space);
  // Which models fit the colour spaces; where a space is not in the table (a finding of its
  // own), every model is offered rather than guessing.
  const bool space_known = device_channels != 0;
  const bool pcs_known = header.pcs == xyz_space || header.pcs == lab_space;
  const bool grey = header.colour_space == sig4("GRAY") || !space_known;
  // The matrix/TRC model maps three device channels to PCSXYZ.
  const bool matrix_fits =
      (device_channels == 3 || !space_known) && (header.pcs == xyz_space || !pcs_known);
  const std::vector<std::uint32_t> matrix_tags = {sig4("rXYZ"), sig4("gXYZ"), sig4("bXYZ"),
                                                  sig4("rTRC"), sig4("gTRC"), sig4("bTRC")};
  const std::vector<std::uint32_t> grey_tags = {sig4("kTRC")};
  const std::uint32_t a2b0 = sig4("A2B0");
  const std::uint32_t b2a0 = sig4("B2A0");
  auto clause = [&](std::string_view v4_clause, std::string_view v2_clause) {
    return v4 ? v4_clause : v2_clause;
  };

  // desc, cprt and wtpt for every class but device links, whose own list names the first two.
  if (cls != link_class) {
    const std::string_view common = v4                    ? std::string_view("ICC.1:2022 8.2")
                                    : cls == sig4("scnr") ? "ICC.1:2001-04 6.3.1"
                                    : cls == sig4("mntr") ? "ICC.1:2001-04 6.3.2"
                                    : cls == sig4("prtr") ? "ICC.1:2001-04 6.3.3"
                                    : cls == sig4("spac") ? "ICC.1:2001-04 6.3.4.2"
                                    : cls == sig4("abst") ? "ICC.1:2001-04 6.3.4.3"
                                                          : "ICC.1:2001-04 6.3.4.4";
    for (std::uint32_t tag : {sig4("desc"), sig4("cprt"), sig4("wtpt")}) {
      require(out, present, *class_text, {{"", {tag}, common}});
    }
  }

  std::vector<Alternative> alternatives;
  if (cls == sig4("scnr") || cls == sig4("mntr")) {
    const bool display = cls == sig4("mntr");
    if (grey) {
      alternatives.push_back({"monochrome", grey_tags,
                              display ? clause("ICC.1:2022 8.4.4", "ICC.1:2001-04 6.3.2")
                                      : clause("ICC.1:2022 8.3.4", "ICC.1:2001-04 6.3.1")});
    }
    if (matrix_fits) {
      alternatives.push_back({"matrix/TRC", matrix_tags,
                              display ? clause("ICC.1:2022 8.4.3", "ICC.1:2001-04 6.3.2")
                                      : clause("ICC.1:2022 8.3.3", "ICC.1:2001-04 6.3.1")});
    }
    alternatives.push_back(
        {"LUT", display ? std::vector<std::uint32_t>{a2b0, b2a0} : std::vector<std::uint32_t>{a2b0},
         display ? clause("ICC.1:2022 8.4.2", "ICC.1:2001-04 6.3.2")
                 : clause("ICC.1:2022 8.3.2", "ICC.1:2001-04 6.3.1")});
  } else if (cls == sig4("prtr")) {
    if (grey) {
      alternatives.push_back(
          {"monochrome", grey_tags, clause("ICC.1:2022 8.5.3", "ICC.1:2001-04 6.3.3")});
    }
    std::vector<std::uint32_t> lut = {a2b0,         sig4("A2B1"), sig4("A2B2"), b2a0,
                                      sig4("B2A1"), sig4("B2A2"), sig4("gamt")};
    if (v4 && is_xclr(header.colour_space)) {
      lut.push_back(sig4("clrt"));
    }
    alternatives.push_back({"LUT", lut, clause("ICC.1:2022 8.5.2", "ICC.1:2001-04 6.3.3")});
  } else if (cls == link_class) {
    std::vector<std::uint32_t> tags = {sig4("desc"), sig4("cprt"), sig4("pseq"), a2b0};
    if (v4 && is_xclr(header.colour_space)) {
      tags.push_back(sig4("clrt"));
    }
    if (v4 && is_xclr(header.pcs)) {
      tags.push_back(sig4("clot"));
    }
    alternatives.push_back({"", tags, clause("ICC.1:2022 8.6", "ICC.1:2001-04 6.3.4.1")});
  } else if (cls == sig4("spac")) {
    alternatives.push_back({"", {b2a0, a2b0}, clause("ICC.1:2022 8.7", "ICC.1:2001-04 6.3.4.2")});
  } else if (cls == sig4("abst")) {
    alternatives.push_back({"", {a2b0}, clause("ICC.1:2022 8.8", "ICC.1:2001-04 6.3.4.3")});
  } else {
    alternatives.push_back({"", {sig4("ncl2")}, clause("ICC.1:2022 8.9", "ICC.1:2001-04 6.3.4.4")});
    if (!v4) {
      // The older named colour tag, obsolete but still defined in version 2.
      alternatives.push_back({"", {sig4("ncol")}, "ICC.1:2001-04 6.3.4.4"});
    }
  }
  require(out, present, *class_text, alternatives);

  // Version 4 adapts colorimetry to D50 and records how in chad. A display's wtpt is then
  // D50; one that holds another white says that its adopted white is not D50, and the
  // adaptation from it must be given. Other classes' wtpt is a medium's white, which may
  // differ from D50 however it was measured, so it tells nothing about the adopted white.
  if (v4 && cls == sig4("mntr") && record.white.stored && !is_d50(*record.white.stored) &&
      !has(present, sig4("chad"))) {
    if (Finding *f = add(out, Grade::Noncompliant, "missing-tag", "ICC.1:2022 8.2")) {
      f->tag = sig4("chad");
      f->message = "the display's white " + xyz_text(*record.white.stored) +
                   " is not D50, so its adaptation to D50 must be recorded";
    }
  }
  sum_up(out);
}

namespace {

// ---- Types each tag allows (format/tags.h) ----

std::string type_list(const TagTypes &allowed) {
  std::string text;
  for (std::uint8_t k = 0; k < allowed.count; ++k) {
    text += (k == 0 ? "" : " or ") + quoted(allowed.types[k]);
  }
  return text;
}

} // namespace

void check_types(Out &out, Rules rules, const ProfileRecord &record) {
  const std::vector<TagRecord> &tags = record.tags;
  for (std::uint32_t i = 0; i < tags.size(); ++i) {
    const TagRecord &t = tags[i];
    // Tags the version does not define (private ones among them) allow any type.
    const TagRow *row = tag_row(t.signature);
    const TagTypes *allowed = !row ? nullptr : rules == Rules::V4 ? &row->v4 : &row->v2;
    if (!allowed || allowed->clause.empty() || !t.type) {
      continue;
    }
    std::string problem;
    if (t.size < 8 && type_row(*t.type)) {
      continue; // a type the format defines: bad-tag-size says its data is too short
    }
    if (t.size < 8) {
      problem = "its " + number(t.size) +
                " bytes are too few for a type signature and the "
                "reserved bytes after it";
    } else if (!allows_type(*allowed, *t.type)) {
      problem = "its type is " + quoted(*t.type) + "; the tag allows " + type_list(*allowed);
    } else if (row->shape == TagShape::OneXyz && t.size != 20) {
      problem = "its " + number(t.size) +
                " bytes are not the one XYZ value (20 bytes) "
                "the tag holds";
    } else if (row->shape == TagShape::Matrix3x3 && t.size != 44) {
      problem = "its " + number(t.size) +
                " bytes are not the 3 x 3 matrix (44 bytes) "
                "the tag holds";
    } else {
      continue;
    }
    if (Finding *f = add_tag(out, Grade::Noncompliant, "wrong-type", allowed->clause, t, i)) {
      f->message = problem;
    }
  }
  sum_up(out);
}

void check_versions(Out &out, Rules rules, const ProfileRecord &record) {
  const bool v4 = rules == Rules::V4;
  const Versions own = v4 ? in_v4 : in_v2;
  const std::string_view version = v4 ? "version 4" : "version 2";
  const std::string_view other = v4 ? "version 2" : "version 4";
  const std::vector<TagRecord> &tags = record.tags;
  for (std::uint32_t i = 0; i < tags.size(); ++i) {
    const TagRecord &t = tags[i];
    const TagRow *row = tag_row(t.signature);
    if (row && (row->versions & own) != 0) {
      continue; // a tag of this version: check_types grades its type
    }
    std::string problem;
    std::string_view clause; // empty: the row's, the version's tag list
    if (row && row->versions != in_neither) {
      problem = std::string(row->name) + " is a tag of " + std::string(other) +
                " only; this is a " + std::string(version) + " profile";
    } else if (const TypeRow *type = t.type && t.size >= 8 ? type_row(*t.type) : nullptr;
               type && type->versions != in_neither && (type->versions & own) == 0) {
      // A private tag may hold any type, but only of the version it is in.
      problem = "its type " + quoted(type->signature) + " (" + std::string(type->name) +
                ") is a type of " + std::string(other) + " only; this is a " +
                std::string(version) + " profile";
      clause = pick(rules, {"ICC.1:2022 10.1", "ICC.1:2001-04 6.5"}); // the tag types
    } else {
      continue;
    }
    Finding *f = clause.empty() ? add(out, "version-specific-tag")
                                : add(out, "version-specific-tag", clause);
    if (f) {
      f->tag = t.signature;
      f->entry = i;
      f->message = std::move(problem);
    }
  }
  sum_up(out);
}

// ---- Values ----

namespace {

std::optional<std::uint32_t> first_entry(const ProfileRecord &record, std::uint32_t signature) {
  for (std::uint32_t i = 0; i < record.tags.size(); ++i) {
    if (record.tags[i].signature == signature) {
      return i;
    }
  }
  return std::nullopt;
}

// On the first entry of `signature`.
Finding *on_tag(Finding *f, const ProfileRecord &record, std::uint32_t signature) {
  if (f) {
    f->tag = signature;
    f->entry = first_entry(record, signature);
  }
  return f;
}

} // namespace

void check_values(Out &out, Rules rules, const ProfileRecord &record, const HeaderRecord &header) {
  const bool v4 = rules == Rules::V4;
  const bool display = header.device_class == sig4("mntr");
  // A description or copyright whose mluc holds no text record says nothing.
  for (const auto &[signature, clause] : {std::pair{sig4("desc"), "ICC.1:2022 9.2.43"},
                                          std::pair{sig4("cprt"), "ICC.1:2022 9.2.22"}}) {
    const std::optional<std::uint32_t> entry = first_entry(record, signature);
    const TagData *data = entry ? typed_of(record, *entry) : nullptr;
    const auto *mluc = data ? std::get_if<MlucData>(&data->value) : nullptr;
    // (The count and record size held: a shorter one is bad-tag-size.)
    if (v4 && mluc && mluc->count == 0 && record.tags[*entry].size >= 16) {
      if (Finding *f = on_tag(add(out, "bad-value", clause), record, signature)) {
        f->message = "its mluc holds no text record: the tag gives no text in any language";
      }
    }
  }
  if (v4 && record.luminance && (record.luminance->X != 0 || record.luminance->Z != 0)) {
    if (Finding *f = on_tag(add(out, "bad-value", "ICC.1:2022 9.2.33"), record, sig4("lumi"))) {
      const Xyz &l = *record.luminance;
      f->message = "X " + fixed4(l.X) + " and Z " + fixed4(l.Z) + " are not zero beside Y " +
                   fixed4(l.Y) + ": a luminance is Y alone";
    }
  }
  if (v4 && display && record.white.stored && !is_d50(*record.white.stored)) {
    if (Finding *f = on_tag(add(out, "bad-value", "ICC.1:2022 9.2.36"), record, sig4("wtpt"))) {
      f->message = "the white " + xyz_text(*record.white.stored) +
                   " is not D50: a version 4 display's white point is the PCS illuminant";
    }
  }
  // The three colorants of a matrix display, at full drive, give its white: relative
  // colorimetry puts that white on the PCS white, D50. Values are s15Fixed16 numbers (steps of
  // 0.000015), and writers round chromaticities and choose an adaptation (Bradford or von
  // Kries) differently, which moves the sum by a few thousandths; beyond 0.01 in any of X, Y
  // and Z the white itself is off by about 1 %, which the eye sees.
  const Primaries &p = record.primaries.stored;
  if (display && p.red && p.green && p.blue) {
    const Xyz sum{p.red->X + p.green->X + p.blue->X, p.red->Y + p.green->Y + p.blue->Y,
                  p.red->Z + p.green->Z + p.blue->Z};
    // D50 itself: the colorants are adapted to it, whatever the header's field says (a wrong
    // field is a finding of its own).
    const Xyz &white = d50_pcs;
    constexpr double tolerance = 0.01;
    if (!(std::fabs(sum.X - white.X) <= tolerance && std::fabs(sum.Y - white.Y) <= tolerance &&
          std::fabs(sum.Z - white.Z) <= tolerance)) {
      if (Finding *f = on_tag(add(out, Grade::Warning, "bad-value",
                                  v4 ? "ICC.1:2022 8.4.3" : "ICC.1:2001-04 6.3.2"),
                              record, sig4("rXYZ"))) {
        f->message = "'rXYZ' + 'gXYZ' + 'bXYZ' = " + xyz_text(sum) + ", more than 0.01 from D50, " +
                     xyz_text(white);
      }
    }
  }
  sum_up(out);
}

// chad adapts the device's white to D50: its inverse takes D50 back to that white. In version
// 2 the media white point is that white too, which ICC-absolute colorimetry starts from.
void check_chad(Out &out, Rules rules, const ProfileRecord &record) {
  if (!record.chad) {
    return;
  }
  if (!record.chad_inverse) {
    if (Finding *f = on_tag(add(out, "bad-chad"), record, sig4("chad"))) {
      f->message = "the matrix has no inverse, so nothing can be adapted back from D50";
    }
    sum_up(out);
    return;
  }
  const Xyz white = apply_matrix(*record.chad_inverse, d50_pcs);
  if (!(white.X > 0 && white.Z > 0 && white.Y >= 0.9 && white.Y <= 1.1)) {
    if (Finding *f = on_tag(add(out, "bad-chad"), record, sig4("chad"))) {
      f->message = "its inverse takes D50 to " + xyz_text(white) +
                   ", which is no white: its X and Z are above 0 and its Y within 0.9-1.1";
    }
  } else if (rules == Rules::V2 && record.white.stored && is_d50(*record.white.stored)) {
    // Both are s15Fixed16 numbers, and chad is rounded from a computed adaptation: a few
    // ten-thousandths are the rounding, not another white.
    constexpr double tolerance = 0.001;
    if (std::fabs(white.X - d50_pcs.X) > tolerance || std::fabs(white.Y - d50_pcs.Y) > tolerance ||
        std::fabs(white.Z - d50_pcs.Z) > tolerance) {
      if (Finding *f = on_tag(add(out, "wtpt-chad-conflict"), record, sig4("wtpt"))) {
        f->message = "the media white is D50, but chad adapts from " + xyz_text(white) +
                     ": a version 2 engine takes this D50 as the medium's white for "
                     "ICC-absolute colorimetry";
      }
    }
  }
  sum_up(out);
}

// ---- The channels of LUTs ----

namespace {

// The tags that convert from the data colour space to the PCS side, and back.
struct LutDirection {
  std::uint32_t signature;
  // cppcheck-suppress unusedStructMember ; read through the iterator below, unseen by it
  bool to_pcs; // from the data colour space to the PCS (or a device link's output)
};

constexpr LutDirection lut_tags[] = {
    {sig4("A2B0"), true},  {sig4("A2B1"), true},  {sig4("A2B2"), true},  {sig4("B2A0"), false},
    {sig4("B2A1"), false}, {sig4("B2A2"), false}, {sig4("D2B0"), true},  {sig4("D2B1"), true},
    {sig4("D2B2"), true},  {sig4("D2B3"), true},  {sig4("B2D0"), false}, {sig4("B2D1"), false},
    {sig4("B2D2"), false}, {sig4("B2D3"), false}};

bool is_lut_note(NoteKind kind) {
  return kind == NoteKind::LutAtoB || kind == NoteKind::LutBtoA || kind == NoteKind::Lut8 ||
         kind == NoteKind::Lut16;
}

} // namespace

// Channels as the rows' notes read them: the first record_most_rows entries.
void check_lut_channels(Out &out, const ProfileRecord &record, const HeaderRecord &header) {
  // A named colour profile's colours are its ncl2 entries: a LUT beside them (lcms writes
  // one from the PCS to the colour's index) converts to no space of the header.
  if (header.device_class == sig4("nmcl")) {
    return;
  }
  // A device link's PCS field is the colour space of its output, which its B side is.
  const std::uint32_t device = space_channels(header.colour_space);
  const std::uint32_t pcs = space_channels(header.pcs);
  for (std::uint32_t i = 0; i < record.rows.size() && i < record.tags.size(); ++i) {
    const TagRecord &t = record.tags[i];
    const TagNote &note = record.rows[i].note;
    const auto *direction =
        std::find_if(std::begin(lut_tags), std::end(lut_tags),
                     [&](const LutDirection &d) { return d.signature == t.signature; });
    if (direction == std::end(lut_tags) || !is_lut_note(note.kind) || note.inputs == 0 ||
        note.outputs == 0) {
      continue;
    }
    const std::uint32_t want_in = direction->to_pcs ? device : pcs;
    const std::uint32_t want_out = direction->to_pcs ? pcs : device;
    const std::uint32_t space_in = direction->to_pcs ? header.colour_space : header.pcs;
    const std::uint32_t space_out = direction->to_pcs ? header.pcs : header.colour_space;
    std::string problem;
    if (want_in != 0 && note.inputs != want_in) {
      problem = counted(note.inputs, "input channel", "input channels") + " where " +
                quoted(space_in) + " has " + number(want_in);
    }
    if (want_out != 0 && note.outputs != want_out) {
      problem += (problem.empty() ? "" : ", and ") +
                 counted(note.outputs, "output channel", "output channels") + " where " +
                 quoted(space_out) + " has " + number(want_out);
    }
    if (problem.empty()) {
      continue;
    }
    if (Finding *f = add_tag(out, "lut-channels", t, i)) {
      f->message = "its table has " + problem;
    }
  }
  sum_up(out);
}

// ---- Faults inside tag data ----

// How a fault of the record's readers is graded: by its code's row, or where the table lacks
// the code, as a fault in the data still (noncompliant, by the tag types' clause) rather than
// dropped. None where the profile's version has no such rule.
namespace {

// Read through the optional, which cppcheck does not follow.
struct FaultGrade {
  // cppcheck-suppress unusedStructMember
  Grade grade;
  // cppcheck-suppress unusedStructMember
  std::string_view code;
  // cppcheck-suppress unusedStructMember
  std::string_view clause;
};

std::optional<FaultGrade> fault_grade(const Out &out, std::string_view code) {
  if (const Rule *rule = rule_of(code)) {
    const std::optional<Grade> grade = row_grade(out.rules, code);
    return grade ? std::optional<FaultGrade>({*grade, rule->code, row_clause(out.rules, code)})
                 : std::nullopt;
  }
  return FaultGrade{Grade::Noncompliant, code,
                    pick(out.rules, {"ICC.1:2022 10.1", "ICC.1:2001-04 6.5"})};
}

} // namespace

// What the record's readers met in the tags' data; where the record counted more than it
// listed, those are counted here too.
void check_faults(Out &out, const ProfileRecord &record) {
  for (const TagFault &fault : record.faults) {
    const std::optional<FaultGrade> graded = fault_grade(out, fault.code);
    Finding *f = graded ? add(out, graded->grade, graded->code, graded->clause) : nullptr;
    if (!f) {
      continue;
    }
    if (fault.entry < record.tags.size()) {
      f->tag = record.tags[fault.entry].signature;
      f->entry = fault.entry;
    }
    f->message = fault.message;
  }
  for (const FaultCount &count : record.faults_unlisted) {
    if (const std::optional<FaultGrade> graded = fault_grade(out, count.code)) {
      add_unlisted(out, graded->grade, graded->code, graded->clause, count.unlisted);
    }
  }
  sum_up(out);
}

} // namespace rules_kit
