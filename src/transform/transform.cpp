// Building a profile's transforms from its typed records: the tag each intent takes, the
// connection space's encodings, and the steps of matrix/TRC, grey and LUT pipelines.
#include "transform/transform.h"

#include "format/spaces.h"
#include "format/types.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

// How a LUT stores the connection space in 0..1: CIELAB in the 16-bit encoding of version 4
// (and lut8's 8-bit one, the same numbers over 0..1), in lut16's legacy one (0xFF00 is L*
// 100), or XYZ with 1.0 at 0x8000.
enum class PcsEncoding { LabV4, LabLegacy, Xyz };

struct Builder {
  const ProfileRecord &record;
  const Extent &profile;
  std::uint64_t entries_left = transform_most_entries;
  std::string error;
};

std::string tag_text(std::uint32_t signature) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(signature >> shift & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

bool fail(Builder &b, std::string error) {
  if (b.error.empty()) {
    b.error = std::move(error);
  }
  return false;
}

// The typed record of the first entry of tag `signature`, or nothing where there is none.
const TagData *tag_data(const ProfileRecord &record, std::uint32_t signature) {
  for (std::uint32_t k = 0; k < record.tags.size(); ++k) {
    if (record.tags[k].signature == signature) {
      return typed_of(record, k);
    }
  }
  return nullptr;
}

bool has_tag(const ProfileRecord &record, std::uint32_t signature) {
  return std::any_of(record.tags.begin(), record.tags.end(),
                     [&](const TagRecord &tag) { return tag.signature == signature; });
}

// `count` entries of `view` from `first`, over `divisor`, while the transform's room lasts.
std::optional<std::vector<double>> table_of(Builder &b, const ArrayView &view, std::uint64_t first,
                                            std::uint64_t count, double divisor) {
  if (count > b.entries_left) {
    fail(b, "its tables are larger than a transform holds");
    return std::nullopt;
  }
  b.entries_left -= count;
  std::vector<double> table;
  table.reserve(count);
  // In one bounded read where the entries are 1 or 2 bytes, as curv and LUT tables are.
  std::vector<std::uint16_t> entries;
  entries.reserve(count);
  if (entries_at(b.profile, view, first, count, entries)) {
    std::transform(entries.begin(), entries.end(), std::back_inserter(table),
                   [divisor](std::uint16_t entry) { return entry / divisor; });
    return table;
  }
  for (std::uint64_t k = 0; k < count; ++k) {
    const Field<std::uint64_t> entry = entry_at(b.profile, view, first + k);
    if (!entry) {
      fail(b, "its tables run past its data");
      return std::nullopt;
    }
    table.push_back(static_cast<double>(*entry) / divisor);
  }
  return table;
}

std::optional<Curve> curv_curve(Builder &b, const CurvData &curv, const std::string &what) {
  Curve curve;
  switch (curv.form) {
  case CurveForm::Identity: return curve;
  case CurveForm::Gamma:
    curve.shape = CurveShape::Gamma;
    curve.gamma = curv.gamma;
    return curve;
  case CurveForm::Table: break;
  }
  if (curv.table.count != curv.declared || curv.declared < 2) {
    fail(b, what + " is cut short");
    return std::nullopt;
  }
  std::optional<std::vector<double>> table = table_of(b, curv.table, 0, curv.declared, 65535);
  if (!table) {
    return std::nullopt;
  }
  curve.shape = CurveShape::Table;
  curve.table = std::move(*table);
  return curve;
}

std::optional<Curve> para_curve(Builder &b, const ParaData &para, const std::string &what) {
  if (!para.complete || para.function_type > 4 || para.params.empty()) {
    fail(b, what + " is not a complete parametric curve");
    return std::nullopt;
  }
  Curve curve;
  curve.shape = CurveShape::Para;
  curve.para_type = para.function_type;
  std::copy_n(para.params.begin(), std::min<std::size_t>(para.params.size(), 7),
              curve.params.begin());
  return curve;
}

// A tone curve tag (curv or para).
std::optional<Curve> tone_curve(Builder &b, std::uint32_t signature) {
  const std::string what = "its " + tag_text(signature);
  const TagData *data = tag_data(b.record, signature);
  if (!data) {
    fail(b, what + " is not read");
    return std::nullopt;
  }
  if (const auto *curv = std::get_if<CurvData>(&data->value)) {
    return curv_curve(b, *curv, what);
  }
  if (const auto *para = std::get_if<ParaData>(&data->value)) {
    return para_curve(b, *para, what);
  }
  fail(b, what + " is not a curve");
  return std::nullopt;
}

Step curves_step(std::vector<Curve> curves) {
  Step step;
  step.kind = StepKind::Curves;
  step.inputs = step.outputs = static_cast<std::uint8_t>(curves.size());
  step.curves = std::move(curves);
  return step;
}

Step matrix_step(std::uint8_t rows, std::uint8_t columns, const std::array<double, 9> &matrix,
                 const std::array<double, 3> &offset = {}) {
  Step step;
  step.kind = StepKind::Matrix;
  step.inputs = columns;
  step.outputs = rows;
  step.matrix = matrix;
  step.offset = offset;
  return step;
}

Step diagonal_step(const std::array<double, 3> &scale, const std::array<double, 3> &offset = {}) {
  return matrix_step(3, 3, {scale[0], 0, 0, 0, scale[1], 0, 0, 0, scale[2]}, offset);
}

Step clamp_step(std::uint8_t channels) {
  Step step;
  step.kind = StepKind::Clamp;
  step.inputs = step.outputs = channels;
  return step;
}

Step kind_step(StepKind kind) {
  Step step;
  step.kind = kind;
  step.inputs = step.outputs = 3;
  return step;
}

// The connection space in 0..1 to its values, and back.
Step decode_step(PcsEncoding encoding) {
  switch (encoding) {
  case PcsEncoding::LabV4: return diagonal_step({100, 255, 255}, {0, -128, -128});
  case PcsEncoding::LabLegacy: {
    const double ab = 65535.0 / 256;
    return diagonal_step({100 * 65535.0 / 65280, ab, ab}, {0, -128, -128});
  }
  case PcsEncoding::Xyz: {
    const double s = 65535.0 / 32768;
    return diagonal_step({s, s, s});
  }
  }
  return diagonal_step({1, 1, 1});
}

Step encode_step(PcsEncoding encoding) {
  switch (encoding) {
  case PcsEncoding::LabV4: {
    const double ab = 1 / 255.0;
    return diagonal_step({1 / 100.0, ab, ab}, {0, 128 * ab, 128 * ab});
  }
  case PcsEncoding::LabLegacy: {
    const double ab = 256 / 65535.0;
    return diagonal_step({65280 / (100 * 65535.0), ab, ab}, {0, 128 * ab, 128 * ab});
  }
  case PcsEncoding::Xyz: {
    const double s = 32768 / 65535.0;
    return diagonal_step({s, s, s});
  }
  }
  return diagonal_step({1, 1, 1});
}

// A CLUT of `inputs` x `outputs` channels over `grid`, its entries in `view` (1 or 2 bytes).
bool clut_step(Builder &b, std::uint8_t inputs, std::uint8_t outputs, const std::uint8_t *grid,
               const ArrayView &view, std::vector<Step> &steps) {
  Step step;
  step.kind = StepKind::Clut;
  step.inputs = inputs;
  step.outputs = outputs;
  Clut &clut = step.clut;
  clut.inputs = inputs;
  clut.outputs = outputs;
  std::uint64_t entries = outputs;
  for (std::uint8_t k = 0; k < inputs; ++k) {
    if (grid[k] < 2) {
      return fail(b, "its CLUT has fewer than 2 grid points along an input");
    }
    clut.grid[k] = grid[k];
    entries *= grid[k];
    if (entries > b.entries_left) {
      return fail(b, "its tables are larger than a transform holds");
    }
  }
  if (view.count != entries || (view.width != 1 && view.width != 2)) {
    return fail(b, "its CLUT is cut short");
  }
  b.entries_left -= entries;
  std::uint64_t stride = outputs;
  for (std::uint8_t k = inputs; k-- > 0;) {
    clut.stride[k] = stride;
    stride *= grid[k];
  }
  clut.scale = view.width == 1 ? 1 / 255.0 : 1 / 65535.0;
  clut.values.reserve(entries);
  if (entries_at(b.profile, view, 0, entries, clut.values)) {
    steps.push_back(std::move(step));
    return true;
  }
  for (std::uint64_t k = 0; k < entries; ++k) {
    const Field<std::uint64_t> entry = entry_at(b.profile, view, k);
    if (!entry) {
      return fail(b, "its CLUT runs past its data");
    }
    clut.values.push_back(static_cast<std::uint16_t>(*entry));
  }
  steps.push_back(std::move(step));
  return true;
}

// 1 to 15 channels, as the format's colour spaces have (0: not one of them).
bool valid_channels(std::uint32_t n) {
  return n >= 1 && n < transform_most_channels;
}

// lut8 and lut16: the matrix (for XYZ in), input tables, CLUT, output tables.
bool mft_steps(Builder &b, const MftData &mft, bool xyz_in, std::vector<Step> &steps) {
  const double divisor = mft.wide ? 65535 : 255;
  const std::uint64_t in_count = std::uint64_t{mft.input_entries} * mft.inputs;
  const std::uint64_t out_count = std::uint64_t{mft.output_entries} * mft.outputs;
  if (mft.input_entries < 2 || mft.output_entries < 2 || mft.input_tables.count != in_count ||
      mft.output_tables.count != out_count) {
    return fail(b, "its tables are cut short or have fewer than 2 entries");
  }
  constexpr std::array<double, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (xyz_in && mft.inputs == 3 && mft.matrix != identity) {
    steps.push_back(matrix_step(3, 3, mft.matrix));
    steps.push_back(clamp_step(3));
  }
  std::vector<Curve> in_curves;
  std::vector<Curve> out_curves;
  for (std::uint8_t k = 0; k < mft.inputs; ++k) {
    std::optional<std::vector<double>> table = table_of(
        b, mft.input_tables, std::uint64_t{k} * mft.input_entries, mft.input_entries, divisor);
    if (!table) {
      return false;
    }
    in_curves.push_back(Curve{CurveShape::Table, 1, 0, {}, std::move(*table)});
  }
  for (std::uint8_t k = 0; k < mft.outputs; ++k) {
    std::optional<std::vector<double>> table = table_of(
        b, mft.output_tables, std::uint64_t{k} * mft.output_entries, mft.output_entries, divisor);
    if (!table) {
      return false;
    }
    out_curves.push_back(Curve{CurveShape::Table, 1, 0, {}, std::move(*table)});
  }
  std::array<std::uint8_t, transform_most_channels> grid{};
  grid.fill(mft.grid);
  steps.push_back(curves_step(std::move(in_curves)));
  if (!clut_step(b, mft.inputs, mft.outputs, grid.data(), mft.clut, steps)) {
    return false;
  }
  steps.push_back(curves_step(std::move(out_curves)));
  return true;
}

// A curve set of an mAB or mBA, which must hold `count` curves.
bool set_step(Builder &b, const CurveSet &set, std::uint8_t count, const char *letter,
              std::vector<Step> &steps) {
  const std::string what = std::string("its ") + letter + " curves";
  if (set.curves.size() != count || set.stepped != count) {
    return fail(b, what + " are not " + std::to_string(count) + " curves");
  }
  std::vector<Curve> curves;
  for (const SegmentCurve &segment : set.curves) {
    std::optional<Curve> curve = segment.type == type_curv ? curv_curve(b, segment.curv, what)
                                                           : para_curve(b, segment.para, what);
    if (!curve) {
      return false;
    }
    curves.push_back(std::move(*curve));
  }
  steps.push_back(curves_step(std::move(curves)));
  steps.push_back(clamp_step(count));
  return true;
}

bool ab_matrix_step(Builder &b, const LutAbData &lut, std::uint8_t channels,
                    std::vector<Step> &steps) {
  if (lut.matrix_offset == 0) {
    return true;
  }
  if (!lut.matrix || channels != 3) {
    return fail(b, "its matrix is cut short or meets other than three channels");
  }
  const std::array<double, 12> &m = *lut.matrix;
  steps.push_back(matrix_step(3, 3, {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]},
                              {m[9], m[10], m[11]}));
  steps.push_back(clamp_step(3));
  return true;
}

