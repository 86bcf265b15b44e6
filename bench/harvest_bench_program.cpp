// harvest as the console program runs it, then "focus search: <n> probes,
// <n> sector reads" on standard error: the cost of the focus search in the
// timed run itself, for bench/harvest_bench.sh.
#include <cstdio>

#include "harvest/focus_search.h"
#include "harvest/harvest_main.h"
#include "runtime/console_port.h"

int main(int argc, char** argv) {
  set_user_port(&console_user_port());
  const int result = harvest_main(argc, argv);
  fprintf(stderr, "focus search: %lu probes, %lu sector reads\n", (unsigned long)focus_search_probes(),
          (unsigned long)focus_search_reads());
  return result;
}
