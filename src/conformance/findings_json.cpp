// The verdict and the findings as JSON members, with the record's own string and signature
// writers.
#include "conformance/findings_json.h"

#include "conformance/check_text.h"
#include "record/record_json.h"

std::string findings_json(const std::vector<Finding> &findings) {
  std::string out = "\"verdict\":";
  append_json_string(out, verdict_name(verdict(findings)));
  // The page shows the verdict line and where each finding is as velunor-check writes them.
  out += ",\"verdict_line\":";
  append_json_string(out, verdict_text(findings));
  out += ",\"findings\":[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding &f = findings[i];
    out += i == 0 ? "{\"grade\":" : ",{\"grade\":";
    append_json_string(out, grade_name(f.grade));
    out += ",\"code\":";
    append_json_string(out, f.code);
    if (f.tag) {
      out += ",\"tag\":";
      append_json_signature(out, *f.tag);
    }
    if (f.entry) {
      out += ",\"entry\":" + std::to_string(*f.entry);
    }
    if (f.bytes) {
      out += ",\"bytes\":{\"first\":" + std::to_string(f.bytes->first) +
             ",\"last\":" + std::to_string(f.bytes->last) + "}";
    }
    out += ",\"where\":";
    append_json_string(out, where_text(f));
    out += ",\"message\":";
    append_json_string(out, f.message);
    out += ",\"clause\":";
    append_json_string(out, f.clause);
    out += ",\"count\":" + std::to_string(f.count) + "}";
  }
  out += ']';
  return out;
}
