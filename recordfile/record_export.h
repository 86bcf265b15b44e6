// Exports of a record file, streamed: the records as CSV rows and the
// stream's lines as text or CSV rows, for qx-records and the viewer alike.
// They go through a ChunkedWriter to a sink of the caller's (a file, a
// QSaveFile), so that memory stays at a few MiB whatever the file's size,
// and tell their progress to a callback that may cancel. They run on any
// thread over a complete index.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "recordfile/chunked_writer.h"
#include "recordfile/record_index.h"
#include "recordfile/text_encoding.h"

namespace recordfile {

struct ExportOptions {
  TextEncoding encoding = TextEncoding::utf8;
  // Keeps a text cell that begins with =, +, - or @ from being taken as a
  // formula by a spreadsheet (a ' before it); off: the data as recorded.
  bool spreadsheet = false;
  bool hex = false;  // records: the data as hexadecimal digits
  // Only the records or lines of this session (1 for the first CTRL start
  // record's; 0 for what comes before any). Unset: all.
  std::optional<uint64_t> session;
};

// Told every few thousand rows: work done and the total (both in records of
// the index); false cancels the export.
using ExportProgress = std::function<bool(uint64_t done, uint64_t total)>;

enum class ExportStatus {
  done,
  cancelled,     // by the progress callback
  write_failed,  // the sink refused a piece
  cut,           // the file was cut while it was read
};

// A range of index positions, `last` not included.
struct RecordRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

// The records of `ranges` (in order, not overlapping; empty: every record)
// as CSV rows after the heading (csv_writer.h).
ExportStatus export_records(const RecordIndex& index, const std::vector<RecordRange>& ranges,
                            const ExportOptions& options, const WriteSink& sink, const ExportProgress& progress = {});

enum class LineFormat {
  text,   // each line as recorded, with a LF
  shown,  // control bytes as "."
  csv,    // CSV rows "line,record,session,text"
};

// The stream's lines.
ExportStatus export_lines(const RecordIndex& index, LineFormat format, const ExportOptions& options,
                          const WriteSink& sink, const ExportProgress& progress = {});

// Writes record rows one after the other, as a pass over the file meets
// the records (qx-records csv writes them while the index is built), and
// keeps count of the sessions for a session filter.
class RecordRows {
 public:
  // Writes the heading.
  RecordRows(ChunkedWriter& out, const ExportOptions& options);
  // Begins after `sessions` CTRL start records (a pass that begins in the
  // middle of the file: sessions_before()).
  void set_sessions(uint64_t sessions) { sessions_ = sessions; }
  // The CTRL start records counted so far.
  uint64_t sessions() const { return sessions_; }
  // The record's row, unless the session filter leaves it out.
  void add(const RecordView& record);

 private:
  ChunkedWriter& out_;
  const ExportOptions& options_;
  uint64_t sessions_ = 0;
};

// The number of CTRL start records before index position `record`, from
// position `from` on. False when the file could not be read.
bool sessions_before(const RecordIndex& index, uint64_t record, uint64_t* sessions, uint64_t from = 0);

}  // namespace recordfile
