// The human lines of velunor-check, from the findings alone, and the safe form of any text
// they or the diagnostics quote.
#include "conformance/check_text.h"

#include "decode/utf8.h"

#include <algorithm>
#include <array>

namespace {

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

bool unsafe(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || is_bidi_control(code);
}

} // namespace

std::string safe_text(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = utf8_char(text.substr(at));
    if (c.length == 0 || unsafe(c.code)) {
      safe += '?';
      at += c.length == 0 ? 1 : c.length;
    } else {
      safe.append(text.substr(at, c.length));
      at += c.length;
    }
  }
  return safe;
}

std::string verdict_line(std::string_view name, const std::vector<Finding> &findings) {
  return safe_text(name) + ": " + verdict_text(findings);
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
  return safe_text("  " + std::string(grade_name(finding.grade)) + " " + std::string(finding.code) +
                   (where.empty() ? "" : " " + where) + ": " + finding.message + " [" +
                   std::string(finding.clause) + "]");
}
