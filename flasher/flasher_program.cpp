#include "flasher/flasher_main.h"
#include "runtime/console_port.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  const int result = flasher_main(argc, argv);
  if (result == 0) console_port_print_summary("Copied");
  return result;
}
