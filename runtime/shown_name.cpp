// Escaping the control characters of a name for a message.
#include "runtime/shown_name.h"

#include <cstring>

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

ShownName shown_name(const char* name) {
  ShownName shown;
  char* out = shown.text;
  static const char kHex[] = "0123456789ABCDEF";
  size_t n = 0;
  // Unsigned bytes keep UTF-8 bytes from 0x80 up out of the test below 0x20, where a signed char
  // would be negative.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p, ++n) {
    // n counts bytes of the name, not characters written, so a name of exactly kShownNameMax bytes
    // reaches its NUL first and is not cut.
    if (n == kShownNameMax) {
      memcpy(out, "...", 3);
      out += 3;
      break;
    }
    const unsigned char c = *p;
    if (!is_control(c)) {
      *out++ = char(c);
      continue;
    }
    *out++ = '\\';
    switch (c) {
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      // The high half comes first: 0x1B gives 1, then B.
      default:
        *out++ = 'x';
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 0xF];
        break;
    }
  }
  *out = '\0';
  return shown;
}

bool has_control_character(const char* name) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (is_control(*p)) return true;
  }
  return false;
}
