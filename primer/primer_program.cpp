// The console program `primer`.
#include "primer/primer_main.h"
#include "runtime/break_signals.h"
#include "runtime/console_port.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  // SIGINT, SIGTERM and SIGHUP end the preparation as ESC does; the
  // program then ends by the signal.
  install_break_signals();
  const int result = primer_main(argc, argv);
  if (const int signal = break_signal(); signal != 0 && result != 0) end_by_break_signal(signal);
  if (result == 0) console_port_print_summary("Wrote");
  return result;
}
