// The console program `harvest`.
#include "harvest/harvest_main.h"
#include "runtime/console_port.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  return harvest_main(argc, argv);
}
