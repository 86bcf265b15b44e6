// Preparing a card and recording onto it the way the logger does.
#include "sim/cardwriter/card_writer.h"

#include <algorithm>
#include <cstring>

namespace cardwriter {

namespace {

bool set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

uint32_t comment_sector_count(size_t length) { return uint32_t((length + kCommentTextMax - 1) / kCommentTextMax); }

bool prepare_card(SectorSink& sink, const CardPlan& plan, std::string* error) {
  if (plan.comment.size() > kCommentMax) return set_error(error, "comment longer than 65535 bytes");
  const uint32_t first = kFirstCommentSector + comment_sector_count(plan.comment.size());
  if (plan.sectors < first + kMinDataSectors) return set_error(error, "card is too small");
  if (plan.sectors > sink.sector_count()) return set_error(error, "more sectors than the image holds");

  uint8_t buffer[kSectorSize];
  std::memset(buffer, 0xFF, sizeof buffer);
  if (!sink.write(kReservedSector, buffer)) return set_error(error, "writing reserved sector");

  size_t done = 0;
  for (uint32_t n = kFirstCommentSector; n < first; ++n) {
    const size_t remaining = plan.comment.size() - done;
    const size_t part = std::min(remaining, kCommentTextMax);
    std::memset(buffer, 0xFF, sizeof buffer);
    write_comment_head(buffer, {uint16_t(remaining), comment_sector_type(n)});
    std::memcpy(buffer + kCommentTextOffset, plan.comment.data() + done, part);
    seal_sector_with_header(buffer, plan.master_number, n);
    if (!sink.write(n, buffer)) return set_error(error, "writing comment sector");
    done += part;
  }

  std::memset(buffer, 0xFF, sizeof buffer);
  const uint8_t init[4] = {1, 0, kRecordCtrl, kCtrlInit};
  std::memcpy(buffer + kRecordAreaOffset, init, sizeof init);
  seal_sector_with_header(buffer, plan.master_number, first);
  if (!sink.write(first, buffer)) return set_error(error, "writing first data sector");

  MasterSector master;
  master.first_data = first;
  master.sector_count = plan.sectors;
  master.params.flags =
      uint16_t((plan.overwrite_old ? kFlagOverwriteOld : 0) | (plan.rts_outofmemory ? kFlagRtsOutOfMemory : 0));
  master.params.baudrate = plan.baudrate;
  master.params.parameter = plan.parameter;
  master.params.protocol = plan.protocol;
  master.params.timeout = plan.timeout;
  write_master_sector(buffer, master);
  seal_sector_with_header(buffer, plan.master_number, kMasterSector);
  if (!sink.write(kMasterSector, buffer)) return set_error(error, "writing master sector");
  if (!sink.flush()) return set_error(error, "flushing the card image");
  return true;
}

bool CardWriter::fail(const std::string& text) {
  error_ = text;
  return false;
}

bool CardWriter::read_master() {
  opened_ = false;
  uint8_t buffer[kSectorSize];
  MasterSector master;
  if (!sink_.read(kMasterSector, buffer) || sector_checksum(buffer) != 0 || !parse_master_sector(buffer, &master))
    return fail("no valid master sector");
  if (master.first_data < kFirstCommentSector || master.sector_count < master.first_data + kMinDataSectors ||
      master.sector_count > sink_.sector_count())
    return fail("master sector gives an impossible layout");
  master_ = master.header.master_number;
  first_ = master.first_data;
  count_ = master.sector_count;
  ring_ = (master.params.flags & kFlagOverwriteOld) != 0;
  params_ = master.params;
  return true;
}

bool CardWriter::open() {
  if (!read_master()) return false;
  uint8_t buffer[kSectorSize];
  if (!sink_.read(first_, buffer) || sector_checksum(buffer) != 0 ||
      read_sector_header(buffer).master_number != master_ || read_sector_header(buffer).sequence != first_)
    return fail("first data sector is not as the preparation leaves it");
  std::memcpy(area_, buffer + kRecordAreaOffset, kRecordAreaSize);

  records_.clear();
  size_t p = 0;
  while (p <= kLastSlotOffset && area_[p + 2] != kRecordFree) {
    const uint16_t length = get_u16(area_ + p);
    const uint8_t type = area_[p + 2];
    if (length > kMaxRecordLength || type == kRecordContinuation) return fail("first data sector is damaged");
    if (p + kSlotHeaderSize + length > kRecordAreaSize) return fail("card already holds a recording");
    RecordedRecord record;
    record.type = type;
    record.data.assign(area_ + p + kSlotHeaderSize, area_ + p + kSlotHeaderSize + length);
    record.head_sector = record.end_sector = first_;
    record.head_sequence = record.end_sequence = first_;
    record.head_offset = uint16_t(p);
    p = next_slot_offset(p, length);
    record.end_offset = uint16_t(p);
    if (keep_records_) records_.push_back(std::move(record));
  }

  // A sector after F that belongs to this preparation means recording has
  // already gone on; continuing in F would break the stream.
  const uint32_t next = next_sector(first_);
  if (sink_.read(next, buffer) && sector_checksum(buffer) == 0 && read_sector_header(buffer).master_number == master_) {
    const uint32_t sequence = read_sector_header(buffer).sequence;
    if (sequence == first_ + 1 || sequence == (first_ | kAlternateCopyBit))
      return fail("card already holds a recording");
  }

  newest_ = first_;
  sequence_ = first_;
  position_ = p;
  own_fill_ = p;
  own_current_ = true;
  alternate_written_ = false;
  alternate_fill_ = 0;
  next_is_alternate_ = true;
  fresh_ = false;
  full_ = false;
  opened_ = true;
  error_.clear();
  return true;
}

// A data sector of this preparation that reads back intact, with its
// sequence number and fill level (the offset of its first free slot, or the
// first slot offset above 498; a slot longer than 500 ends the walk as if the
// sector were full).
bool CardWriter::probe(uint32_t n, uint8_t* sector, uint32_t* sequence, size_t* fill) {
  if (n < first_ || n >= count_) return false;
  if (!sink_.read(n, sector) || sector_checksum(sector) != 0) return false;
  const SectorHeader header = read_sector_header(sector);
  if (header.master_number != master_) return false;
  *sequence = header.sequence;
  const uint8_t* area = sector + kRecordAreaOffset;
  size_t p = 0;
  while (p <= kLastSlotOffset && area[p + 2] != kRecordFree) {
    const uint16_t length = get_u16(area + p);
    if (length > kMaxRecordLength) {
      p = kRecordAreaSize;
      break;
    }
    p = next_slot_offset(p, length);
  }
  *fill = p;
  return true;
}

bool CardWriter::resume() {
  if (!read_master()) return false;
  uint8_t own[kSectorSize];
  uint8_t alternate[kSectorSize];
  uint32_t sequence = 0;
  size_t fill = 0;

  // The newest sector: in the run from F to it, sequence number minus
  // sector number stays the same, so a binary search over that rule finds it.
  uint32_t focus = first_;
  uint32_t s = 0;
  if (probe(first_, own, &sequence, &fill)) {
    s = sequence;
    if (s & kAlternateCopyBit) {
      focus = count_ - 1;  // F holds the alternate copy of the last sector
    } else {
      for (uint32_t step = 1u << 27; step > 0; step >>= 1) {
        const uint64_t n = uint64_t(focus) + step;
        if (n < count_ && probe(uint32_t(n), own, &sequence, &fill) && sequence == s + step) {
          focus = uint32_t(n);
          s += step;
        }
      }
    }
  } else if (probe(first_ + 1, own, &sequence, &fill) && (sequence & kAlternateCopyBit)) {
    s = sequence;  // F is unreadable, F + 1 holds its alternate copy
  } else if (probe(count_ - 1, own, &sequence, &fill)) {
    focus = count_ - 1;
    s = sequence;
  } else {
    return fail("no data sector of this preparation found");
  }
  s &= ~kAlternateCopyBit;

  // Its present state: the alternate copy when that holds at least as many
  // record bytes, as the reading side selects it.
  size_t own_fill = 0;
  const bool own_ok = probe(focus, own, &sequence, &own_fill) && sequence == s;
  if (!own_ok) own_fill = 0;
  size_t alternate_fill = 0;
  const bool alternate_ok = probe(next_sector(focus), alternate, &sequence, &alternate_fill) &&
                            sequence == (s | kAlternateCopyBit) && alternate_fill >= own_fill;
  if (!own_ok && !alternate_ok) return fail("newest data sector is unreadable");

  newest_ = focus;
  sequence_ = s;
  std::memcpy(area_, (alternate_ok ? alternate : own) + kRecordAreaOffset, kRecordAreaSize);
  position_ = std::min(alternate_ok ? alternate_fill : own_fill, kRecordAreaSize);
  // The free part of the sector must read as free whatever the card held.
  std::memset(area_ + position_, 0xFF, kRecordAreaSize - position_);
  own_fill_ = own_fill;
  own_current_ = !alternate_ok;
  // A last record cut at the end of the sector whose continuation never
  // reached the card (a stop between two writes) keeps the bytes it has: its
  // length becomes their number, so the stream stays whole.
  for (size_t p = 0; p <= kLastSlotOffset && area_[p + 2] != kRecordFree;) {
    const uint16_t length = get_u16(area_ + p);
    if (length > kMaxRecordLength) break;
    if (p + kSlotHeaderSize + length > kRecordAreaSize) {
      put_u16(area_ + p, uint16_t(kRecordAreaSize - p - kSlotHeaderSize));
      own_current_ = false;
      break;
    }
    p = next_slot_offset(p, length);
  }
  alternate_written_ = alternate_ok;
  alternate_fill_ = alternate_ok ? alternate_fill : 0;
  // Keep the place that holds the present state until the other one does.
  next_is_alternate_ = !alternate_ok;
  fresh_ = false;
  // Without a ring the last sector is only an alternate place; a newest
  // sector there leaves no room at all.
  full_ = !ring_ && newest_ + 1 >= count_;
  records_.clear();
  opened_ = true;
  error_.clear();
  return true;
}

bool CardWriter::write_state(uint32_t place, uint32_t sequence) {
  uint8_t buffer[kSectorSize];
  std::memcpy(buffer + kRecordAreaOffset, area_, kRecordAreaSize);
  seal_sector_with_header(buffer, master_, sequence);
  if (!sink_.write(place, buffer)) return fail("writing sector " + std::to_string(place));
  return true;
}

bool CardWriter::write_newest() {
  if (!opened_) return fail("card not open");
  if (!write_state(newest_, sequence_)) return false;
  own_fill_ = position_;
  own_current_ = true;
  return true;
}

bool CardWriter::write_alternate() {
  if (!opened_) return fail("card not open");
  if (!write_state(alternate_place(), sequence_ | kAlternateCopyBit)) return false;
  alternate_written_ = true;
  alternate_fill_ = position_;
  return true;
}

bool CardWriter::sync() {
  const bool ok = next_is_alternate_ ? write_alternate() : write_newest();
  next_is_alternate_ = !next_is_alternate_;
  return ok;
}

bool CardWriter::finish() {
  if (!opened_) return fail("card not open");
  if (!own_current_ && !write_newest()) return false;
  if (!sink_.flush()) return fail("flushing the card image");
  return true;
}

// The final state of the newest sector goes to its own place; the next
// sector in recording order becomes the newest, empty.
bool CardWriter::begin_sector() {
  if (!own_current_ && !write_newest()) return false;
  newest_ = next_sector(newest_);
  ++sequence_;
  std::memset(area_, 0xFF, sizeof area_);
  position_ = 0;
  own_current_ = false;
  alternate_written_ = false;
  alternate_fill_ = 0;
  next_is_alternate_ = true;
  fresh_ = true;
  return true;
}

// Puts a slot header and as many data bytes as fit at position_; returns the
// number of data bytes placed.
size_t CardWriter::place_slot(uint8_t type, const uint8_t* data, size_t length) {
  put_u16(area_ + position_, uint16_t(length));
  area_[position_ + 2] = type;
  const size_t room = kRecordAreaSize - position_ - kSlotHeaderSize;
  const size_t placed = std::min(length, room);
  if (placed > 0) std::memcpy(area_ + position_ + kSlotHeaderSize, data, placed);
  const size_t end = position_ + kSlotHeaderSize + placed;
  if (placed < length) {
    position_ = kRecordAreaSize;
  } else {
    // The fill byte after an odd slot: any value; 0 keeps it apart from a
    // free type byte.
    if (end % 2 == 1 && end < kRecordAreaSize) area_[end] = 0;
    position_ = next_slot_offset(position_, uint16_t(length));
  }
  own_current_ = false;
  return placed;
}

bool CardWriter::append(uint8_t type, const uint8_t* data, size_t length) {
  if (!opened_) return fail("card not open");
  if (length > kMaxRecordLength) return fail("record longer than 500 bytes");
  if (type == kRecordContinuation || type == kRecordFree) return fail("type not allowed for a record");
  if (full_) return fail("card is full");

  // Sectors this record begins: one when no slot is left, one more when its
  // data do not fit behind the slot header.
  uint32_t needed = 0;
  size_t p = position_;
  if (p > kLastSlotOffset) {
    ++needed;
    p = 0;
  }
  if (p + kSlotHeaderSize + length > kRecordAreaSize) ++needed;
  // stop_logger: the newest sector may be at most N-2, with N-1 as its
  // alternate place.
  if (!ring_ && uint64_t(newest_) + needed > uint64_t(count_) - 2) {
    full_ = true;
    return fail("card is full");
  }

  fresh_ = false;
  if (position_ > kLastSlotOffset && !begin_sector()) return false;
  RecordedRecord record;
  record.type = type;
  if (keep_records_) record.data.assign(data, data + length);
  record.head_sector = newest_;
  record.head_sequence = sequence_;
  record.head_offset = uint16_t(position_);
  const size_t placed = place_slot(type, data, length);
  if (placed < length) {
    if (!begin_sector()) return false;
    place_slot(kRecordContinuation, data + placed, length - placed);
  }
  record.end_sector = newest_;
  record.end_sequence = sequence_;
  record.end_offset = uint16_t(position_);
  if (keep_records_) records_.push_back(std::move(record));

  // A newly begun sector is written in its own place at once.
  if (fresh_) {
    fresh_ = false;
    return write_newest();
  }
  if (sync_every_record_) return sync();
  return true;
}

bool CardWriter::append_start(uint8_t version) {
  const uint8_t data[2] = {kCtrlStart, version};
  return append(kRecordCtrl, data, sizeof data);
}

bool CardWriter::append_error(uint8_t number) {
  const uint8_t data[2] = {kCtrlError, number};
  return append(kRecordCtrl, data, sizeof data);
}

size_t CardWriter::first_readable() const {
  if (!ring_) return 0;
  // On a ring the reading starts two sectors after the newest one: the one
  // right after it is the alternate place, whatever it holds.
  const int64_t oldest = int64_t(sequence_) - int64_t(count_ - first_) + 2;
  size_t i = 0;
  while (i < records_.size() && int64_t(records_[i].head_sequence) < oldest) ++i;
  return i;
}

std::vector<RecordedRecord> CardWriter::readable() const {
  const size_t selected = alternate_written_ && alternate_fill_ >= own_fill_ ? alternate_fill_ : own_fill_;
  size_t end = records_.size();
  while (end > 0 && records_[end - 1].end_sequence == sequence_ && records_[end - 1].end_offset > selected) --end;
  const size_t begin = std::min(first_readable(), end);
  return std::vector<RecordedRecord>(records_.begin() + long(begin), records_.begin() + long(end));
}

}  // namespace cardwriter
