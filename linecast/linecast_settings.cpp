/*
 * Starts from the defaults and lets each variable that is set replace its field.
 */
#include "linecast/linecast_settings.h"

#include <cstdlib>

#include "runtime/options.h"

namespace {
void read_number(const char* name, uint32_t* value) {
  const char* text = std::getenv(name);
  if (text != nullptr) *value = parse_u32(text);
}
}  // namespace

LinecastSettings linecast_defaults() { return LinecastSettings{1, 9600, "8N1", 500}; }

LinecastSettings linecast_settings_from_environment() {
  LinecastSettings s = linecast_defaults();
  read_number("QX_COM", &s.com);
  read_number("QX_BAUDRATE", &s.baudrate);
  // Keeps a pointer into the environment, not a copy, so changing this variable later could leave
  // it dangling.
  if (const char* text = std::getenv("QX_PARAMETER")) s.parameter = text;
  read_number("QX_LINEDELAY", &s.linedelay);
  return s;
}
