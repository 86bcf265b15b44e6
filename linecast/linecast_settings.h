// The port settings of the line transmitter, read once from the environment.
//
//   QX_COM        COM port number                   default 1
//   QX_BAUDRATE   baud rate                         default 9600
//   QX_PARAMETER  data bits, parity, stop bits      default "8N1"
//   QX_LINEDELAY  pause after each line, in ms      default 500
//
// Numbers are read like a 32-bit strtoul with base 0 (decimal, 0x hex,
// leading 0 octal; text that is no number gives 0). An unset variable keeps
// the default; no range is checked (a bad value makes the port open fail).
// The character format text is taken unchanged.
#pragma once

#include <cstdint>

struct LinecastSettings {
  uint32_t com;
  uint32_t baudrate;
  const char* parameter;  // the environment's text or the default; never null
  uint32_t linedelay;
};

LinecastSettings linecast_defaults();
LinecastSettings linecast_settings_from_environment();