bool ab_clut_step(Builder &b, const LutAbData &lut, std::vector<Step> &steps) {
  if (lut.clut.offset == 0) {
    return lut.inputs == lut.outputs || fail(b, "it has no CLUT, yet its channels change");
  }
  return clut_step(b, lut.inputs, lut.outputs, lut.clut.grid.data(), lut.clut.entries, steps);
}

// lutAtoB: A, CLUT, M, matrix, B; lutBtoA: B, matrix, M, CLUT, A. The B curves are always
// there; the others where their offsets are set.
bool ab_steps(Builder &b, const LutAbData &lut, std::vector<Step> &steps) {
  const std::uint8_t pcs_side = lut.atob ? lut.outputs : lut.inputs;
  const std::uint8_t device_side = lut.atob ? lut.inputs : lut.outputs;
  if (lut.b.offset == 0) {
    return fail(b, "it has no B curves");
  }
  if (lut.atob) {
    return (lut.a.offset == 0 || set_step(b, lut.a, device_side, "A", steps)) &&
           ab_clut_step(b, lut, steps) &&
           (lut.m.offset == 0 || set_step(b, lut.m, pcs_side, "M", steps)) &&
           ab_matrix_step(b, lut, pcs_side, steps) && set_step(b, lut.b, pcs_side, "B", steps);
  }
  return set_step(b, lut.b, pcs_side, "B", steps) && ab_matrix_step(b, lut, pcs_side, steps) &&
         (lut.m.offset == 0 || set_step(b, lut.m, pcs_side, "M", steps)) &&
         ab_clut_step(b, lut, steps) &&
         (lut.a.offset == 0 || set_step(b, lut.a, device_side, "A", steps));
}

