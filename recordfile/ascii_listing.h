// Reading the lines of an ascii listing back: "#%08lu " and then
// "DATA <shown bytes>", "CTRL <control text>" or "????".
#pragma once

#include <cstddef>
#include <cstdint>

namespace recordfile {

struct ListingLine {
  bool ok = false;    // false: the line does not read as a listing line
  uint16_t type = 0;  // 3 DATA, 4 CTRL, kTypeUnknown for "????"
  uint32_t counter = 0;
  size_t data_begin = 0;  // DATA: where the shown bytes begin in the line
  // CTRL: the record's data rebuilt from the text ("(start V2.3)" gives 2,
  // 0x23; "(?)" gives one byte 0, an unknown code); false when the text is
  // none of the control texts.
  uint8_t ctrl[2] = {0, 0};
  uint8_t ctrl_length = 0;
};

// Reads one line without its line end (a CR before the LF is taken off too).
ListingLine parse_listing_line(const uint8_t* line, size_t length);

}  // namespace recordfile
