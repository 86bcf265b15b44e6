// The stream: the DATA bytes of a file joined in order, as the instrument
// sent them, cut into lines at CR, LF or CR LF. The logger cuts records by
// its time-out, not by lines, so a line may begin in one record and end in
// another, and a CR at the end of one record and a LF at the start of the
// next make one line end.
//
// A CTRL start record begins a new recording session: a line still open
// there ends, and the next line is marked as the session's first. A line
// longer than kMaxLineLength bytes is cut there and marked as continued.
// Raw files have no sessions. An ascii listing kept no line ends of the
// stream (its DATA text shows them as "."), so there each DATA record is a
// line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "recordfile/record_cursor.h"
#include "recordfile/record_index.h"

namespace recordfile {

constexpr size_t kMaxLineLength = 65536;

// Where a line begins in the stream.
struct StreamPosition {
  uint64_t record = 0;         // index position of the record holding the line's first byte
  uint32_t offset = 0;         // the byte's offset in that record's data
  uint64_t line = 0;           // the line's number, from 0
  uint64_t session = 0;        // sessions begun before it (0 before the first CTRL start)
  bool session_start = false;  // the first line after a CTRL start
  bool after_cr = false;       // the previous line ended with a CR at the end of a record
  bool continued = false;      // the previous line was cut at kMaxLineLength
  bool operator==(const StreamPosition&) const = default;
};

struct StreamLine {
  uint64_t number = 0;
  // The record (index position) that holds the line's first byte; for an
  // empty line, the one that holds its line end. kNoRecord for a raw file.
  uint64_t record = 0;
  uint32_t offset = 0;   // the first byte's offset in the record's data
  uint64_t session = 0;  // as in StreamPosition
  bool session_start = false;
  bool continued = false;  // cut at kMaxLineLength: the next line goes on with it
  std::string bytes;       // without the line end
};

// Reads the lines one after the other from a complete index.
class StreamReader {
 public:
  explicit StreamReader(const RecordIndex& index);

  // The next line; false at the end of the stream or when the file can no
  // longer be read (then cut() is true).
  bool next(StreamLine* line);
  bool cut() const { return cut_; }

  // Where the next line begins; seek() goes back to such a place.
  StreamPosition position() const { return pos_; }
  // The record (index position, also for a raw file) and offset of the
  // first byte of the line next() returned last.
  uint64_t line_record() const { return line_record_; }
  uint32_t line_offset() const { return line_offset_; }
  void seek(const StreamPosition& position);

 private:
  bool load(uint64_t record);
  const RecordIndex& index_;
  StreamPosition pos_;
  std::unique_ptr<RecordCursor> cursor_;  // reads the records in order
  RecordView record_;                     // the loaded record
  uint64_t loaded_ = kNoRecord;
  uint64_t line_record_ = 0;
  uint32_t line_offset_ = 0;
  bool cut_ = false;
};

// The shown form of a line (or any bytes): control bytes as ".", the rule of
// the ascii listing.
std::string shown_text(std::string_view bytes);

}  // namespace recordfile
