#include "recordfile/record_search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "cardformat/record_format.h"
#include "recordfile/record_cursor.h"
#include "recordfile/record_file_format.h"
#include "recordfile/stream_reader.h"

namespace recordfile {

namespace {

using Status = SearchOutcome::Status;

// The stream is searched in stretches of about this many bytes.
constexpr size_t kStretch = size_t(1) << 20;
// Progress is told (and cancelling looked at) every this many records.
constexpr uint64_t kProgressEvery = 16384;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool parse_hex(std::string_view text, std::string* bytes) {
  bytes->clear();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || !is_hex_digit(text[i]) || !is_hex_digit(text[i + 1])) return false;
    bytes->push_back(char(hex_value(text[i]) << 4 | hex_value(text[i + 1])));
    i += 2;
  }
  return !bytes->empty();
}

// A regular expression that matches `text` literally.
std::string quoted(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == '\0') {
      out += "\\x00";
      continue;
    }
    if (!word && uint8_t(c) < 0x80) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool before(uint64_t r1, uint64_t o1, uint64_t r2, uint64_t o2) { return r1 < r2 || (r1 == r2 && o1 < o2); }

// Number of data bytes of record i.
uint64_t data_length(const RecordIndex& index, uint64_t i) {
  if (i + 1 < index.count() && (index.flags(i) & kFlagCrcMismatch) == 0) {
    if (index.kind() == FileKind::binary) return index.offset(i + 1) - index.offset(i) - kHeaderSize;
    if (index.kind() == FileKind::raw) return index.offset(i + 1) - index.offset(i);
  }
  RecordInfo info;
  index.info(i, &info);
  return info.available;
}

struct Progress {
  const SearchProgressFn& fn;
  const RecordIndex& index;
  uint64_t last = 0;
  // False when the caller cancels.
  bool at(uint64_t record, uint64_t hits = 0) {
    if (!fn || record - last < kProgressEvery) return true;
    last = record;
    return fn({record, index.count(), hits});
  }
};

// What a query looks for, compiled.
struct Matcher {
  std::string needle;                // literal search: the bytes
  std::unique_ptr<Pattern> pattern;  // regular expression, or a caseless literal
  bool literal = true;               // hits have the needle's length
  bool by_line = false;              // stream scope, regex: matched within lines

  // The first hit in `subject` beginning at `from` or later: its begin and
  // length; false when there is none.
  bool find(std::string_view subject, size_t from, size_t* begin, size_t* length) const {
    if (from > subject.size()) return false;
    if (!pattern) {
      if (needle.size() > subject.size() - from) return false;
      const void* hit = memmem(subject.data() + from, subject.size() - from, needle.data(), needle.size());
      if (hit == nullptr) return false;
      *begin = size_t(static_cast<const char*>(hit) - subject.data());
      *length = needle.size();
      return true;
    }
    Pattern::Span span;
    if (!pattern->find(subject, from, &span)) return false;
    *begin = span.begin;
    *length = span.end - span.begin;
    return true;
  }
  // Calls `hit(begin, length)` for every hit (not overlapping) beginning at
  // `from` or later, until it returns false.
  template <typename Fn>
  void each(std::string_view subject, size_t from, Fn&& hit) const {
    size_t begin = 0, length = 0;
    while (find(subject, from, &begin, &length)) {
      if (!hit(begin, length)) return;
      from = begin + std::max<size_t>(length, 1);
    }
  }
};

}  // namespace

struct RecordSearch::Impl : Matcher {};

