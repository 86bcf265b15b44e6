// The record index: where each record of a file begins, found in one pass
// over the file, without copying the file.
//
// Per record it keeps the file offset (8 bytes), the type (2 bytes) and a
// few flags (1 byte); everything else is read from the file on demand. The
// three formats give records this way:
//   binary  the file's records, header and data as written, each checked:
//           its CRC against record_crc, its length against the file's end,
//           its counter against the one before. After a damaged record
//           the index finds the next place where a good record begins (a
//           good CRC, a known type, a length that fits, a counter that goes
//           on) and keeps the bytes between as one damaged entry;
//   ascii   one record per listing line: DATA lines give type 3 and the
//           shown text as data (a listing keeps no control bytes), CTRL
//           lines type 4 and the control code and argument rebuilt from the
//           text ("(start V2.3)": 2, 0x23); "????" lines and lines that do
//           not read as listing lines get kTypeUnknown;
//   raw     the file as DATA pieces of kRawPieceSize bytes, in order.
//
// Building is incremental: step() indexes the next stretch of the file, so
// that a viewer can build the index in a worker thread and show the first
// records at once. One thread builds; any thread may meanwhile read the
// records below count().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recordfile/byte_source.h"
#include "recordfile/corruption_reporter.h"
#include "recordfile/file_kind.h"

namespace recordfile {

// Record flags.
// binary: damaged, the crc field is not record_crc of the record. A damaged
// record is one region of the file: from its header up to the place where
// good records begin again (or the end), as one entry.
constexpr uint8_t kFlagCrcMismatch = 1;
constexpr uint8_t kFlagPastEnd = 2;      // binary: its length runs past the end of the file
constexpr uint8_t kFlagUnknownType = 4;  // a type that is none of 0, 1, 2, 3, 4, 0xFF
constexpr uint8_t kFlagMalformed = 8;    // ascii: the line does not read as a listing line
constexpr uint8_t kFlagCut = 16;         // the file was cut while open: the record could not be read
constexpr uint8_t kFlagCounterGap = 32;  // binary: a good record whose counter does not follow the one before

// The type of an ascii "????" line or an unreadable one (no file type).
constexpr uint16_t kTypeUnknown = 0xFFFF;

// Size of the pieces a raw file is indexed in.
constexpr uint32_t kRawPieceSize = 65536;

struct RecordInfo {
  uint64_t number = 0;  // position in the index, from 0
  uint64_t offset = 0;  // file offset: binary the header, ascii the line, raw the piece
  uint16_t type = 0;
  uint32_t counter = 0;  // binary: the counter field; ascii: the listing's number; raw: the piece number
  uint32_t length = 0;   // data bytes the record says it has
  // Data bytes the file holds for it: less than length only with
  // kFlagPastEnd, or for a damaged region that ends before its length.
  uint32_t available = 0;
  uint16_t crc = 0;  // binary: the crc field; otherwise 0
  uint8_t flags = 0;
  bool crc_ok() const { return (flags & (kFlagCrcMismatch | kFlagPastEnd | kFlagCut)) == 0; }
};

struct Record {
  RecordInfo info;
  std::vector<uint8_t> data;  // `info.available` bytes
};

// A record as a pass over the file meets it: its header fields and its
// info.available data bytes, valid only during the call.
struct RecordView {
  RecordInfo info;
  const uint8_t* data = nullptr;
};

struct IndexProgress {
  uint64_t bytes_done = 0;   // file bytes passed
  uint64_t bytes_total = 0;  // the file's size
  uint64_t records = 0;      // records indexed
};

class RecordIndex {
 public:
  // Indexes `source` as a file of `kind`. The source and the reporter must
  // outlive the index. The reporter (may be null) hears of every damaged
  // record once, while it is indexed.
  RecordIndex(const ByteSource& source, FileKind kind, CorruptionReporter* reporter = nullptr);
  ~RecordIndex();
  RecordIndex(const RecordIndex&) = delete;
  RecordIndex& operator=(const RecordIndex&) = delete;

  // A binary file only: `visit` is called with every record as it is
  // indexed, so that a single pass over the file can both index it and use
  // its records (qx-records csv). Set it before the first step.
  void visit_records(std::function<void(const RecordView&)> visit);

  // Indexes on until about `budget` more bytes of the file have been passed
  // or the end is reached. Returns true while work remains. Builder thread.
  bool step(uint64_t budget = uint64_t(1) << 22);
  // Steps until the end, calling `progress` after each step; when it
  // returns false the build stops there (and may be continued by another
  // call). Returns complete(). Builder thread.
  bool build(const std::function<bool(const IndexProgress&)>& progress = {});

  // Any thread.
  bool complete() const { return complete_.load(std::memory_order_acquire); }
  uint64_t count() const { return count_.load(std::memory_order_acquire); }
  IndexProgress progress() const;

  FileKind kind() const { return kind_; }
  const ByteSource& source() const { return source_; }

  // For i below count(), from memory, any thread.
  uint64_t offset(uint64_t i) const;
  uint16_t type(uint64_t i) const;
  uint8_t flags(uint64_t i) const;

  // Header fields of record i, read from the file (for ascii the line is
  // read as well). False when i is not below count() or the file was cut
  // (then out->flags has kFlagCut).
  bool info(uint64_t i, RecordInfo* out) const;
  // Record i with its data. False as for info().
  bool read(uint64_t i, Record* out) const;

  // Once complete: the bytes at the end that form no record (binary: a
  // header cut short; ascii: a last line without its LF is a record and
  // leaves none), and whether the file was found cut while indexing (the
  // index then ends where the file could no longer be read).
  uint64_t tail_offset() const { return tail_offset_; }
  uint64_t tail_bytes() const { return tail_bytes_; }
  bool cut() const { return cut_; }

 private:
  struct Impl;
  const ByteSource& source_;
  FileKind kind_;
  std::unique_ptr<Impl> impl_;
  std::atomic<uint64_t> count_{0};
  std::atomic<bool> complete_{false};
  uint64_t tail_offset_ = 0;
  uint64_t tail_bytes_ = 0;
  bool cut_ = false;
};

// A short name of a record type: "start", "options", "comment", "DATA",
// "CTRL", "end", "????" (kTypeUnknown), or the number for any other type.
std::string record_type_name(uint16_t type);

}  // namespace recordfile
