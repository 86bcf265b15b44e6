#include "primer/card_init.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cardaccess/card_access.h"
#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "runtime/held_files.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/shown_name.h"
#include "runtime/user_port.h"

namespace {

// Limits of the recording options.
constexpr long kBaudMin = 600;
constexpr long kBaudMax = 500000;

// PC partition table in sector 0: boot code starting with CLI (0xFA), the
// boot signature at the end, and the first partition entry's start sector.
constexpr uint8_t kBootCodeFirstByte = 0xFA;
constexpr size_t kBootSignatureOffset = 510;
constexpr uint16_t kBootSignature = 0xAA55;
constexpr size_t kFirstPartitionStartOffset = 454;

uint32_t g_master_number = 0;
MasterSector g_master;
uint8_t g_work[kSectorSize];

// The comment file's bytes, read whole before the first sector is written,
// so that a comment that cannot be stored leaves the card as it was.
uint8_t g_comment[kCommentMax];
uint32_t g_comment_size = 0;

// Progress in sectors written (wipes included) out of those the layout
// needs.
uint64_t g_written = 0;
uint64_t g_to_write = 0;

void reset_card_init() {
  g_master_number = 0;
  g_master = MasterSector{};
  memset(g_work, 0, sizeof g_work);
  g_comment_size = 0;
  g_written = 0;
  g_to_write = 0;
}
StateReset g_reset(reset_card_init);

void count_written() {
  if (g_written < g_to_write) ++g_written;
  report_progress(g_written, g_to_write, ProgressUnit::sectors);
}

// The comment sectors that the loaded comment needs.
uint32_t comment_sector_count() { return uint32_t((g_comment_size + kCommentTextMax - 1) / kCommentTextMax); }

// Start sector of the first partition when sector 0 holds a PC partition
// table, else 0. A failed read counts as no table.
uint32_t partition_boot_sector() {
  if (!sector_read(g_work, kReservedSector)) return 0;
  if (g_work[0] != kBootCodeFirstByte) return 0;
  if (get_u16(g_work + kBootSignatureOffset) != kBootSignature) return 0;
  return get_u32(g_work + kFirstPartitionStartOffset);
}

// Step 1: sectors 0 and 1 (and the partition's boot sector) become 0xFF.
bool wipe_card_start() {
  uint32_t boot_sector = partition_boot_sector();
  const bool wipe_boot = boot_sector != 0 && boot_sector < card_capacity();
  // Sectors 0 and 1, the boot sector, the comment, the first data sector
  // and the master sector.
  g_to_write = 2 + (wipe_boot ? 1 : 0) + comment_sector_count() + 2;
  report_progress(0, g_to_write, ProgressUnit::sectors);
  memset(g_work, 0xFF, sizeof g_work);
  if (!sector_write(g_work, kReservedSector)) {
    if (!stopped_by_user()) error_message("writing reserved sector");
    return false;
  }
  count_written();
  if (!sector_write(g_work, kMasterSector)) {
    if (!stopped_by_user()) error_message("writing reserved sector");
    return false;
  }
  count_written();
  // Best effort: a card whose partition table points nowhere is still
  // prepared. Sectors beyond the used capacity are never touched.
  if (wipe_boot) {
    sector_write(g_work, boot_sector);
    count_written();
  }
  return true;
}

// Reports that the comment file cannot be stored, and the reason.
void comment_not_found(const char* path, const char* reason) {
  error_message("comment file %s not found", shown_name(path).text);
  error_message("%s: %s", shown_name(path).text, reason);
}

// Reads the comment file whole into g_comment. It is opened without
// blocking (a FIFO would wait for a writer for good) and only a regular
// file is taken; a held temporary copy opens only as the file made.
bool load_comment(const char* path) {
  g_comment_size = 0;
  const int fd = open_checked(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    comment_not_found(path, strerror(errno));
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    comment_not_found(path, strerror(error));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    comment_not_found(path, S_ISDIR(info.st_mode) ? strerror(EISDIR) : "not a regular file");
    return false;
  }
  if (info.st_size < 0 || info.st_size > off_t(kCommentMax)) {
    close(fd);
    error_message("comment file too large (max. 65535 bytes)");
    return false;
  }
  // The size that fstat gave is the comment's; a file that yields fewer
  // bytes (sysfs tells 4096 for a few) is not stored.
  const size_t size = size_t(info.st_size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, g_comment + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  if (done != size) {
    error_message("reading comment file");
    return false;
  }
  g_comment_size = uint32_t(size);
  return true;
}

// Step 2: stores the loaded comment from sector 2 on.
bool write_comment_sectors() {
  uint32_t stored = 0;
  uint32_t sector = kFirstCommentSector;
  while (stored < g_comment_size) {
    const uint32_t remaining = g_comment_size - stored;
    const uint32_t chunk = remaining < kCommentTextMax ? remaining : uint32_t(kCommentTextMax);
    memset(g_work, 0xFF, sizeof g_work);
    write_comment_head(g_work, {uint16_t(remaining), comment_sector_type(sector)});
    memcpy(g_work + kCommentTextOffset, g_comment + stored, chunk);
    if (!write_layout_sector(g_work, sector)) {
      if (!stopped_by_user()) error_message("writing comment sector");
      return false;
    }
    stored += chunk;
    ++sector;
  }
  return true;
}

// Step 3: the first data sector holds the CTRL init record alone.
bool write_first_data_sector(uint32_t sector) {
  memset(g_work, 0xFF, sizeof g_work);
  uint8_t* slot = g_work + kRecordAreaOffset;
  put_u16(slot, 1);
  slot[2] = kRecordCtrl;
  slot[3] = kCtrlInit;
  if (!write_layout_sector(g_work, sector)) {
    if (!stopped_by_user()) error_message("writing first data sector");
    return false;
  }
  return true;
}

}  // namespace

void set_master_number(uint32_t number) { g_master_number = number; }
uint32_t master_number() { return g_master_number; }

uint32_t new_master_number() { return uint32_t(uint64_t(time(nullptr))); }

const MasterSector& master_sector() { return g_master; }

bool build_master_sector() {
  const ToolOptions& options = tool_options();
  g_master = MasterSector{};
  g_master.sector_count = card_capacity();
  RecordingParameters& params = g_master.params;
  params.flags = uint16_t(options.memoryfull | options.rtscontrol);

  if (options.baudrate != 0 && (options.baudrate < uint32_t(kBaudMin) || options.baudrate > uint32_t(kBaudMax))) {
    error_message("\"baudrate\" must be zero or between %ld and %ld", kBaudMin, kBaudMax);
    return false;
  }
  params.baudrate = options.baudrate;

  if (!parameter_code(options.parameter, &params.parameter)) {
    error_message("\"parameter\" must be one of 8N1,8E1,8O1,7E1,7O1,8N2,8E2,8O2,7E2 or 7O2");
    return false;
  }

  uint8_t protocol = 0;
  if (!protocol_number(options.protocol, &protocol)) {
    error_message("illegal value for \"protocol\"");
    return false;
  }
  params.protocol = protocol;

  if (options.timeout < kTimeoutMin || options.timeout > kTimeoutMax) {
    error_message("\"timeout\" must be between %ld and %ld", kTimeoutMin, kTimeoutMax);
    return false;
  }
  params.timeout = options.timeout;
  return true;
}

bool write_layout_sector(uint8_t* buffer, uint32_t sector) {
  seal_sector_with_header(buffer, g_master_number, sector);
  if (!sector_write(buffer, sector)) return false;
  count_written();
  return true;
}

bool write_card_layout() {
  // Everything that can fail without the card comes before the first write.
  const char* comment = tool_options().comment;
  g_comment_size = 0;
  if (comment[0] != '\0' && !load_comment(comment)) return false;
  const uint32_t first_data = kFirstCommentSector + comment_sector_count();
  if (!card_capacity_holds(uint64_t(first_data) + kMinDataSectors)) return false;

  if (!wipe_card_start()) return false;
  if (!write_comment_sectors()) return false;
  if (!write_first_data_sector(first_data)) return false;

  g_master.first_data = first_data;
  write_master_sector(g_work, g_master);
  if (!write_layout_sector(g_work, kMasterSector)) {
    if (!stopped_by_user()) error_message("writing master sector");
    return false;
  }
  // The last report: the whole layout is on the card.
  report_progress(g_to_write, g_to_write, ProgressUnit::sectors);
  return true;
}
