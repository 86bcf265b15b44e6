// Keeping the machine awake while an operation runs: a reading through the
// logger can take hours, and a laptop that suspends in the middle ends it.
//
// The operation entries call inhibit_sleep_during_operation() once their
// options are read; it takes a logind inhibitor lock (what "sleep:idle",
// who "Quorvex", mode "block") through the installed seam and releases it
// when the operation ends (at_operation_end). Where there is no logind, or
// it refuses, the operation goes on without a word.
#pragma once

// The seam: the system's logind over the system bus (sd-bus), or a test's
// stand-in. Both members must be set.
struct SleepInhibitor {
  // Takes a lock; returns a handle (>= 0) that holds it until released, or
  // -1 when none could be had.
  int (*take)(const char* what, const char* who, const char* why, const char* mode);
  // Gives the lock of `handle` up.
  void (*release)(int handle);
};

// Installs `inhibitor` (nullptr restores logind's).
void set_sleep_inhibitor(const SleepInhibitor* inhibitor);
const SleepInhibitor& logind_sleep_inhibitor();

// Holds "sleep:idle" with `why` ("reading a card", "preparing a card")
// until the current operation ends; a second call in the same operation
// does nothing.
void inhibit_sleep_during_operation(const char* why);
