// The ticks of the plot's axes and their labels. A value label keeps every
// digit its step needs, however large or small the values: from a million
// up and below a thousandth with the SI prefix of the largest tick
// ("120 G", "2.5 µ"), beyond the prefixes in exponent form ("1.2e30").
// Time labels follow their step (hh:mm, hh:mm:ss, hh:mm:ss.mmm), with the
// date (or the day) where it changes.
#pragma once

#include <QString>
#include <vector>

#include "qxview/plot_x_axis.h"

struct PlotTick {
  double position = 0;
  QString label;
  QString detail;  // a second row under the label: the date where it changes
};

// About `count` ticks on round values (1, 2 or 5 times a power of ten)
// within [low, high].
std::vector<PlotTick> valueTicks(double low, double high, int count);
// Line numbers: whole steps only.
std::vector<PlotTick> lineTicks(double low, double high, int count);
// Times, on each stretch of a time axis in [low, high].
std::vector<PlotTick> timeTicks(const PlotXAxis& axis, double low, double high, int count);

// A clock time (as clockAt() gives it) as the axis shows it, for the
// read-out under the mouse:
// "04.01.2027 13:05:20.100", or "13:05:20.100" with "day 2 " before it
// after the first day.
QString clockText(const PlotXAxis& axis, int64_t ms);
