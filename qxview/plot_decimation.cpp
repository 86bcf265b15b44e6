/*
 * Walks the points of the axis range once, column by column, and cuts a column's points again
 * wherever a break of the curve falls among them. Each part gives one PlotColumn, so a pixel
 * column with a break inside appears more than once in the output.
 */
#include "qxview/plot_decimation.h"

#include <algorithm>
#include <cmath>

size_t decimate(const PlotSeries& series, const PlotXAxis& axis, double x0, double x1, int columns,
                std::vector<PlotColumn>* out) {
  out->clear();
  // The negated comparison also refuses a NaN bound.
  if (columns <= 0 || !(x1 > x0) || series.empty()) return 0;
  const double width = (x1 - x0) / columns;
  const auto pointAt = [&](double position) { return series.lowerBound(axis.lineAtOrAfter(position)); };
  const size_t begin = pointAt(x0);
  const size_t end = pointAt(x1);
  if (begin >= end) return 0;

  const std::vector<uint32_t>& breaks = axis.breaks();
  // The first break after the point before `begin` (or after nothing).
  auto nextBreak = breaks.begin();
  if (begin > 0) nextBreak = std::upper_bound(breaks.begin(), breaks.end(), series.line(begin - 1));
  bool newPiece = true;
  size_t i = begin;
  for (int c = 0; c < columns && i < end; ++c) {
    // The last column takes `end` itself, so rounding in the column edges cannot leave points
    // over.
    const size_t columnEnd = c + 1 == columns ? end : std::min(end, pointAt(x0 + (c + 1) * width));
    while (i < columnEnd) {
      const uint32_t line = series.line(i);
      if (nextBreak != breaks.end() && *nextBreak <= line) {
        newPiece = true;
        // Several breaks passed at once start one new piece. nextBreak now lies beyond `line`, so
        // partEnd is past `i` and the loop advances.
        nextBreak = std::upper_bound(nextBreak, breaks.end(), line);
      }
      // Up to the next break within the column.
      const size_t partEnd = nextBreak == breaks.end() ? columnEnd : std::min(columnEnd, series.lowerBound(*nextBreak));
      PlotColumn column;
      column.column = c;
      series.range(i, partEnd, &column.min, &column.max);
      column.first = series.value(i);
      column.last = series.value(partEnd - 1);
      column.startsPiece = newPiece;
      newPiece = false;
      out->push_back(column);
      i = partEnd;
    }
  }
  return end - begin;
}

bool column_range(const std::vector<PlotColumn>& columns, double* low, double* high) {
  if (columns.empty()) return false;
  float l = columns.front().min, h = columns.front().max;
  for (const PlotColumn& c : columns) {
    l = std::min(l, c.min);
    h = std::max(h, c.max);
  }
  *low = l;
  *high = h;
  return true;
}
