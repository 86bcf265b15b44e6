// Min/max levels over a plotted series' values: the first level holds the
// smallest and the largest value of every block of 64 values, each level
// above the same for 64 blocks of the level below. The extremes of any
// index range then take at most 63 steps at each end of every level
// instead of one step a value, so a pixel column over millions of points
// costs a few hundred steps. The levels take 1/8 byte a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PlotLevels {
 public:
  static constexpr unsigned kShift = 6;
  static constexpr size_t kFanout = size_t(1) << kShift;

  // Builds the levels over `values` (which must stay unchanged and be
  // passed again to range()).
  void build(const float* values, size_t count);

  // The smallest and largest of values[begin, end); false for an empty
  // range.
  bool range(const float* values, size_t begin, size_t end, float* low, float* high) const;

  size_t bytes() const;

 private:
  struct Extremes {
    float low;
    float high;
  };
  std::vector<std::vector<Extremes>> levels_;  // levels_[k]: blocks of 64^(k+1) values
};
