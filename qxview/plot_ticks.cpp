/*
 * Chooses where the ticks of a plot axis go and writes their labels. Value and line axes share one
 * path: a round step comes from the range and the wanted count, ticksAt() lays out its multiples,
 * and the caller adds the labels. Time axes take their step from a list of clock steps and place
 * ticks on each stretch of the axis, counting in the shown clock so that labels fall on round
 * times.
 */
#include "qxview/plot_ticks.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Rounds the raw step up, so the range holds no more than `count` steps: range 7 with count 5 is
// 1.4 raw and gives 2. An empty or NaN range gives 1, which keeps zero out of the logarithm.
double roundStep(double range, int count) {
  if (!(range > 0) || count < 1) return 1;
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double mantissa = raw / power;
  return (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
}

// Decimals that show multiples of `step` (1, 2 or 5 times 10^n) apart.
int decimalsFor(double step) { return std::max(0, int(std::ceil(-std::log10(step) - 1e-9))); }

// Entry n - 1 stands for 1000^n: exponent 9 picks index 2, "G".
const char* const kLargePrefixes[] = {"k", "M", "G", "T", "P", "E", "Z", "Y"};
const char* const kSmallPrefixes[] = {"m", "µ", "n", "p", "f", "a", "z", "y"};

std::vector<PlotTick> ticksAt(double low, double high, double step) {
  std::vector<PlotTick> ticks;
  if (!(high >= low) || !(step > 0) || !std::isfinite(low) || !std::isfinite(high)) return ticks;
  // Each tick is a whole multiple worked out afresh, so rounding errors do not add up. The
  // tolerance keeps a tick at `low` when the division lands just above a whole number.
  const double first = std::ceil(low / step - 1e-9);
  for (double k = first;; ++k) {
    double v = k * step;
    // The size limit also ends the loop where k is so large that adding 1 no longer changes it.
    if (v > high + step * 1e-9 || ticks.size() > 1000) break;
    // Also turns a negative zero, as ceil(-0.3) gives, into a plain one.
    if (std::fabs(v) < step * 1e-9) v = 0;
    PlotTick tick;
    tick.position = v;
    ticks.push_back(tick);
  }
  return ticks;
}

}  // namespace

std::vector<PlotTick> valueTicks(double low, double high, int count) {
  const double step = roundStep(high - low, count);
  std::vector<PlotTick> ticks = ticksAt(low, high, step);
  double largest = 0;
  for (const PlotTick& t : ticks) largest = std::max(largest, std::fabs(t.position));
  // The scale of the largest tick sets the prefix of every label.
  int exponent = 0;
  // Floors to a multiple of three: 2.5e7 gives 6, and 5e-4 gives -6, to be read as 500 µ.
  if (largest >= 1e6 || (largest > 0 && largest < 1e-3)) exponent = int(std::floor(std::log10(largest) / 3)) * 3;
  const bool prefixed = exponent != 0 && exponent >= -24 && exponent <= 24;
  const double scale = std::pow(10.0, exponent);
  // Counted on the scaled step: 200000 at scale 1e6 is 0.2 and needs one decimal.
  const int decimals = std::min(17, decimalsFor(step / scale));
  for (PlotTick& t : ticks) {
    if (exponent == 0) {
      t.label = QString::number(t.position, 'f', decimals);
    } else if (t.position == 0) {
      t.label = QStringLiteral("0");
    } else {
      t.label = QString::number(t.position / scale, 'f', decimals);
      if (prefixed) {
        t.label += QLatin1Char(' ') + QString::fromUtf8(exponent > 0 ? kLargePrefixes[exponent / 3 - 1]
                                                                     : kSmallPrefixes[-exponent / 3 - 1]);
      } else {
        t.label += QStringLiteral("e%1").arg(exponent);
      }
    }
  }
  return ticks;
}

std::vector<PlotTick> lineTicks(double low, double high, int count) {
  // A step below 1 is raised to 1, and the round steps above it are whole.
  std::vector<PlotTick> ticks = ticksAt(low, high, std::max(1.0, roundStep(high - low, count)));
  for (PlotTick& t : ticks) t.label = QString::number(qint64(t.position));
  return ticks;
}

