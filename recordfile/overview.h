// The overview of a record file: what the card recorded and what is wrong
// with the file, gathered from a complete record index.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recordfile/record_index.h"

namespace recordfile {

// A recording session: a CTRL start record and the logger's version.
struct Session {
  uint64_t record = 0;  // record number
  uint64_t offset = 0;  // file offset of the record
  uint8_t version = 0;  // major in the high four bits, minor in the low four
  int major() const { return version >> 4; }
  int minor() const { return version & 0x0F; }
};

// A CTRL error record.
struct CtrlError {
  uint64_t record = 0;
  uint64_t offset = 0;
  uint8_t number = 0;
};

// A damaged region: a record whose CRC or length fails, up to where good
// records begin again.
struct BadRecord {
  uint64_t record = 0;
  uint64_t offset = 0;
  uint8_t flags = 0;   // kFlagCrcMismatch, kFlagPastEnd, kFlagCut
  uint64_t bytes = 0;  // the region's length in the file
};

// A good record whose counter does not follow the one before it.
struct CounterGap {
  uint64_t record = 0;
  uint64_t offset = 0;
  uint32_t counter = 0;   // its counter
  uint32_t previous = 0;  // the counter of the record before it
};

constexpr size_t kMaxListed = 100000;

struct Overview {
  FileKind kind = FileKind::raw;
  uint64_t file_size = 0;
  uint64_t records = 0;  // binary and ascii: records; raw: pieces

  // The card's option text and comment: from the binary file's option and
  // comment records, else from the files beside it that the desktop front
  // end writes (the record file's name with ".opt" and ".txt").
  bool has_options = false;
  std::string options;
  std::string options_path;  // empty: from the record file itself
  bool has_comment = false;
  std::string comment;
  std::string comment_path;  // empty: from the record file itself

  std::map<uint16_t, uint64_t> type_counts;  // records by type
  uint64_t data_bytes = 0;                   // data bytes of the DATA records
  // The lists hold the first kMaxListed of each; the totals count all.
  std::vector<Session> sessions;
  std::vector<CtrlError> errors;
  std::vector<BadRecord> bad_records;  // CRC mismatch, length past the end, unreadable
  std::vector<CounterGap> counter_gaps;
  uint64_t session_total = 0;
  uint64_t error_total = 0;
  uint64_t bad_total = 0;
  uint64_t counter_gap_total = 0;
  uint64_t crc_mismatches = 0;
  uint64_t past_end = 0;
  uint64_t unknown_types = 0;  // records flagged kFlagUnknownType
  uint64_t malformed = 0;      // ascii lines that are no listing lines

  // Binary: whether the start-of-file, option, comment and end-of-file
  // records are where they belong (a file without its end record was cut
  // short or the reading failed).
  bool has_start = false;
  bool has_end = false;
  uint64_t tail_bytes = 0;  // bytes at the end that form no record
  bool cut = false;         // the file was cut while it was read
  bool changed = false;     // the file on disk changed since it was opened
};

// Gathers the overview from a complete index. `path` is the record file's
// name, for the files beside it (empty: none are looked for). `progress`
// gets the records done and may cancel by returning false; false then.
bool build_overview(const RecordIndex& index, const std::string& path, Overview* out,
                    const std::function<bool(uint64_t done, uint64_t total)>& progress = {});

// Why a damaged region is one: "CRC mismatch", "length runs past the end
// of the file", "unreadable: the file was cut".
std::string bad_record_reason(uint8_t flags);

// The overview as text for a console, in English, one fact per line.
std::string overview_text(const Overview& overview);

}  // namespace recordfile
