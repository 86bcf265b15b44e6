// The console program `primer`.
#include "primer/primer_main.h"
#include "runtime/console_port.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  return primer_main(argc, argv);
}
