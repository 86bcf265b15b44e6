#include "runtime/progress_meter.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/clock_fake.h"

namespace {

// A reading at a steady 20 sectors a second, fed every 50 ms as a scan
// feeds it, for `ms` milliseconds.
void run_steady(ProgressMeter* meter, uint64_t* done, uint64_t total, uint64_t ms, uint64_t per_second = 20) {
  for (uint64_t t = 0; t < ms; t += 50) {
    advance_fake_clock(50);
    *done += per_second * 50 / 1000;
    meter_update(meter, *done, total);
  }
}

TEST(ProgressMeter, UnknownTotalGivesNoFractionAndNoTimeLeft) {
  FakeClockScope clock;
  ProgressMeter meter;
  EXPECT_FALSE(meter_estimate(meter).total_known);
  uint64_t done = 0;
  run_steady(&meter, &done, 0, 3000);
  const ProgressEstimate e = meter_estimate(meter);
  EXPECT_FALSE(e.total_known);
  EXPECT_EQ(e.fraction, 0.0);
  EXPECT_FALSE(e.time_left_known);
}

TEST(ProgressMeter, TimeLeftOnlyAfterTwoSecondsAndFromTheMeasuredRate) {
  FakeClockScope clock;
  ProgressMeter meter;
  uint64_t done = 0;
  meter_update(&meter, 0, 8192);
  run_steady(&meter, &done, 8192, 1950);
  ProgressEstimate e = meter_estimate(meter);
  EXPECT_TRUE(e.rate_known);
  EXPECT_NEAR(e.rate, 20.0, 0.5);
  EXPECT_FALSE(e.time_left_known) << "after 1.95 s";
  run_steady(&meter, &done, 8192, 8000);
  e = meter_estimate(meter);
  ASSERT_TRUE(e.time_left_known);
  EXPECT_NEAR(e.rate, 20.0, 0.01);
  EXPECT_NEAR(double(e.seconds_left), double(8192 - done) / 20.0, 1.0);
  EXPECT_NEAR(e.fraction, double(done) / 8192.0, 1e-9);

  // The end: all done, nothing left.
  meter_update(&meter, 8192, 8192);
  e = meter_estimate(meter);
  EXPECT_EQ(e.fraction, 1.0);
  EXPECT_EQ(e.seconds_left, 0u);
}

// A logger that stops answering: the rate falls over the window instead
// of staying frozen, and with no progress at all no time left is claimed.
TEST(ProgressMeter, APauseShowsAsAFallingRate) {
  FakeClockScope clock;
  ProgressMeter meter;
  uint64_t done = 0;
  meter_update(&meter, 0, 8192);
  run_steady(&meter, &done, 8192, 10000);
  const double steady = meter_estimate(meter).rate;
  double last = steady;
  for (int second = 1; second <= 4; ++second) {
    advance_fake_clock(1000);
    meter_update(&meter, done, 8192);  // the same count again
    const double rate = meter_estimate(meter).rate;
    EXPECT_LT(rate, last) << "after " << second << " s of pause";
    last = rate;
  }
  // Reads between counts see it fall too.
  advance_fake_clock(500);
  EXPECT_LT(meter_estimate(meter).rate, last);
  advance_fake_clock(kMeterWindowMs);
  meter_update(&meter, done, 8192);
  const ProgressEstimate e = meter_estimate(meter);
  EXPECT_EQ(e.rate, 0.0);
  EXPECT_FALSE(e.time_left_known);

  // It picks up again once the counts move.
  run_steady(&meter, &done, 8192, 6000);
  EXPECT_NEAR(meter_estimate(meter).rate, steady, 0.5);
}

// Retries through a noisy link take time without progress: the rate is
// what actually came through, not what a clean link would give.
TEST(ProgressMeter, SlowSpellsCountInTheRate) {
  FakeClockScope clock;
  ProgressMeter meter;
  uint64_t done = 0;
  meter_update(&meter, 0, 100000);
  for (int i = 0; i < 100; ++i) {
    advance_fake_clock(50);  // a sector read
    meter_update(&meter, ++done, 100000);
    advance_fake_clock(50);  // a failed attempt and its retry
    meter_update(&meter, done, 100000);
  }
  EXPECT_NEAR(meter_estimate(meter).rate, 10.0, 0.3);
}

TEST(ProgressMeter, ACountThatGoesBackStartsAfresh) {
  FakeClockScope clock;
  ProgressMeter meter;
  uint64_t done = 0;
  run_steady(&meter, &done, 5000, 4000);
  ASSERT_TRUE(meter_estimate(meter).time_left_known);
  meter_update(&meter, 0, 300);  // the next phase
  advance_fake_clock(1000);
  const ProgressEstimate e = meter_estimate(meter);
  EXPECT_EQ(e.fraction, 0.0);
  EXPECT_EQ(e.rate, 0.0);
  EXPECT_FALSE(e.time_left_known);
  meter_update(&meter, 400, 300);  // above the total counts as the total
  EXPECT_EQ(meter_estimate(meter).fraction, 1.0);
}

TEST(ProgressMeter, Texts) {
  struct Case {
    double rate;
    ProgressUnit unit;
    const char* want;
  } rates[] = {
      {21.64, ProgressUnit::sectors, "21.6 sectors/s"},   {12288.0, ProgressUnit::bytes, "12.0 KiB/s"},
      {2.0, ProgressUnit::lines, "2.0 lines/s"},          {2047.0, ProgressUnit::sectors, "2047.0 sectors/s"},
      {3834762.5, ProgressUnit::sectors, "1872.4 MiB/s"},
  };
  char text[64];
  for (const Case& c : rates) {
    format_rate(c.rate, c.unit, text, sizeof text);
    EXPECT_STREQ(text, c.want);
  }
  struct Left {
    uint64_t seconds;
    const char* want;
  } lefts[] = {
      {0, "about 0 s left"},
      {59, "about 59 s left"},
      {312, "about 5 min 12 s left"},
      {3600 + 3 * 60 + 7, "about 1 h 03 min left"},
  };
  for (const Left& c : lefts) {
    format_time_left(c.seconds, text, sizeof text);
    EXPECT_STREQ(text, c.want);
  }
  format_duration(640, text, sizeof text);
  EXPECT_STREQ(text, "0.6 s");
  format_duration(312400, text, sizeof text);
  EXPECT_STREQ(text, "5 min 12 s");
  format_amount(1, ProgressUnit::sectors, text, sizeof text);
  EXPECT_STREQ(text, "1 sector");
  format_amount(120832, ProgressUnit::bytes, text, sizeof text);
  EXPECT_STREQ(text, "118.0 KiB");
}

}  // namespace