RecordSearch::Made RecordSearch::make(const SearchQuery& query) {
  Made made;
  std::unique_ptr<RecordSearch> search(new RecordSearch());
  search->query_ = query;
  search->impl_ = std::make_unique<Impl>();
  Impl& m = *search->impl_;
  if (query.pattern.empty()) {
    made.error = "empty search";
    return made;
  }
  if (query.kind == SearchKind::hex) {
    if (!parse_hex(query.pattern, &m.needle)) {
      made.error = "bad hex bytes (pairs of hexadecimal digits, such as 0D 0A)";
      return made;
    }
  } else if (query.kind == SearchKind::text) {
    m.needle = query.pattern;
    if (query.ignore_case) {
      Pattern::Made p = Pattern::make(quoted(query.pattern), true);
      if (!p.pattern) {
        made.error = p.error;
        return made;
      }
      m.pattern = std::move(p.pattern);
    }
  } else {
    Pattern::Made p = Pattern::make(query.pattern, query.ignore_case);
    if (!p.pattern) {
      made.error = p.error;
      return made;
    }
    m.pattern = std::move(p.pattern);
    m.literal = false;
    m.by_line = query.scope == SearchScope::stream;
  }
  made.search = std::move(search);
  return made;
}

RecordSearch::~RecordSearch() = default;

namespace {

// ---- Over the records: each record's data by itself.

// Calls visit(i, data) for the records from `first` on, in order, until it
// returns false; Status::cut or cancelled when reading or the caller stop.
template <typename Visit>
Status walk_records(const RecordIndex& index, uint64_t first, Progress& progress, Visit&& visit) {
  RecordCursor cursor(index, first);
  RecordView record;
  for (uint64_t i = first; i < index.count(); ++i) {
    if (!progress.at(i)) return Status::cancelled;
    if (!cursor.next(&record)) return Status::cut;
    const std::string_view data(reinterpret_cast<const char*>(record.data), record.info.available);
    if (!visit(i, data)) return Status::found;
  }
  return Status::not_found;
}

// ---- Over the stream, literally: the DATA bytes joined in stretches.

struct Piece {
  size_t at;  // position in the stretch
  uint64_t record;
  uint64_t offset;
};

class Stretches {
 public:
  Stretches(const RecordIndex& index, uint64_t record, uint64_t offset, size_t keep)
      : index_(index), record_(record), offset_(offset), keep_(keep), cursor_(index, record) {}

  // The next stretch: the bytes kept from the last one and more; false at
  // the end of the stream (or when cut() / the caller's progress stops it).
  bool next(Progress& progress) {
    if (done_) return false;
    // Keep the last keep_ bytes, which a hit may begin in.
    if (!bytes_.empty()) {
      const size_t drop = bytes_.size() > keep_ ? bytes_.size() - keep_ : 0;
      bytes_.erase(0, drop);
      std::vector<Piece> kept;
      for (size_t k = 0; k < pieces_.size(); ++k) {
        const size_t end = k + 1 < pieces_.size() ? pieces_[k + 1].at : drop + bytes_.size();
        if (end <= drop) continue;
        Piece p = pieces_[k];
        if (p.at < drop) {
          p.offset += drop - p.at;
          p.at = drop;
        }
        p.at -= drop;
        kept.push_back(p);
      }
      pieces_ = std::move(kept);
    }
    fresh_ = bytes_.size();
    RecordView record;
    while (bytes_.size() < kStretch + keep_ && record_ < index_.count()) {
      if (!progress.at(record_)) {
        cancelled_ = true;
        return false;
      }
      // Every record passes through the cursor, so that it reads on in
      // order.
      if (cursor_.position() != record_) cursor_ = RecordCursor(index_, record_);
      if (!cursor_.next(&record)) {
        cut_ = true;
        return false;
      }
      if (index_.type(record_) == kRecordData) {
        if (offset_ < record.info.available) {
          pieces_.push_back({bytes_.size(), record_, offset_});
          bytes_.append(reinterpret_cast<const char*>(record.data) + offset_, record.info.available - offset_);
        }
      }
      record_ += 1;
      offset_ = 0;
    }
    last_ = record_ >= index_.count();
    if (last_) done_ = true;
    return bytes_.size() > fresh_ || (last_ && !bytes_.empty());
  }
  std::string_view bytes() const { return bytes_; }
  // Hits that begin before this position belong to this stretch; the rest
  // are looked for again in the next one (with the kept bytes).
  size_t limit() const { return last_ ? bytes_.size() : bytes_.size() - std::min(bytes_.size(), keep_); }
  bool last() const { return last_; }
  bool cut() const { return cut_; }
  bool cancelled() const { return cancelled_; }
  // The record and offset of position `at`.
  std::pair<uint64_t, uint64_t> place(size_t at) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at, [](size_t a, const Piece& p) { return a < p.at; });
    const Piece& p = *(it - 1);
    return {p.record, p.offset + (at - p.at)};
  }

 private:
  const RecordIndex& index_;
  uint64_t record_;
  uint64_t offset_;
  size_t keep_;
  std::string bytes_;
  std::vector<Piece> pieces_;
  size_t fresh_ = 0;
  bool last_ = false;
  bool done_ = false;
  bool cut_ = false;
  bool cancelled_ = false;
  RecordCursor cursor_;
};

