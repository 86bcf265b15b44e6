#include "recordfile/record_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cardformat/little_endian.h"
#include "cardformat/record_crc.h"
#include "cardformat/record_format.h"
#include "recordfile/ascii_listing.h"
#include "recordfile/record_file_format.h"

namespace recordfile {

namespace {

constexpr size_t kBlockBits = 16;
constexpr size_t kBlockSize = size_t(1) << kBlockBits;

// Entries live in fixed blocks that never move, so that readers on other
// threads can use the entries below the published count while the builder
// appends.
struct Block {
  uint64_t offset[kBlockSize];
  uint16_t type[kBlockSize];
  uint8_t flags[kBlockSize];
};

// The file is read in windows of this size (at least one whole record).
constexpr size_t kWindowSize = size_t(4) << 20;
static_assert(kWindowSize >= kHeaderSize + kMaxDataLength);

// Longest ascii line taken as one: longer stretches without a LF are cut
// into lines of this size (and are no listing lines).
constexpr size_t kLongestAsciiLine = 70000;

bool known_type(uint16_t type) {
  return type == kFileRecordStart || type == kFileRecordOptions || type == kFileRecordComment || type == kRecordData ||
         type == kRecordCtrl || type == kFileRecordEnd;
}

// The most records a file of `size` bytes can hold in `kind`.
uint64_t most_records(FileKind kind, uint64_t size) {
  switch (kind) {
    case FileKind::binary: return size / kHeaderSize + 1;
    case FileKind::ascii: return size + 1;
    case FileKind::raw: break;
  }
  return size / kRawPieceSize + 1;
}

// The view of a binary record whose header lies at `record`.
RecordView view_of(const uint8_t* record, uint64_t n, uint64_t offset, uint16_t type, uint8_t flags,
                   uint32_t available) {
  RecordView view;
  view.info.number = n;
  view.info.offset = offset;
  view.info.type = type;
  view.info.flags = flags;
  view.info.counter = get_u32(record + kCounterOffset);
  view.info.crc = get_u16(record + kCrcOffset);
  view.info.length = get_u16(record + kLengthOffset);
  view.info.available = available;
  view.data = record + kHeaderSize;
  return view;
}

enum class Resync { found, none, cut };
enum class RecordCheck { good, bad, cut };
constexpr uint64_t kAnyCounter = ~uint64_t(0);

}  // namespace

struct RecordIndex::Impl {
  std::vector<std::unique_ptr<Block>> blocks;
  CorruptionReporter* reporter = nullptr;
  std::function<void(const RecordView&)> visit;
  uint64_t position = 0;  // file offset of the next record
  std::atomic<uint64_t> bytes_done{0};
  // The window of the file in memory.
  std::vector<uint8_t> window;
  uint64_t window_start = 0;
  size_t window_length = 0;
  uint64_t released = 0;  // the file up to here has been handed back
  // The counter of the last good record and whether damage lies between it
  // and the next one (a binary file).
  uint32_t last_counter = 0;
  bool have_counter = false;
  bool after_damage = false;

  void append(std::atomic<uint64_t>& count, uint64_t offset, uint16_t type, uint8_t flags) {
    const uint64_t n = count.load(std::memory_order_relaxed);
    const size_t b = size_t(n >> kBlockBits);
    if (!blocks[b]) blocks[b] = std::make_unique<Block>();
    Block& block = *blocks[b];
    const size_t k = size_t(n & (kBlockSize - 1));
    block.offset[k] = offset;
    block.type[k] = type;
    block.flags[k] = flags;
    count.store(n + 1, std::memory_order_release);
  }

  void report(uint64_t record, uint64_t offset, uint64_t bytes, const char* reason) {
    if (reporter != nullptr) reporter->corruption(record, offset, bytes, reason);
  }

