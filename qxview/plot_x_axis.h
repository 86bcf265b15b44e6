// The plot's x axis: the stream's line numbers, or the time each line
// carries in a column. Both map a line to a position on the axis and back,
// positions never decreasing with the line, and both break the curves
// where a new recording session begins; the time axis also where the day
// changes and where the time goes back.
//
// The time axis keeps a 32-bit offset a line (milliseconds into its
// segment) and a short list of segments: a segment is a stretch of lines
// whose times do not go back, laid on the axis after the one before. A
// line without a readable time takes the time of the line before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PlotXAxis {
 public:
  // A line axis with the curves broken before the lines `breaks` (sorted).
  void setLines(std::vector<uint32_t> breaks);

  // How a time axis is made, one line after the other from line 0.
  class TimeBuilder {
   public:
    // What the times are, all in milliseconds: since 1970 (the text had a
    // date), since midnight (a time of day: one that goes back within a
    // session is taken as the next day's), or seconds counted from anywhere.
    enum class Clock { dated, timeOfDay, elapsed };
    explicit TimeBuilder(Clock clock) : clock_(clock) {}
    // The next line, with its time in `ms` when `hasTime`.
    void add(bool hasTime, int64_t ms, bool sessionStart);
    // What the labels add to the times: the zone offset the text had, where
    // the times were taken to UTC to be in order.
    void setShownOffset(int64_t ms) { shown_ = ms; }
    PlotXAxis finish();

   private:
    void startSegment(uint32_t line, int64_t clock, int64_t axis);
    Clock clock_;
    int64_t shown_ = 0;
    bool any_ = false;
    uint32_t lines_ = 0;
    int64_t day_ = 0;        // days added to undated times
    int64_t lastClock_ = 0;  // the time of the last line with one
    int64_t pendingLines_ = 0;
    std::vector<uint32_t> offsets_;
    struct Segment {
      uint32_t firstLine;
      int64_t clock;  // the time at the segment's start
      int64_t axis;   // its place on the axis
    };
    std::vector<Segment> segments_;
    std::vector<uint32_t> breaks_;
    friend class PlotXAxis;
  };

  bool timed() const { return timed_; }
  // For a time axis: what its times are.
  TimeBuilder::Clock clock() const { return clock_; }
  int64_t shownOffset() const { return shown_; }
  // The lines the axis knows (a time axis: those read for it).
  uint64_t lineCount() const { return timed_ ? offsets_.size() : UINT32_MAX + uint64_t(1); }

  double position(uint64_t line) const;
  // The first line at `position` or after it; lineCount() when none.
  uint64_t lineAtOrAfter(double position) const;
  // The lines that start a new piece of curve, ascending.
  const std::vector<uint32_t>& breaks() const { return breaks_; }

  // A time axis's clock time at an axis position (milliseconds, as the
  // builder took them), for the segment that holds the position.
  int64_t clockAt(double position) const;
  // The stretches of the axis with their own clock: [axisLow, axisHigh]
  // showing clockLow onwards.
  struct Stretch {
    double axisLow;
    double axisHigh;
    int64_t clockLow;
  };
  std::vector<Stretch> stretches(double low, double high) const;

 private:
  bool timed_ = false;
  TimeBuilder::Clock clock_ = TimeBuilder::Clock::elapsed;
  int64_t shown_ = 0;
  std::vector<uint32_t> breaks_;
  std::vector<uint32_t> offsets_;  // per line: milliseconds into its segment
  std::vector<TimeBuilder::Segment> segments_;
  size_t segmentOfLine(uint64_t line) const;
  // The last segment that starts at `position` or before it; the first
  // when none does.
  size_t segmentAt(double position) const;
};
