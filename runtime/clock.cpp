#include "runtime/clock.h"

#include <time.h>

namespace {

uint64_t milliseconds_of(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

}  // namespace

uint64_t monotonic_ms() { return milliseconds_of(CLOCK_MONOTONIC); }

uint64_t coarse_monotonic_ms() { return milliseconds_of(CLOCK_MONOTONIC_COARSE); }

void sleep_ms(int ms) {
  if (ms <= 0) return;
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}