// ---- Over the stream, by line.

// Where the line that holds byte `offset` of record `record` begins: back
// over the DATA bytes to the line end or session start before it (at most
// about one longest line back).
StreamPosition line_start_before(const RecordIndex& index, uint64_t record, uint64_t offset) {
  StreamPosition start;
  Record data;
  uint64_t walked = 0;
  uint64_t r = record;
  uint64_t end = offset;  // bytes of record r before the place
  if (r >= index.count()) {
    if (index.count() == 0) return start;
    r = index.count() - 1;
    end = ~uint64_t(0);
  }
  for (;;) {
    const uint16_t type = index.type(r);
    if (type == kRecordCtrl && index.kind() != FileKind::raw) {
      if (index.read(r, &data) && is_session_start(type, data.data.data(), data.data.size())) {
        start.record = r + 1;
        return start;
      }
    } else if (type == kRecordData) {
      if (!index.read(r, &data)) {
        start.record = r;
        return start;
      }
      const uint64_t n = std::min<uint64_t>(end, data.data.size());
      for (uint64_t k = n; k > 0; --k) {
        const uint8_t b = data.data[k - 1];
        if (b == '\n' || b == '\r') {
          start.record = r;
          start.offset = uint32_t(k);
          if (k == data.data.size()) {
            start.record = r + 1;
            start.offset = 0;
            start.after_cr = b == '\r';
          }
          return start;
        }
      }
      walked += n;
      if (index.kind() == FileKind::ascii || walked > kMaxLineLength) {
        start.record = r;
        return start;
      }
    }
    if (r == 0) return start;
    r -= 1;
    end = ~uint64_t(0);
  }
}

// The place of byte `k` of a line that begins at (record, offset): over the
// DATA records the line runs through.
std::pair<uint64_t, uint64_t> advance(const RecordIndex& index, uint64_t record, uint64_t offset, uint64_t k) {
  for (;;) {
    if (record >= index.count()) return {record, 0};
    if (index.type(record) == kRecordData) {
      const uint64_t length = data_length(index, record);
      if (offset + k < length) return {record, offset + k};
      k -= length - offset;
    }
    record += 1;
    offset = 0;
  }
}

