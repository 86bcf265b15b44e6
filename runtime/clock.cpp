/*
 * Forwards readings and sleeps to the installed clock, by default the system's monotonic one.
 */
#include "runtime/clock.h"

#include <time.h>

namespace {

uint64_t milliseconds_of(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345.
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

uint64_t system_now_ms() { return milliseconds_of(CLOCK_MONOTONIC); }

uint64_t system_coarse_now_ms() { return milliseconds_of(CLOCK_MONOTONIC_COARSE); }

void system_sleep_ms(int ms) {
  // 2500 ms becomes 2 s and 500000000 ns, keeping the nanoseconds below one second.
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

const Clock kSystemClock = {system_now_ms, system_coarse_now_ms, system_sleep_ms};
const Clock* g_clock = &kSystemClock;

}  // namespace

// g_clock is never null, so the readers call through it unchecked.
void set_clock(const Clock* clock) { g_clock = clock ? clock : &kSystemClock; }

uint64_t monotonic_ms() { return g_clock->now_ms(); }

uint64_t coarse_monotonic_ms() { return g_clock->coarse_now_ms(); }

void sleep_ms(int ms) {
  if (ms > 0) g_clock->sleep_ms(ms);
}
