// The emulator's clock: microseconds of the monotonic clock, the time base
// that the program hands its byte engines (sim_link.h, recording.h).
#pragma once

#include <time.h>

#include <cstdint>

inline uint64_t sim_now_us() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}
