// The UDisks2 seam: what the card code asks of the UDisks2 service on the
// system bus, for a card reader's disk that the user may not open.
//
// UDisks2 opens a disk for a user who may not (polkit decides, and may ask
// the user at the desktop as it does for removable media) and hands the
// descriptor over the bus. The real seam speaks to the service through
// libsystemd's sd-bus (udisks_sdbus.cpp); tests install a fake
// (udisks_service_fake.h) or run a stand-in service on a bus of their own.
//
// No member reports a message: each returns a status and, for a failure,
// a short reason (the service's own error text, or what failed) in `reason`.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "cardaccess/block_device.h"

enum class UDisksStatus {
  kOk,
  kNoBus,      // no system bus to connect to
  kNoService,  // no UDisks2 service on the bus
  kUnknown,    // the service knows no block device of that number
  kRefused,    // the service (polkit) did not allow it
  kFailed,     // any other failure of a call
};

// What UDisks2 says about a whole disk and its partitions.
struct UDisksDisk {
  char object[256] = "";            // the disk's block object path
  bool removable = false;           // its drive takes removable media
  bool media = false;               // a medium is in the drive
  char mounted[PATH_MAX] = "";      // a mounted file system of the disk or a partition
  char mount_point[PATH_MAX] = "";  // where it is mounted
};

struct UDisksService {
  // Finds the block object of `disk` and what the service says about it.
  UDisksStatus (*describe)(DeviceNumber disk, UDisksDisk* out, char* reason, size_t size);
  // Block.OpenDevice on `object`, exclusively: for `use` read_write for
  // reading and writing with synchronous writes ("rw"), for read_only for
  // reading alone ("r"); the descriptor goes to *fd.
  UDisksStatus (*open_device)(const char* object, CardUse use, int* fd, char* reason, size_t size);
};

// The seam that asks the service on the system bus (DBUS_SYSTEM_BUS_ADDRESS
// when set, else the system's bus).
const UDisksService& system_udisks_service();
// Installs `service` for later opens (nullptr restores the system one).
void set_udisks_service(const UDisksService* service);
const UDisksService& udisks_service();
