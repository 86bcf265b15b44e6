// A plotted field's points, kept small: each value as a float, and the
// points' line numbers as runs of consecutive lines (the usual case: a
// field in nearly every line costs no more than its runs), or, where runs
// would cost more, as one 32-bit line number a point. A point thus takes
// 4 to 8 bytes, plus 1/8 byte for the min/max levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qxview/plot_levels.h"

class PlotSeries {
 public:
  // Building: points in ascending line order, then finish().
  void reserve(size_t points);
  void append(uint32_t line, float value);
  // Builds the min/max levels and gives back spare room.
  void finish();

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  uint32_t line(size_t point) const;
  float value(size_t point) const { return values_[point]; }
  // The first point on line `line` or after it; size() when none.
  size_t lowerBound(uint64_t line) const;
  // The smallest and largest value of points [begin, end); false when
  // empty.
  bool range(size_t begin, size_t end, float* low, float* high) const {
    return levels_.range(values_.data(), begin, end, low, high);
  }
  // The memory the points take.
  size_t bytes() const;

 private:
  // Points from `point` on lie on consecutive lines from `line`, up to the
  // next run.
  struct Run {
    uint32_t point;
    uint32_t line;
  };
  size_t runEnd(size_t run) const { return run + 1 < runs_.size() ? runs_[run + 1].point : values_.size(); }
  // Gives the points before `points` their lines from the runs, which
  // then go: from here on every point has its line.
  void linesFromRuns(size_t points);

  std::vector<Run> runs_;        // while lines_ is not used
  std::vector<uint32_t> lines_;  // every point's line, once runs would cost more
  bool perPoint_ = false;
  std::vector<float> values_;
  PlotLevels levels_;
};
