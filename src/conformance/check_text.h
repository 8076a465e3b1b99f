// The human lines of velunor-check: a verdict line per file and one line per finding.
#pragma once

#include "conformance/rules.h"

#include <string>
#include <string_view>
#include <vector>

// "sRGB.icc: valid", "x.icc: noncompliant, 3 findings, 1 warning": findings counts those
// graded critical or noncompliant, warnings those graded warning; a count of none is left out.
std::string verdict_line(std::string_view name, const std::vector<Finding> &findings);

// The verdict line after the file's name and ": ": "noncompliant, 3 findings, 1 warning".
std::string verdict_text(const std::vector<Finding> &findings);

// Where a finding applies: "bytes 64-67", "byte 9", "'rTRC' (entry 7)", "'bTRC'", or empty.
std::string where_text(const Finding &finding);

// "  noncompliant bad-intent bytes 64-67: rendering intent 7 is ... [ICC.1:2022 7.2.15]":
// grade, code, where, what and the clause, indented under its verdict line.
std::string finding_line(const Finding &finding);