// Calls hit(h) for every hit over the stream that begins at `from` or
// later, in order and not overlapping, until it returns false (then
// Status::found).
template <typename Hit>
Status stream_hits(const Matcher& m, const RecordIndex& index, SearchPlace from, Progress& progress, Hit&& hit) {
  if (!m.by_line) {
    const size_t keep = m.needle.size() - 1;
    Stretches stretches(index, from.record, from.offset, keep);
    size_t resume = 0;  // where in the stretch the next hit may begin
    while (stretches.next(progress)) {
      const std::string_view bytes = stretches.bytes();
      const size_t limit = stretches.limit();
      size_t next_from = resume;
      bool stopped = false;
      m.each(bytes, resume, [&](size_t begin, size_t length) {
        if (begin >= limit) return false;
        next_from = begin + std::max<size_t>(length, 1);
        const auto [r, o] = stretches.place(begin);
        if (!hit(SearchHit{r, uint32_t(o), length})) {
          stopped = true;
          return false;
        }
        return true;
      });
      if (stopped) return Status::found;
      // The next stretch begins with this one's last `keep` bytes; a hit
      // that ended inside them must not be found again.
      const size_t dropped = bytes.size() - std::min(bytes.size(), keep);
      resume = next_from > dropped ? next_from - dropped : 0;
      if (stretches.last()) break;
    }
    return stretches.cut() ? Status::cut : stretches.cancelled() ? Status::cancelled : Status::not_found;
  }
  StreamReader reader(index);
  reader.seek(line_start_before(index, from.record, from.offset));
  StreamLine line;
  while (reader.next(&line)) {
    if (!progress.at(reader.position().record)) return Status::cancelled;
    bool stopped = false;
    m.each(line.bytes, 0, [&](size_t begin, size_t length) {
      const auto [r, o] = advance(index, reader.line_record(), reader.line_offset(), begin);
      if (before(r, o, from.record, from.offset)) return true;
      if (!hit(SearchHit{r, uint32_t(o), length})) {
        stopped = true;
        return false;
      }
      return true;
    });
    if (stopped) return Status::found;
  }
  return reader.cut() ? Status::cut : Status::not_found;
}

// The same over the records, each by itself.
template <typename Hit>
Status record_hits(const Matcher& m, const RecordIndex& index, SearchPlace from, Progress& progress, Hit&& hit) {
  return walk_records(index, from.record, progress, [&](uint64_t i, std::string_view data) {
    bool stopped = false;
    m.each(data, i == from.record ? from.offset : 0, [&](size_t begin, size_t length) {
      if (!hit(SearchHit{i, uint32_t(begin), length})) {
        stopped = true;
        return false;
      }
      return true;
    });
    return !stopped;
  });
}

// Over the records with text or hex bytes: the DATA records joined, as the
// instrument's bytes were cut into records by time, not by meaning (a hit
// may begin in one and end in a later one, and counts at the record where
// it begins), every other record by itself; in order.
template <typename Hit>
Status literal_record_hits(const Matcher& m, const RecordIndex& index, SearchPlace from, Progress& progress,
                           Hit&& hit) {
  uint64_t next_other = from.record;  // the records other than DATA are looked at up to here
  Record record;
  Status failed = Status::not_found;
  // These are read one by one from all over the file: what lies behind is
  // handed back, as the stream's pass does with its part.
  ReleaseBehind release(index.source(), next_other < index.count() ? index.offset(next_other) : 0);
  // Hands on the hits of the other records below `limit`; false to stop.
  auto others_before = [&](uint64_t limit) {
    for (; next_other < limit; ++next_other) {
      if (index.type(next_other) == kRecordData) continue;
      release.at(index.offset(next_other));
      if (!index.read(next_other, &record)) {
        failed = Status::cut;
        return false;
      }
      const std::string_view data(reinterpret_cast<const char*>(record.data.data()), record.data.size());
      bool stopped = false;
      const uint64_t i = next_other;
      m.each(data, i == from.record ? from.offset : 0, [&](size_t begin, size_t length) {
        stopped = !hit(SearchHit{i, uint32_t(begin), length});
        return !stopped;
      });
      if (stopped) {
        failed = Status::found;
        return false;
      }
    }
    return true;
  };
  bool stopped = false;
  const Status status = stream_hits(m, index, from, progress, [&](const SearchHit& h) {
    if (!others_before(h.record) || !hit(h)) {
      stopped = true;
      return false;
    }
    return true;
  });
  if (stopped) return failed == Status::cut ? Status::cut : Status::found;
  if (status != Status::not_found) return status;
  if (!others_before(index.count())) return failed;
  return Status::not_found;
}

template <typename Hit>
Status all_hits(const Matcher& m, SearchScope scope, const RecordIndex& index, SearchPlace from, Progress& progress,
                Hit&& hit) {
  if (scope == SearchScope::stream) return stream_hits(m, index, from, progress, hit);
  if (m.literal) return literal_record_hits(m, index, from, progress, hit);
  return record_hits(m, index, from, progress, hit);
}

}  // namespace

