// Whether a file backs a loop device.
//
// An image file attached with losetup is a disk of the system's: its file
// system may be mounted, and writing the file behind the kernel's back
// changes that disk under it. The card programs therefore never write such
// a file (primer, the card writer, the logger emulator's card, any output
// of a reading); they may still read it. The kernel names each attached
// file in /sys/block/loop<N>/loop/backing_file; a file is matched by its
// device and inode, so that any path to it (another spelling, a symbolic
// or a hard link) is found.
#pragma once

#include <sys/types.h>

#include <cstddef>

// True when the file with device `dev` and inode `ino` backs a loop
// device; its node ("/dev/loop3") goes to `device`, cut to `size`.
bool loop_device_backed_by(dev_t dev, ino_t ino, char* device, size_t size);

// The refusal of the file with device `dev` and inode `ino` for writing:
// "%s is in use as the loop device %s" with `subject` (the caller's text
// that names the file, control characters already escaped) into `text`,
// cut to `size`; false when the file backs no loop device.
bool loop_backing_refusal(dev_t dev, ino_t ino, const char* subject, char* text, size_t size);
