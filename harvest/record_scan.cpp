#include "harvest/record_scan.h"

#include <cstring>

#include "cardaccess/card_access.h"
#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "harvest/card_header.h"
#include "harvest/focus_search.h"
#include "harvest/record_buffer.h"
#include "harvest/sector_buffers.h"
#include "runtime/bulk_bytes.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

constexpr uint16_t kSectorUsedUp = kRecordAreaSize;  // any position above 498

uint16_t even_up(size_t offset) { return uint16_t((offset + 1) & ~size_t(1)); }

bool error_ignore() { return tool_options().errorignore != 0; }

// The sector the scan is taking apart: in place where the card access shows
// it so (no copy of the sequential scan's sectors), else in the scan
// buffer. Bytes in place stay valid only until the next card access, so
// `access` notes the access count after the read; a later call that finds
// another access since then reads the sector into the scan buffer again.
struct ScanSector {
  const uint8_t* bytes = nullptr;
  uint32_t number = 0;
  uint32_t access = 0;
};
ScanSector g_sector;
uint32_t g_turned = 0;  // see scan_sectors_turned()

// Reads sector n for the scan; the checks of sector_fill_level() without
// the walk over the slots, which the scan makes itself.
bool read_scan_sector(uint32_t n) {
  g_sector.bytes = scan_buffer();
  if (n < card_header().first_data) return false;
  const uint8_t* bytes = read_checked_sector_in_place(n, scan_buffer());
  if (bytes == nullptr) return false;
  g_sector.bytes = bytes;
  g_sector.number = n;
  g_sector.access = card_access_count();
  return true;
}

// The scan sector's record area; reads the sector again when the card was
// accessed since bytes in place were taken.
const uint8_t* scan_area() {
  if (g_sector.bytes != scan_buffer() && g_sector.access != card_access_count()) {
    const uint32_t n = g_sector.number;
    g_sector.bytes = scan_buffer();
    if (!read_checked_sector(n, scan_buffer())) focus_state().position = kSectorUsedUp;
  }
  return g_sector.bytes + kRecordAreaOffset;
}

}  // namespace

bool advance_sector(uint32_t* sector) {
  const CardHeader& header = card_header();
  // Compared before adding, so a last sector of 0xFFFFFFFF also wraps to F.
  if (*sector >= header.last_sector) {
    *sector = header.first_data;
    return header.overwrite;
  }
  *sector += 1;
  return true;
}

bool sector_fill_level(uint32_t n, uint8_t* buffer, uint16_t* fill) {
  if (n < card_header().first_data) return false;
  if (!read_checked_sector(n, buffer)) return false;
  const uint8_t* area = buffer + kRecordAreaOffset;
  size_t offset = 0;
  while (offset <= kLastSlotOffset) {
    if (area[offset + 2] == kRecordFree) break;
    uint16_t length = get_u16(area + offset);
    if (length > kMaxRecordLength) break;
    offset = next_slot_offset(offset, length);
  }
  *fill = uint16_t(offset);
  return true;
}

void prepare_record_scan() {
  FocusState& fs = focus_state();
  fs.position = kSectorUsedUp;
  fs.first_sector = true;
  fs.last_sector = false;
  fs.resync = false;
  g_sector = ScanSector{};
  g_sector.bytes = scan_buffer();
  g_turned = 0;
}

uint64_t scan_sector_total() {
  const CardHeader& header = card_header();
  const FocusState& fs = focus_state();
  const uint32_t start = fs.current;
  const uint32_t newest = fs.focus[0];
  if (start <= newest) return uint64_t(newest - start) + 1;
  // A ring that has wrapped: to the last sector, then from F on.
  return uint64_t(header.last_sector - start) + 1 + uint64_t(newest - header.first_data) + 1;
}

uint32_t scan_sectors_turned() { return g_turned; }

