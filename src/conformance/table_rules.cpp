// The rules of the tag table's layout: where each entry's data lies, and what it starts with.
#include "conformance/rules_kit.h"

#include "format/types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace rules_kit {

void check_table(Out &out, Rules, const ProfileRecord &record) {
  if (!record.tag_count) {
    if (Finding *f = add(out, "tag-table-past-end")) {
      f->bytes = field_bytes(tag_count_offset, 4);
      const bool short_file = record.file_size < record.declared_size;
      f->message = std::string(short_file ? "the file's " : "the profile's ") +
                   counted(short_file ? record.file_size : record.declared_size, "byte", "bytes") +
                   " end before its tag count at bytes 128-131";
    }
    return;
  }
  if (record.tag_entries < *record.tag_count) {
    if (Finding *f = add(out, "tag-table-past-end")) {
      f->bytes = field_bytes(tag_count_offset, 4);
      f->message = "the table of " + counted(*record.tag_count, "entry", "entries") +
                   " ends at byte " + number(tag_entry_offset(*record.tag_count)) + ", past " +
                   end_text(record) +
                   (record.tag_entries == 0 ? std::string("; no entry lies inside it")
                    : record.tag_entries == 1
                        ? std::string("; the 1 entry inside it is graded")
                        : "; the " + number(record.tag_entries) + " entries inside it are graded");
    }
  }
}

void check_entries(Out &out, Rules, const ProfileRecord &record) {
  const std::vector<TagRecord> &tags = record.tags;
  const auto count = static_cast<std::uint32_t>(tags.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (t.past_end) {
      if (Finding *f = add_tag(out, "tag-past-end", t, i)) {
        f->message = "its data " + span_text(t) + ", ends at byte " +
                     number(std::uint64_t{t.offset} + t.size) + ", past " + end_text(record);
      }
    }
  }
  sum_up(out);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (t.offset < entries_end(record)) {
      if (Finding *f = add_tag(out, "tag-inside-table", t, i)) {
        f->message =
            "its data " + span_text(t) + ", starts inside the " +
            (t.offset < header_size ? std::string("header")
                                    : "tag table, which ends at " + number(entries_end(record)));
      }
    }
  }
  sum_up(out);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (t.offset % 4 != 0) {
      if (Finding *f = add_tag(out, "unaligned-tag", t, i)) {
        f->message = "its data " + span_text(t) + ", does not start on a 4-byte boundary";
      }
    }
  }
  sum_up(out);

  // Each signature once: sorted by signature, then by entry, every later one is reported.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    order[i] = {tags[i].signature, i};
  }
  std::sort(order.begin(), order.end());
  std::size_t first = 0; // where the run of the current signature starts
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (order[k].first != order[k - 1].first) {
      first = k;
      continue;
    }
    const std::uint32_t i = order[k].second;
    if (Finding *f = add_tag(out, "duplicate-tag", tags[i], i)) {
      f->message = "entry " + number(order[first].second) + " has the same signature";
    }
  }
  sum_up(out);

  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (!t.overlaps || *t.overlaps >= count) {
      continue;
    }
    const std::uint32_t j = *t.overlaps;
    // Once per data element, at its first entry; a pair that names each other is one
    // finding, on the later of the two.
    const bool first_of_span = t.span >= record.spans.size() || record.spans[t.span].first == i;
    if (!first_of_span || (j > i && tags[j].overlaps == i)) {
      continue;
    }
    if (Finding *f = add_tag(out, "partial-overlap", t, i)) {
      f->message = "its data " + span_text(t) + ", overlaps in part that of " + where(tags[j], j) +
                   " " + span_text(tags[j]);
    }
  }
  sum_up(out);
}

// Bytes between the table and the profile's end that no tag's data covers. Each element is
// followed by at most 3 pad bytes to the next 4-byte boundary, so a gap of 4 or more is data
// that nothing points at (what is left of an edit, or something hidden).
void check_gaps(Out &out, Rules, const ProfileRecord &record) {
  // Up to the profile's end, or the file's where it is cut short; from the table's declared
  // end (one past the profile's end leaves nothing to look at: a finding of its own).
  const std::uint64_t end = std::min<std::uint64_t>(record.declared_size, record.file_size);
  std::uint64_t covered = std::max(record.table_end, entries_end(record));
  auto report = [&](std::uint64_t from, std::uint64_t to, std::string_view where_it_lies,
                    std::optional<std::uint32_t> entry) {
    Finding *f = add(out, "gap");
    if (!f) {
      return;
    }
    if (entry && *entry < record.tags.size()) {
      f->tag = record.tags[*entry].signature;
      f->entry = entry;
    }
    f->message = "bytes " + number(from) + "-" + number(to - 1) + " (" +
                 counted(to - from, "byte", "bytes") + "), " + std::string(where_it_lies) +
                 ", belong to no tag";
  };
  bool data_seen = false;
  for (const SpanRecord &span : record.spans) {
    if (span.offset >= end) {
      break; // past the end: reported as such
    }
    if (span.offset >= covered + 4) {
      report(covered, span.offset,
             data_seen ? "before its data" : "between the tag table and its data", span.first);
    }
    const std::uint64_t span_end =
        std::min<std::uint64_t>(end, std::uint64_t{span.offset} + span.size);
    data_seen = data_seen || span_end > record.table_end;
    covered = std::max(covered, span_end);
  }
  if (end >= covered + 4) {
    report(covered, end, record.spans.empty() ? "after the tag table" : "after the last tag's data",
           std::nullopt);
  }
  sum_up(out);
}

void check_type_reserved(Out &out, Rules, const ProfileRecord &record) {
  const std::vector<TagRecord> &tags = record.tags;
  for (std::uint32_t i = 0; i < tags.size(); ++i) {
    const TagRecord &t = tags[i];
    // Once per data element, at the first entry that points at it.
    const bool first_of_span =
        t.span < record.spans.size() ? record.spans[t.span].first == i : true;
    if (!first_of_span || t.size < 8 || !t.reserved || *t.reserved == 0) {
      continue;
    }
    // The format's own types say the bytes are zero; a vendor's type may use them.
    const TypeRow *row = t.type ? type_row(*t.type) : nullptr;
    const bool format_type = row != nullptr && row->versions != in_neither;
    if (Finding *f =
            add(out, "type-reserved", format_type ? Grade::Noncompliant : Grade::Warning)) {
      f->tag = t.signature;
      f->entry = i;
      f->message = "bytes 4-7 of its " + (t.type ? quoted(*t.type) + " " : std::string()) +
                   "data hold " + hex(*t.reserved, 8) + "; they are reserved" +
                   (format_type ? "" : ", though a private type may use them");
    }
  }
  sum_up(out);
}

} // namespace rules_kit
