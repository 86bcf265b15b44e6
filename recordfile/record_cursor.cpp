/*
 * Hands out the records of an index in order, as views. Binary records are served from a window
 * that moves along the file; ascii and raw ones, and those longer than the window, are copied one
 * at a time by next_copied. Both ways advance next_ only on success, and a failed read sets cut_,
 * which ends the pass for good.
 */
#include "recordfile/record_cursor.h"

#include <algorithm>

#include "cardformat/little_endian.h"
#include "recordfile/record_file_format.h"

namespace recordfile {

namespace {
constexpr size_t kWindow = size_t(1) << 20;  // the largest window
}  // namespace

// Any undamaged record thus fits even the first window, and only a longer damaged region has to be
// copied on its own.
static_assert(RecordCursor::kFirstWindow >= kHeaderSize + kMaxDataLength);

RecordCursor::RecordCursor(const RecordIndex& index, uint64_t first)
    : index_(&index), next_(first), release_(index.source(), first < index.count() ? index.offset(first) : 0) {}

bool RecordCursor::next_copied(uint64_t i, RecordView* view) {
  if (!index_->read(i, &record_)) {
    cut_ = true;
    return false;
  }
  view->info = record_.info;
  view->data = record_.data.data();
  next_ += 1;
  return true;
}

bool RecordCursor::next(RecordView* view) {
  if (cut_ || next_ >= index_->count()) return false;
  const uint64_t i = next_;
  if (index_->kind() != FileKind::binary) {
    if ((i & 0xFFF) == 0) release_.at(index_->offset(i));
    return next_copied(i, view);
  }
  const ByteSource& source = index_->source();
  const uint64_t offset = index_->offset(i);
  const uint64_t size = source.size();
  // The record's extent: up to the next record, or its length (cut to the
  // file) for the last one.
  const uint64_t end =
      i + 1 < index_->count() ? index_->offset(i + 1) : std::min<uint64_t>(size, offset + kHeaderSize + kMaxDataLength);
  // A damaged region may be shorter than a header: the header is read all the same.
  const uint64_t extent_end = std::max<uint64_t>(end, offset + kHeaderSize);
  if (extent_end - offset > window_size_) return next_copied(i, view);
  // A record that reaches past the window's end is not pieced together: the new window starts at
  // its header and holds it whole.
  if (offset < window_start_ || extent_end > window_start_ + window_length_) {
    release_.at(offset);
    window_start_ = offset;
    window_length_ = size_t(std::min<uint64_t>(window_size_, size - offset));
    // Successive windows are 128, 256, 512 and then 1024 KiB, where the growth stops.
    window_size_ = std::min(kWindow, window_size_ * 2);
    if (window_.size() < window_length_) window_.resize(window_length_);
    if (source.read(window_start_, window_length_, window_.data()) != ReadStatus::ok) {
      // The failed read may have overwritten the buffer, so the window no longer counts as holding
      // anything.
      window_length_ = 0;
      cut_ = true;
      return false;
    }
  }
  const uint8_t* header = window_.data() + (offset - window_start_);
  RecordInfo& info = view->info;
  info.number = i;
  info.offset = offset;
  info.type = index_->type(i);
  info.flags = index_->flags(i);
  info.counter = get_u32(header + kCounterOffset);
  info.crc = get_u16(header + kCrcOffset);
  info.length = get_u16(header + kLengthOffset);
  info.available = data_bytes_held(offset, end, info.length);
  view->data = header + kHeaderSize;
  next_ += 1;
  return true;
}

}  // namespace recordfile
