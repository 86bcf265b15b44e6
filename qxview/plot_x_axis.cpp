/*
 * Turns stream lines into axis positions and back. On a time axis, a line's position is its
 * segment's place on the axis plus the line's own offset. TimeBuilder collects segments, offsets
 * and breaks through one add() a line, and finish() moves them into the axis. The lookups are
 * binary searches, which work because segments ascend by line and by place, and offsets never
 * decrease within a segment.
 */
#include "qxview/plot_x_axis.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t kDay = 86400000;
}

// Starting from a fresh axis drops the offsets and segments of an earlier time axis.
void PlotXAxis::setLines(std::vector<uint32_t> breaks) {
  *this = PlotXAxis{};
  breaks_ = std::move(breaks);
}

void PlotXAxis::TimeBuilder::startSegment(uint32_t line, int64_t clock, int64_t axis) {
  segments_.push_back(Segment{line, clock, axis});
}

void PlotXAxis::TimeBuilder::add(bool hasTime, int64_t ms, bool sessionStart) {
  const uint32_t line = lines_++;
  if (sessionStart && line > 0) {
    breaks_.push_back(line);
    // A new session counts its days from its own first time.
    day_ = 0;
  }
  if (!hasTime) {
    // Held at the time before it; lines before the first time wait for it.
    if (!any_) {
      ++pendingLines_;
    } else {
      offsets_.push_back(offsets_.back());
    }
    return;
  }
  int64_t clock = ms;
  if (clock_ == Clock::timeOfDay) {
    clock += day_ * kDay;
    // A time of day that goes back within a session: the next day.
    if (any_ && !sessionStart && clock < lastClock_) {
      // With the last time at 23:59:59 (86399000), a line at 00:00:01 (1000) becomes 86401000, and
      // day_ stays 1 for the lines after it.
      while (clock < lastClock_) {
        ++day_;
        clock += kDay;
      }
    }
  }
  if (!any_) {
    any_ = true;
    startSegment(0, clock, 0);
    offsets_.assign(size_t(pendingLines_), 0);
    offsets_.push_back(0);
    lastClock_ = clock;
    return;
  }
  // Days are compared as the labels show them, hence shown_. A time that goes back is left to the
  // segment code below, and the check of the last break keeps a session start from being listed
  // twice.
  if (clock_ != Clock::elapsed && (clock + shown_) / kDay != (lastClock_ + shown_) / kDay && clock > lastClock_ &&
      (breaks_.empty() || breaks_.back() != line))
    breaks_.push_back(line);
  const Segment& segment = segments_.back();
  // Every earlier line has pushed one offset, so this is the position of the line before.
  const int64_t axisNow = segment.axis + offsets_.back();
  // From a segment with clock 10000 at axis 0 and a last offset of 5000, a time of 2000 opens a
  // segment with clock 2000 at axis 5000. Offsets reach about 49.7 days before a segment must end.
  if (clock < lastClock_ || clock - segment.clock > int64_t(UINT32_MAX)) {
    // Back in time (a new session that starts its clock again, a clock set
    // back): a new segment right after the last position. A segment also
    // ends before its offsets would overflow, then going on at the time's
    // own distance.
    const int64_t axis = clock < lastClock_ ? axisNow : axisNow + (clock - lastClock_);
    startSegment(line, clock, axis);
    if (breaks_.empty() || breaks_.back() != line) breaks_.push_back(line);
    offsets_.push_back(0);
  } else {
    offsets_.push_back(uint32_t(clock - segment.clock));
  }
  lastClock_ = clock;
}

// Empties the builder's lists, so it is called once, after the last add().
PlotXAxis PlotXAxis::TimeBuilder::finish() {
  PlotXAxis axis;
  axis.timed_ = true;
  axis.clock_ = clock_;
  axis.shown_ = shown_;
  if (!any_) {
    // No line had a time: everything at 0.
    offsets_.assign(size_t(pendingLines_), 0);
    // position() indexes segments_ whenever there are offsets, so one segment must exist.
    startSegment(0, 0, 0);
  }
  offsets_.shrink_to_fit();
  axis.offsets_ = std::move(offsets_);
  axis.segments_ = std::move(segments_);
  axis.breaks_ = std::move(breaks_);
  return axis;
}

size_t PlotXAxis::segmentOfLine(uint64_t line) const {
  const auto it = std::upper_bound(segments_.begin(), segments_.end(), line,
                                   [](uint64_t l, const TimeBuilder::Segment& s) { return l < s.firstLine; });
  return it == segments_.begin() ? 0 : size_t(it - segments_.begin()) - 1;
}

// Where segments meet, the later one wins, so clockAt() there gives the new segment's time.
size_t PlotXAxis::segmentAt(double position) const {
  const auto it = std::upper_bound(segments_.begin(), segments_.end(), position,
                                   [](double p, const TimeBuilder::Segment& s) { return p < double(s.axis); });
  return it == segments_.begin() ? 0 : size_t(it - segments_.begin()) - 1;
}

double PlotXAxis::position(uint64_t line) const {
  if (!timed_) return double(line);
  if (offsets_.empty()) return 0;
  // Lines past the end take the last line's position; the empty case has returned already, as
  // size() - 1 would wrap.
  line = std::min<uint64_t>(line, offsets_.size() - 1);
  return double(segments_[segmentOfLine(line)].axis) + offsets_[line];
}

uint64_t PlotXAxis::lineAtOrAfter(double position) const {
  if (!timed_) {
    // Written as a negation so that NaN also ends here and never reaches the cast.
    if (!(position > 0)) return 0;
    return uint64_t(std::min(std::ceil(position), double(lineCount())));
  }
  // In the segment that holds `position`; a position past its end belongs
  // to the next segment's first line.
  if (segments_.empty() || position < double(segments_.front().axis)) return 0;
  const size_t s = segmentAt(position);
  const uint64_t first = segments_[s].firstLine;
  const uint64_t end = s + 1 < segments_.size() ? segments_[s + 1].firstLine : offsets_.size();
  const double into = position - double(segments_[s].axis);
  // Offsets restart at 0 in each segment, so only this segment's part is sorted. With axis 5000
  // and offsets 0, 200, 700, position 5300 looks for 300 and finds the third line.
  const auto at = std::lower_bound(offsets_.begin() + std::ptrdiff_t(first), offsets_.begin() + std::ptrdiff_t(end),
                                   into, [](uint32_t o, double p) { return double(o) < p; });
  return uint64_t(at - offsets_.begin());
}

int64_t PlotXAxis::clockAt(double position) const {
  if (!timed_ || segments_.empty()) return int64_t(std::llround(position));
  const TimeBuilder::Segment& s = segments_[segmentAt(position)];
  return s.clock + int64_t(std::llround(position - double(s.axis)));
}

std::vector<PlotXAxis::Stretch> PlotXAxis::stretches(double low, double high) const {
  std::vector<Stretch> out;
  if (!timed_) {
    out.push_back(Stretch{low, high, int64_t(std::floor(low))});
    return out;
  }
  for (size_t s = 0; s < segments_.size(); ++s) {
    const double begin = double(segments_[s].axis);
    const double end = s + 1 < segments_.size() ? double(segments_[s + 1].axis) : high;
    if (end < low || begin > high) continue;
    const double from = std::max(begin, low);
    // A stretch cut off at `low` starts its clock later by the same amount: axis 5000 with clock
    // 2000, seen from 6000, shows 3000.
    out.push_back(Stretch{from, std::min(end, high), segments_[s].clock + int64_t(std::llround(from - begin))});
  }
  return out;
}
