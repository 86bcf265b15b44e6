// Min/max decimation of a plotted series: for every pixel column of the
// plot, the smallest and the largest value among the points that fall into
// it, so that a line through the columns' extremes looks exactly like the
// line through all points, however many there are. The extremes come from
// the series' min/max levels, so a column costs a few hundred steps
// whatever the number of its points.
#pragma once

#include <cstddef>
#include <vector>

#include "qxview/plot_series.h"
#include "qxview/plot_x_axis.h"

// The points of one pixel column (or of the part of it before or after a
// break of the curve). `first` and `last` are the first and the last
// point's values, which join a column to its neighbours in point order;
// `startsPiece` is set where the curve begins anew (the first column, and
// after a break).
struct PlotColumn {
  int column = 0;
  float min = 0;
  float max = 0;
  float first = 0;
  float last = 0;
  bool startsPiece = false;
};

// The columns of `series` for the axis range [x0, x1) on `columns` pixel
// columns, in order, only those with points; into `out`. Returns the
// number of points in the range.
size_t decimate(const PlotSeries& series, const PlotXAxis& axis, double x0, double x1, int columns,
                std::vector<PlotColumn>* out);

// The smallest and largest value among the columns; false when there are
// none.
bool column_range(const std::vector<PlotColumn>& columns, double* low, double* high);
