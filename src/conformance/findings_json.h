// The verdict and the findings as members of the record's JSON (velunor-check --json).
#pragma once

#include "conformance/rules.h"
#include "record/json_writer.h"

#include <string>
#include <vector>

// "\"verdict\":\"noncompliant\",\"findings\":[{\"grade\":...},...]", to be placed last in the
// record's object: each finding's grade, code, tag and entry or header bytes where there are
// any, message, clause, and how many findings it stands for.
std::string findings_json(const std::vector<Finding> &findings);

// The same two members, into the object `w` has open.
void write_findings(JsonWriter &w, const std::vector<Finding> &findings);
