#include "runtime/progress_meter.h"

#include <cstdio>

#include "runtime/clock.h"

namespace {

// 512-byte sectors in a MiB.
constexpr double kSectorsPerMiB = 2048.0;

const ProgressSample& sample_at(const ProgressMeter& m, size_t i) { return m.samples[(m.first + i) % kMeterSamples]; }

void push_sample(ProgressMeter* m, uint64_t now, uint64_t done) {
  if (m->count == kMeterSamples) {
    m->first = (m->first + 1) % kMeterSamples;
    --m->count;
  }
  m->samples[(m->first + m->count) % kMeterSamples] = {now, done};
  ++m->count;
  // One sample at or before the start of the window is kept as the base
  // of the average; older ones are no longer needed.
  while (m->count >= 2 && now - sample_at(*m, 1).time_ms >= kMeterWindowMs) {
    m->first = (m->first + 1) % kMeterSamples;
    --m->count;
  }
}

}  // namespace

void meter_reset(ProgressMeter* meter) { *meter = ProgressMeter{}; }

void meter_update(ProgressMeter* meter, uint64_t done, uint64_t total) {
  const uint64_t now = monotonic_ms();
  if (total != 0 && done > total) done = total;
  if (!meter->started || done < meter->done || total != meter->total) {
    // A first count, or a new phase: the average starts again from here.
    meter->started = true;
    meter->start_ms = now;
    meter->count = 0;
    meter->first = 0;
    meter->total = total;
    meter->done = done;
    push_sample(meter, now, done);
    return;
  }
  meter->done = done;
  if (now - sample_at(*meter, meter->count - 1).time_ms >= kMeterSampleMs) push_sample(meter, now, done);
}

ProgressEstimate meter_estimate(const ProgressMeter& meter) {
  ProgressEstimate e{};
  if (!meter.started) return e;
  e.total_known = meter.total != 0;
  if (e.total_known) e.fraction = double(meter.done) / double(meter.total);

  // The base of the average: the newest sample at or before the window's
  // start, or the oldest one while the meter is younger than the window.
  const uint64_t now = monotonic_ms();
  size_t base = 0;
  for (size_t i = 1; i < meter.count; ++i) {
    if (now - sample_at(meter, i).time_ms >= kMeterWindowMs) base = i;
  }
  const ProgressSample& from = sample_at(meter, base);
  if (now <= from.time_ms) return e;
  e.rate_known = true;
  e.rate = double(meter.done - from.done) * 1000.0 / double(now - from.time_ms);

  if (e.total_known && e.rate > 0 && now - meter.start_ms >= kMeterSettleMs) {
    e.time_left_known = true;
    e.seconds_left = uint64_t(double(meter.total - meter.done) / e.rate + 0.5);
  }
  return e;
}

void format_rate(double rate, ProgressUnit unit, char* text, size_t size) {
  switch (unit) {
    case ProgressUnit::bytes: std::snprintf(text, size, "%.1f KiB/s", rate / 1024.0); break;
    case ProgressUnit::lines: std::snprintf(text, size, "%.1f lines/s", rate); break;
    case ProgressUnit::sectors:
      if (rate >= kSectorsPerMiB) {
        std::snprintf(text, size, "%.1f MiB/s", rate / kSectorsPerMiB);
      } else {
        std::snprintf(text, size, "%.1f sectors/s", rate);
      }
      break;
  }
}

void format_amount(uint64_t count, ProgressUnit unit, char* text, size_t size) {
  const unsigned long long n = count;
  switch (unit) {
    case ProgressUnit::bytes: std::snprintf(text, size, "%.1f KiB", double(count) / 1024.0); break;
    case ProgressUnit::lines: std::snprintf(text, size, "%llu line%s", n, n == 1 ? "" : "s"); break;
    case ProgressUnit::sectors: std::snprintf(text, size, "%llu sector%s", n, n == 1 ? "" : "s"); break;
  }
}

void format_duration(uint64_t ms, char* text, size_t size) {
  const unsigned long long seconds = (ms + 500) / 1000;
  if (seconds >= 3600) {
    std::snprintf(text, size, "%llu h %02llu min", seconds / 3600, seconds % 3600 / 60);
  } else if (seconds >= 60) {
    std::snprintf(text, size, "%llu min %llu s", seconds / 60, seconds % 60);
  } else if (ms >= 100) {
    std::snprintf(text, size, "%.1f s", double(ms) / 1000.0);
  } else {
    std::snprintf(text, size, "%llu ms", (unsigned long long)ms);
  }
}

void format_time_left(uint64_t seconds, char* text, size_t size) {
  if (seconds >= 3600) {
    std::snprintf(text, size, "about %llu h %02llu min left", (unsigned long long)(seconds / 3600),
                  (unsigned long long)(seconds % 3600 / 60));
  } else if (seconds >= 60) {
    std::snprintf(text, size, "about %llu min %llu s left", (unsigned long long)(seconds / 60),
                  (unsigned long long)(seconds % 60));
  } else {
    std::snprintf(text, size, "about %llu s left", (unsigned long long)seconds);
  }
}
