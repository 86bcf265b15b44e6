// The one place that decides whether a disk may be used as a card (see
// card_disk.h).
#include "cardaccess/card_disk.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "cardaccess/card_access.h"
#include "runtime/user_port.h"

namespace {

const char* kind_name(CardPathKind kind) {
  switch (kind) {
    case CardPathKind::kFolder: return "a folder";
    case CardPathKind::kCharacterDevice: return "a character device";
    case CardPathKind::kFifo: return "a FIFO";
    case CardPathKind::kSocket: return "a socket";
    default: return nullptr;
  }
}

// A message too long for `text` is cut, not lost.
bool written(int count) { return count >= 0; }

}  // namespace

CardPathKind card_path_kind(const char* path) {
  DeviceNumber device;
  if (block_device().device_of(path, &device)) return CardPathKind::kBlockDevice;
  struct stat info;
  if (stat(path, &info) != 0) return CardPathKind::kMissing;
  if (S_ISREG(info.st_mode)) return CardPathKind::kImageFile;
  if (S_ISDIR(info.st_mode)) return CardPathKind::kFolder;
  if (S_ISCHR(info.st_mode)) return CardPathKind::kCharacterDevice;
  if (S_ISFIFO(info.st_mode)) return CardPathKind::kFifo;
  if (S_ISSOCK(info.st_mode)) return CardPathKind::kSocket;
  // A block device that the seam in use does not know (a test's fake
  // stands in for the system): not one of its disks.
  return CardPathKind::kMissing;
}

bool card_path_refusal(CardPathKind kind, const char* path, char* text, size_t size) {
  const char* name = kind_name(kind);
  if (name == nullptr) return false;
  return written(snprintf(text, size, "%s is %s, not an image file or a disk", path, name));
}

DiskRefusal find_card_disk(const char* device_path, CardDisk* disk) {
  const BlockDevice& device = block_device();
  *disk = CardDisk{};
  DeviceNumber named;
  if (!device.device_of(device_path, &named) || !device.whole_disk(named, &disk->number)) {
    return DiskRefusal::kNoDevice;
  }
  if (!device.disk_path(disk->number, disk->path, sizeof disk->path)) disk->path[0] = '\0';
  if (!device.is_removable(disk->number)) return DiskRefusal::kNotRemovable;
  disk->bytes = disk->path[0] != '\0' ? device.size_bytes(disk->path) : 0;
  return disk->bytes < 512 ? DiskRefusal::kNoMedium : DiskRefusal::kNone;
}

int open_card_disk(const CardDisk& disk, CardUse use) {
  const BlockDevice& device = block_device();
  if (device.is_mounted(disk.number)) {
    errno = EBUSY;
    return -1;
  }
  return device.open_exclusive(disk.path, disk.number, use);
}

bool disk_refusal_text(DiskRefusal refusal, const char* name, char* text, size_t size) {
  switch (refusal) {
    case DiskRefusal::kNotRemovable: return written(snprintf(text, size, "drive %s is not removable", name));
    case DiskRefusal::kNoMedium: return written(snprintf(text, size, "no media in device"));
    default: return false;
  }
}

int card_disk_open(const char* device_path, const char* name) {
  set_card_capacity(0);
  CardDisk disk;
  const DiskRefusal refusal = find_card_disk(device_path, &disk);
  if (refusal != DiskRefusal::kNone) {
    char text[PATH_MAX + 64];
    if (disk_refusal_text(refusal, name, text, sizeof text)) error_message("%s", text);
    return -1;
  }
  set_card_capacity(capacity_of_bytes(disk.bytes));
  capacity_report();
  const int fd = open_card_disk(disk, card_use());
  if (fd < 0) card_open_failed_with(errno);
  return fd;
}
