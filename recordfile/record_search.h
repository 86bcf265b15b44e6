// Search over the records or the stream for text, hex bytes or a regular
// expression; next and previous hit from a place, and the number of hits,
// each cancellable with progress.
//
// Over the records, text and hex bytes are searched in the DATA records
// joined, as the logger cut the instrument's bytes into records by time: a
// hit may begin in one DATA record and end in a later one, and is found at
// the record where it begins; every other record (the option and comment
// records included) is searched by itself. A regular expression is matched
// in each record by itself. Over the stream the DATA bytes are searched
// joined too; a regular expression is matched within each line, as a
// line-oriented tool would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "recordfile/pattern.h"
#include "recordfile/record_index.h"

namespace recordfile {

enum class SearchKind {
  text,   // the bytes of the text
  hex,    // hexadecimal bytes: pairs of digits, blanks between pairs allowed ("0D 0A", "0d0a")
  regex,  // a regular expression (pattern.h)
};
enum class SearchScope { records, stream };

struct SearchQuery {
  SearchKind kind = SearchKind::text;
  SearchScope scope = SearchScope::records;
  std::string pattern;
  bool ignore_case = false;  // text (ASCII letters) and regex
};

// A hit: where it begins, in record data coordinates, and its length in
// bytes (over the stream it may run on into later DATA records).
struct SearchHit {
  uint64_t record = 0;
  uint32_t offset = 0;
  uint64_t length = 0;
  bool operator==(const SearchHit&) const = default;
};

// A place in the file between hits: before byte `offset` of record
// `record`'s data. {0, 0} is the start; {index.count(), 0} the end.
struct SearchPlace {
  uint64_t record = 0;
  uint32_t offset = 0;
};

struct SearchProgress {
  uint64_t records_done = 0;  // records looked at
  uint64_t records_total = 0;
  uint64_t hits = 0;  // count(): hits so far
};
// Returns false to cancel.
using SearchProgressFn = std::function<bool(const SearchProgress&)>;

struct SearchOutcome {
  enum class Status { found, not_found, cancelled, cut };
  Status status = Status::not_found;
  SearchHit hit;
};

struct CountOutcome {
  enum class Status { done, cancelled, cut };
  Status status = Status::done;
  uint64_t hits = 0;  // also when cancelled: those found so far
};

class RecordSearch {
 public:
  struct Made {
    std::unique_ptr<RecordSearch> search;  // null on failure
    std::string error;                     // "empty search", "bad hex bytes", "bad regular expression ..."
  };
  static Made make(const SearchQuery& query);
  ~RecordSearch();

  // The first hit that begins at `from` or after it.
  SearchOutcome next(const RecordIndex& index, SearchPlace from, const SearchProgressFn& progress = {}) const;
  // The last hit that begins before `before`.
  SearchOutcome previous(const RecordIndex& index, SearchPlace before, const SearchProgressFn& progress = {}) const;
  // The number of hits in the whole file; hits do not overlap (the next one
  // is looked for after the end of the one before).
  CountOutcome count(const RecordIndex& index, const SearchProgressFn& progress = {}) const;
  // Calls `hit` with each of those hits in order until it returns false
  // (then Status::cancelled).
  CountOutcome each(const RecordIndex& index, const std::function<bool(const SearchHit&)>& hit,
                    const SearchProgressFn& progress = {}) const;

  const SearchQuery& query() const { return query_; }

 private:
  RecordSearch() = default;
  struct Impl;
  SearchQuery query_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace recordfile
