#include "qxview/plot_decimation.h"

#include <algorithm>
#include <cmath>

size_t decimate(const PlotSeries& series, double x0, double x1, int columns, std::vector<PlotColumn>* out) {
  out->assign(size_t(std::max(columns, 0)), PlotColumn{});
  if (columns <= 0 || !(x1 > x0) || series.x.empty()) return 0;
  const double first_x = std::ceil(std::max(x0, 0.0));
  if (first_x > double(UINT32_MAX)) return 0;
  const auto begin = std::lower_bound(series.x.begin(), series.x.end(), uint32_t(first_x));
  const double scale = double(columns) / (x1 - x0);
  size_t count = 0;
  for (auto it = begin; it != series.x.end(); ++it) {
    const double x = double(*it);
    if (x >= x1) break;
    const double y = series.y[size_t(it - series.x.begin())];
    const int c = std::min(columns - 1, int((x - x0) * scale));
    PlotColumn& column = (*out)[size_t(c)];
    if (!column.used) {
      column = PlotColumn{y, y, y, y, true};
    } else {
      column.min = std::min(column.min, y);
      column.max = std::max(column.max, y);
      column.last = y;
    }
    ++count;
  }
  return count;
}

bool column_range(const std::vector<PlotColumn>& columns, double* low, double* high) {
  bool any = false;
  for (const PlotColumn& c : columns) {
    if (!c.used) continue;
    if (!any) {
      *low = c.min;
      *high = c.max;
      any = true;
    } else {
      *low = std::min(*low, c.min);
      *high = std::max(*high, c.max);
    }
  }
  return any;
}
