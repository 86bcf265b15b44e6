// How far an operation has come, how fast it goes and how long it will
// still take: the arithmetic behind the console's progress line and the
// progress window's bar, shared by both.
//
// A meter is fed the operation's counts (done out of total, in the
// operation's own unit) together with the time of the process clock
// (clock.h). The rate is a moving average over the last kMeterWindowMs:
// a pause of the peer shows as a rate that falls towards 0, not as a
// frozen estimate, and time spent in retries counts like any other time.
// The time left is given only once the counts have moved for
// kMeterSettleMs, and only while the rate is above 0.
//
//   ProgressMeter meter;
//   meter_update(&meter, done, total);          // as often as counts come
//   ProgressEstimate e = meter_estimate(meter);  // when something is shown
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/user_port.h"

constexpr uint64_t kMeterWindowMs = 5000;
constexpr uint64_t kMeterSettleMs = 2000;
// Samples are kept at least this far apart; the ring holds the window.
constexpr uint64_t kMeterSampleMs = 250;
constexpr size_t kMeterSamples = kMeterWindowMs / kMeterSampleMs + 2;

struct ProgressSample {
  uint64_t time_ms;
  uint64_t done;
};

struct ProgressMeter {
  uint64_t done = 0;
  uint64_t total = 0;  // 0: not known yet
  bool started = false;
  uint64_t start_ms = 0;  // when the first count arrived
  // Samples, oldest first from `first`; `count` of them are in use.
  ProgressSample samples[kMeterSamples] = {};
  size_t first = 0;
  size_t count = 0;
};

struct ProgressEstimate {
  bool total_known;  // total > 0
  double fraction;   // done / total, 0 to 1 (0 while the total is unknown)
  bool rate_known;   // a rate could be measured (some time has passed)
  double rate;       // units a second
  bool time_left_known;
  uint64_t seconds_left;
};

// Starts afresh (a new operation).
void meter_reset(ProgressMeter* meter);
// Takes the counts at the time of the process clock. A total of 0 means
// that it is not known yet; done above total counts as total. A count
// that goes back (a new phase of the same operation) starts the rate
// afresh.
void meter_update(ProgressMeter* meter, uint64_t done, uint64_t total);
// The estimate at the time of the process clock.
ProgressEstimate meter_estimate(const ProgressMeter& meter);

// "21.6 sectors/s", "12.0 KiB/s" (bytes are shown in KiB), "3.5 lines/s";
// from 1 MiB/s of sectors on (2048 a second, an image file) "3.7 MiB/s".
void format_rate(double rate, ProgressUnit unit, char* text, size_t size);
// An amount as a summary gives it: "3000 sectors", "1 sector", "118.0 KiB",
// "5 lines".
void format_amount(uint64_t count, ProgressUnit unit, char* text, size_t size);
// How long something took: "12 ms", "0.6 s", "5 min 12 s", "1 h 03 min".
void format_duration(uint64_t ms, char* text, size_t size);
// "about 5 min 12 s left", "about 1 h 03 min left", "about 12 s left".
void format_time_left(uint64_t seconds, char* text, size_t size);
