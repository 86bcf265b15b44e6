// Reading a clock only as often as a fast caller needs it.
//
// The console port looks at the time on every status text and key poll; a
// scan may make millions of those a second, and even a coarse clock costs a
// few nanoseconds per reading. The gate reads the clock once every
// `stride` calls and hands out the last reading in between. The stride
// doubles while the clock does not move between readings (the calls come
// much faster than its ticks, up to kClockGateMaxStride calls a reading)
// and falls back to 1 whenever the clock has moved since the last reading,
// so slow callers read it on every call, and a caller that turns slow after
// a fast run waits at most kClockGateMaxStride calls for a new reading.
#pragma once

#include <cstdint>

constexpr uint32_t kClockGateMaxStride = 32;

struct ClockGate {
  uint32_t stride = 1;  // calls per clock reading
  uint32_t left = 0;    // calls before the next reading
  uint64_t last = 0;    // the last reading
  bool started = false;
};

// The time for this call: a new reading of `clock` when one is due, else
// the last one.
inline uint64_t gate_time(ClockGate* gate, uint64_t (*clock)()) {
  if (gate->left > 0) {
    --gate->left;
    return gate->last;
  }
  const uint64_t t = clock();
  if (gate->started && t == gate->last) {
    if (gate->stride < kClockGateMaxStride) gate->stride *= 2;
  } else {
    gate->stride = 1;
  }
  gate->started = true;
  gate->last = t;
  gate->left = gate->stride - 1;
  return t;
}
