// Real block devices for tests: an image file attached to a loop device.
#pragma once

#include <string>

// Attaches `image` to a free loop device, with its partition table scanned
// when `partitions`. Returns the device's path, or "" when losetup cannot
// (no root, no loop devices in this machine or container): the caller then
// fails, saying so.
std::string attach_loop_device(const std::string& image, bool partitions);

// Detaches a device of attach_loop_device(); nothing for "".
void detach_loop_device(const std::string& device);
