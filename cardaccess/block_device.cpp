// The system block-device seam: device nodes, sysfs and block ioctls.
#include "cardaccess/block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cardaccess/udisks_open.h"

namespace {

// Reads the first line of a small sysfs file into `text` (line end cut).
bool read_sysfs_line(const char* path, char* text, size_t size) {
  FILE* file = fopen(path, "re");
  if (file == nullptr) return false;
  const bool got = fgets(text, static_cast<int>(size), file) != nullptr;
  fclose(file);
  if (!got) return false;
  text[strcspn(text, "\n")] = '\0';
  return true;
}

// The sysfs folder of a block device number, symbolic links resolved.
bool sysfs_folder(DeviceNumber device, char* folder, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/sys/dev/block/%u:%u", device.major, device.minor);
  char resolved[PATH_MAX];
  if (realpath(link, resolved) == nullptr) return false;
  return static_cast<size_t>(snprintf(folder, size, "%s", resolved)) < size;
}

bool parse_device_number(const char* text, DeviceNumber* device) {
  unsigned major = 0;
  unsigned minor = 0;
  if (sscanf(text, "%u:%u", &major, &minor) != 2) return false;
  device->major = major;
  device->minor = minor;
  return true;
}

bool sys_device_of(const char* path, DeviceNumber* device) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISBLK(info.st_mode)) return false;
  device->major = major(info.st_rdev);
  device->minor = minor(info.st_rdev);
  return true;
}

bool sys_whole_disk(DeviceNumber device, DeviceNumber* disk) {
  char folder[PATH_MAX];
  if (!sysfs_folder(device, folder, sizeof folder)) return false;
  char path[PATH_MAX + 32];
  snprintf(path, sizeof path, "%s/partition", folder);
  if (access(path, F_OK) != 0) {  // not a partition: the disk itself
    *disk = device;
    return true;
  }
  // A partition's sysfs folder lies inside the folder of its disk.
  char text[64];
  snprintf(path, sizeof path, "%s/../dev", folder);
  return read_sysfs_line(path, text, sizeof text) && parse_device_number(text, disk);
}

bool sys_disk_path(DeviceNumber disk, char* path, size_t size) {
  char folder[PATH_MAX];
  if (!sysfs_folder(disk, folder, sizeof folder)) return false;
  char uevent[PATH_MAX + 16];
  snprintf(uevent, sizeof uevent, "%s/uevent", folder);
  FILE* file = fopen(uevent, "re");
  if (file == nullptr) return false;
  char line[256];
  bool found = false;
  while (!found && fgets(line, sizeof line, file) != nullptr) {
    line[strcspn(line, "\n")] = '\0';
    if (strncmp(line, "DEVNAME=", 8) == 0 && line[8] != '\0') {
      found = static_cast<size_t>(snprintf(path, size, "/dev/%s", line + 8)) < size;
    }
  }
  fclose(file);
  return found;
}

bool sys_is_removable(DeviceNumber disk) {
  char folder[PATH_MAX];
  if (!sysfs_folder(disk, folder, sizeof folder)) return false;
  char path[PATH_MAX + 32];
  char text[16];
  snprintf(path, sizeof path, "%s/removable", folder);
  if (read_sysfs_line(path, text, sizeof text) && strcmp(text, "1") == 0) return true;
  // MMC/SD cards report removable 0 although their reader takes any card.
  snprintf(path, sizeof path, "%s/device/subsystem", folder);
  char subsystem[PATH_MAX];
  if (realpath(path, subsystem) != nullptr) {
    const char* name = strrchr(subsystem, '/');
    if (name != nullptr && strcmp(name + 1, "mmc") == 0) return true;
  }
  const char* name = strrchr(folder, '/');
  return name != nullptr && strncmp(name + 1, "mmcblk", 6) == 0;
}

// The size from sysfs, in 512-byte units whatever the sector size, for a
// disk the user may not open: a card reader without a medium shows 0.
uint64_t sysfs_size_bytes(const char* path) {
  DeviceNumber device;
  char folder[PATH_MAX];
  if (!sys_device_of(path, &device) || !sysfs_folder(device, folder, sizeof folder)) return 0;
  char file[PATH_MAX + 16];
  snprintf(file, sizeof file, "%s/size", folder);
  char text[32];
  if (!read_sysfs_line(file, text, sizeof text)) return 0;
  return strtoull(text, nullptr, 10) * 512;
}

uint64_t sys_size_bytes(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // No medium (ENOMEDIUM) or not there; or no permission, where sysfs
    // still tells.
    return errno == EACCES || errno == EPERM ? sysfs_size_bytes(path) : 0;
  }
  uint64_t size = 0;
  if (ioctl(fd, BLKGETSIZE64, &size) != 0) size = 0;
  close(fd);
  return size;
}

