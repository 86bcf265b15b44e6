// primer and harvest in one program, with loop devices taken for card
// readers (loop_readers.h): qx-loop-reader primer|harvest OPTION...
#include <cstring>

#include "harvest/harvest_main.h"
#include "primer/primer_main.h"
#include "runtime/console_port.h"
#include "tests/cardreader/loop_readers.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  set_user_port(&console_user_port());
  take_loop_devices_for_card_readers();
  if (strcmp(argv[1], "primer") == 0) return primer_main(argc - 1, argv + 1);
  if (strcmp(argv[1], "harvest") == 0) return harvest_main(argc - 1, argv + 1);
  return 2;
}
