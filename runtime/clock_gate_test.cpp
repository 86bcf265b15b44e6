#include "runtime/clock_gate.h"

#include <gtest/gtest.h>

namespace {

uint64_t g_time = 0;
int g_readings = 0;
uint64_t scripted_clock() {
  ++g_readings;
  return g_time;
}

TEST(ClockGate, FastCallersReadRarelyAndSlowCallersOnEveryCall) {
  ClockGate gate;
  g_time = 100;
  g_readings = 0;
  // A still clock: readings after 1, 2, 4, ... calls, then every 32 calls.
  for (int call = 0; call < 1000; ++call) EXPECT_EQ(gate_time(&gate, scripted_clock), 100u);
  EXPECT_EQ(gate.stride, kClockGateMaxStride);
  EXPECT_LT(g_readings, 40);

  // The clock moves (the caller turned slow): after at most one stride the
  // new time is seen, and from then on every call reads the clock.
  g_time = 200;
  int calls_until_seen = 0;
  while (gate_time(&gate, scripted_clock) != 200u) ++calls_until_seen;
  EXPECT_LT(calls_until_seen, int(kClockGateMaxStride));
  for (int call = 0; call < 5; ++call) {
    g_time += 10;
    g_readings = 0;
    EXPECT_EQ(gate_time(&gate, scripted_clock), g_time);
    EXPECT_EQ(g_readings, 1);
  }
}

}  // namespace
