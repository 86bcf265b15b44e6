/*
 * Turns one listing line back into its counter, type and content. parse_listing_line() checks the
 * counter, picks the type by the tag and leaves control text to parse_ctrl(). Shown data is not
 * copied, only its offset is returned, so the caller needs the line to get at it. When ok is
 * false, counter and type may already be set.
 */
#include "recordfile/ascii_listing.h"

#include <cstring>
#include <string_view>

#include "cardformat/record_format.h"
#include "recordfile/record_file_format.h"
#include "recordfile/record_index.h"

namespace recordfile {

namespace {

// A decimal number of 1 to `max_digits` digits at `p`; advances p.
bool take_number(std::string_view text, size_t* p, unsigned max_digits, uint64_t* value) {
  size_t q = *p;
  uint64_t v = 0;
  while (q < text.size() && text[q] >= '0' && text[q] <= '9' && q - *p < max_digits)
    v = v * 10 + unsigned(text[q++] - '0');
  // A longer number fails instead of being split: "123" with max_digits 2 leaves p and value
  // untouched.
  if (q == *p || (q < text.size() && text[q] >= '0' && text[q] <= '9')) return false;
  *p = q;
  *value = v;
  return true;
}

bool parse_ctrl(std::string_view text, ListingLine* out) {
  if (text == "(init)") {
    out->ctrl[0] = kCtrlInit;
    out->ctrl_length = 1;
    return true;
  }
  if (text == "(?)") {
    out->ctrl[0] = 0;
    out->ctrl_length = 1;
    return true;
  }
  size_t p = 0;
  uint64_t a = 0, b = 0;
  if (text.starts_with("(start V")) {
    p = 8;
    if (!take_number(text, &p, 2, &a) || a > 15 || p >= text.size() || text[p++] != '.') return false;
    if (!take_number(text, &p, 2, &b) || b > 15 || text.substr(p) != ")") return false;
    out->ctrl[0] = kCtrlStart;
    // Each part fits four bits, hence the limit of 15: "V2.3" gives 2 << 4 | 3 = 0x23.
    out->ctrl[1] = uint8_t(a << 4 | b);
    out->ctrl_length = 2;
    return true;
  }
  if (text.starts_with("(error ")) {
    p = 7;
    if (!take_number(text, &p, 3, &a) || a > 255 || text.substr(p) != ")") return false;
    out->ctrl[0] = kCtrlError;
    out->ctrl[1] = uint8_t(a);
    out->ctrl_length = 2;
    return true;
  }
  return false;
}

}  // namespace

ListingLine parse_listing_line(const uint8_t* bytes, size_t length) {
  ListingLine out;
  if (length > 0 && bytes[length - 1] == '\r') --length;
  const std::string_view line(reinterpret_cast<const char*>(bytes), length);
  if (line.empty() || line[0] != '#') return out;
  size_t p = 1;
  uint64_t counter = 0;
  // p - 1 is the count of digits, 8 to 10. Ten digits can exceed 32 bits, so 4294967296 is
  // refused.
  if (!take_number(line, &p, 10, &counter) || p - 1 < 8 || counter > 0xFFFFFFFFu) return out;
  if (p >= line.size() || line[p] != ' ') return out;
  ++p;
  const std::string_view rest = line.substr(p);
  out.counter = uint32_t(counter);
  if (rest.starts_with(kAsciiDataTag)) {
    out.type = kRecordData;
    // Counted from the start of the line, '#' included; equals the line's length when no data
    // follows.
    out.data_begin = p + strlen(kAsciiDataTag);
    out.ok = true;
  } else if (rest.starts_with(kAsciiCtrlTag)) {
    out.type = kRecordCtrl;
    out.ok = parse_ctrl(rest.substr(strlen(kAsciiCtrlTag)), &out);
  } else if (rest == kAsciiOtherTag) {
    out.type = kTypeUnknown;
    out.ok = true;
  }
  return out;
}

}  // namespace recordfile
