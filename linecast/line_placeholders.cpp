#include "linecast/line_placeholders.h"

#include <cstdio>
#include <cstring>

namespace {

// Overwrites the first occurrence of `placeholder` with `text`, which has
// the placeholder's length. False when the line holds no such occurrence.
bool overwrite_first(char* line, const char* placeholder, const char* text) {
  char* at = std::strstr(line, placeholder);
  if (at == nullptr) return false;
  std::memcpy(at, text, std::strlen(placeholder));
  return true;
}

void fill_time(char* line, const char* placeholder, const char* format, const std::tm& now) {
  char text[16];
  // The formats give exactly the placeholder's length for every valid time;
  // a failed strftime leaves the placeholder as it is.
  if (std::strftime(text, sizeof text, format, &now) != std::strlen(placeholder)) return;
  overwrite_first(line, placeholder, text);
}

}  // namespace

void fill_placeholders(char* line, const std::tm& now, RunningNumber* number) {
  fill_time(line, "##.##.####", "%d.%m.%Y", now);
  fill_time(line, "##.##.##", "%d.%m.%y", now);
  fill_time(line, "##:##:##", "%H:%M:%S", now);
  fill_time(line, "##:##", "%H:%M", now);

  char* at = std::strstr(line, "######");
  if (at != nullptr) {
    number->value += 1;
    char text[8];
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(number->value % 1000000u));
    std::memcpy(at, text, 6);
  }
}
