/*
 * Parses a time in a given format into milliseconds, counted from 1970-01-01 for the dated
 * formats. The helpers share the position `at` and move it past what they match, so parse_time()
 * can chain them with || and give up at the first mismatch. Text left over at the end makes the
 * parse fail, and `ms` is meaningful only when the result is true.
 */
#include "qxview/time_text.h"

#include <chrono>

namespace {

// Reads `min`..`max` digits at `at` into `value`.
bool digits(std::string_view text, size_t* at, size_t min, size_t max, int64_t* value) {
  size_t n = 0;
  int64_t v = 0;
  while (*at + n < text.size() && n < max && text[*at + n] >= '0' && text[*at + n] <= '9') {
    v = v * 10 + (text[*at + n] - '0');
    ++n;
  }
  // Too few digits leave both the position and the value untouched. Digits beyond `max` stay
  // unread for the next step to accept or refuse.
  if (n < min) return false;
  *at += n;
  *value = v;
  return true;
}

bool literal(std::string_view text, size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

// hh:mm[:ss[.fff]] (seconds required when `needSeconds`) into ms.
bool clock(std::string_view text, size_t* at, bool needSeconds, size_t maxHourDigits, int64_t* ms) {
  // Hours are limited only by their number of digits.
  int64_t h, m, s = 0, fraction = 0;
  if (!digits(text, at, 1, maxHourDigits, &h) || !literal(text, at, ':') || !digits(text, at, 2, 2, &m) || m > 59)
    return false;
  if (literal(text, at, ':')) {
    // 60 is let through for a leap second; it gives the same value as second 0 of the next minute.
    if (!digits(text, at, 2, 2, &s) || s > 60) return false;
    if (*at < text.size() && (text[*at] == '.' || text[*at] == ',')) {
      ++*at;
      size_t n = 0;
      while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
        // Digits after the third are read but dropped, not rounded: ".1239" gives 123. The loop
        // below fills up short fractions, so ".5" gives 500.
        if (n < 3) fraction = fraction * 10 + (text[*at] - '0');
        ++n;
        ++*at;
      }
      if (n == 0) return false;
      for (; n < 3; ++n) fraction *= 10;
    }
  } else if (needSeconds) {
    return false;
  }
  *ms = ((h * 60 + m) * 60 + s) * 1000 + fraction;
  return true;
}

bool date(int64_t year, int64_t month, int64_t day, int64_t* ms) {
  const std::chrono::year_month_day ymd{std::chrono::year(int(year)), std::chrono::month(unsigned(month)),
                                        std::chrono::day(unsigned(day))};
  // ok() refuses days the calendar does not have, such as 30 February.
  if (!ymd.ok()) return false;
  *ms = int64_t(std::chrono::sys_days(ymd).time_since_epoch().count()) * 86400000;
  return true;
}

}  // namespace

bool parse_time(std::string_view text, TimeFormat format, int64_t* ms, int64_t* zone) {
  if (zone) *zone = 0;
  size_t at = 0;
  int64_t day = 0, month = 0, year = 0, dayMs = 0, time = 0;
  switch (format) {
    case TimeFormat::timeOfDay:
      // Up to three hour digits, so a count past one day fits: "100:00:00" gives 360000000.
      if (!clock(text, &at, true, 3, &time)) return false;
      *ms = time;
      return at == text.size();
    case TimeFormat::dayMonthYear:
      if (!digits(text, &at, 1, 2, &day) || !literal(text, &at, '.') || !digits(text, &at, 1, 2, &month) ||
          !literal(text, &at, '.') || !digits(text, &at, 4, 4, &year) || !date(year, month, day, &dayMs))
        return false;
      if (at >= text.size() || text[at] != ' ') return false;
      while (at < text.size() && text[at] == ' ') ++at;
      if (!clock(text, &at, false, 2, &time) || at != text.size()) return false;
      *ms = dayMs + time;
      return true;
    case TimeFormat::iso8601: {
      if (!digits(text, &at, 4, 4, &year) || !literal(text, &at, '-') || !digits(text, &at, 2, 2, &month) ||
          !literal(text, &at, '-') || !digits(text, &at, 2, 2, &day) || !date(year, month, day, &dayMs))
        return false;
      // A date alone stands for its midnight, with no zone offset.
      if (at == text.size()) {
        *ms = dayMs;
        return true;
      }
      if (text[at] != 'T' && text[at] != 't' && text[at] != ' ') return false;
      ++at;
      if (!clock(text, &at, false, 2, &time)) return false;
      int64_t offset = 0;
      if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
      } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const bool minus = text[at++] == '-';
        int64_t oh, om = 0;
        if (!digits(text, &at, 2, 2, &oh)) return false;
        // The result is ignored because the colon is optional: "+02:00", "+0200" and "+02" all
        // give the same offset.
        literal(text, &at, ':');
        if (at < text.size() && !digits(text, &at, 2, 2, &om)) return false;
        // The offset is taken off the local time to get UTC: "1970-01-01T02:00+02:00" has offset
        // 7200000 and gives 0 ms.
        offset = (oh * 60 + om) * 60000 * (minus ? -1 : 1);
      }
      if (at != text.size()) return false;
      *ms = dayMs + time - offset;
      if (zone) *zone = offset;
      return true;
    }
    // Plain seconds are not parsed here; the caller gets false whatever the text.
    case TimeFormat::seconds: return false;
  }
  return false;
}
