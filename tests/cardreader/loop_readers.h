// For test programs: loop devices taken for card readers. A loop device's
// sysfs "removable" is 0, and no machine of the tests has a USB card
// reader; everything else of the block-device seam stays the system's.
#pragma once

#include "cardaccess/block_device.h"

inline bool loop_or_removable(DeviceNumber disk) {
  constexpr unsigned kLoopMajor = 7;
  return disk.major == kLoopMajor || system_block_device().is_removable(disk);
}

// Installs the seam for the rest of the program.
inline void take_loop_devices_for_card_readers() {
  static BlockDevice reader = system_block_device();
  reader.is_removable = loop_or_removable;
  set_block_device(&reader);
}