  // Makes [offset, offset + length) lie in the window; false when the file
  // was cut.
  bool have(const ByteSource& source, uint64_t offset, size_t length) {
    if (offset >= window_start && offset + length <= window_start + window_length) return true;
    const uint64_t size = source.size();
    window_start = offset;
    window_length = size_t(std::min<uint64_t>(kWindowSize, size - offset));
    if (window.size() < window_length) window.resize(window_length);
    if (source.read(window_start, window_length, window.data()) != ReadStatus::ok) {
      window_length = 0;
      return false;
    }
    // What lies behind is not needed again by the build.
    if (window_start > released) {
      source.release(released, window_start - released);
      released = window_start;
    }
    return true;
  }
  const uint8_t* at(uint64_t offset) const { return window.data() + (offset - window_start); }

  // The first offset after `damaged` where a good record begins again: a
  // header of a known type whose length fits in the file and whose CRC is
  // good, with a counter that goes on from the last good record's by no
  // more records than the damaged bytes could have held. A record whose
  // counter jumps further is taken only when the record after it follows
  // it, so that a gap in the counters is no reason to lose the rest of the
  // file. Chance alone passes these tests about once in 2^50 places.
  Resync resync(const ByteSource& source, uint64_t damaged, uint64_t* good) {
    const uint64_t size = source.size();
    for (uint64_t c = damaged + 1; c + kHeaderSize <= size; ++c) {
      if (!have(source, c, kHeaderSize)) return Resync::cut;
      const uint8_t* h = at(c);
      const uint16_t type = get_u16(h + kTypeOffset);
      if (!known_type(type)) continue;
      const uint16_t length = get_u16(h + kLengthOffset);
      if (length > size - c - kHeaderSize) continue;
      const uint32_t counter = get_u32(h + kCounterOffset);
      const uint32_t base = have_counter ? last_counter + 1 : 0;
      if (have_counter && counter < base) continue;
      const bool plausible = counter - base <= (c - damaged + kHeaderSize - 1) / kHeaderSize;
      const RecordCheck check = good_record(source, c);
      if (check == RecordCheck::cut) return Resync::cut;
      if (check == RecordCheck::bad) continue;
      if (!plausible) {
        const uint64_t next = c + kHeaderSize + length;
        if (next == size ? type != kFileRecordEnd : good_record(source, next, counter + 1) != RecordCheck::good)
          continue;
      }
      *good = c;
      return Resync::found;
    }
    return Resync::none;
  }

