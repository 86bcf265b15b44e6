// The settings of the logger link and where they come from: the QX_
// environment variables, their units, ranges and defaults. The card link
// (logger_link.h) reads a variable only while its setting is unset and logs
// what it took; the firmware tool reads them all on every run and prints
// what it took. Both take values through link_setting_from_environment().
#pragma once

#include <cstddef>
#include <cstdint>

struct LinkSettings {
  uint32_t port;      // QX_COM       1..9,            default 1
  uint32_t maxrate;   // QX_MAXRATE   115200..500000,  default 115200
  uint32_t baudrate;  // QX_BAUDRATE  600..500000,     default 9600
  uint32_t tsohstx;   // QX_TSOHSTX   100..30000 ms,   default 250: STX after SOH
  uint32_t tcmdack;   // QX_TCMDACK   100..30000 ms,   default 250: ACK after a request
  uint32_t tcmdrsp;   // QX_TCMDRSP   500..30000 ms,   default 10000: first reply byte
  uint32_t tbytbyt;   // QX_TBYTBYT   100..30000 ms,   default 250: between reply bytes
};

struct LinkSettingRule {
  uint32_t LinkSettings::*field;
  const char* variable;
  const char* unit;  // "" for the port number
  uint32_t low, high;
  uint32_t fallback;
  const char* meaning;  // for usage texts
};

// In the order in which they are read.
constexpr size_t kLinkSettingCount = 7;
extern const LinkSettingRule kLinkSettingRules[kLinkSettingCount];

// Every setting at its default.
LinkSettings default_link_settings();

// The rule's variable, read like a 32-bit strtol with base 0 and compared
// as an unsigned number with the range (so a negative value is out of it):
// true with *value set when the variable holds a value in range; false
// when it is unset or out of range.
bool link_setting_from_environment(const LinkSettingRule& rule, uint32_t* value);

// The port's baud rate for a link baud rate: the port produces `maxrate`
// when set to 115200, so it is set to baud * 1152 / (maxrate / 100).
uint32_t link_port_baud(uint32_t baud, uint32_t maxrate);
