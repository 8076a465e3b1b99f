// The human lines of velunor-check: a verdict line per file and one line per finding.
#pragma once

#include "conformance/rules.h"

#include <string>
#include <string_view>
#include <vector>

// `text` (a file's name, an argument, text from a file) made safe to write on a line of its
// own, to a terminal or a file: each C0 control, DEL, C1 control (U+0080-U+009F), and each
// bidirectional control (Unicode's Bidi_Control: U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069) becomes one '?', as does each byte that is not part of well-formed UTF-8 (a
// raw 0x9B among them), as `ls -q` shows names. Text without any of these is kept as it is.
std::string safe_text(std::string_view text);

// "sRGB.icc: valid", "x.icc: noncompliant, 3 findings, 1 warning": findings counts those
// graded critical or noncompliant, warnings those graded warning; a count of none is left out.
// The name is written as safe_text makes it.
std::string verdict_line(std::string_view name, const std::vector<Finding> &findings);

// The verdict line after the file's name and ": ": "noncompliant, 3 findings, 1 warning".
std::string verdict_text(const std::vector<Finding> &findings);

// Where a finding applies: "bytes 64-67", "byte 9", "'rTRC' (entry 7)", "'bTRC'", or empty.
std::string where_text(const Finding &finding);

// "  noncompliant bad-intent bytes 64-67: rendering intent 7 is ... [ICC.1:2022 7.2.15]":
// grade, code, where, what and the clause, indented under its verdict line; as safe_text
// makes it, whatever a message quotes.
std::string finding_line(const Finding &finding);
