// Random access to the stream's lines: the place of every 256th line, so
// that any line is found by reading at most 255 lines from the nearest
// place before it. Built incrementally and cancellable, like the record
// index, over a complete record index; one thread builds, any thread may
// read the lines below count().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "recordfile/stream_reader.h"

namespace recordfile {

struct LineIndexProgress {
  uint64_t records_done = 0;
  uint64_t records_total = 0;
  uint64_t lines = 0;
};

class LineIndex {
 public:
  explicit LineIndex(const RecordIndex& index);
  ~LineIndex();
  LineIndex(const LineIndex&) = delete;
  LineIndex& operator=(const LineIndex&) = delete;

  // Reads on for about `lines` more lines; true while work remains.
  bool step(uint64_t lines = 65536);
  // Steps until the end; `progress` returning false stops (a later call
  // continues). Returns complete().
  bool build(const std::function<bool(const LineIndexProgress&)>& progress = {});

  bool complete() const { return complete_.load(std::memory_order_acquire); }
  uint64_t count() const { return count_.load(std::memory_order_acquire); }
  // Whether the file was found cut while building.
  bool cut() const { return cut_; }

  // Lines first .. first + n - 1 (fewer at the end) appended to `out`;
  // false when first is not below count() or the file could not be read.
  bool lines(uint64_t first, size_t n, std::vector<StreamLine>* out) const;
  bool line(uint64_t n, StreamLine* out) const;

  // The number of the line that holds byte `offset` of record `record`'s
  // data (or, for a record that is no DATA record, the first line after
  // it). count() when there is none.
  uint64_t line_at(uint64_t record, uint32_t offset) const;

 private:
  struct Impl;
  const RecordIndex& index_;
  std::unique_ptr<Impl> impl_;
  std::atomic<uint64_t> count_{0};
  std::atomic<bool> complete_{false};
  bool cut_ = false;
};

}  // namespace recordfile
