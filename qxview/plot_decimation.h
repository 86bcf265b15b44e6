// Min/max decimation of a plotted series: for every pixel column of the
// plot, the smallest and the largest value among the points that fall into
// it, so that a line through the columns' extremes looks exactly like the
// line through all points, however many there are. One pass over the points
// in view (found by binary search, the x values being ascending), no
// allocation beyond one entry per column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One plotted field: y values over ascending x values (line numbers).
struct PlotSeries {
  std::vector<uint32_t> x;
  std::vector<double> y;
};

// The extremes of one pixel column; `used` is false when no point falls
// into it. `first` and `last` are the first and the last point's values,
// which join a column to its neighbours in point order.
struct PlotColumn {
  double min = 0;
  double max = 0;
  double first = 0;
  double last = 0;
  bool used = false;
};

// The columns of `series` for the x range [x0, x1) on `columns` pixel
// columns; `out` is resized to `columns`. Returns the number of points in
// the range.
size_t decimate(const PlotSeries& series, double x0, double x1, int columns, std::vector<PlotColumn>* out);

// The smallest and largest y among the used columns; false when none is
// used.
bool column_range(const std::vector<PlotColumn>& columns, double* low, double* high);