namespace {

// Returned by the steps of next_record() when the scan goes on.
constexpr int kScanGoesOn = -1;

// The record that one next_record() call is collecting.
struct Collecting {
  size_t bytes = 0;          // data bytes stored for it
  bool in_progress = false;  // begun in this call, awaiting its fragment
};

// A sector or record passed over under errorignore ends the record in
// progress: it is delivered cut short with the bytes collected so far,
// unless it has none.
int deliver_cut_record(Collecting* c, RecordBuffer& record) {
  if (!c->in_progress) return kScanGoesOn;
  record.length = uint16_t(c->bytes);
  c->in_progress = false;
  return c->bytes > 0 ? kRecordDelivered : kScanGoesOn;
}

// Takes the slot at the scan position apart. Goes on when the sector is
// used up: the record continues in the next sector, or a record with an
// illegal length was passed over.
int take_slot(const uint8_t* area, FocusState& fs, RecordBuffer& record, Collecting* c) {
  const size_t slot = fs.position;
  const uint16_t length = get_u16(area + slot);
  uint8_t type = area[slot + 2];
  fs.first_sector = false;
  if (type == kRecordFree) return kRecordingEnd;

  if (length > kMaxRecordLength) {
    error_message("illegal record length");
    if (!error_ignore()) return kRecordScanError;
    error_message("Record ignored, try to continue");
    fs.resync = true;
    fs.position = kSectorUsedUp;
    return deliver_cut_record(c, record);
  }

  // A fragment whose head was lost, or that follows no record at all, is a
  // DATA record of its own: appending it to whatever the buffer held before
  // would repeat an earlier record.
  if (type == kRecordContinuation && (fs.resync || !c->in_progress)) type = kRecordData;
  fs.resync = false;
  if (type != kRecordContinuation) {
    record.length = length;
    record.type = type;
    c->bytes = 0;
    c->in_progress = true;
  }
  // Copy what lies in this sector; bytes past the record's length (a
  // fragment longer than what was missing) are passed over.
  const size_t from = slot + kSlotHeaderSize;
  size_t here = kRecordAreaSize - from;
  if (here > length) here = length;
  size_t store = record.length - c->bytes;
  if (store > here) store = here;
  copy_bytes(record.data + c->bytes, area + from, store);
  c->bytes += store;
  fs.position = even_up(from + here);
  if (here < length) return kScanGoesOn;  // the record continues in the next sector
  // Complete. A fragment shorter than what was missing leaves the rest of
  // the record zero, never bytes of an earlier record.
  if (c->bytes < record.length) memset(record.data + c->bytes, 0, record.length - c->bytes);
  return kRecordDelivered;
}

// The current sector is used up: turns to the next one in recording order
// and sets `*area` to its record area, or ends after the selected focus
// sector. Under errorignore a sector that cannot be read is passed over,
// unless the reading has been stopped (reading_stopped()).
int turn_sector(const uint8_t** area, FocusState& fs, RecordBuffer& record, Collecting* c) {
  if (fs.last_sector) return kRecordingEnd;
  if (fs.current == fs.focus[0]) {
    fs.current = fs.focus[fs.select];
    fs.last_sector = true;
  }
  ++g_turned;
  if (!read_scan_sector(fs.current)) {
    if (!error_ignore() || reading_stopped()) {
      if (!stopped_by_user()) error_message("reading record sector %lu", (unsigned long)fs.current);
      return kRecordScanError;
    }
    error_message("reading record sector %lu.", (unsigned long)fs.current);
    error_message("Sector ignored, try to continue");
    fs.resync = true;
    // Past the end of the opened card nothing more can be read: go on at F
    // at once, or at the focus when that lies past the end as well, instead
    // of failing each missing sector in turn (a damaged sector count could
    // name four thousand million of them).
    const uint32_t capacity = card_capacity();
    if (capacity != 0 && fs.current >= capacity && !fs.last_sector) {
      if (fs.focus[0] < fs.current) {
        fs.current = card_header().last_sector;
      } else if (fs.focus[0] > fs.current) {
        fs.current = fs.focus[0] - 1;
      }
    }
    advance_sector(&fs.current);
    fs.position = kSectorUsedUp;
    return deliver_cut_record(c, record);
  }
  *area = g_sector.bytes + kRecordAreaOffset;
  fs.position = 0;
  advance_sector(&fs.current);
  if (fs.first_sector && (*area)[2] == kRecordContinuation) {
    // The fragment of a record whose head is not part of the reading.
    const size_t skip = next_slot_offset(0, get_u16(*area));
    fs.position = skip < kSectorUsedUp ? uint16_t(skip) : kSectorUsedUp;
  }
  return kScanGoesOn;
}

}  // namespace

int next_record() {
  FocusState& fs = focus_state();
  RecordBuffer& record = record_buffer();
  const uint8_t* area = scan_area();
  Collecting collecting;
  for (;;) {
    if (fs.position <= kLastSlotOffset) {
      const int result = take_slot(area, fs, record, &collecting);
      if (result != kScanGoesOn) return result;
    }
    const int result = turn_sector(&area, fs, record, &collecting);
    if (result != kScanGoesOn) return result;
  }
}