  // Whether a record with a good CRC whose length fits begins at `offset`
  // (with counter `counter`, unless that is kAnyCounter).
  RecordCheck good_record(const ByteSource& source, uint64_t offset, uint64_t counter = kAnyCounter) {
    const uint64_t size = source.size();
    if (size - offset < kHeaderSize) return RecordCheck::bad;
    if (!have(source, offset, kHeaderSize)) return RecordCheck::cut;
    const uint16_t length = get_u16(at(offset) + kLengthOffset);
    if (length > size - offset - kHeaderSize) return RecordCheck::bad;
    if (counter != kAnyCounter && get_u32(at(offset) + kCounterOffset) != counter) return RecordCheck::bad;
    if (!have(source, offset, kHeaderSize + length)) return RecordCheck::cut;
    const uint8_t* r = at(offset);
    const uint16_t computed = record_crc_update(kRecordCrcStart, r + kCrcCoverageStart, length + 4u);
    return computed == get_u16(r + kCrcOffset) ? RecordCheck::good : RecordCheck::bad;
  }
};

RecordIndex::RecordIndex(const ByteSource& source, FileKind kind, CorruptionReporter* reporter)
    : source_(source), kind_(kind), impl_(std::make_unique<Impl>()) {
  impl_->reporter = reporter;
  impl_->blocks.resize(size_t(most_records(kind, source.size()) / kBlockSize + 1));
  if (source.size() == 0) complete_.store(true, std::memory_order_release);
}

RecordIndex::~RecordIndex() = default;

void RecordIndex::visit_records(std::function<void(const RecordView&)> visit) { impl_->visit = std::move(visit); }

IndexProgress RecordIndex::progress() const {
  IndexProgress p;
  p.bytes_done = impl_->bytes_done.load(std::memory_order_acquire);
  p.bytes_total = source_.size();
  p.records = count();
  return p;
}

bool RecordIndex::step(uint64_t budget) {
  if (complete()) return false;
  Impl& m = *impl_;
  const uint64_t size = source_.size();
  const uint64_t stop = std::min(size, m.position + std::max<uint64_t>(budget, 1));
  auto finish = [&]() {
    m.bytes_done.store(size, std::memory_order_release);
    m.window = std::vector<uint8_t>();
    m.window_length = 0;
    complete_.store(true, std::memory_order_release);
    return false;
  };
  auto cut_here = [&]() {
    cut_ = true;
    tail_offset_ = m.position;
    tail_bytes_ = 0;
    m.report(count(), m.position, size - m.position, "the file was cut while it was read");
    return finish();
  };

  while (m.position < stop) {
    const uint64_t p = m.position;
    const uint64_t left = size - p;
    if (kind_ == FileKind::binary) {
      if (left < kHeaderSize) {
        tail_offset_ = p;
        tail_bytes_ = left;
        char text[64];
        snprintf(text, sizeof text, "%llu bytes at the end form no record", static_cast<unsigned long long>(left));
        m.report(kNoRecord, p, left, text);
        m.position = size;
        break;
      }
      if (!m.have(source_, p, kHeaderSize)) return cut_here();
      const uint8_t* header = m.at(p);
      const uint32_t counter = get_u32(header + kCounterOffset);
      const uint16_t crc = get_u16(header + kCrcOffset);
      const uint16_t length = get_u16(header + kLengthOffset);
      const uint16_t type = get_u16(header + kTypeOffset);
      const uint64_t n = count();
      const bool fits = length <= left - kHeaderSize;
      uint16_t computed = 0;
      if (fits) {
        if (!m.have(source_, p, kHeaderSize + length)) return cut_here();
        computed = record_crc_update(kRecordCrcStart, m.at(p) + kCrcCoverageStart, length + 4u);
      }
      if (fits && computed == crc) {
        uint8_t flags = known_type(type) ? 0 : kFlagUnknownType;
        if (m.have_counter && !m.after_damage && counter != m.last_counter + 1) flags |= kFlagCounterGap;
        m.append(count_, p, type, flags);
        if (m.visit) m.visit(view_of(m.at(p), n, p, type, flags, length));
        if ((flags & kFlagUnknownType) != 0) {
          char text[48];
          snprintf(text, sizeof text, "unknown record type %u", type);
          m.report(n, p, kHeaderSize + length, text);
        }
        if ((flags & kFlagCounterGap) != 0) {
          char text[64];
          snprintf(text, sizeof text, "counter %u does not follow %u", counter, m.last_counter);
          m.report(n, p, kHeaderSize + length, text);
        }
        m.last_counter = counter;
        m.have_counter = true;
        m.after_damage = false;
        m.position = p + kHeaderSize + length;
        continue;
      }
      // Damage: where do good records begin again?
      uint64_t good = 0;
      const Resync found = m.resync(source_, p, &good);
      if (found == Resync::cut) return cut_here();
      if (found == Resync::none && !fits) {
        // The file really ends inside this record.
        m.append(count_, p, type, kFlagPastEnd);
        if (m.visit) {
          if (!m.have(source_, p, size_t(left))) return cut_here();
          m.visit(view_of(m.at(p), n, p, type, kFlagPastEnd, uint32_t(left - kHeaderSize)));
        }
        char text[96];
        snprintf(text, sizeof text, "length %u runs past the end of the file (%llu data bytes there)", length,
                 static_cast<unsigned long long>(left - kHeaderSize));
        m.report(n, p, left, text);
        m.position = size;
        break;
      }
      // One damaged region up to there (or to the end), kept as one entry
      // with the type its header names if that is a type at all.
      const uint64_t end = found == Resync::found ? good : size;
      const uint16_t region_type = known_type(type) ? type : kTypeUnknown;
      m.append(count_, p, region_type, kFlagCrcMismatch);
      if (m.visit) {
        const uint32_t available = data_bytes_held(p, end, length);
        if (!m.have(source_, p, std::min<uint64_t>(left, kHeaderSize + available))) return cut_here();
        m.visit(view_of(m.at(p), n, p, region_type, kFlagCrcMismatch, available));
      }
      char text[128];
      if (fits && end == p + kHeaderSize + length) {
        snprintf(text, sizeof text, "CRC mismatch (0x%04X in the file, 0x%04X computed)", crc, computed);
      } else if (end < size) {
        snprintf(text, sizeof text, "damaged region of %llu bytes: good records begin again at offset %llu",
                 static_cast<unsigned long long>(end - p), static_cast<unsigned long long>(end));
      } else {
        snprintf(text, sizeof text, "damaged region of %llu bytes: no good record up to the end of the file",
                 static_cast<unsigned long long>(end - p));
      }
      m.report(n, p, end - p, text);
      m.after_damage = true;
      m.position = end;
    } else if (kind_ == FileKind::ascii) {
      const size_t take = size_t(std::min<uint64_t>(left, kLongestAsciiLine));
      if (!m.have(source_, p, take)) return cut_here();
      const uint8_t* line = m.at(p);
      const uint8_t* lf = static_cast<const uint8_t*>(memchr(line, '\n', take));
      const size_t length = lf != nullptr ? size_t(lf - line) : take;
      const ListingLine parsed = parse_listing_line(line, length);
      uint8_t flags = 0;
      uint16_t type = parsed.type;
      if (!parsed.ok) {
        flags |= kFlagMalformed | kFlagUnknownType;
        type = kTypeUnknown;
        m.report(count(), p, length, "not a line of an ascii listing");
      } else if (type == kTypeUnknown) {
        flags |= kFlagUnknownType;
      }
      m.append(count_, p, type, flags);
      m.position = p + length + (lf != nullptr ? 1 : 0);
    } else {
      m.append(count_, p, kRecordData, 0);
      m.position = p + std::min<uint64_t>(left, kRawPieceSize);
    }
  }
  m.bytes_done.store(m.position, std::memory_order_release);
  if (m.position >= size) {
    if (source_.changed() && !cut_) {
      // Cut below what was read: the index holds what was there.
      uint8_t probe = 0;
      if (size > 0 && source_.read(size - 1, 1, &probe) != ReadStatus::ok) {
        cut_ = true;
        m.report(kNoRecord, size, 0, "the file was cut while it was read");
      }
    }
    return finish();
  }
  return true;
}

bool RecordIndex::build(const std::function<bool(const IndexProgress&)>& progress) {
  while (step()) {
    if (progress && !progress(this->progress())) return complete();
  }
  if (progress) progress(this->progress());
  return complete();
}

uint64_t RecordIndex::offset(uint64_t i) const {
  return impl_->blocks[size_t(i >> kBlockBits)]->offset[i & (kBlockSize - 1)];
}
uint16_t RecordIndex::type(uint64_t i) const {
  return impl_->blocks[size_t(i >> kBlockBits)]->type[i & (kBlockSize - 1)];
}
uint8_t RecordIndex::flags(uint64_t i) const {
  return impl_->blocks[size_t(i >> kBlockBits)]->flags[i & (kBlockSize - 1)];
}

namespace {

// Where record i ends in the file (its next record, or the end).
uint64_t end_of(const RecordIndex& index, uint64_t i) {
  if (i + 1 < index.count()) return index.offset(i + 1);
  if (index.complete()) return index.tail_bytes() > 0 ? index.tail_offset() : index.source().size();
  return index.source().size();
}

// The data bytes the file holds for binary record i of `length`: up to the
// next record, or the end of the file for the last one.
uint32_t available_of(const RecordIndex& index, uint64_t i, uint32_t length) {
  const uint64_t end = i + 1 < index.count() ? index.offset(i + 1) : index.source().size();
  return data_bytes_held(index.offset(i), end, length);
}

bool read_listing_line(const RecordIndex& index, uint64_t i, std::vector<uint8_t>* line) {
  const uint64_t begin = index.offset(i);
  uint64_t end = end_of(index, i);
  if (i + 1 >= index.count() && end - begin > kLongestAsciiLine) end = begin + kLongestAsciiLine;
  line->resize(size_t(end - begin));
  if (index.source().read(begin, line->size(), line->data()) != ReadStatus::ok) return false;
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return true;
}

}  // namespace

bool RecordIndex::info(uint64_t i, RecordInfo* out) const {
  if (kind_ == FileKind::binary && i < count()) {
    // The header alone: a table of millions of rows asks for it often.
    *out = RecordInfo();
    out->number = i;
    out->offset = offset(i);
    out->type = type(i);
    out->flags = flags(i);
    uint8_t header[kHeaderSize];
    if (source_.read(out->offset, kHeaderSize, header) != ReadStatus::ok) {
      out->flags |= kFlagCut;
      return false;
    }
    out->counter = get_u32(header + kCounterOffset);
    out->crc = get_u16(header + kCrcOffset);
    out->length = get_u16(header + kLengthOffset);
    out->available = available_of(*this, i, out->length);
    return true;
  }
  Record record;
  if (!read(i, &record)) {
    *out = record.info;
    return false;
  }
  *out = record.info;
  return true;
}

bool RecordIndex::read(uint64_t i, Record* out) const {
  out->data.clear();
  if (i >= count()) return false;
  RecordInfo& info = out->info;
  info = RecordInfo();
  info.number = i;
  info.offset = offset(i);
  info.type = type(i);
  info.flags = flags(i);
  if (kind_ == FileKind::binary) {
    uint8_t header[kHeaderSize];
    if (source_.read(info.offset, kHeaderSize, header) != ReadStatus::ok) {
      info.flags |= kFlagCut;
      return false;
    }
    info.counter = get_u32(header + kCounterOffset);
    info.crc = get_u16(header + kCrcOffset);
    info.length = get_u16(header + kLengthOffset);
    info.available = available_of(*this, i, info.length);
    out->data.resize(info.available);
    if (source_.read(info.offset + kHeaderSize, info.available, out->data.data()) != ReadStatus::ok) {
      info.flags |= kFlagCut;
      out->data.clear();
      info.available = 0;
      return false;
    }
    return true;
  }
  if (kind_ == FileKind::ascii) {
    std::vector<uint8_t> line;
    if (!read_listing_line(*this, i, &line)) {
      info.flags |= kFlagCut;
      return false;
    }
    const ListingLine parsed = parse_listing_line(line.data(), line.size());
    size_t length = line.size();
    if (length > 0 && line[length - 1] == '\r') --length;
    info.counter = parsed.ok ? parsed.counter : uint32_t(i);
    if (parsed.ok && parsed.type == kRecordData) {
      out->data.assign(line.begin() + ptrdiff_t(parsed.data_begin), line.begin() + ptrdiff_t(length));
    } else if (parsed.ok && parsed.type == kRecordCtrl) {
      out->data.assign(parsed.ctrl, parsed.ctrl + parsed.ctrl_length);
    } else if (!parsed.ok) {
      out->data.assign(line.begin(), line.begin() + ptrdiff_t(length));  // the line as it is
    }
    info.length = info.available = uint32_t(out->data.size());
    return true;
  }
  info.counter = uint32_t(i);
  info.length = info.available = uint32_t(end_of(*this, i) - info.offset);
  out->data.resize(info.length);
  if (source_.read(info.offset, info.length, out->data.data()) != ReadStatus::ok) {
    info.flags |= kFlagCut;
    out->data.clear();
    info.available = 0;
    return false;
  }
  return true;
}

std::string record_type_name(uint16_t type) {
  switch (type) {
    case kFileRecordStart: return "start";
    case kFileRecordOptions: return "options";
    case kFileRecordComment: return "comment";
    case kRecordData: return "DATA";
    case kRecordCtrl: return "CTRL";
    case kFileRecordEnd: return "end";
    case kTypeUnknown: return "????";
    default: return std::to_string(type);
  }
}

}  // namespace recordfile
