/*
 * Installs the console port before the transmitter runs; the summary follows only result 0.
 */
#include "linecast/linecast_main.h"
#include "runtime/console_port.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  const int result = linecast_main(argc, argv);
  if (result == 0) console_port_print_summary("Sent");
  return result;
}