namespace {

QDateTime utc(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// Rounds toward minus infinity, where `/` rounds toward zero: -1 ms falls in day -1, not in day 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

QString timeOfDay(int64_t ms, int64_t step) {
  const int64_t inDay = ms - floorDiv(ms, kDay) * kDay;
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(inDay));
  if (step < kSecond) {
    // Steps of 200, 20 and 5 ms show 1, 2 and 3 digits, after the 9 characters of "hh:mm:ss.".
    const int digits = step >= 100 ? 1 : step >= 10 ? 2 : 3;
    return time.toString(QStringLiteral("hh:mm:ss.zzz")).left(9 + digits);
  }
  return time.toString(step < kMinute ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
}

QString dayText(PlotXAxis::TimeBuilder::Clock clock, int64_t ms) {
  if (clock == PlotXAxis::TimeBuilder::Clock::dated) return utc(ms).date().toString(QStringLiteral("dd.MM.yyyy"));
  return QObject::tr("day %1").arg(floorDiv(ms, kDay) + 1);
}

}  // namespace

std::vector<PlotTick> timeTicks(const PlotXAxis& axis, double low, double high, int count) {
  static const int64_t kSteps[] = {1,
                                   2,
                                   5,
                                   10,
                                   20,
                                   50,
                                   100,
                                   200,
                                   500,
                                   kSecond,
                                   2 * kSecond,
                                   5 * kSecond,
                                   10 * kSecond,
                                   15 * kSecond,
                                   30 * kSecond,
                                   kMinute,
                                   2 * kMinute,
                                   5 * kMinute,
                                   10 * kMinute,
                                   15 * kMinute,
                                   30 * kMinute,
                                   kHour,
                                   2 * kHour,
                                   3 * kHour,
                                   6 * kHour,
                                   12 * kHour,
                                   kDay,
                                   2 * kDay,
                                   5 * kDay,
                                   10 * kDay};
  std::vector<PlotTick> ticks;
  const double range = high - low;
  int64_t step = kSteps[std::size(kSteps) - 1];
  // The finest step with no more than `count` intervals: one hour with count 6 takes ten minutes.
  // `count` must be at least 1 for the widening loop below to end.
  for (int64_t s : kSteps) {
    if (range / double(s) <= count) {
      step = s;
      break;
    }
  }
  while (range / double(step) > count) step *= 10;  // beyond ten days
  const PlotXAxis::TimeBuilder::Clock clock = axis.clock();
  const bool elapsed = clock == PlotXAxis::TimeBuilder::Clock::elapsed;
  // Means no tick yet. It outlives the stretches, so a new one repeats the date only if the day
  // differs.
  int64_t lastDay = INT64_MIN;
  for (const PlotXAxis::Stretch& s : axis.stretches(low, high)) {
    // On the clock as the text showed it (an ISO time's zone put back).
    const int64_t shown = s.clockLow + axis.shownOffset();
    const int64_t clockHigh = shown + int64_t(std::ceil(s.axisHigh - s.axisLow));
    // Starts at the first multiple of the step at or after the stretch's start: 12:03 with ten
    // minutes gives 12:10.
    for (int64_t t = floorDiv(shown + step - 1, step) * step; t <= clockHigh; t += step) {
      PlotTick tick;
      tick.position = s.axisLow + double(t - shown);
      if (tick.position > high || ticks.size() > 1000) break;
      const int64_t day = floorDiv(t, kDay);
      if (step >= kDay) {
        tick.label = dayText(clock, t);
      } else {
        tick.label = timeOfDay(t, step);
        // An elapsed clock does not announce its first day on the first tick.
        if (day != lastDay && !(elapsed && day == 0 && lastDay == INT64_MIN)) tick.detail = dayText(clock, t);
      }
      lastDay = day;
      ticks.push_back(tick);
    }
  }
  return ticks;
}

QString clockText(const PlotXAxis& axis, int64_t ms) {
  ms += axis.shownOffset();
  const QString time = timeOfDay(ms, 1);
  switch (axis.clock()) {
    case PlotXAxis::TimeBuilder::Clock::dated: return dayText(axis.clock(), ms) + QLatin1Char(' ') + time;
    default: return ms >= kDay ? dayText(axis.clock(), ms) + QLatin1Char(' ') + time : time;
  }
}
