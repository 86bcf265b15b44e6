/*
 * Sets the console user port before flasher_main runs, then returns its status.
 */
#include "flasher/flasher_main.h"
#include "runtime/console_port.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  return flasher_main(argc, argv);
}
