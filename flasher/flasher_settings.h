// The seven link settings of the firmware tool, read afresh on every run.
//
// Each variable is read like a 32-bit strtol with base 0 and compared as an
// unsigned number with its range. A value in range is taken and announced
// as "%s = %lu %s\n" (name, value, unit); an unset variable or a value out
// of range gives the default without a word.
#pragma once

#include <cstdint>

struct FlasherSettings {
  uint32_t com;        // QX_COM       1        1..9
  uint32_t maxrate;    // QX_MAXRATE   115200   115200..500000 Baud
  uint32_t baudrate;   // QX_BAUDRATE  9600     600..500000 Baud
  uint32_t tsohstx;    // QX_TSOHSTX   250      100..30000 ms, STX after SOH
  uint32_t tcmdack;    // QX_TCMDACK   250      100..30000 ms, ACK after a frame
  uint32_t tcmdrsp;    // QX_TCMDRSP   10000    500..30000 ms, first reply byte
  uint32_t tbytbyt;    // QX_TBYTBYT   250      100..30000 ms, between reply bytes
};

FlasherSettings flasher_default_settings();

// Reads all seven variables in the order above, printing a line for each
// value taken.
FlasherSettings flasher_settings_from_environment();

// The rate to set on the port: the maximum rate is what the port really
// produces when set to 115200, so the link rate is scaled by
// 115200 / maxrate (the newer link's formula, link_port_baud).
uint32_t flasher_port_baud(const FlasherSettings& settings);
