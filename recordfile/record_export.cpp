/*
 * Writes the records of an index, or the lines of its stream, as text through a ChunkedWriter to
 * the caller's sink. export_records walks the ranges with a RecordCursor and leaves counting and
 * choosing sessions to RecordRows; export_lines gets the session with each line from StreamReader.
 * Whatever ends an export, finish() is called on the writer before the status is returned.
 */
#include "recordfile/record_export.h"

#include "cardformat/record_format.h"
#include "cardformat/record_text.h"
#include "recordfile/csv_writer.h"
#include "recordfile/record_cursor.h"
#include "recordfile/stream_reader.h"

namespace recordfile {

namespace {

// Progress is told (and cancelling looked at) every this many rows.
constexpr uint64_t kProgressEvery = 4096;

// A failed write goes before a cut, so the status `cut` also says that finish() reported no
// failure.
ExportStatus finished(ChunkedWriter& out, bool cut) {
  if (!out.finish()) return ExportStatus::write_failed;
  return cut ? ExportStatus::cut : ExportStatus::done;
}

}  // namespace

// The heading is added at once, so an export without any rows still has it.
RecordRows::RecordRows(ChunkedWriter& out, const ExportOptions& options) : out_(out), options_(options) {
  csv_record_heading(&out_.text());
}

void RecordRows::add(const RecordView& record) {
  // The start is counted before the filter looks at the number, so it belongs to the session it
  // opens.
  if (is_session_start(record.info.type, record.data, record.info.available)) sessions_ += 1;
  if (options_.session && *options_.session != sessions_) return;
  csv_record_row(record.info, record.data, options_.hex, &out_.text(), options_.spreadsheet);
  out_.maybe_flush();
}

// Counts starts from `from` up to but not including `record`; a start at `record` itself is
// counted by RecordRows::add. On false, *sessions holds only part of the count.
bool sessions_before(const RecordIndex& index, uint64_t record, uint64_t* sessions, uint64_t from) {
  *sessions = 0;
  Record r;
  for (uint64_t i = from; i < record && i < index.count(); ++i) {
    // The type comes from the index, so only control records are read.
    if (index.type(i) != kRecordCtrl) continue;
    if (!index.read(i, &r)) return false;
    if (is_session_start(kRecordCtrl, r.data.data(), r.data.size())) *sessions += 1;
  }
  return true;
}

ExportStatus export_records(const RecordIndex& index, const std::vector<RecordRange>& ranges,
                            const ExportOptions& options, const WriteSink& sink, const ExportProgress& progress) {
  ChunkedWriter out(sink, options.encoding);
  RecordRows rows(out, options);
  std::vector<RecordRange> all = ranges;
  if (all.empty()) all.push_back({0, index.count()});
  uint64_t done = 0;
  uint64_t counted = 0;  // rows has counted the sessions before this position
  for (const RecordRange& range : all) {
    const uint64_t last = std::min(range.last, index.count());
    if (range.first >= last) continue;
    if (options.session) {
      // Only the records between the ranges are counted here.
      uint64_t sessions = 0;
      // After a range 0 to 10, a range from 50 needs only records 10 to 49 looked through. The
      // count is right only for ranges in ascending order that do not overlap.
      if (!sessions_before(index, range.first, &sessions, counted)) return finished(out, true);
      rows.set_sessions(rows.sessions() + sessions);
    }
    RecordCursor cursor(index, range.first);
    RecordView record;
    for (uint64_t i = range.first; i < last; ++i) {
      if (!cursor.next(&record)) return finished(out, true);
      rows.add(record);
      if (++done % kProgressEvery == 0) {
        // Looked at here so that a sink that fails early does not let the whole file be read
        // first.
        if (out.failed()) return finished(out, false);
        if (progress && !progress(i, index.count())) {
          out.finish();
          return ExportStatus::cancelled;
        }
      }
    }
    counted = last;
  }
  return finished(out, false);
}

ExportStatus export_lines(const RecordIndex& index, LineFormat format, const ExportOptions& options,
                          const WriteSink& sink, const ExportProgress& progress) {
  ChunkedWriter out(sink, options.encoding);
  if (format == LineFormat::csv) csv_line_heading(&out.text());
  StreamReader reader(index);
  StreamLine line;
  uint64_t done = 0;
  while (reader.next(&line)) {
    if (!options.session || *options.session == line.session) {
      std::string& text = out.text();
      if (format == LineFormat::csv) {
        csv_line_row(line, &text, options.spreadsheet);
      } else {
        if (format == LineFormat::shown) {
          // Kept as a position, not a pointer, because the append may move the buffer. show_bytes
          // then writes over the bytes just added.
          const size_t at = text.size();
          text += line.bytes;
          show_bytes(text.data() + at, reinterpret_cast<const uint8_t*>(line.bytes.data()), line.bytes.size());
        } else {
          text += line.bytes;
        }
        text += '\n';
      }
      out.maybe_flush();
    } else if (line.session > *options.session) {
      break;  // the sessions come in order
    }
    // Lines the filter skips count as well, so progress is told and cancelling works while earlier
    // sessions are passed over.
    if (++done % kProgressEvery == 0) {
      if (out.failed()) return finished(out, false);
      if (progress && !progress(reader.position().record, index.count())) {
        out.finish();
        return ExportStatus::cancelled;
      }
    }
  }
  return finished(out, reader.cut());
}

}  // namespace recordfile
