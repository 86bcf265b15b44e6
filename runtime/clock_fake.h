// A virtual clock for tests and fuzz targets: it stands still until
// something sleeps, and a sleep moves it on at once by its length. Waits
// with time-outs of seconds then run in no real time, and what they see
// does not depend on the machine's speed or load.
//
//   reset_fake_clock();
//   set_clock(&fake_clock_ops());
//   ...
//   set_clock(nullptr);
//
// FakeClockScope does both for the length of a scope.
#pragma once

#include <cstdint>

#include "runtime/clock.h"

struct FakeClock {
  uint64_t now = 1000000;  // ms; both readings give this
  uint64_t slept_ms = 0;   // the sum of all sleeps
  int sleeps = 0;          // how many sleeps there were
};

FakeClock& fake_clock();
void reset_fake_clock();
// Moves the clock on without a sleep.
void advance_fake_clock(uint64_t ms);
const Clock& fake_clock_ops();

// Installs a reset fake clock for its lifetime, then the system clock.
struct FakeClockScope {
  FakeClockScope() {
    reset_fake_clock();
    set_clock(&fake_clock_ops());
  }
  ~FakeClockScope() { set_clock(nullptr); }
  FakeClockScope(const FakeClockScope&) = delete;
  FakeClockScope& operator=(const FakeClockScope&) = delete;
};
