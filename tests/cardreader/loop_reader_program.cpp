// primer and harvest in one program, with loop devices taken for card
// readers (their sysfs "removable" is 0): qx-loop-reader primer|harvest
// OPTION...
#include <cstring>

#include "cardaccess/block_device.h"
#include "harvest/harvest_main.h"
#include "primer/primer_main.h"
#include "runtime/console_port.h"

namespace {

constexpr unsigned kLoopMajor = 7;

bool loop_or_removable(DeviceNumber disk) {
  return disk.major == kLoopMajor || system_block_device().is_removable(disk);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  set_user_port(&console_user_port());
  BlockDevice reader = system_block_device();
  reader.is_removable = loop_or_removable;
  set_block_device(&reader);
  if (strcmp(argv[1], "primer") == 0) return primer_main(argc - 1, argv + 1);
  if (strcmp(argv[1], "harvest") == 0) return harvest_main(argc - 1, argv + 1);
  return 2;
}
