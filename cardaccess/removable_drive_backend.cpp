// The removable-drive back end: driver=X: names a card reader's whole disk.
//
// The letter picks a block device (drive_device_path: QX_DRIVE_<X> or
// /dev/sdx); card_disk_open() checks and opens the disk that holds it, the
// same way as for a block device named by its path (card_disk.h). All
// sector access starts at the card's own sector 0 and never goes through a
// file system; the disk stays open exclusively for the whole operation.
//
// Messages: "drive %s is not removable" and "no media in device"; every
// other failure of the open has none (card_open then reports the open).
// Sector access reports nothing.
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "cardaccess/block_device.h"
#include "cardaccess/card_access.h"
#include "cardaccess/card_disk.h"
#include "runtime/options.h"

namespace {

constexpr uint64_t kSector = 512;

int g_disk_fd = -1;  // open from a successful open until close

bool removable_open() {
  set_card_capacity(0);
  const char* driver = tool_options().driver;
  char volume_path[PATH_MAX];
  if (!drive_device_path(driver[0], volume_path, sizeof volume_path)) return false;
  g_disk_fd = card_disk_open(volume_path, driver);
  return g_disk_fd >= 0;
}

off_t sector_offset(uint32_t sector) { return static_cast<off_t>(static_cast<uint64_t>(sector) * kSector); }

// A transfer of fewer than 512 bytes (past the end of the medium, or a card
// swapped for a smaller one) fails instead of passing a stale buffer on.
bool removable_read(uint8_t* buffer, uint32_t sector) {
  if (g_disk_fd < 0) return false;
  ssize_t got;
  do {
    got = pread(g_disk_fd, buffer, kSector, sector_offset(sector));
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(kSector);
}

bool removable_write(const uint8_t* buffer, uint32_t sector) {
  if (g_disk_fd < 0) return false;
  ssize_t put;
  do {
    put = pwrite(g_disk_fd, buffer, kSector, sector_offset(sector));
  } while (put < 0 && errno == EINTR);
  return put == static_cast<ssize_t>(kSector);
}

bool removable_close() {
  if (g_disk_fd >= 0) close(g_disk_fd);
  g_disk_fd = -1;
  return true;
}

}  // namespace

const CardBackend kRemovableDriveBackend = {removable_open, removable_read, removable_write, removable_close};
