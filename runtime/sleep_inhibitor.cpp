// The operation's inhibitor lock (see sleep_inhibitor.h).
#include "runtime/sleep_inhibitor.h"

#include "runtime/operation.h"

namespace {

const SleepInhibitor* g_inhibitor = nullptr;  // nullptr: logind's
int g_held = -1;                              // the handle of the operation's lock

const SleepInhibitor& inhibitor() { return g_inhibitor ? *g_inhibitor : logind_sleep_inhibitor(); }

void release_held() {
  if (g_held < 0) return;
  inhibitor().release(g_held);
  g_held = -1;
}

}  // namespace

void set_sleep_inhibitor(const SleepInhibitor* sleep_inhibitor) { g_inhibitor = sleep_inhibitor; }

void inhibit_sleep_during_operation(const char* why) {
  if (g_held >= 0) return;
  g_held = inhibitor().take("sleep:idle", "Quorvex", why, "block");
  if (g_held >= 0) at_operation_end(release_held);
}