bool same_device(DeviceNumber a, DeviceNumber b) { return a.major == b.major && a.minor == b.minor; }

// True when the block device `device` is `disk` or one of its partitions.
bool on_disk(DeviceNumber device, DeviceNumber disk) {
  DeviceNumber whole;
  return same_device(device, disk) || (sys_whole_disk(device, &whole) && same_device(whole, disk));
}

// Each line of mountinfo names the mounted device by its number (third
// field) and by its source (the second field after " - "). File systems
// that show no real device number (btrfs, for one, shows 0:n) still name
// their device as the source, so both are tested. Only sources under /dev/
// are looked up: anything else names no local block device, and a stat of
// an arbitrary path could wait on a network or an automounter.
bool sys_is_mounted(DeviceNumber disk) {
  FILE* file = fopen("/proc/self/mountinfo", "re");
  if (file == nullptr) return true;  // unknown: the disk may be in use
  char* line = nullptr;
  size_t capacity = 0;
  bool mounted = false;
  while (!mounted && getline(&line, &capacity, file) >= 0) {
    unsigned major_number = 0;
    unsigned minor_number = 0;
    if (sscanf(line, "%*u %*u %u:%u", &major_number, &minor_number) == 2 && major_number != 0 &&
        on_disk(DeviceNumber{major_number, minor_number}, disk)) {
      mounted = true;
      break;
    }
    const char* separator = strstr(line, " - ");
    if (separator == nullptr) continue;
    char source[PATH_MAX];
    if (sscanf(separator + 3, "%*s %4095s", source) != 1 || strncmp(source, "/dev/", 5) != 0) continue;
    DeviceNumber device;
    mounted = sys_device_of(source, &device) && on_disk(device, disk);
  }
  free(line);
  fclose(file);
  return mounted;
}

// Writes are synchronous (O_DSYNC): a sector write reports success only
// once the card holds it, as a write to a physical disk does where disks
// are not cached, so a card pulled after the preparation has what primer
// reported, and a failing card is reported at the sector that failed.
// A reading opens the disk for reading alone (O_EXCL works the same), so
// that a write-protected card can be read. A disk the user may not open is
// asked of UDisks2 (udisks_open.h); its descriptor is checked the same way.
// Some kernels open a write-protected disk for writing and fail each write
// instead: such a disk is refused for writing here, before any write.
int sys_open_exclusive(const char* path, DeviceNumber disk, CardUse use) {
  const int mode = use == CardUse::read_only ? O_RDONLY : O_RDWR | O_DSYNC;
  int fd = open(path, mode | O_EXCL | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    fd = udisks_open_disk(path, disk, use);
    if (fd < 0) errno = 0;  // reported there
  }
  if (fd < 0) return -1;
  int error = 0;  // a descriptor that is not the disk: no reason of the system's
  if (disk_descriptor_matches(fd, disk, use)) {
    int read_only = 0;
    if (use == CardUse::read_only || ioctl(fd, BLKROGET, &read_only) != 0 || read_only == 0) return fd;
    error = EROFS;
  }
  close(fd);
  errno = error;
  return -1;
}

const BlockDevice kSystemBlockDevice = {sys_device_of,  sys_whole_disk, sys_disk_path,     sys_is_removable,
                                        sys_size_bytes, sys_is_mounted, sys_open_exclusive};
const BlockDevice* g_block_device = &kSystemBlockDevice;

}  // namespace

const BlockDevice& system_block_device() { return kSystemBlockDevice; }

void set_block_device(const BlockDevice* device) { g_block_device = device != nullptr ? device : &kSystemBlockDevice; }

const BlockDevice& block_device() { return *g_block_device; }

bool disk_descriptor_matches(int fd, DeviceNumber disk, CardUse use) {
  struct stat info;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) || major(info.st_rdev) != disk.major ||
      minor(info.st_rdev) != disk.minor || flags < 0) {
    return false;
  }
  if (use == CardUse::read_only) return (flags & O_ACCMODE) == O_RDONLY;
  return (flags & O_ACCMODE) == O_RDWR && (flags & O_DSYNC) == O_DSYNC;
}

bool drive_device_path(char letter, char* path, size_t size) {
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
  const char upper = static_cast<char>(letter & ~0x20);
  const char lower = static_cast<char>(letter | 0x20);
  char name[] = "QX_DRIVE_?";
  name[9] = upper;
  const char* named = getenv(name);
  if (named != nullptr && named[0] != '\0') {
    return static_cast<size_t>(snprintf(path, size, "%s", named)) < size;
  }
  return static_cast<size_t>(snprintf(path, size, "/dev/sd%c", lower)) < size;
}
