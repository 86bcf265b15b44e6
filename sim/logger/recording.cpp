// The recording mode's engine (see recording.h).
#include "sim/logger/recording.h"

#include "cardformat/record_format.h"

bool Recording::fail(const std::string& text) {
  if (!failed_) error_ = text;
  failed_ = true;
  return false;
}

bool Recording::start() {
  if (started_) return fail("recording already started");
  if (!writer_.resume()) return fail(writer_.error());
  // Without the list of records: a recording may run for a whole card.
  writer_.set_keep_records(false);
  writer_.set_sync_every_record(true);
  timeout_us_ = uint64_t(writer_.parameters().timeout) * 1000u;
  started_ = true;
  if (!writer_.full() && !writer_.append_start(version_)) {
    if (!writer_.full()) return fail(writer_.error());
  }
  if (!card_.flush()) return fail("flushing the card image");
  return true;
}

bool Recording::memory_full() const {
  if (!writer_.ring()) return full();
  // A ring is full once it has come round: from the last sector on, every
  // new state overwrites the oldest data.
  return writer_.newest_sequence() >= writer_.sector_count() - 1;
}

bool Recording::rts() const {
  if (!started_ || finished_ || failed_) return false;
  const bool outofmemory = (writer_.parameters().flags & kFlagRtsOutOfMemory) != 0;
  return outofmemory ? memory_full() : !memory_full();
}

bool Recording::end_record() {
  const size_t size = pending_size_;
  pending_size_ = 0;
  if (size == 0) return true;
  if (full()) {
    counters_.dropped += size;
    return true;
  }
  if (!writer_.append(kRecordData, pending_, size)) {
    if (!writer_.full()) return fail(writer_.error());
    counters_.dropped += size;
    return true;
  }
  counters_.recorded += size;
  counters_.records += 1;
  return true;
}

bool Recording::receive(const uint8_t* bytes, size_t count, uint64_t now_us) {
  if (!started_ || finished_) return fail("recording not running");
  if (failed_) return false;
  const uint64_t records = counters_.records;
  for (size_t i = 0; i < count; ++i) {
    // A gap longer than the time-out ends the record before this byte.
    if (pending_size_ > 0 && now_us - last_byte_us_ > timeout_us_ && !end_record()) return false;
    pending_[pending_size_++] = bytes[i];
    last_byte_us_ = now_us;
    counters_.received += 1;
    if (pending_size_ == sizeof pending_ && !end_record()) return false;
  }
  // Make the written states visible in the image at once.
  if (counters_.records != records && !card_.flush()) return fail("flushing the card image");
  return true;
}

bool Recording::advance(uint64_t now_us) {
  if (!started_ || finished_ || failed_) return !failed_;
  if (pending_size_ == 0 || now_us - last_byte_us_ <= timeout_us_) return true;
  if (!end_record()) return false;
  if (!card_.flush()) return fail("flushing the card image");
  return true;
}

uint64_t Recording::next_event_us() const {
  if (!started_ || finished_ || failed_ || pending_size_ == 0) return UINT64_MAX;
  return last_byte_us_ + timeout_us_ + 1;
}

bool Recording::finish() {
  if (!started_ || finished_) return !failed_;
  bool ok = !failed_ && end_record();
  finished_ = true;
  // The newest sector's state in its own place, whatever the alternation
  // last wrote, then everything out to the image.
  if (!writer_.finish()) ok = fail(writer_.error());
  if (!card_.flush()) ok = fail("flushing the card image");
  return ok;
}
