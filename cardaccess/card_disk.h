// Whether a disk may be used as a card, and what a card path names.
//
// A card reader can be named by a drive letter (driver=E:, the
// removable-drive back end) or by the path of its block device
// (driver=/dev/sdb, /dev/disk/by-id/..., a partition: the image-file back
// end). Either way the same checks decide, here, before a byte is read or
// written: the whole disk that holds the device is used; it must take
// removable media (or be an SD/MMC card), hold a medium, have no partition
// mounted, and open exclusively. Every program that writes or reads a card
// (primer, harvest, the card writer) goes through them.
//
// A path that names a folder, a character device, a FIFO or a socket is no
// card at all; card_path_kind() finds that out from the path's type alone,
// without opening it (opening a FIFO could wait for a writer, opening a
// device can have effects of its own).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "cardaccess/block_device.h"

enum class CardPathKind {
  kMissing,  // nothing there, or its type cannot be asked for
  kImageFile,
  kBlockDevice,
  kFolder,
  kCharacterDevice,
  kFifo,
  kSocket,
};

// What `path` names, links followed. Block devices are asked for through
// the block-device seam, so that a fake disk counts as one.
CardPathKind card_path_kind(const char* path);

// The message for a kind that is neither an image file nor a disk ("%s is a
// folder, not an image file or a disk") into `text`, cut to `size`; false
// for the others.
bool card_path_refusal(CardPathKind kind, const char* path, char* text, size_t size);

// Why a disk may not be used.
enum class DiskRefusal {
  kNone,           // it may be opened
  kNoDevice,       // not a block device, or its disk cannot be found
  kNotRemovable,   // a fixed disk
  kNoMedium,       // no medium, or less than one sector
  kMountedOrHeld,  // a partition is mounted, or another program holds it
};

struct CardDisk {
  DeviceNumber number;  // the whole disk
  char path[PATH_MAX];  // its device node
  uint64_t bytes = 0;   // its size
};

// Finds the whole disk that holds the block device `device_path` and checks
// that it takes removable media and holds a medium. Reports nothing.
DiskRefusal find_card_disk(const char* device_path, CardDisk* disk);

// Opens a disk that find_card_disk() accepted for `use`, exclusively,
// unless one of its partitions is mounted: a descriptor, or -1
// (kMountedOrHeld) with errno set to the system's reason (EBUSY for a
// mounted partition), or to 0 where there is none or the UDisks2 path
// reported it. Reports nothing itself.
int open_card_disk(const CardDisk& disk, CardUse use);

// The message of a refusal, with the device named as the user named it
// ("drive %s is not removable", "no media in device") into `text`, cut to
// `size`; false for refusals that have no message of their own.
bool disk_refusal_text(DiskRefusal refusal, const char* name, char* text, size_t size);

// For the card back ends: finds, checks and opens the disk of
// `device_path` for the use of the card being opened (card_use()), named
// `name` in messages. Sets the card capacity (0 on a refusal) and runs the
// capacity report once the disk holds a medium; reports the refusals that
// have a message, and hands the system's reason of a failed exclusive open
// to card_open (card_open_failed_with). A descriptor, or -1 (the capacity
// stays set when only the exclusive open failed).
int card_disk_open(const char* device_path, const char* name);
