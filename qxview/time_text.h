// The time a stream line carries in a column, read from its text:
// a time of day ("13:05:20" or "13:05:20.125"), a date and time as linecast
// writes it ("04.01.2027 13:05:20"), or ISO 8601 ("2027-01-04T13:05:20.125Z",
// "2027-01-04 13:05:20+01:00"). Seconds are numbers and are read as the
// plotted values are.
#pragma once

#include <cstdint>
#include <string_view>

enum class TimeFormat { timeOfDay = 0, dayMonthYear = 1, iso8601 = 2, seconds = 3 };

// Milliseconds since midnight for a time of day (hours may pass 23), since
// 1970-01-01 00:00 for the dated formats (an ISO zone offset taken off, so
// that the times of different offsets are in order); decimals after the
// third are dropped; `zone`, when given, gets the ISO zone offset (0 for
// none). False when the text is no such time.
bool parse_time(std::string_view text, TimeFormat format, int64_t* ms, int64_t* zone = nullptr);