// The steps of LUT tag `signature` from `inputs` to `outputs` channels (the first 0..1
// values, the last in 0..1 too), and the connection space's encoding its type implies.
bool lut_steps(Builder &b, std::uint32_t signature, std::uint8_t inputs, std::uint8_t outputs,
               bool xyz_in, std::vector<Step> &steps, PcsEncoding &lab_encoding) {
  const TagData *data = tag_data(b.record, signature);
  const std::string what = "its " + tag_text(signature);
  if (!data) {
    return fail(b, what + " is not read");
  }
  bool built = false;
  Builder inner{b.record, b.profile, b.entries_left, {}};
  if (const auto *mft = std::get_if<MftData>(&data->value)) {
    if (mft->inputs != inputs || mft->outputs != outputs) {
      return fail(b, what + " has " + std::to_string(mft->inputs) + " inputs and " +
                         std::to_string(mft->outputs) + " outputs; the profile's spaces have " +
                         std::to_string(inputs) + " and " + std::to_string(outputs));
    }
    lab_encoding = mft->wide ? PcsEncoding::LabLegacy : PcsEncoding::LabV4;
    built = mft_steps(inner, *mft, xyz_in, steps);
  } else if (const auto *lut = std::get_if<LutAbData>(&data->value)) {
    if (lut->inputs != inputs || lut->outputs != outputs) {
      return fail(b, what + " has " + std::to_string(lut->inputs) + " inputs and " +
                         std::to_string(lut->outputs) + " outputs; the profile's spaces have " +
                         std::to_string(inputs) + " and " + std::to_string(outputs));
    }
    lab_encoding = PcsEncoding::LabV4;
    built = ab_steps(inner, *lut, steps);
  } else {
    return fail(b, what + " is not a LUT of a type this engine runs (mft1, mft2, mAB, mBA)");
  }
  b.entries_left = inner.entries_left;
  return built || fail(b, what + ": " + inner.error);
}

