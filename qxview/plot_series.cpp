#include "qxview/plot_series.h"

#include <algorithm>

void PlotSeries::reserve(size_t points) { values_.reserve(points); }

void PlotSeries::append(uint32_t line, float value) {
  const size_t point = values_.size();
  values_.push_back(value);
  if (perPoint_) {
    lines_.push_back(line);
    return;
  }
  if (!runs_.empty()) {
    const Run& last = runs_.back();
    if (uint64_t(last.line) + (point - last.point) == line) return;  // goes on with the run
  }
  // A new run; once runs cost more than a line number a point (8 bytes a
  // run against 4 a point), every point gets its line.
  if (runs_.size() >= 64 && (runs_.size() + 1) * 2 > point + 1) {
    lines_.reserve(values_.capacity());
    linesFromRuns(point);
    lines_.push_back(line);
    return;
  }
  runs_.push_back(Run{uint32_t(point), line});
}

void PlotSeries::linesFromRuns(size_t points) {
  for (size_t r = 0; r < runs_.size(); ++r)
    for (size_t p = runs_[r].point; p < runEnd(r) && p < points; ++p)
      lines_.push_back(uint32_t(runs_[r].line + (p - runs_[r].point)));
  runs_.clear();
  runs_.shrink_to_fit();
  perPoint_ = true;
}

void PlotSeries::finish() {
  // The cheaper form for what came: the building switches to a line a
  // point only once runs have cost more for a while.
  if (perPoint_) {
    size_t runs = values_.empty() ? 0 : 1;
    for (size_t p = 1; p < lines_.size(); ++p) runs += lines_[p] != lines_[p - 1] + 1;
    if (runs * 2 <= values_.size()) {
      for (size_t p = 0; p < lines_.size(); ++p)
        if (p == 0 || lines_[p] != lines_[p - 1] + 1) runs_.push_back(Run{uint32_t(p), lines_[p]});
      lines_.clear();
      perPoint_ = false;
    }
  } else if (runs_.size() * 2 > values_.size()) {
    linesFromRuns(values_.size());
  }
  values_.shrink_to_fit();
  lines_.shrink_to_fit();
  runs_.shrink_to_fit();
  levels_.build(values_.data(), values_.size());
}

uint32_t PlotSeries::line(size_t point) const {
  if (perPoint_) return lines_[point];
  const auto it =
      std::upper_bound(runs_.begin(), runs_.end(), point, [](size_t p, const Run& run) { return p < run.point; });
  const Run& run = *(it - 1);
  return uint32_t(run.line + (point - run.point));
}

size_t PlotSeries::lowerBound(uint64_t line) const {
  if (perPoint_) return size_t(std::lower_bound(lines_.begin(), lines_.end(), line) - lines_.begin());
  // The last run that begins on `line` or before it.
  const auto it =
      std::upper_bound(runs_.begin(), runs_.end(), line, [](uint64_t l, const Run& run) { return l < run.line; });
  if (it == runs_.begin()) return 0;
  const size_t r = size_t(it - runs_.begin()) - 1;
  const uint64_t into = line - runs_[r].line;
  return std::min<uint64_t>(runs_[r].point + into, runEnd(r));
}

size_t PlotSeries::bytes() const {
  return values_.capacity() * sizeof(float) + lines_.capacity() * sizeof(uint32_t) + runs_.capacity() * sizeof(Run) +
         levels_.bytes();
}
