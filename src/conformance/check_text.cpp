// The human lines of velunor-check, from the findings alone, and the safe form of any text
// they or the diagnostics quote.
#include "conformance/check_text.h"

#include <algorithm>
#include <array>

namespace {

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

struct CodeRange {
  char32_t first, last;
};

// Unicode's Bidi_Control characters: each can reorder what a terminal shows after it.
constexpr std::array<CodeRange, 4> bidi_controls = {
    {{0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069}}};

// A character of well-formed UTF-8: its length in bytes (0 where the first byte starts none)
// and its code point.
struct Decoded {
  std::size_t length = 0;
  char32_t code = 0;
};

// The well-formed UTF-8 sequences, as Unicode lists them: the lead byte fixes how many
// bytes follow and the second byte's range (no overlong forms, no surrogates, nothing above
// U+10FFFF); the others are 0x80-0xBF.
Decoded decode_utf8(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    return {1, lead};
  }
  std::size_t follow = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    code = lead & 0x0Fu;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    code = lead & 0x07u;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {};
  }
  if (text.size() <= follow) {
    return {};
  }
  for (std::size_t k = 1; k <= follow; ++k) {
    if (byte(k) < low || byte(k) > high) {
      return {};
    }
    code = code << 6 | (byte(k) & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {follow + 1, code};
}

bool unsafe(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) ||
         std::any_of(bidi_controls.begin(), bidi_controls.end(), [&](const CodeRange &range) {
           return code >= range.first && code <= range.last;
         });
}

} // namespace

std::string safe_text(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded c = decode_utf8(text.substr(at));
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