// The first of `signatures` the profile has, or 0.
std::uint32_t first_held(const ProfileRecord &record,
                         std::initializer_list<std::uint32_t> signatures) {
  const auto *found = std::find_if(signatures.begin(), signatures.end(),
                                   [&](std::uint32_t s) { return s != 0 && has_tag(record, s); });
  return found == signatures.end() ? 0 : *found;
}

std::optional<Xyz> xyz_tag(Builder &b, std::uint32_t signature) {
  const TagData *data = tag_data(b.record, signature);
  const auto *xyz = data ? std::get_if<XyzData>(&data->value) : nullptr;
  const Field<Xyz> value = xyz ? xyz_value_at(b.profile, *xyz, 0) : std::nullopt;
  if (!value) {
    fail(b, "its " + tag_text(signature) + " is not an XYZ value");
  }
  return value;
}

// The media white, by which absolute colorimetric scales: wtpt, but D50 in a version 4
// display profile (its wtpt is D50 by rule) and where there is none.
std::array<double, 3> media_white(Builder &b) {
  const HeaderRecord &header = *b.record.header;
  if ((header.version_major >= 4 && header.device_class == sig4("mntr")) ||
      !has_tag(b.record, sig4("wtpt"))) {
    return pcs_white;
  }
  Builder quiet{b.record, b.profile, 0, {}};
  const std::optional<Xyz> white = xyz_tag(quiet, sig4("wtpt"));
  if (!white || !(white->X > 0) || !(white->Y > 0) || !(white->Z > 0)) {
    return pcs_white;
  }
  return {white->X, white->Y, white->Z};
}