SearchOutcome RecordSearch::next(const RecordIndex& index, SearchPlace from, const SearchProgressFn& fn) const {
  SearchOutcome out;
  Progress progress{fn, index, from.record};
  out.status = all_hits(*impl_, query_.scope, index, from, progress, [&](const SearchHit& h) {
    out.hit = h;
    return false;
  });
  return out;
}

SearchOutcome RecordSearch::previous(const RecordIndex& index, SearchPlace limit, const SearchProgressFn& fn) const {
  SearchOutcome out;
  const Impl& m = *impl_;
  const uint64_t n = index.count();
  if (n == 0) return out;
  if (limit.record >= n) limit = {n, 0};
  if (query_.scope == SearchScope::records && !m.literal) {
    // Each record by itself: backwards, record by record.
    Record record;
    uint64_t i = limit.record < n ? limit.record : n - 1;
    for (uint64_t done = 0;; --i, ++done) {
      if (fn && done % kProgressEvery == kProgressEvery - 1 && !fn({done, n, 0})) {
        out.status = Status::cancelled;
        return out;
      }
      if (!index.read(i, &record)) {
        out.status = Status::cut;
        return out;
      }
      const std::string_view data(reinterpret_cast<const char*>(record.data.data()), record.data.size());
      const uint64_t end = i == limit.record ? limit.offset : ~uint64_t(0);
      bool found = false;
      m.each(data, 0, [&](size_t begin, size_t length) {
        if (begin >= end) return false;
        out.hit = {i, uint32_t(begin), length};
        found = true;
        return true;
      });
      if (found) {
        out.status = Status::found;
        return out;
      }
      if (i == 0) return out;
    }
  }
  // Over the stream (and the joined DATA records) hits can only be found
  // going forward: look through ever longer stretches before the limit for
  // the last hit before it.
  uint64_t window = 4096;
  uint64_t end_record = limit.record;
  uint64_t end_offset = limit.offset;
  Progress quiet{{}, index, 0};
  for (;;) {
    const uint64_t first = end_record > window ? end_record - window : 0;
    bool found = false;
    const Status status = all_hits(m, query_.scope, index, {first, 0}, quiet, [&](const SearchHit& h) {
      if (!before(h.record, h.offset, end_record, end_offset)) return false;
      out.hit = h;
      found = true;
      return true;
    });
    if (status == Status::cut) {
      out.status = Status::cut;
      return out;
    }
    if (found) {
      out.status = Status::found;
      return out;
    }
    if (first == 0) return out;
    if (fn && !fn({limit.record - first, limit.record, 0})) {
      out.status = Status::cancelled;
      return out;
    }
    end_record = first;
    end_offset = 0;
    window *= 4;
  }
}

CountOutcome RecordSearch::count(const RecordIndex& index, const SearchProgressFn& fn) const {
  return each(
      index, [](const SearchHit&) { return true; }, fn);
}

CountOutcome RecordSearch::each(const RecordIndex& index, const std::function<bool(const SearchHit&)>& hit,
                                const SearchProgressFn& fn) const {
  CountOutcome out;
  uint64_t hits = 0;
  SearchProgressFn counting;
  if (fn) counting = [&](const SearchProgress& p) { return fn({p.records_done, p.records_total, hits}); };
  Progress progress{counting, index, 0};
  bool stopped = false;
  const Status status = all_hits(*impl_, query_.scope, index, {0, 0}, progress, [&](const SearchHit& h) {
    ++hits;
    stopped = !hit(h);
    return !stopped;
  });
  out.hits = hits;
  out.status = status == Status::cut                    ? CountOutcome::Status::cut
               : status == Status::cancelled || stopped ? CountOutcome::Status::cancelled
                                                        : CountOutcome::Status::done;
  if (fn && out.status == CountOutcome::Status::done) fn({index.count(), index.count(), hits});
  return out;
}

}  // namespace recordfile
