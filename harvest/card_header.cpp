#include "harvest/card_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cardaccess/card_access.h"
#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "harvest/record_buffer.h"
#include "harvest/sector_buffers.h"
#include "runtime/bulk_bytes.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

CardHeader g_header;
uint32_t g_read_count = 0;
bool g_unreadable = false;  // the last failed read_checked_sector() never got the sector
bool g_stopped = false;     // see reading_stopped()

void reset_header() {
  g_header = CardHeader{};
  g_stopped = false;
}
StateReset g_reset(reset_header);

constexpr int kReadAttempts = 3;

// Appends printf output to the record buffer's data, cut at its end.
void append_text(RecordBuffer& record, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_text(RecordBuffer& record, const char* format, ...) {
  size_t used = record.length;
  size_t room = kRecordDataMax - used;
  char line[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  size_t len = size_t(n) < sizeof line ? size_t(n) : sizeof line - 1;
  if (len > room) len = room;
  memcpy(record.data + used, line, len);
  record.length = uint16_t(used + len);
}

}  // namespace

CardHeader& card_header() { return g_header; }

uint32_t sector_read_count() { return g_read_count; }

bool last_read_unreadable() { return g_unreadable; }

bool reading_stopped() { return g_stopped; }

namespace {

// After a sector that could not be read: true when the reading is to end
// (ESC, which the port keeps reporting, or a card that is gone).
bool stop_after_failed_read() {
  if (break_requested() || card_unreachable()) g_stopped = true;
  return g_stopped;
}

// The attempts of read_checked_sector(). With `in_place`, a sector that the
// card access can show in place is checked there instead of being copied
// into `buffer`. Returns the accepted bytes (in place or `buffer`), or
// nullptr.
const uint8_t* checked_read(uint32_t n, uint8_t* buffer, bool in_place) {
  g_unreadable = false;
  if (n > g_header.last_sector) {
    error_message("sector %lu out of range (max. %lu)", (unsigned long)n, (unsigned long)g_header.last_sector);
    return nullptr;
  }
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    ++g_read_count;
    g_unreadable = false;
    const uint8_t* bytes = in_place ? sector_view(n) : nullptr;
    if (bytes == nullptr) {
      clear_bytes(buffer, kSectorSize);
      if (!sector_read(buffer, n)) {
        g_unreadable = true;
        const bool stop = stop_after_failed_read();
        if (!stop || !stopped_by_user()) error_message("read error at sector %lu", (unsigned long)n);
        if (stop) return nullptr;
        continue;
      }
      bytes = buffer;
    }
    if (sector_checksum(bytes) != 0) {
      if (tool_options().errorignore != 0) {
        error_message("checksum failure at sector %lu, error ignored", (unsigned long)n);
      } else {
        error_message("checksum failure at sector %lu", (unsigned long)n);
        continue;
      }
    }
    if (read_sector_header(bytes).master_number == g_header.master_number) return bytes;
    error_message("master number mismatch at sector %lu", (unsigned long)n);
  }
  return nullptr;
}

}  // namespace

bool read_checked_sector(uint32_t n, uint8_t* buffer) { return checked_read(n, buffer, false) != nullptr; }

const uint8_t* read_checked_sector_in_place(uint32_t n, uint8_t* buffer) { return checked_read(n, buffer, true); }

void build_option_text(const MasterSector& master, long long read_time) {
  RecordBuffer& record = record_buffer();
  record.type = kFileRecordOptions;
  record.length = 0;

  // Always the C locale's English names, whatever the environment says.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = time_t(read_time);
  struct tm local;
  char date[64] = "";
  if (localtime_r(&t, &local) != nullptr) {
    snprintf(date, sizeof date, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[local.tm_wday % 7],
             kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             local.tm_year + 1900);
  }

  const RecordingParameters& params = master.params;
  append_text(record, "# option file created by HARVEST\n");
  append_text(record, "# read date: %s", date);
  append_text(record, "# master number: %08lX\n", (unsigned long)master.header.master_number);
  append_text(record, "\n");
  append_text(record, "cardsize=%lu\n", (unsigned long)master.sector_count);
  append_text(record, "baudrate=%lu\n", (unsigned long)params.baudrate);
  append_text(record, "parameter=%s\n", parameter_name(params.parameter));
  append_text(record, "protocol=0x%08lX\n", (unsigned long)protocol_code(params.protocol));
  append_text(record, "timeout=%u\n", (unsigned)params.timeout);
  append_text(record, "memoryfull=%s\n", memoryfull_name(params.flags));
  append_text(record, "rtscontrol=%s\n", rtscontrol_name(params.flags));
  append_text(record, "\n");
}

namespace {

// Reports a card without a valid header. A card with fewer sectors than a
// layout without a comment (a tiny image) says how small it is instead: it
// was never prepared. A larger or a truncated card with a valid header is
// read as far as it goes.
void report_invalid_format(const char* where) {
  if (stopped_by_user()) return;
  if (card_capacity_holds(uint64_t(kFirstCommentSector) + kMinDataSectors)) {
    error_message("invalid format (%s)", where);
  }
}

}  // namespace

bool check_card_header() {
  uint8_t* sector = focus_buffer();
  memset(sector, 0, kSectorSize);
  if (!sector_read(sector, kReservedSector) || get_u32(sector) != 0xFFFFFFFFu) {
    report_invalid_format("reserved sector");
    return false;
  }
  // A transfer damaged on its way can pass the link's own check, so the
  // master sector is read again while its word sum is not 0. The sum itself
  // is no test of the card: a master sector whose sum is never right is
  // taken from the last read.
  bool read = false;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    memset(sector, 0, kSectorSize);
    read = sector_read(sector, kMasterSector);
    if (read ? sector_checksum(sector) == 0 : stop_after_failed_read()) break;
  }
  if (!read || !master_signature_matches(sector)) {
    report_invalid_format("master sector");
    return false;
  }
  const MasterSector master = read_master_sector(sector);
  g_header.master_number = master.header.master_number;
  g_header.first_data = master.first_data;
  g_header.last_sector = master.sector_count - 1;
  g_header.overwrite = (master.params.flags & kFlagOverwriteOld) != 0;
  build_option_text(master, (long long)time(nullptr));
  return true;
}
