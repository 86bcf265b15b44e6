#include "recordfile/stream_reader.h"

#include <cstring>

#include "cardformat/record_format.h"
#include "cardformat/record_text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace recordfile {

namespace {

// The first CR or LF in data[from, to), or `to`. Sixteen bytes at a time
// where the processor has SSE2: the stream holds a line end every few
// dozen bytes at most, but scanning byte by byte was most of the reader's
// time.
size_t find_line_end(const uint8_t* data, size_t from, size_t to) {
  size_t i = from;
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= to; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
    if (mask != 0) return i + size_t(__builtin_ctz(unsigned(mask)));
  }
#endif
  for (; i < to; ++i) {
    if (data[i] == '\r' || data[i] == '\n') return i;
  }
  return to;
}

}  // namespace

StreamReader::StreamReader(const RecordIndex& index) : index_(index) {}

void StreamReader::seek(const StreamPosition& position) {
  pos_ = position;
  loaded_ = kNoRecord;
  cut_ = false;
}

bool StreamReader::load(uint64_t record) {
  if (loaded_ == record) return true;
  loaded_ = kNoRecord;
  if (!cursor_ || cursor_->position() != record) cursor_ = std::make_unique<RecordCursor>(index_, record);
  if (!cursor_->next(&record_)) {
    cut_ = true;
    return false;
  }
  loaded_ = record;
  return true;
}

bool StreamReader::next(StreamLine* line) {
  line->bytes.clear();
  line->continued = false;
  bool started = false;
  const bool raw = index_.kind() == FileKind::raw;
  const bool listing = index_.kind() == FileKind::ascii;
  auto start = [&](uint64_t record, uint32_t offset) {
    if (started) return;
    started = true;
    line_record_ = record;
    line_offset_ = offset;
    line->number = pos_.line;
    line->record = raw ? kNoRecord : record;
    line->offset = offset;
    line->session = pos_.session;
    line->session_start = pos_.session_start;
  };
  auto emit = [&]() {
    pos_.line += 1;
    pos_.session_start = false;
    pos_.continued = line->continued;
    return true;
  };
  const uint64_t count = index_.count();
  while (pos_.record < count) {
    const uint64_t r = pos_.record;
    const uint16_t type = index_.type(r);
    if (type == kRecordCtrl && !raw) {
      if (!load(r)) return false;
      if (is_session_start(type, record_.data, record_.info.available)) {
        // A new session: the open line ends before it.
        if (started) return emit();
        pos_.session += 1;
        pos_.session_start = true;
        pos_.after_cr = false;
      }
      pos_.record += 1;
      pos_.offset = 0;
      continue;
    }
    if (type != kRecordData) {
      pos_.record += 1;
      pos_.offset = 0;
      continue;
    }
    if (!load(r)) return false;
    const uint8_t* data = record_.data;
    const size_t length = record_.info.available;
    size_t i = pos_.offset;
    if (listing) {
      // Each listing line is a line of the stream.
      start(r, 0);
      line->bytes.assign(reinterpret_cast<const char*>(data), std::min(length, kMaxLineLength));
      line->continued = length > kMaxLineLength;
      pos_.record += 1;
      pos_.offset = 0;
      return emit();
    }
    if (pos_.after_cr && i < length) {
      pos_.after_cr = false;
      if (data[i] == '\n') {
        ++i;  // the LF of a CR LF cut between two records
        if (i == length) {
          pos_.record += 1;
          pos_.offset = 0;
          continue;
        }
      }
    }
    // The next line end, or the end of the room the line has left.
    const size_t room = kMaxLineLength - line->bytes.size();
    const size_t scan_end = std::min(length, i + room);
    const size_t j = find_line_end(data, i, scan_end);
    if (i < length) start(r, uint32_t(i));
    line->bytes.append(reinterpret_cast<const char*>(data + i), j - i);
    if (j < scan_end) {
      // A line end at j.
      size_t after = j + 1;
      if (data[j] == '\r') {
        if (after < length && data[after] == '\n') {
          ++after;
        } else if (after == length) {
          pos_.after_cr = true;  // a LF may follow in the next DATA record
        }
      }
      if (after == length) {
        pos_.record += 1;
        pos_.offset = 0;
      } else {
        pos_.offset = uint32_t(after);
      }
      return emit();
    }
    if (line->bytes.size() >= kMaxLineLength) {
      line->continued = true;
      if (j == length) {
        pos_.record += 1;
        pos_.offset = 0;
      } else {
        pos_.offset = uint32_t(j);
      }
      return emit();
    }
    pos_.record += 1;
    pos_.offset = 0;
  }
  if (started) return emit();
  return false;
}

std::string shown_text(std::string_view bytes) {
  std::string out(bytes.size(), '\0');
  show_bytes(out.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return out;
}

}  // namespace recordfile
