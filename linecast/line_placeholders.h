// Filling in the date, time and running-number placeholders of one line.
//
// Each placeholder is looked for once, by plain substring search, and its
// first occurrence is overwritten in place by a text of the same length, so
// the line keeps its length. The steps run in this order, each on the line
// as the earlier ones left it (longer forms first, so that a shorter form
// never splits a longer one):
//
//   "##.##.####"  day.month.four-digit year   24.12.2001
//   "##.##.##"    day.month.two-digit year    24.12.01
//   "##:##:##"    hours:minutes:seconds       14:05:09
//   "##:##"       hours:minutes               14:05
//   "######"      running number, 6 digits    000001
//
// The line ends at its first zero byte; nothing after it is looked at.
#pragma once

#include <cstdint>
#include <ctime>

// The running number: 0 at start, increased by one each time a "######" is
// filled in; the placeholder receives the increased value. Past 999999 the
// counter goes on, and the placeholder shows its last six digits (1000000
// gives 000000, 1000001 gives 000001), so the text always fits.
struct RunningNumber {
  uint32_t value = 0;
};

void fill_placeholders(char* line, const std::tm& now, RunningNumber* number);
