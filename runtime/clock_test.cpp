#include "runtime/clock.h"

#include <gtest/gtest.h>

#include "runtime/clock_fake.h"

TEST(Clock, TheInstalledClockAnswersReadingsAndSleeps) {
  {
    FakeClockScope scope;
    const uint64_t start = monotonic_ms();
    EXPECT_EQ(coarse_monotonic_ms(), start);
    sleep_ms(2500);
    sleep_ms(0);  // no sleep at all
    sleep_ms(-5);
    EXPECT_EQ(monotonic_ms(), start + 2500);
    EXPECT_EQ(fake_clock().sleeps, 1);
    advance_fake_clock(10);
    EXPECT_EQ(coarse_monotonic_ms(), start + 2510);
  }
  // The system clock is back: it moves by real sleeps.
  const uint64_t before = monotonic_ms();
  sleep_ms(20);
  EXPECT_GE(monotonic_ms(), before + 20);
  EXPECT_LT(monotonic_ms(), before + 100000);
}
