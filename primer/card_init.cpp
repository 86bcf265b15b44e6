#include "primer/card_init.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cardaccess/card_access.h"
#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "runtime/held_files.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

// Limits of the recording options.
constexpr long kBaudMin = 600;
constexpr long kBaudMax = 500000;
constexpr long kTimeoutMin = 10;
constexpr long kTimeoutMax = 10000;

// PC partition table in sector 0: boot code starting with CLI (0xFA), the
// boot signature at the end, and the first partition entry's start sector.
constexpr uint8_t kBootCodeFirstByte = 0xFA;
constexpr size_t kBootSignatureOffset = 510;
constexpr uint16_t kBootSignature = 0xAA55;
constexpr size_t kFirstPartitionStartOffset = 454;

uint32_t g_master_number = 0;
MasterSector g_master;
uint8_t g_work[kSectorSize];

// Progress in sectors written (wipes included) out of those the layout
// needs.
uint64_t g_written = 0;
uint64_t g_to_write = 0;

void reset_card_init() {
  g_master_number = 0;
  g_master = MasterSector{};
  memset(g_work, 0, sizeof g_work);
  g_written = 0;
  g_to_write = 0;
}
StateReset g_reset(reset_card_init);

void count_written() {
  if (g_written < g_to_write) ++g_written;
  report_progress(g_written, g_to_write, ProgressUnit::sectors);
}

// The comment sectors that a comment file of the size at `path` needs; 0
// when it cannot be looked at (its own step then reports why).
uint64_t comment_sectors_of(const char* path) {
  struct stat info;
  if (path[0] == '\0' || stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > off_t(kCommentMax)) {
    return 0;
  }
  return (uint64_t(info.st_size) + kCommentTextMax - 1) / kCommentTextMax;
}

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
  g_to_write = 2 + (wipe_boot ? 1 : 0) + comment_sectors_of(tool_options().comment) + 2;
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

struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file) fclose(file);
  }
};

// Step 2: stores the comment file from sector 2 on; *next is the first
// sector after the comment (2 without a comment).
// The comment file as a stream for reading; nullptr when it cannot be opened
// (a held temporary copy that is no longer the file made, among others).
FILE* open_comment(const char* path) {
  const int fd = open_checked(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

bool write_comment_sectors(const char* path, uint32_t* next) {
  FileCloser comment{open_comment(path)};
  struct stat info;
  // A folder cannot be opened as a file on every platform; treat it alike.
  if (!comment.file || fstat(fileno(comment.file), &info) != 0 || S_ISDIR(info.st_mode)) {
    error_message("comment file %s not found", path);
    return false;
  }
  if (info.st_size < 0 || info.st_size > off_t(kCommentMax)) {
    error_message("comment file too large (max. 65535 bytes)");
    return false;
  }

  const uint32_t capacity = card_capacity();
  uint32_t remaining = uint32_t(info.st_size);
  uint32_t sector = kFirstCommentSector;
  while (remaining > 0) {
    // A comment that runs past the used capacity cannot fit; stop before
    // writing outside it.
    if (sector >= capacity) {
      error_message("card is too small");
      return false;
    }
    size_t chunk = remaining < kCommentTextMax ? remaining : kCommentTextMax;
    memset(g_work, 0xFF, sizeof g_work);
    write_comment_head(g_work, {uint16_t(remaining), comment_sector_type(sector)});
    if (fread(g_work + kCommentTextOffset, 1, chunk, comment.file) != chunk) {
      error_message("reading comment file");
      return false;
    }
    if (!write_layout_sector(g_work, sector)) {
      if (!stopped_by_user()) error_message("writing comment sector");
      return false;
    }
    remaining -= uint32_t(chunk);
    ++sector;
  }
  *next = sector;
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
  if (!wipe_card_start()) return false;

  uint32_t first_data = kFirstCommentSector;
  const char* comment = tool_options().comment;
  if (comment[0] != '\0' && !write_comment_sectors(comment, &first_data)) return false;

  if (uint64_t(first_data) + kMinDataSectors > card_capacity()) {
    error_message("card is too small");
    return false;
  }
  if (!write_first_data_sector(first_data)) return false;

  g_master.first_data = first_data;
  write_master_sector(g_work, g_master);
  if (!write_layout_sector(g_work, kMasterSector)) {
    if (!stopped_by_user()) error_message("writing master sector");
    return false;
  }
  // A comment file that changed its size since it was counted.
  report_progress(g_to_write, g_to_write, ProgressUnit::sectors);
  return true;
}
