#include "qxview/plot_levels.h"

#include <algorithm>

void PlotLevels::build(const float* values, size_t count) {
  levels_.clear();
  // The first level from the values, each further one from the level
  // below, until a level has a single block.
  size_t below = count;
  while (below > kFanout) {
    std::vector<Extremes> level((below + kFanout - 1) / kFanout);
    for (size_t b = 0; b < level.size(); ++b) {
      const size_t first = b * kFanout;
      const size_t last = std::min(below, first + kFanout);
      Extremes e;
      if (levels_.empty()) {
        e = {values[first], values[first]};
        for (size_t i = first + 1; i < last; ++i) {
          e.low = std::min(e.low, values[i]);
          e.high = std::max(e.high, values[i]);
        }
      } else {
        const std::vector<Extremes>& lower = levels_.back();
        e = lower[first];
        for (size_t i = first + 1; i < last; ++i) {
          e.low = std::min(e.low, lower[i].low);
          e.high = std::max(e.high, lower[i].high);
        }
      }
      level[b] = e;
    }
    below = level.size();
    levels_.push_back(std::move(level));
  }
}

bool PlotLevels::range(const float* values, size_t begin, size_t end, float* low, float* high) const {
  if (begin >= end) return false;
  float lo = values[begin], hi = values[begin];
  // Units [from, to) of `level`: values at level 0, else the blocks of
  // the level below it.
  const auto take = [&](size_t level, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const Extremes unit = level == 0 ? Extremes{values[i], values[i]} : levels_[level - 1][i];
      lo = std::min(lo, unit.low);
      hi = std::max(hi, unit.high);
    }
  };
  // At each level: the units before the next 64-aligned one and after the
  // last one one by one, the aligned middle from the level above.
  size_t b = begin, e = end;
  for (size_t level = 0;; ++level) {
    const size_t alignedBegin = (b + kFanout - 1) & ~(kFanout - 1);
    const size_t alignedEnd = e & ~(kFanout - 1);
    const bool goUp = level < levels_.size() && alignedBegin < alignedEnd;
    const size_t headEnd = goUp ? alignedBegin : e;
    const size_t tailBegin = goUp ? alignedEnd : e;
    take(level, b, headEnd);
    take(level, tailBegin, e);
    if (!goUp) break;
    b = alignedBegin >> kShift;
    e = alignedEnd >> kShift;
  }
  *low = lo;
  *high = hi;
  return true;
}

size_t PlotLevels::bytes() const {
  size_t total = 0;
  for (const std::vector<Extremes>& level : levels_) total += level.capacity() * sizeof(Extremes);
  return total;
}
