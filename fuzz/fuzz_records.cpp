// Fuzz target: the record file reader over a file held in memory: format
// detection, the record index (built in small steps, as a viewer does), the
// records read back (one by one, by the cursor and as the build visits
// them), the overview, the stream's lines with their index and exported
// under the text rule, a field and a search.
//
// Input: one control byte, then the file.
//   byte 0  bits 0-1: the format (0 detected, 1 binary, 2 ascii, 3 raw);
//           bit 2: the file is cut to half its size after the index is
//           built; bits 3-7: the step budget of the index build (bit 3
//           also: the export in Latin-1; bit 4: as CSV with the
//           spreadsheet guard)
//
// Every record must lie inside the file, in order, with no more data than
// the file holds there; after damage the index must find good records
// again, so that good records and damaged regions tile the file; the overview's counts must add up to the records;
// the lines must come in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cardformat/record_format.h"
#include "recordfile/byte_source_fake.h"
#include "recordfile/field_extractor.h"
#include "recordfile/line_index.h"
#include "recordfile/overview.h"
#include "recordfile/record_cursor.h"
#include "recordfile/record_export.h"
#include "recordfile/record_file_format.h"
#include "recordfile/record_search.h"
#include "recordfile/text_encoding.h"

using namespace recordfile;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "broken: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t control = data[0];
  MemoryBytes bytes(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  FileKind kind = detect_file_kind(bytes);
  if ((control & 3) == 1) kind = FileKind::binary;
  if ((control & 3) == 2) kind = FileKind::ascii;
  if ((control & 3) == 3) kind = FileKind::raw;

  RecordIndex index(bytes, kind);
  uint64_t visited = 0;
  if (kind == FileKind::binary) {
    index.visit_records([&](const RecordView& v) {
      check(v.info.number == visited, "records visited in order");
      check(v.info.available <= v.info.length, "visited data as available");
      ++visited;
    });
  }
  const uint64_t budget = 1 + uint64_t(control >> 3) * 97;
  for (int steps = 0; index.step(budget); ++steps) check(steps < 2000000, "the index build ends");
  check(index.complete(), "complete");

  const uint64_t n = index.count();
  uint64_t previous = 0;
  Record record;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t at = index.offset(i);
    check(at < bytes.size(), "a record begins inside the file");
    check(i == 0 || at > previous, "records in order");
    previous = at;
    check(index.read(i, &record), "a record reads");
    check(record.data.size() == record.info.available, "data as available");
    check(record.info.available <= record.info.length, "no more than its length");
    if (kind == FileKind::binary) {
      check(at + kHeaderSize + record.info.available <= bytes.size(), "binary data inside the file");
      const uint8_t flags = index.flags(i);
      const bool damaged = (flags & (kFlagPastEnd | kFlagCrcMismatch)) != 0;
      check(record.info.available == record.info.length || damaged, "short data only where damaged");
      check((flags & kFlagPastEnd) == 0 || i + 1 == n, "only the last record runs past the end");
      // A good record ends where the next entry begins: damage is kept as
      // regions between good records, never inside one.
      if (!damaged && i + 1 < n) check(index.offset(i + 1) == at + kHeaderSize + record.info.length, "records tile");
    }
  }

  if (kind == FileKind::binary) check(visited == n, "every record visited");
  RecordCursor cursor(index);
  RecordView view;
  for (uint64_t i = 0; cursor.next(&view); ++i) {
    check(view.info.number == i, "the cursor in order");
    check(index.read(i, &record) && record.data.size() == view.info.available, "the cursor reads as read()");
  }
  check(cursor.position() == n, "the cursor reads every record");

  if (control & 4) bytes.cut_to(bytes.size() / 2);

  Overview overview;
  check(build_overview(index, "", &overview), "overview");
  uint64_t counted = 0;
  for (const auto& [type, count] : overview.type_counts) counted += count;
  check(counted == n, "the counts add up");
  check(overview.session_total >= overview.sessions.size(), "session total");

  LineIndex lines(index);
  lines.build();
  uint64_t line_count = 0;
  StreamReader reader(index);
  StreamLine line;
  while (reader.next(&line)) {
    check(line.number == line_count, "lines in order");
    check(line.bytes.size() <= kMaxLineLength, "line length");
    ++line_count;
  }
  if (!(control & 4)) check(line_count == lines.count(), "the line index counts every line");
  if (lines.count() > 0) {
    StreamLine middle;
    lines.line(lines.count() / 2, &middle);
  }

  // The lines exported under the text rule are valid UTF-8, whatever the bytes.
  if (!(control & 4)) {
    std::string exported;
    ExportOptions options;
    options.encoding = (control & 8) != 0 ? TextEncoding::latin1 : TextEncoding::utf8;
    options.spreadsheet = (control & 16) != 0;
    const ExportStatus status = export_lines(index, (control & 16) != 0 ? LineFormat::csv : LineFormat::text, options,
                                             [&](std::string_view piece) {
                                               exported += piece;
                                               return true;
                                             });
    check(status == ExportStatus::done, "the lines export");
    const auto* text = reinterpret_cast<const uint8_t*>(exported.data());
    for (size_t i = 0; i < exported.size();) {
      const size_t length = utf8_sequence_length(text + i, exported.size() - i);
      check(length > 0, "exported text is valid UTF-8");
      i += length;
    }
  }

  FieldSpec wanted;
  wanted.delimiter = FieldDelimiter::spaces;
  wanted.column = 2;
  auto field = FieldExtractor::make(wanted);
  double value = 0;
  field.extractor->value(line.bytes, &value);

  for (SearchScope scope : {SearchScope::records, SearchScope::stream}) {
    for (const SearchQuery& query :
         {SearchQuery{SearchKind::hex, scope, "0D0A"}, SearchQuery{SearchKind::regex, scope, "[0-9]+,"},
          SearchQuery{SearchKind::text, scope, "ab", true}}) {
      auto search = RecordSearch::make(query);
      check(search.search != nullptr, "search query");
      const SearchOutcome first = search.search->next(index, {0, 0});
      const SearchOutcome last = search.search->previous(index, {n, 0});
      const CountOutcome count = search.search->count(index);
      if (!(control & 4) && count.status == CountOutcome::Status::done) {
        check((count.hits > 0) == (first.status == SearchOutcome::Status::found), "next finds when count does");
        check((count.hits > 0) == (last.status == SearchOutcome::Status::found), "previous finds when count does");
      }
    }
  }
  return 0;
}