void convert(std::vector<Step> &steps, PcsForm from, PcsForm to) {
  if (from == PcsForm::Xyz && to == PcsForm::Lab) {
    steps.push_back(kind_step(StepKind::LabFromXyz));
  } else if (from == PcsForm::Lab && to == PcsForm::Xyz) {
    steps.push_back(kind_step(StepKind::XyzFromLab));
  }
}

// Matrix/TRC (RGB) or grey (kTRC): the steps between the device and the connection space's
// values in `form` (XYZ for RGB; the header's space for grey).
bool shaper_steps(Builder &b, bool inverse, PcsForm header_pcs, std::uint8_t device,
                  std::vector<Step> &steps, PcsForm &form, std::uint32_t &tag) {
  if (device == 1) {
    tag = sig4("kTRC");
    if (!has_tag(b.record, tag)) {
      return fail(b, "it has no A2B0, B2A0 or kTRC tag");
    }
    std::optional<Curve> curve = tone_curve(b, tag);
    if (!curve) {
      return false;
    }
    form = header_pcs;
    const bool lab = header_pcs == PcsForm::Lab;
    if (inverse) {
      steps.push_back(
          matrix_step(1, 3, lab ? std::array<double, 9>{0.01} : std::array<double, 9>{0, 1}));
      steps.push_back(curves_step({invert_curve(std::move(*curve))}));
    } else {
      steps.push_back(curves_step({std::move(*curve)}));
      steps.push_back(
          matrix_step(3, 1,
                      lab ? std::array<double, 9>{100, 0, 0}
                          : std::array<double, 9>{pcs_white[0], pcs_white[1], pcs_white[2]}));
    }
    return true;
  }
  tag = sig4("rXYZ");
  const std::uint32_t needed[] = {sig4("rXYZ"), sig4("gXYZ"), sig4("bXYZ"),
                                  sig4("rTRC"), sig4("gTRC"), sig4("bTRC")};
  if (device != 3 || !std::all_of(std::begin(needed), std::end(needed),
                                  [&](std::uint32_t s) { return has_tag(b.record, s); })) {
    return fail(b, "it has neither the LUT asked for nor the tags of a matrix/TRC profile");
  }
  Matrix3 matrix{};
  std::vector<Curve> curves;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::optional<Xyz> column = xyz_tag(b, needed[k]);
    std::optional<Curve> curve = tone_curve(b, needed[3 + k]);
    if (!column || !curve) {
      return false;
    }
    matrix[k] = column->X, matrix[3 + k] = column->Y, matrix[6 + k] = column->Z;
    curves.push_back(std::move(*curve));
  }
  form = PcsForm::Xyz;
  if (!inverse) {
    steps.push_back(curves_step(std::move(curves)));
    steps.push_back(matrix_step(3, 3, matrix));
    return true;
  }
  const std::optional<Matrix3> inverted = invert(matrix);
  if (!inverted) {
    return fail(b, "its colorant matrix has no inverse");
  }
  steps.push_back(matrix_step(3, 3, *inverted));
  for (Curve &curve : curves) {
    curve = invert_curve(std::move(curve));
  }
  steps.push_back(curves_step(std::move(curves)));
  return true;
}

