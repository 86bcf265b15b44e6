// The console program `harvest`.
#include <cstdio>

#include "harvest/harvest_main.h"
#include "harvest/record_file.h"
#include "runtime/break_signals.h"
#include "runtime/console_port.h"
#include "runtime/options.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  // SIGINT, SIGTERM and SIGHUP end the reading as ESC does; the program
  // then ends by the signal.
  install_break_signals();
  const int result = harvest_main(argc, argv);
  if (const int signal = break_signal(); signal != 0 && result != 0) {
    if (record_file_unfinished()) {
      fprintf(stderr, "harvest: %s: the record file %s is incomplete\n", break_signal_name(signal),
              tool_options().recordoutput);
    }
    end_by_break_signal(signal);
  }
  if (result == 0) console_port_print_summary("Read");
  return result;
}
