// A card reader's disk that the user may not open, opened by UDisks2.
//
// Where open() of the disk fails for want of permission, the block-device
// seam asks the UDisks2 service (udisks_service.h) instead. What the
// service says about the disk must agree with our own checks: it must take
// removable media, hold a medium and have no mounted file system; then it
// is opened through Block.OpenDevice, exclusively. The caller still checks
// the descriptor it hands back (block_device.h: disk_descriptor_matches).
//
// Messages: a disagreement with our checks ("UDisks2 reports %s as not
// removable", "no media in device", "%s is mounted on %s"), and, where the
// service could not be asked or refused, what was tried and what the user
// can do, in two lines, kept for a front end's box as this operation's
// permission problem (permission_problem.h).
#pragma once

#include "cardaccess/block_device.h"

// The descriptor of disk `disk` at node `path`, exclusive, opened for
// `use` (read_write: with synchronous writes; read_only: for reading
// alone), or -1 after reporting why.
int udisks_open_disk(const char* path, DeviceNumber disk, CardUse use);

// What a user can do who may not open a card reader.
extern const char kCardPermissionAdvice[];
