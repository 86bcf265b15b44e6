// Reads the records of an index one after the other for a pass over the
// file: a binary file is copied in large windows instead of record by
// record, and the pages behind the pass are handed back. Much faster than
// RecordIndex::read() per record over millions of records.
#pragma once

#include <cstdint>
#include <vector>

#include "recordfile/record_index.h"

namespace recordfile {

class RecordCursor {
 public:
  explicit RecordCursor(const RecordIndex& index, uint64_t first = 0);

  // Windows begin small, for a reader that wants a few records from
  // somewhere (a viewer's screen of lines), and grow for a long pass.
  static constexpr size_t kFirstWindow = size_t(128) << 10;  // holds the longest record

  // The next record (its data valid until the next call); false at the end of the index or when the file can no
  // longer be read (then cut() is true).
  bool next(RecordView* view);
  bool cut() const { return cut_; }
  // The index position of the record next() gives next.
  uint64_t position() const { return next_; }

 private:
  // Record `i` read whole into record_ (what is no binary record, or longer
  // than a window); false, and cut, when it cannot be read.
  bool next_copied(uint64_t i, RecordView* view);

  const RecordIndex* index_;
  uint64_t next_;
  std::vector<uint8_t> window_;
  uint64_t window_start_ = 0;
  size_t window_length_ = 0;
  size_t window_size_ = kFirstWindow;  // the next window's size
  Record record_;                      // ascii and raw, and records longer than a window
  ReleaseBehind release_;
  bool cut_ = false;
};

}  // namespace recordfile
