// A name as a message shows it.
//
// A file name or an option value may hold any byte but NUL. Written to a
// terminal as it is, a carriage return in it moves back over the message,
// a line feed starts a line that looks like another message and an escape
// byte starts a terminal command. Messages that repeat a name show it
// through shown_name(): every byte below 0x20 and 0x7F as "\n", "\r",
// "\t" or "\xHH", every other byte (UTF-8 included) as it is.
#pragma once

#include <climits>
#include <cstddef>

// The longest name shown whole, in bytes; a longer one is cut and ends
// in "...".
constexpr size_t kShownNameMax = PATH_MAX;

struct ShownName {
  // Four characters for each byte at most ("\x1B"), "..." and the end.
  char text[4 * kShownNameMax + 4];
};

// The escaped form of `name` (nullptr shows as the empty text). Used as
// error_message("opening file %s", shown_name(path).text): the value lives
// until the end of the statement.
ShownName shown_name(const char* name);

// True when `name` holds a byte below 0x20 or 0x7F.
bool has_control_character(const char* name);
