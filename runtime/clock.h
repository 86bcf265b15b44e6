// The process clock of the tools' waits: milliseconds of the monotonic
// clock, and sleeps of whole milliseconds. Every time-out of the links, the
// firmware tool, the prompts and the console port's throttles is measured
// with these.
//
// They go through the installed clock: the system's, or a stand-in that a
// test or fuzz target installs (clock_fake.h keeps a virtual one that moves
// only when something sleeps), so that waits of seconds cost no real time
// and do not depend on how fast the machine runs.
#pragma once

#include <cstdint>

struct Clock {
  // Milliseconds of a clock that never goes back.
  uint64_t (*now_ms)();
  // The same clock at the resolution of the kernel's tick: a few
  // nanoseconds a reading, moving in steps of a few milliseconds.
  uint64_t (*coarse_now_ms)();
  // Sleeps `ms` milliseconds; sleep_ms() calls it only for ms > 0.
  void (*sleep_ms)(int ms);
};

// Installs the clock for all later readings and sleeps; nullptr restores
// the system clock.
void set_clock(const Clock* clock);

uint64_t monotonic_ms();
uint64_t coarse_monotonic_ms();
void sleep_ms(int ms);
