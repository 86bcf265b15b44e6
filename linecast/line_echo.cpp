/*
 * Builds a line's echo in one pass, then adds dots and line feed.
 */
#include "linecast/line_echo.h"

namespace {
bool printable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7E;
}
}  // namespace

void echo_text(const char* line, char* out) {
  size_t n = 0;
  while (n < kEchoWidth && line[n] != '\0') {
    out[n] = printable(line[n]) ? line[n] : ' ';
    ++n;
  }
  // 75 characters followed by CR LF get no dots, as CR is not printable.
  if (n == kEchoWidth && line[n] != '\0' && printable(line[n])) {
    out[n++] = '.';
    out[n++] = '.';
    out[n++] = '.';
  }
  out[n++] = '\n';
  out[n] = '\0';
}