// A curve that gives its clamped input back: an identity, or a straight table of two entries
// from 0 to 1 (as LUTs hold for "no curve"), which interpolates x to x exactly.
bool gives_input(const Curve &curve) {
  return !curve.inverted && (curve.shape == CurveShape::Identity ||
                             (curve.shape == CurveShape::Table && curve.table.size() == 2 &&
                              curve.table[0] == 0 && curve.table[1] == 1));
}

// The same steps with less to run, the same bits out: curves that all give their input back
// become a clamp, which is what they do.
void simplify(std::vector<Step> &steps) {
  for (Step &step : steps) {
    if (step.kind == StepKind::Curves &&
        std::all_of(step.curves.begin(), step.curves.end(), gives_input)) {
      step = clamp_step(step.inputs);
    }
  }
}

constexpr std::uint32_t a2b[] = {sig4("A2B0"), sig4("A2B1"), sig4("A2B2"), sig4("A2B1")};
constexpr std::uint32_t b2a[] = {sig4("B2A0"), sig4("B2A1"), sig4("B2A2"), sig4("B2A1")};

} // namespace

TransformBuild build_transform(const ProfileRecord &record, const Extent &profile,
                               const TransformRequest &request) {
  TransformBuild built;
  Builder b{record, profile, transform_most_entries, {}};
  if (!record.header) {
    built.error = "it has no header";
    return built;
  }
  const HeaderRecord &header = *record.header;
  const bool link = header.device_class == link_class;
  const bool abstract = header.device_class == sig4("abst");
  if (header.device_class == sig4("nmcl")) {
    built.error = "a named colour profile has no transform";
    return built;
  }
  if ((link || abstract) && request.inverse) {
    built.error =
        link ? "a device link runs one way only" : "an abstract profile runs one way only";
    return built;
  }
  const bool lab_pcs = header.pcs == lab_space;
  if (!link && !lab_pcs && header.pcs != xyz_space) {
    built.error = "its connection space is neither XYZ nor CIELAB";
    return built;
  }
  const PcsForm header_pcs = lab_pcs ? PcsForm::Lab : PcsForm::Xyz;
  const std::uint32_t device_channels = abstract ? 3 : space_channels(header.colour_space);
  const std::uint32_t link_channels = link ? space_channels(header.pcs) : 3;
  if (!valid_channels(device_channels) || !valid_channels(link_channels)) {
    built.error = "its colour space is not one of the format's";
    return built;
  }
  const auto device = static_cast<std::uint8_t>(device_channels);
  const auto index = static_cast<std::size_t>(request.intent);
  std::uint32_t tag = request.tag;
  if (tag == 0 && (link || abstract)) {
    tag = sig4("A2B0");
  } else if (tag == 0) {
    tag = request.inverse ? first_held(record, {b2a[index], b2a[0]})
                          : first_held(record, {a2b[index], a2b[0]});
  }
  if (request.tag != 0 && !has_tag(record, request.tag)) {
    built.error = "it has no " + tag_text(request.tag) + " tag";
    return built;
  }
  if ((link || abstract) && !has_tag(record, tag)) {
    built.error = "it has no A2B0 tag";
    return built;
  }
  // Absolute colorimetric scales XYZ by the media white over D50; links and abstract
  // profiles connect as they are.
  const bool absolute = request.intent == Intent::Absolute && !link && !abstract;
  std::array<double, 3> white = pcs_white;
  if (absolute) {
    white = media_white(b);
  }
  std::vector<Step> &steps = built.transform.steps;
  PcsForm core = header_pcs;
  std::vector<Step> middle;
  const bool pcs_in = abstract || request.inverse;
  const bool pcs_out = abstract || (!link && !request.inverse);
  const std::uint8_t in_channels = pcs_in ? 3 : device;
  const std::uint8_t out_channels =
      pcs_out ? 3 : (link ? static_cast<std::uint8_t>(link_channels) : device);
  if (tag != 0) {
    PcsEncoding lab_encoding = PcsEncoding::LabV4;
    if (!lut_steps(b, tag, in_channels, out_channels, pcs_in && !lab_pcs, middle, lab_encoding)) {
      built.error = b.error;
      return built;
    }
    const PcsEncoding encoding = lab_pcs ? lab_encoding : PcsEncoding::Xyz;
    // A device space that is CIELAB or XYZ takes and gives its values as the connection
    // space's are, encoded as the LUT's type encodes them.
    const auto coded = [&](std::uint32_t space) {
      return space == lab_space || space == xyz_space;
    };
    const auto coding = [&](std::uint32_t space) {
      return space == lab_space ? lab_encoding : PcsEncoding::Xyz;
    };
    const std::uint32_t in_space = header.colour_space;
    const std::uint32_t out_space = link ? header.pcs : header.colour_space;
    if (pcs_in) {
      middle.insert(middle.begin(), encode_step(encoding));
    } else if (coded(in_space) && in_channels == 3) {
      middle.insert(middle.begin(), encode_step(coding(in_space)));
      built.device_in_coded = true;
    }
    if (pcs_out) {
      middle.push_back(decode_step(encoding));
    } else if (coded(out_space) && out_channels == 3) {
      middle.push_back(decode_step(coding(out_space)));
      built.device_out_coded = true;
    }
  } else if (!shaper_steps(b, request.inverse, header_pcs, device, middle, core, tag)) {
    built.error = b.error;
    return built;
  }
  built.tag = tag;
  // The connection space as the request has it, scaled for absolute colorimetric, to the
  // core's form; or the other way round.
  const auto to_core = [&] {
    if (absolute) {
      convert(steps, request.pcs, PcsForm::Xyz);
      steps.push_back(diagonal_step(
          {pcs_white[0] / white[0], pcs_white[1] / white[1], pcs_white[2] / white[2]}));
      convert(steps, PcsForm::Xyz, core);
    } else {
      convert(steps, request.pcs, core);
    }
  };
  const auto from_core = [&] {
    if (absolute) {
      convert(steps, core, PcsForm::Xyz);
      steps.push_back(diagonal_step(
          {white[0] / pcs_white[0], white[1] / pcs_white[1], white[2] / pcs_white[2]}));
      convert(steps, PcsForm::Xyz, request.pcs);
    } else {
      convert(steps, core, request.pcs);
    }
  };
  if (pcs_in) {
    to_core();
  } else if (!built.device_in_coded) {
    steps.push_back(clamp_step(in_channels));
  }
  steps.insert(steps.end(), std::make_move_iterator(middle.begin()),
               std::make_move_iterator(middle.end()));
  if (pcs_out) {
    from_core();
  } else if (!built.device_out_coded) {
    steps.push_back(clamp_step(out_channels));
  }
  simplify(steps);
  built.transform.inputs = in_channels;
  built.transform.outputs = out_channels;
  built.input_is_pcs = pcs_in;
  built.output_is_pcs = pcs_out;
  return built;
}

DeviceTransforms device_transforms(const ProfileRecord &record, const Extent &profile) {
  DeviceTransforms built;
  const std::uint32_t c = record.header ? record.header->device_class : 0;
  if (c != sig4("scnr") && c != sig4("mntr") && c != sig4("prtr")) {
    built.forward.error = built.inverse.error = "not a device profile";
    return built;
  }
  // A device space of CIELAB or XYZ has neither gamut nor round trip here: its tables (often
  // the largest of all) are not copied for nothing.
  const std::uint32_t space = record.header->colour_space;
  if (space == lab_space || space == xyz_space) {
    built.forward.error = built.inverse.error = "its device space is CIELAB or XYZ";
    return built;
  }
  TransformRequest request;
  request.intent = Intent::Relative;
  request.pcs = PcsForm::Lab;
  built.forward = build_transform(record, profile, request);
  if (!built.forward.error.empty() || built.forward.tag == sig4("rXYZ") ||
      built.forward.tag == sig4("kTRC")) {
    built.inverse.error = "its inverse is not needed";
    return built;
  }
  request.inverse = true;
  built.inverse = build_transform(record, profile, request);
  return built;
}
