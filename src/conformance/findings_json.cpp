// The verdict and the findings as JSON members, with the record's own writer.
#include "conformance/findings_json.h"

#include "conformance/check_text.h"
#include "record/record_json.h"

void write_findings(JsonWriter &w, const std::vector<Finding> &findings) {
  json_key(w, "verdict");
  json_value(w, verdict_name(verdict(findings)));
  // The page shows the verdict line and where each finding is as velunor-check writes them.
  json_key(w, "verdict_line");
  json_value(w, verdict_text(findings));
  json_key(w, "findings");
  json_array_begin(w);
  for (const Finding &f : findings) {
    json_object_begin(w);
    json_key(w, "grade");
    json_value(w, grade_name(f.grade));
    json_key(w, "code");
    json_value(w, f.code);
    if (f.tag) {
      json_key(w, "tag");
      json_signature(w, *f.tag);
    }
    if (f.entry) {
      json_key(w, "entry");
      json_unsigned(w, *f.entry);
    }
    if (f.bytes) {
      json_key(w, "bytes");
      json_object_begin(w);
      json_key(w, "first");
      json_unsigned(w, f.bytes->first);
      json_key(w, "last");
      json_unsigned(w, f.bytes->last);
      json_object_end(w);
    }
    json_key(w, "where");
    json_value(w, where_text(f));
    json_key(w, "message");
    json_value(w, f.message);
    json_key(w, "clause");
    json_value(w, f.clause);
    json_key(w, "count");
    json_unsigned(w, f.count);
    json_object_end(w);
  }
  json_array_end(w);
}

std::string findings_json(const std::vector<Finding> &findings) {
  // Members of the record's object, which the text goes into.
  JsonWriter w;
  w.empty.push_back(1);
  write_findings(w, findings);
  return std::move(w.out);
}
