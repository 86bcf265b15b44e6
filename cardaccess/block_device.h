// The block-device seam under the card disks (card_disk.h): a drive letter
// or a block device named by its path.
//
// The real seam answers from the device
// nodes, sysfs (/sys/dev/block/<major>:<minor>/...) and the block-device
// ioctls; tests install a fake that plays a card reader with or without a
// card, or a fixed disk, and hands out a descriptor of a plain file for the
// sector access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardaccess/card_use.h"

struct DeviceNumber {
  unsigned major = 0;
  unsigned minor = 0;
};

// Every member must be set. None of them reports a message, but for the
// system seam's open_exclusive (below).
struct BlockDevice {
  // True when `path` names a block device; its number goes to *device.
  bool (*device_of)(const char* path, DeviceNumber* device);
  // The whole disk that holds `device`: the disk itself when it is one, the
  // disk of a partition otherwise. False when the number is unknown.
  bool (*whole_disk)(DeviceNumber device, DeviceNumber* disk);
  // The device node of `disk` into `path` (cut to `size`). False when none.
  bool (*disk_path)(DeviceNumber disk, char* path, size_t size);
  // True when the disk takes removable media: sysfs `removable` is 1, or the
  // disk is an MMC/SD card.
  bool (*is_removable)(DeviceNumber disk);
  // The disk size in bytes; 0 when there is no medium or the query fails.
  uint64_t (*size_bytes)(const char* path);
  // True when the disk or one of its partitions is mounted (it appears in
  // /proc/self/mountinfo), and when that cannot be found out.
  bool (*is_mounted)(DeviceNumber disk);
  // Opens the disk exclusively (fails while the disk or one of its
  // partitions is mounted or held): for `use` read_write for reading and
  // writing, and refused with EROFS where the disk is write-protected; for
  // read_only for reading alone. A descriptor that pread (and pwrite for
  // read_write) work on, or -1 with errno set to the system's reason, or to
  // 0 where the failure has none or was reported already. The system seam
  // asks UDisks2 for a disk that the user may not open, and reports why
  // that failed too (udisks_open.h).
  int (*open_exclusive)(const char* path, DeviceNumber disk, CardUse use);
};

// The seam that asks the system.
const BlockDevice& system_block_device();

// Installs `device` for later opens (nullptr restores the system one).
void set_block_device(const BlockDevice* device);
const BlockDevice& block_device();

// True when `fd` is open on the block device `disk` as `use` needs it: for
// read_write for reading and writing, with synchronous writes; for
// read_only for reading alone. What an exclusive open must hand back, from
// open() or from UDisks2.
bool disk_descriptor_matches(int fd, DeviceNumber disk, CardUse use);

// The block device that drive `letter` names: the environment variable
// QX_DRIVE_<LETTER> (letter in upper case) when set and not empty, else
// /dev/sd<letter> (lower case). False for anything but a letter A-Z, a-z.
bool drive_device_path(char letter, char* path, size_t size);
