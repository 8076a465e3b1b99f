// The human lines of velunor-check, from the findings alone.
#include "conformance/check_text.h"

namespace {

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

} // namespace

std::string verdict_line(std::string_view name, const std::vector<Finding> &findings) {
  return std::string(name) + ": " + verdict_text(findings);
}

std::string verdict_text(const std::vector<Finding> &findings) {
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  for (const Finding &f : findings) {
    (f.grade == Grade::Warning ? warnings : errors) += f.count;
  }
  std::string line(verdict_name(verdict(findings)));
  if (errors > 0) {
    line += ", " + counted(errors, "finding", "findings");
  }
  if (warnings > 0) {
    line += ", " + counted(warnings, "warning", "warnings");
  }
  return line;
}

std::string where_text(const Finding &finding) {
  if (finding.bytes) {
    const ByteRange &b = *finding.bytes;
    return b.first == b.last ? "byte " + std::to_string(b.first)
                             : "bytes " + std::to_string(b.first) + "-" + std::to_string(b.last);
  }
  if (finding.tag) {
    std::string text = quoted_signature(*finding.tag);
    if (finding.entry) {
      text += " (entry " + std::to_string(*finding.entry) + ")";
    }
    return text;
  }
  return "";
}

std::string finding_line(const Finding &finding) {
  const std::string where = where_text(finding);
  return "  " + std::string(grade_name(finding.grade)) + " " + std::string(finding.code) +
         (where.empty() ? "" : " " + where) + ": " + finding.message + " [" +
         std::string(finding.clause) + "]";
}
